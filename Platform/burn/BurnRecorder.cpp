#include "Platform/burn/BurnRecorder.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/burn/BurnLibrary.h"
#include "Platform/burn/VideoCdLayout.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// libburn declares itself in a namespace of its own in C++.
using namespace burn;

namespace {

// libburn counts speeds in 1000 bytes a second; a CD's base speed is 176.4 of them.
constexpr double kCdBaseSpeed = 176.4;
const std::vector<int> kDefaultSpeeds = {1, 2, 4, 8, 16, 24, 32, 48};
constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::function<void()>& Pump()
{
    static std::function<void()> pump;
    return pump;
}

std::string& TestDrive()
{
    static std::string path = [] {
        const char* env = std::getenv("TAVELOR_BURN_TEST_DRIVE");
        return std::string(env ? env : "");
    }();
    return path;
}

std::int64_t& TestDriveCapacity()
{
    static std::int64_t bytes = 0;
    return bytes;
}

// Runs a blocking call on a worker while the UI keeps drawing.
template <typename Call>
auto OffThread(Call call)
{
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(kPollInterval) != std::future_status::ready)
        if (Pump())
            Pump()();
    return result.get();
}

std::string Trimmed(const char* text, std::size_t size)
{
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The raw 2352-byte sectors of a Video CD image (0 when it cannot be read).
std::int64_t ImageSectors(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(bytes / 2352);
}

bool IsImageAddress(const std::string& address) { return address.compare(0, 6, "stdio:") == 0; }

std::string DeviceOf(const std::string& address) { return IsImageAddress(address) ? address.substr(6) : address; }

// What a tool's log says went wrong: its lines naming an error, else its last lines; at most a few
// hundred bytes, for a message box.
std::string ReasonFromLog(const std::string& log)
{
    std::vector<std::string> lines, errors;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("error") != std::string::npos || lower.find("cannot") != std::string::npos ||
            lower.find("failed") != std::string::npos)
            errors.push_back(line);
        lines.push_back(std::move(line));
    }
    const std::vector<std::string>& chosen = errors.empty() ? lines : errors;
    std::string reason;
    for (std::size_t i = chosen.size() > 3 ? chosen.size() - 3 : 0; i < chosen.size(); ++i)
        reason += (reason.empty() ? "" : "\n") + chosen[i];
    if (reason.size() > 600)
        reason = reason.substr(reason.size() - 600);
    return reason;
}

} // namespace

void SetRecorderPump(std::function<void()> pump) { Pump() = std::move(pump); }

std::string CueSheetPathOf(const std::string& image)
{
    // Readers find the sheet of "name.bin" as "name.cue": the image's extension gives way.
    const std::size_t slash = image.rfind('/');
    const std::size_t dot = image.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string cue = (extension ? image.substr(0, dot) : image) + ".cue";
    return cue == image ? image + ".cue" : cue;
}
std::string BurnLogFolder()
{
    const std::string data = GetDataFolder();
    return data.empty() ? std::string() : data + "/BurnLogs";
}
void SetRecorderTestDrive(const std::string& path) { TestDrive() = path; }
const std::string& RecorderTestDrive() { return TestDrive(); }
void SetRecorderTestDriveCapacity(std::int64_t bytes) { TestDriveCapacity() = bytes; }

CBurnRecorder::CBurnRecorder() = default;

CBurnRecorder::~CBurnRecorder() { Release(0); }

int CBurnRecorder::Init()
{
    if (m_initialised)
        return kRecorderAlreadyInitialised;
    m_initialised = true;
    std::string why;
    m_calls = ConnectBurningLibrary(&why);
    if (!m_calls) {
        m_reason = why;
        return kRecorderLibraryFailure;
    }
    const SBurnCalls* calls = m_calls;
    m_drives = OffThread([calls] {
        std::vector<SRecorderDrive> drives;
        burn_drive_info* infos = nullptr;
        unsigned count = 0;
        // The scan runs on libburn's own worker: asked again until it has finished.
        int scanned = 0;
        while ((scanned = calls->driveScan(&infos, &count)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (scanned > 0 && infos) {
            for (unsigned i = 0; i < count && drives.size() < 4; ++i) {
                const burn_drive_info& info = infos[i];
                if (!info.write_cdr && !info.write_cdrw)
                    continue;
                char address[BURN_DRIVE_ADR_LEN] = "";
                if (calls->driveAddress(info.drive, address) <= 0)
                    continue;
                drives.push_back({Trimmed(info.vendor, sizeof info.vendor) + " " +
                                      Trimmed(info.product, sizeof info.product),
                                  address, kDefaultSpeeds});
            }
            // Only the addresses are kept: a drive is grabbed by its address when it is chosen,
            // which libburn allows once it has forgotten the scanned one.
            for (unsigned i = 0; i < count; ++i)
                calls->driveInfoForget(&infos[i], 0);
            calls->driveInfoFree(infos);
        }
        return drives;
    });
    if (!TestDrive().empty() && m_drives.size() < 4)
        m_drives.push_back({kImageRecorderName, "stdio:" + TestDrive(), kDefaultSpeeds});
    if (m_drives.empty()) {
        m_reason = "no disc recorder was found";
        return kRecorderNoDrive;
    }
    m_ready = true;
    return kRecorderReady;
}

bool CBurnRecorder::Grab(const std::string& address, int load)
{
    const SBurnCalls* calls = m_calls;
    burn_drive_info* info = nullptr;
    const int grabbed = OffThread([calls, &info, address, load] {
        return calls->scanAndGrab(&info, const_cast<char*>(address.c_str()), load);
    });
    if (grabbed <= 0 || !info)
        return false;
    m_info = info;
    m_drive = info[0].drive;
    return true;
}

void CBurnRecorder::Release(int eject)
{
    if (!m_drive || !m_calls)
        return;
    m_calls->driveRelease(m_drive, eject);
    m_calls->driveInfoFree(m_info);
    m_drive = nullptr;
    m_info = nullptr;
}

int CBurnRecorder::SelectDrive(int index)
{
    if (index < 0 || index >= static_cast<int>(m_drives.size()) || !m_calls)
        return 0;
    Release(0);
    SRecorderDrive& drive = m_drives[static_cast<std::size_t>(index)];
    if (!Grab(drive.address, 1))
        return 0;
    m_selected = index;
    // The speeds the drive names for the loaded disc; the usual CD speeds when it names none.
    burn_speed_descriptor* list = nullptr;
    std::vector<int> speeds;
    if (m_calls->speedList(m_drive, &list) > 0) {
        for (burn_speed_descriptor* s = list; s; s = s->next) {
            const int multiple = static_cast<int>(s->write_speed / kCdBaseSpeed + 0.5);
            if (s->source != 3 && multiple > 0 && std::find(speeds.begin(), speeds.end(), multiple) == speeds.end())
                speeds.push_back(multiple);
        }
        m_calls->freeSpeedList(&list);
    }
    std::sort(speeds.begin(), speeds.end());
    drive.speeds = speeds.empty() ? kDefaultSpeeds : speeds;
    return 1;
}

int CBurnRecorder::GetDeviceState()
{
    if (!m_drive)
        return kDeviceNone;
    if (m_calls->driveStatus(m_drive, nullptr) != BURN_DRIVE_IDLE)
        return kDeviceBusy;
    switch (m_calls->discStatus(m_drive)) {
    case BURN_DISC_UNREADY:
        return kDeviceBusy;
    case BURN_DISC_EMPTY:
        return kDeviceNoDisc;
    case BURN_DISC_UNSUITABLE:
        return kDeviceUnsuitable;
    default:
        return kDeviceReady;
    }
}

int CBurnRecorder::EjectLoad(int eject)
{
    if (m_selected < 0)
        return -1;
    if (eject) {
        Release(1);
        return 0;
    }
    if (m_drive)
        return 0;
    return Grab(m_drives[static_cast<std::size_t>(m_selected)].address, 1) ? 0 : -1;
}

const SDiscInfo* CBurnRecorder::GetDiscInfo()
{
    if (!m_drive)
        return nullptr;
    const burn_disc_status status = m_calls->discStatus(m_drive);
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNGRABBED)
        return nullptr;
    m_disc = SDiscInfo{};
    m_disc.writable = status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE ? 1 : 0;
    m_disc.erasable = m_calls->discErasable(m_drive) ? 1 : 0;
    m_disc.trackCount = status == BURN_DISC_BLANK ? 0 : 1;
    m_disc.freeBlocks = m_disc.writable ? FreeBlocks(nullptr) : 0;
    int profile = 0;
    char name[80] = "";
    if (m_calls->discProfile(m_drive, &profile, name) > 0)
        m_disc.profile = name;
    return &m_disc;
}

std::int64_t CBurnRecorder::FreeBlocks(burn_write_opts* options) const
{
    std::int64_t blocks = m_calls->availableSpace(m_drive, options) / 2048;
    const std::int64_t test = TestDriveCapacity() / 2048;
    if (test > 0 && !TestDrive().empty() && m_selected >= 0 && m_selected < static_cast<int>(m_drives.size()) &&
        m_drives[static_cast<std::size_t>(m_selected)].address == "stdio:" + TestDrive())
        blocks = std::min(blocks, test);
    return blocks;
}

bool CBurnRecorder::MayWrite(std::int64_t sectors, burn_write_opts* options, bool* overburn)
{
    *overburn = false;
    if (!m_drive)
        return true;
    const burn_disc_status status = m_calls->discStatus(m_drive);
    // A medium that takes no write has no capacity to weigh: the write itself says why it fails.
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return true;
    if (sectors <= FreeBlocks(options))
        return true;
    if (m_progress && m_progress->AllowOverburn()) {
        *overburn = true;
        return true;
    }
    m_abort = true;
    return false;
}

void CBurnRecorder::ApplySpeed()
{
    m_lastSpeed = static_cast<int>(SelectedSpeed() * kCdBaseSpeed + 0.5);
    // libburn paces an image file (a stdio: drive) to the speed given, as if it were a disc: a file
    // is written as fast as the file system takes it.
    const bool imageFile =
        m_selected >= 0 && m_selected < static_cast<int>(m_drives.size()) &&
        m_drives[static_cast<std::size_t>(m_selected)].address.compare(0, 6, "stdio:") == 0;
    m_calls->setSpeed(m_drive, 0, imageFile ? 0 : m_lastSpeed);
}

void CBurnRecorder::WaitIdle(bool cancellable)
{
    burn_progress progress{};
    for (;;) {
        const burn_drive_status status = m_calls->driveStatus(m_drive, &progress);
        if (status == BURN_DRIVE_IDLE)
            break;
        if (status != BURN_DRIVE_SPAWNING && m_progress && progress.sectors > 0) {
            const bool go = m_progress->SetPos(static_cast<std::uint32_t>(std::max(progress.sector, 0)),
                                               static_cast<std::uint32_t>(progress.sectors));
            if (!go && cancellable && !m_abort) {
                m_abort = true;
                m_progress->SetText("Stopping the burn");
                m_calls->cancel(m_drive);
            }
        }
        if (Pump())
            Pump()();
        std::this_thread::sleep_for(kPollInterval);
    }
}

int CBurnRecorder::EraseCDRW(int quick)
{
    m_abort = false;
    // A CD-R cannot be blanked: nothing is started on it.
    if (!m_drive || !m_calls->discErasable(m_drive))
        return 0;
    m_calls->erase(m_drive, quick ? 1 : 0);
    WaitIdle(false);
    return m_calls->wroteWell(m_drive) > 0 && m_calls->discStatus(m_drive) == BURN_DISC_BLANK ? 1 : 0;
}

int CBurnRecorder::BurnFolder(const std::string& folder)
{
    m_abort = false;
    m_failure.clear();
    if (!m_drive || !IsFolder(folder.c_str())) {
        m_failure = m_drive ? "there is nothing to write" : "no recorder is open";
        return kBurnNothing;
    }
    const SBurnCalls& c = *m_calls;
    IsoImage* image = nullptr;
    IsoWriteOpts* isoOptions = nullptr;
    ::burn_source* source = nullptr;
    // A volume name holds at most 32 bytes; libisofs maps the characters it cannot take.
    std::string volume = m_volumeName.empty() ? std::string("DISC") : m_volumeName.substr(0, 32);
    int result = kBurnFailed;
    if (c.imageNew(volume.c_str(), &image) >= 0 && c.addFolder(image, c.imageRoot(image), folder.c_str()) >= 0 &&
        c.isoOptsNew(&isoOptions, 2) >= 0) {
        c.setJoliet(isoOptions, 1);
        c.setJolietLongerPaths(isoOptions, 1);
        if (c.createBurnSource(image, isoOptions, &source) >= 0) {
            burn_disc* disc = c.discCreate();
            burn_session* session = c.sessionCreate();
            burn_track* track = c.trackCreate();
            c.addSession(disc, session, BURN_POS_END);
            c.defineData(track, 0, 0, 1, BURN_MODE1);
            burn_write_opts* options = c.optsNew(m_drive);
            char reasons[BURN_REASONS_LEN] = "";
            if (c.setSource(track, reinterpret_cast<burn::burn_source*>(source)) == BURN_SOURCE_OK && c.addTrack(session, track, BURN_POS_END) > 0 &&
                options) {
                c.setPerformOpc(options, 0);
                c.setUnderrunProof(options, 1);
                bool overburn = false;
                if (!MayWrite(c.trackSectors(track), options, &overburn)) {
                    result = kBurnAborted;
                } else if (c.autoWriteType(options, disc, reasons, 0) != BURN_WRITE_NONE) {
                    // libburn bounds no CD write by the medium's nominal size; forced, its checks
                    // let the write start, and the drive decides how far it gets.
                    if (overburn)
                        c.setForce(options, 1);
                    ApplySpeed();
                    if (m_progress)
                        m_progress->SetText("Writing the disc");
                    c.write(options, disc);
                    WaitIdle(true);
                    result = m_abort ? kBurnAborted : c.wroteWell(m_drive) > 0 ? 0 : kBurnFailed;
                    if (result == kBurnFailed)
                        m_failure = "the recorder reported that the disc was not written whole";
                } else {
                    // libburn's own words for why the disc takes no write of this kind.
                    m_failure = std::string("the disc cannot be written: ") + reasons;
                }
            }
            if (options)
                c.optsFree(options);
            c.trackFree(track);
            c.sessionFree(session);
            c.discFree(disc);
            c.sourceFree(reinterpret_cast<burn::burn_source*>(source));
        }
    }
    if (isoOptions)
        c.isoOptsFree(isoOptions);
    if (image)
        c.imageUnref(image);
    if (result == kBurnFailed && m_failure.empty())
        m_failure = "the disc image of " + folder + " could not be made";
    return result;
}

int CBurnRecorder::RunTool(const std::vector<std::string>& arguments, const std::string& folder, std::uint32_t step)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder + "/" + arguments.front() + ".log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_failure = arguments.front() + " could not be started: " + std::strerror(spawned) +
                    (spawned == ENOENT ? " (is it installed?)" : "");
        return -1;
    }
    int status = 0;
    std::uint32_t ticks = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // Making the image can be stopped; a disc being written is left to finish.
        if (m_progress && !m_progress->SetPos(step * 100 + (ticks++ % 100), 200) && step == 0 && !m_abort) {
            m_abort = true;
            kill(pid, SIGTERM);
        }
        if (Pump())
            Pump()();
        std::this_thread::sleep_for(kPollInterval);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A tool ended by a signal has no exit code to report.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void CBurnRecorder::ToolFailed(const std::string& tool, const std::string& folder, int code)
{
    if (code < 0)
        return; // never started: m_failure says why already
    const std::string log = folder + "/" + tool + ".log";
    std::string text;
    ReadWholeFile(log.c_str(), text, 16 << 20);
    m_failure = tool + " failed (exit code " + std::to_string(code) + ")";
    const std::string reason = ReasonFromLog(text);
    if (!reason.empty())
        m_failure += ":\n" + reason;
    // The work folder goes; the log stays where the message says.
    const std::string keep = BurnLogFolder();
    if (!keep.empty() && CreateFolderChain(keep) && CopyFileTo(log.c_str(), (keep + "/" + tool + ".log").c_str(), false))
        m_failure += "\n\nThe whole log is in " + keep + "/" + tool + ".log";
}

bool CBurnRecorder::WriteImageFile(const std::string& folder, const std::string& path)
{
    const std::string bin = folder + "/videocd.bin";
    std::string cue;
    if (!ReadWholeFile((folder + "/videocd.cue").c_str(), cue, 1 << 20)) {
        m_failure = "vcdxbuild made no cue sheet";
        return false;
    }
    // The cue sheet names the image by its own name, beside it.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t file = cue.find("\"videocd.bin\"");
    if (file == std::string::npos || name.find('"') != std::string::npos) {
        m_failure = "the cue sheet cannot name " + name;
        return false;
    }
    cue.replace(file, 13, "\"" + name + "\"");
    // A folder of that name is no place for the image: the copy would be made for nothing.
    if (IsFolder(path.c_str())) {
        m_failure = "the image could not be written to " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    std::string temp;
    if (!CreateTempFileBeside(path.c_str(), &temp)) {
        m_failure = "no file can be made beside " + path + ": " + std::strerror(errno);
        return false;
    }
    const int in = ::open(bin.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    struct stat info{};
    bool good = in >= 0 && out >= 0 && ::fstat(in, &info) == 0;
    const std::uint64_t total = good ? static_cast<std::uint64_t>(info.st_size) : 0;
    // The reason of the first step that failed, taken when it failed.
    int error = good ? 0 : errno;
    std::vector<char> buffer(1 << 20);
    std::uint64_t done = 0;
    while (good && !m_abort) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            good = got == 0;
            error = good ? 0 : errno;
            break;
        }
        for (ssize_t put = 0; good && put < got;) {
            const ssize_t wrote = ::write(out, buffer.data() + put, static_cast<std::size_t>(got - put));
            good = wrote > 0;
            if (!good)
                error = wrote < 0 ? errno : ENOSPC;
            put += wrote > 0 ? wrote : 0;
        }
        done += static_cast<std::uint64_t>(got);
        if (m_progress && total > 0 && !m_progress->SetPos(static_cast<std::uint32_t>(100 + done * 100 / total), 200))
            m_abort = true;
        if (Pump())
            Pump()();
    }
    if (good && !m_abort && ::fsync(out) != 0) {
        good = false;
        error = errno;
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0 && good) {
        good = false;
        error = errno;
    }
    // The cue sheet goes into place first, the image after it by a rename in the same folder: a
    // cue sheet that cannot be written (a full disk, a folder of its name) leaves an earlier image
    // and its cue sheet as they were; a failure on the way leaves no half-made file.
    if (good && !m_abort) {
        const std::string cuePath = CueSheetPathOf(path);
        if (!WriteFileAtomically(cuePath.c_str(), cue)) {
            error = errno;
            m_failure = "the cue sheet could not be written beside " + path + ": " + std::strerror(error ? error : EIO);
            DeleteFileAt(temp.c_str());
            return false;
        }
        if (ReplaceFileWith(path.c_str(), temp.c_str()))
            return true;
        error = errno;
        // No cue sheet naming an image that is not the one it describes.
        DeleteFileAt(cuePath.c_str());
    }
    if (!m_abort)
        m_failure = "the image could not be written to " + path + ": " + std::strerror(error ? error : EIO);
    DeleteFileAt(temp.c_str());
    return false;
}

int CBurnRecorder::Burn()
{
    m_abort = false;
    m_failure.clear();
    if (m_selected < 0 || m_compilation.items.empty()) {
        m_failure = m_selected < 0 ? "no recorder is open" : "there is nothing to write";
        return kBurnNothing;
    }
    std::string work = GetProcessTempFolder() + "/vcdXXXXXX";
    if (!mkdtemp(work.data())) {
        m_failure = std::string("no work folder can be made: ") + std::strerror(errno);
        return kBurnFailed;
    }
    int result = kBurnFailed;
    bool overburn = false;
    const std::string layout = VideoCdLayout(m_compilation, m_volumeName);
    if (layout.empty()) {
        m_failure = "a Video CD needs a movie";
    } else if (!WriteFileAtomically((work + "/videocd.xml").c_str(), layout)) {
        m_failure = "the disc layout could not be written to " + work;
    } else {
        if (m_progress)
            m_progress->SetText("Making the Video CD image");
        const int made = RunTool({"vcdxbuild", "-c", "videocd.cue", "-b", "videocd.bin", "videocd.xml"}, work, 0);
        const std::string address = m_drives[static_cast<std::size_t>(m_selected)].address;
        m_lastSpeed = static_cast<int>(SelectedSpeed() * kCdBaseSpeed + 0.5);
        if (m_abort) {
            result = kBurnAborted;
        } else if (made != 0) {
            ToolFailed("vcdxbuild", work, made);
        } else if (!MayWrite(ImageSectors(work + "/videocd.bin"), nullptr, &overburn)) {
            result = kBurnAborted;
        } else if (IsImageAddress(address)) {
            // cdrdao writes only to a drive: an image file takes the image as the disc would hold it.
            if (m_progress)
                m_progress->SetText("Writing the image file");
            result = WriteImageFile(work, DeviceOf(address)) ? 0 : m_abort ? kBurnAborted : kBurnFailed;
        } else {
            // cdrdao needs the drive to itself.
            Release(0);
            if (m_progress)
                m_progress->SetText("Writing the disc");
            std::vector<std::string> arguments = {"cdrdao", "write", "--device", DeviceOf(address), "--speed",
                                                  std::to_string(SelectedSpeed())};
            if (overburn)
                arguments.push_back("--overburn");
            arguments.push_back("videocd.cue");
            const int written = RunTool(arguments, work, 1);
            result = written == 0 ? 0 : kBurnFailed;
            if (written != 0)
                ToolFailed("cdrdao", work, written);
            Grab(address, 1);
        }
    }
    std::error_code error;
    std::filesystem::remove_all(work, error);
    return result;
}

void CBurnRecorder::Close()
{
    Release(0);
    if (m_calls)
        DisconnectBurningLibrary();
    m_calls = nullptr;
}
