#include "Platform/burn/BurnLibrary.h"

#include "Platform/base/DynamicLibrary.h"

namespace {

constexpr char kBurnLibrary[] = "libburn.so.4";
constexpr char kIsoLibrary[] = "libisofs.so.6";

struct SBinding
{
    std::string burnName = kBurnLibrary;
    std::string isoName = kIsoLibrary;
    HMODULE burn = nullptr;
    HMODULE iso = nullptr;
    SBurnCalls calls{};
    bool initialised = false;
    bool connected = false;
};

SBinding& Binding()
{
    static SBinding binding;
    return binding;
}

template <typename Call>
bool Resolve(HMODULE module, const char* name, Call* call, std::string* missing)
{
    *call = reinterpret_cast<Call>(GetProcAddress(module, name));
    if (!*call && missing->empty())
        *missing = name;
    return *call != nullptr;
}

bool AtLeast15(int major, int minor) { return major > 1 || (major == 1 && minor >= 5); }

void Unload(SBinding& b)
{
    if (b.burn)
        FreeLibrary(b.burn);
    if (b.iso)
        FreeLibrary(b.iso);
    b.burn = b.iso = nullptr;
    b.calls = SBurnCalls{};
}

bool ResolveAll(SBinding& b, std::string* missing)
{
    SBurnCalls& c = b.calls;
    HMODULE m = b.burn;
    bool all = Resolve(m, "burn_initialize", &c.initialize, missing) & Resolve(m, "burn_finish", &c.finish, missing) &
               Resolve(m, "burn_version", &c.version, missing) &
               Resolve(m, "burn_msgs_set_severities", &c.setSeverities, missing) &
               Resolve(m, "burn_drive_scan", &c.driveScan, missing) &
               Resolve(m, "burn_drive_info_free", &c.driveInfoFree, missing) &
               Resolve(m, "burn_drive_info_forget", &c.driveInfoForget, missing) &
               Resolve(m, "burn_drive_d_get_adr", &c.driveAddress, missing) &
               Resolve(m, "burn_drive_scan_and_grab", &c.scanAndGrab, missing) &
               Resolve(m, "burn_drive_release", &c.driveRelease, missing) &
               Resolve(m, "burn_drive_get_status", &c.driveStatus, missing) &
               Resolve(m, "burn_disc_get_status", &c.discStatus, missing) &
               Resolve(m, "burn_disc_erasable", &c.discErasable, missing) &
               Resolve(m, "burn_disc_get_profile", &c.discProfile, missing) &
               Resolve(m, "burn_disc_available_space", &c.availableSpace, missing) &
               Resolve(m, "burn_drive_get_speedlist", &c.speedList, missing) &
               Resolve(m, "burn_drive_free_speedlist", &c.freeSpeedList, missing) &
               Resolve(m, "burn_drive_set_speed", &c.setSpeed, missing) &
               Resolve(m, "burn_disc_erase", &c.erase, missing) & Resolve(m, "burn_drive_cancel", &c.cancel, missing) &
               Resolve(m, "burn_drive_wrote_well", &c.wroteWell, missing) &
               Resolve(m, "burn_disc_create", &c.discCreate, missing) &
               Resolve(m, "burn_disc_free", &c.discFree, missing) &
               Resolve(m, "burn_session_create", &c.sessionCreate, missing) &
               Resolve(m, "burn_session_free", &c.sessionFree, missing) &
               Resolve(m, "burn_disc_add_session", &c.addSession, missing) &
               Resolve(m, "burn_track_create", &c.trackCreate, missing) &
               Resolve(m, "burn_track_free", &c.trackFree, missing) &
               Resolve(m, "burn_track_define_data", &c.defineData, missing) &
               Resolve(m, "burn_track_set_source", &c.setSource, missing) &
               Resolve(m, "burn_track_get_sectors", &c.trackSectors, missing) &
               Resolve(m, "burn_session_add_track", &c.addTrack, missing) &
               Resolve(m, "burn_source_free", &c.sourceFree, missing) &
               Resolve(m, "burn_write_opts_new", &c.optsNew, missing) &
               Resolve(m, "burn_write_opts_free", &c.optsFree, missing) &
               Resolve(m, "burn_write_opts_auto_write_type", &c.autoWriteType, missing) &
               Resolve(m, "burn_write_opts_set_perform_opc", &c.setPerformOpc, missing) &
               Resolve(m, "burn_write_opts_set_underrun_proof", &c.setUnderrunProof, missing) &
               Resolve(m, "burn_write_opts_set_force", &c.setForce, missing) &
               Resolve(m, "burn_disc_write", &c.write, missing);
    m = b.iso;
    all = all & Resolve(m, "iso_init", &c.isoInit, missing) & Resolve(m, "iso_finish", &c.isoFinish, missing) &
          Resolve(m, "iso_lib_version", &c.isoVersion, missing) &
          Resolve(m, "iso_set_local_charset", &c.isoSetLocalCharset, missing) &
          Resolve(m, "iso_set_msgs_severities", &c.isoSetSeverities, missing) &
          Resolve(m, "iso_image_new", &c.imageNew, missing) & Resolve(m, "iso_image_unref", &c.imageUnref, missing) &
          Resolve(m, "iso_image_get_root", &c.imageRoot, missing) &
          Resolve(m, "iso_tree_set_follow_symlinks", &c.followSymlinks, missing) &
          Resolve(m, "iso_tree_add_dir_rec", &c.addFolder, missing) &
          Resolve(m, "iso_write_opts_new", &c.isoOptsNew, missing) &
          Resolve(m, "iso_write_opts_free", &c.isoOptsFree, missing) &
          Resolve(m, "iso_write_opts_set_joliet", &c.setJoliet, missing) &
          Resolve(m, "iso_write_opts_set_joliet_longer_paths", &c.setJolietLongerPaths, missing) &
          Resolve(m, "iso_image_create_burn_source", &c.createBurnSource, missing);
    return all;
}

} // namespace

void SetBurningLibraryNames(const char* burn, const char* isofs)
{
    Binding().burnName = burn ? burn : kBurnLibrary;
    Binding().isoName = isofs ? isofs : kIsoLibrary;
}

const SBurnCalls* ConnectBurningLibrary(std::string* why)
{
    SBinding& b = Binding();
    if (b.connected)
        return &b.calls;
    if (b.initialised) {
        b.connected = true;
        return &b.calls;
    }
    std::string error;
    if (!b.burn)
        b.burn = LoadLibraryA(b.burnName.c_str(), &error);
    if (b.burn && !b.iso)
        b.iso = LoadLibraryA(b.isoName.c_str(), &error);
    std::string missing;
    if (!b.burn || !b.iso || !ResolveAll(b, &missing)) {
        if (why)
            *why = !b.burn ? b.burnName + " is not installed"
                   : !b.iso ? b.isoName + " is not installed"
                            : "the disc-writing library has no " + missing;
        Unload(b);
        return nullptr;
    }
    int major = 0, minor = 0, micro = 0;
    b.calls.version(&major, &minor, &micro);
    int isoMajor = 0, isoMinor = 0, isoMicro = 0;
    b.calls.isoVersion(&isoMajor, &isoMinor, &isoMicro);
    if (!AtLeast15(major, minor) || !AtLeast15(isoMajor, isoMinor)) {
        if (why)
            *why = "the disc-writing libraries are older than 1.5";
        Unload(b);
        return nullptr;
    }
    if (!b.calls.initialize() || b.calls.isoInit() < 0) {
        if (why)
            *why = "the disc-writing library did not start";
        Unload(b);
        return nullptr;
    }
    b.calls.setSeverities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("tavelor: "));
    b.calls.isoSetSeverities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("tavelor: "));
    // File names are UTF-8 whatever the locale says, so that Joliet names keep their accents.
    b.calls.isoSetLocalCharset(const_cast<char*>("UTF-8"), 0);
    b.initialised = true;
    b.connected = true;
    return &b.calls;
}

void DisconnectBurningLibrary()
{
    // Neither library is finished: libburn's write worker still reports through the library for a
    // moment after its drive turned idle, and finishing under it would crash. They stay loaded and
    // initialised for the life of the process; a later connect uses them as they are.
    Binding().connected = false;
}
