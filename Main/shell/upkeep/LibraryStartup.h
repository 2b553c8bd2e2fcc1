#pragma once

// Every call that start-up, shutdown and the database switch make into the media library manager,
// in one place: the application makes the library (CreateLibrary) in g_mediaLibrary, seeds its tag
// table from the template at LibraryTagTablePath and loads it (LoadLibrary); the frame ends the
// import and saves (EndLibraryImport, SaveLibrary); the application frees it (CloseLibrary). A
// damaged database shows its message here (ReportDamagedLibrary). While a library is open its
// adapters are registered as the shell's library services. UI thread only.

#include <functional>
#include <string>

class IOptionsLibrary;
struct LanguageModule;

struct SLibraryStartup
{
    LanguageModule* resource = nullptr; // the language module, for the library's texts
    std::string databaseFolder;         // the database folder (the option DefaultPath)
    std::string dataFolder;             // the settings folder (collections, people, album templates)
    int showHiddenItems = 0;            // the option ShowAllHideItem, for the media tree
    std::string filterNames[4];         // the four media filters: all, pictures, videos, music
};

// Makes the library (g_mediaLibrary) for the settings' folders with its four filters (the first
// current) and the show-hidden option; nothing is read yet. 1, or 0 when the database folder
// cannot be made or the library cannot be built (traced).
int CreateLibrary(const SLibraryStartup& settings);
// Loads the library made last. 1 when the program can go on: the library loaded (after a message
// naming the thumbnail pages it found damaged, if any), or was rolled back to its backup (code 1)
// or reset (code 2), each after its message; 0 when it cannot be used:
// the load failed, or "Fatal error occurs, please reinstall." was shown for a damaged database that
// could not be repaired; the library is then freed.
int LoadLibrary();
int IsLibraryOpen();
// The open library's database folder (without a final "/"); empty when none is open.
const std::string& LibraryFolder();
// Where the library keeps its tag table; empty without a library.
std::string LibraryTagTablePath();
// The open library as the program options see it; null when none is open.
IOptionsLibrary* OptionsLibrary();
// Before the last save: an import that was running is marked idle in its log.
void EndLibraryImport();
// Writes what changed: 1 written, 0 nothing to write (or no library, or a read-only database),
// -1 when a file could not be written (the files on the disk stay those of the last good save).
int SaveLibrary();
// Tells the user that the library could not be saved (its files keep the last good save); that
// its folder was moved away or made again (another program may use it) only once.
void ReportLibraryNotSaved();
// The window's thread's turn of the save of the changes as they are made (CMediaLibrary::
// SaveChangesIfDue), every few hundred ms: a save that failed is told once, until one works again.
// 1 when a background save ended written, -1 failed, 0 none ended.
int SaveLibraryChanges();
// Frees the library (it saves first). Nothing without one.
void CloseLibrary();
// Switches the open library to the database whose Media.hmd is at the path: 1 when it is open
// (also after its roll-back or reset message); 0 without a library, for an empty path, or when the
// current database could not be saved first (reported; it stays open) or the other one not loaded.
int OpenLibraryDatabase(const std::string& mediaFilePath);

// Whether the library folder's lock, refused with that error, still lets the library open: on a
// read-only disk, or where no lock file can be made and none is there, the load reads it without
// a lock; a lock file that is there and cannot be taken refuses the library.
bool LockErrorLeavesLibraryReadOnly(int error, bool lockFileThere);

// Tells the user, when the last load found a save cut short that it could not finish (or a journal
// it refused), what the library opened instead; nothing otherwise.
void ReportUnfinishedSave();
// The message for a damaged database by the code of its EMyUserDataError (1 rolled back, 2 reset,
// any other: cannot be repaired); answers whether the library can still be used.
int ReportDamagedLibrary(int code);

// The library's load step, replaced (tests: a load that raises EMyUserDataError stands for a
// damaged database); null puts the normal one back.
void SetLibraryLoadHook(std::function<int()> load);
