#pragma once

// The folders the system finds through the shell on Windows, from the XDG base and user
// directories here. Paths are UTF-8, without a trailing "/". All functions are thread-safe.

#include <string>
#include <string_view>

// The folder kinds the system asks the shell for.
enum eShellFolder : int
{
    eShellCommonAppData, // $XDG_DATA_HOME (~/.local/share); the data folder is its "Dravisk"
    eShellAppData, // $XDG_CONFIG_HOME (~/.config); the per-user folder is its "Dravisk"
    eShellDocuments, // XDG_DOCUMENTS_DIR of user-dirs.dirs
    eShellMusic, // XDG_MUSIC_DIR
    eShellPictures, // XDG_PICTURES_DIR
    eShellVideos, // XDG_VIDEOS_DIR
    eShellBurnStaging, // $XDG_CACHE_HOME/Dravisk/Burn: files waiting for the disc recorder
    eShellDesktop, // XDG_DESKTOP_DIR
};

// The folder of that kind; with create, it and its parents are made when missing. False when no
// home folder is known or a folder could not be made. A user folder that user-dirs.dirs does not
// name is the home folder, as the XDG user-dirs rules say.
bool GetShellFolder(eShellFolder kind, std::string& out, bool create);

// The folder one entry of a user-dirs.dirs text names (name as "XDG_PICTURES_DIR"), "$HOME"
// replaced by home, without a trailing "/"; empty when no valid entry names it.
std::string UserDirsEntry(std::string_view contents, std::string_view name, const std::string& home);

// $XDG_DATA_HOME/Dravisk: the database, the trace file.
std::string GetDataFolder();

// $XDG_CONFIG_HOME/Dravisk: the user's own settings.
std::string GetUserFolder();

// A private folder (mode 0700, owned by the user) under $TMPDIR (else /tmp): "tavelor-<uid>",
// made on first use and kept across runs; a fresh unique folder when that name is taken by
// someone else or not private. Empty when no folder can be made.
std::string GetTempFolder();

// This process's own folder inside GetTempFolder ("run-<pid>", mode 0700), made on first use, for
// work files that a kill would leave behind (a burn's movie, a menu still, a disc layout); made
// again, with the temporary folder, when they were removed under the program. Empty when it
// cannot be made.
std::string GetProcessTempFolder();
// Removes, with their contents, the "run-<pid>" folders in the folder whose process has ended;
// a running process's folder stays. Answers how many were removed.
int RemoveEndedProcessFolders(const char* folder);

// The folder of the running program's executable.
std::string GetExecutableFolder();

// The folder of the module that holds the given address: the shared library whose code or data
// the address lies in, or the executable for a null address or an address of the program itself.
// Empty when it cannot be found.
std::string GetModuleFolder(const void* addressInModule);

// The shipped data: "Data" beside the executable, or the install's "share/tavelor" beside its
// "bin"; the first that exists, else "Data" beside the executable.
std::string GetProgramFolder();

// Creates every missing folder of an absolute or relative path; true when the path is a folder
// afterwards.
bool CreateFolderChain(const std::string& path);
