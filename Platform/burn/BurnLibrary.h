#pragma once

// The disc-writing libraries (libburn for drives and media, libisofs for ISO 9660 images), bound at
// run time on first use: neither has to be installed for the program to run. Both must be 1.5 or
// later; anything less, a missing library or a missing entry point leaves them unbound, and the
// recorder is then the null recorder with burning greyed. Included only by the recorder's own
// files. Connect and disconnect on the UI thread.

#include <cstdint>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <string>

// The entry points the recorder uses, each resolved by name when the libraries are connected.
struct SBurnCalls
{
    decltype(&burn::burn_initialize) initialize;
    decltype(&burn::burn_finish) finish;
    decltype(&burn::burn_version) version;
    decltype(&burn::burn_msgs_set_severities) setSeverities;
    decltype(&burn::burn_drive_scan) driveScan;
    decltype(&burn::burn_drive_info_free) driveInfoFree;
    decltype(&burn::burn_drive_info_forget) driveInfoForget;
    decltype(&burn::burn_drive_d_get_adr) driveAddress;
    decltype(&burn::burn_drive_scan_and_grab) scanAndGrab;
    decltype(&burn::burn_drive_release) driveRelease;
    decltype(&burn::burn_drive_get_status) driveStatus;
    decltype(&burn::burn_disc_get_status) discStatus;
    decltype(&burn::burn_disc_erasable) discErasable;
    decltype(&burn::burn_disc_get_profile) discProfile;
    decltype(&burn::burn_disc_available_space) availableSpace;
    decltype(&burn::burn_drive_get_speedlist) speedList;
    decltype(&burn::burn_drive_free_speedlist) freeSpeedList;
    decltype(&burn::burn_drive_set_speed) setSpeed;
    decltype(&burn::burn_disc_erase) erase;
    decltype(&burn::burn_drive_cancel) cancel;
    decltype(&burn::burn_drive_wrote_well) wroteWell;
    decltype(&burn::burn_disc_create) discCreate;
    decltype(&burn::burn_disc_free) discFree;
    decltype(&burn::burn_session_create) sessionCreate;
    decltype(&burn::burn_session_free) sessionFree;
    decltype(&burn::burn_disc_add_session) addSession;
    decltype(&burn::burn_track_create) trackCreate;
    decltype(&burn::burn_track_free) trackFree;
    decltype(&burn::burn_track_define_data) defineData;
    decltype(&burn::burn_track_set_source) setSource;
    decltype(&burn::burn_track_get_sectors) trackSectors;
    decltype(&burn::burn_session_add_track) addTrack;
    decltype(&burn::burn_source_free) sourceFree;
    decltype(&burn::burn_write_opts_new) optsNew;
    decltype(&burn::burn_write_opts_free) optsFree;
    decltype(&burn::burn_write_opts_auto_write_type) autoWriteType;
    decltype(&burn::burn_write_opts_set_perform_opc) setPerformOpc;
    decltype(&burn::burn_write_opts_set_underrun_proof) setUnderrunProof;
    decltype(&burn::burn_write_opts_set_force) setForce;
    decltype(&burn::burn_disc_write) write;

    decltype(&iso_init) isoInit;
    decltype(&iso_finish) isoFinish;
    decltype(&iso_lib_version) isoVersion;
    decltype(&iso_set_local_charset) isoSetLocalCharset;
    decltype(&iso_set_msgs_severities) isoSetSeverities;
    decltype(&iso_image_new) imageNew;
    decltype(&iso_image_unref) imageUnref;
    decltype(&iso_image_get_root) imageRoot;
    decltype(&iso_tree_set_follow_symlinks) followSymlinks;
    decltype(&iso_tree_add_dir_rec) addFolder;
    decltype(&iso_write_opts_new) isoOptsNew;
    decltype(&iso_write_opts_free) isoOptsFree;
    decltype(&iso_write_opts_set_joliet) setJoliet;
    decltype(&iso_write_opts_set_joliet_longer_paths) setJolietLongerPaths;
    decltype(&iso_image_create_burn_source) createBurnSource;
};

// Binds the libraries once: the entry points, or null when they cannot be used; `why` then says
// which library is missing or too old.
const SBurnCalls* ConnectBurningLibrary(std::string* why = nullptr);
// Marks the libraries unused (after every drive was released); they stay loaded and initialised.
void DisconnectBurningLibrary();
// Tests: the file names the libraries are loaded from (null for the installed ones), set before
// the first connect.
void SetBurningLibraryNames(const char* burn, const char* isofs);
