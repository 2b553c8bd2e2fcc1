#include "Main/shell/upkeep/LibraryStartup.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/shell/upkeep/LibraryAdapters.h"
#include "Platform/base/FileLock.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/MessageBoxHook.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

struct SLibraryState
{
    bool open = false;
    std::string folder;
    std::unique_ptr<COptionsLibraryAdapter> options;
    std::unique_ptr<CShellLibraryAdapter> shell;
    std::function<int()> loadHook;
    // A failed save was told and no save has worked since; the folder's lock was lost and told.
    bool toldNotSaved = false;
    bool toldLockLost = false;
};

SLibraryState& State()
{
    static SLibraryState state;
    return state;
}

constexpr const char* kRolledBackText = "Current database file is wrong, \nTavelor will rollback to last correct file.";
constexpr const char* kResetText = "Current database file is wrong, \nTavelor will reset the file.";
constexpr const char* kFatalText = "Fatal error occurs, please reinstall.";
constexpr const char* kDamagedStoreText =
    "Some thumbnails of the library were damaged.\nTavelor makes them again from the media files.";
constexpr const char* kInUseText = "The media library in %s is in use by another Tavelor (another session or display).\n"
                                  "Close that one first: two programs writing one library would lose each other's changes.";
constexpr const char* kUnusableLockText =
    "The media library in %s cannot be locked: %s cannot be opened (%s).\n"
    "Another Tavelor could then write the library at the same time, and one would lose the other's changes, "
    "so it is not opened.\nRemove that file, or make it one this user may read, then start Tavelor again.";
// The lock file is never followed through a link: the link could lead to any file of the user's.
constexpr const char* kLinkedLockText =
    "The media library in %s cannot be locked: %s is a link, and the lock is taken only on a file in the "
    "library's own folder (%s).\n"
    "Another Tavelor could then write the library at the same time, and one would lose the other's changes, "
    "so it is not opened.\nRemove that link, then start Tavelor again.";
constexpr const char* kLockFileName = "/Library.lock";
// A program that is closing lets go of the single-instance channel before it has saved its library
// and so of its lock: a start right after a close waits that long for it before it refuses.
constexpr auto kClosingHolderWait = std::chrono::seconds(4);
constexpr auto kLockRetry = std::chrono::milliseconds(50);
// A save cut short that the start could not finish (Save.journal), and what was opened instead.
constexpr unsigned kSaveNotFinishedText = 12197;
constexpr unsigned kJournalRefusedText = 12198;
constexpr unsigned kSaveBeforeOpenedText = 12199;
constexpr unsigned kBackupOpenedText = 12200;
constexpr unsigned kFilesFoundKeptText = 12201;
constexpr unsigned kBackupTimeUnknownText = 12202;
constexpr unsigned kFilesOpenedAsTheyAreText = 12203;
constexpr unsigned kUnfinishedFilesKeptText = 12204;
constexpr unsigned kInTheWayKeptText = 12205;
// A folder that links among the library's files lead into is not there.
constexpr unsigned kFolderAwayText = 12206;
constexpr const char* kLibraryFileNames[] = {"Tag.tab", "Mediatree.tre", "Active.abm"};
constexpr const char* kNotSavedText =
    "The media library could not be saved.\nIts files keep the changes of the last successful save.";

std::string FolderWithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void Register(CMediaLibrary& library)
{
    SLibraryState& state = State();
    state.options = std::make_unique<COptionsLibraryAdapter>(library);
    state.shell = std::make_unique<CShellLibraryAdapter>(library);
    SetShellServices(state.shell.get(), ShellFrame());
    state.folder = FolderWithoutSlash(library.GetDatabaseFolder());
    state.open = true;
}

void Unregister()
{
    SLibraryState& state = State();
    if (ShellLibrary() == state.shell.get())
        SetShellServices(nullptr, ShellFrame());
    state.shell.reset();
    state.options.reset();
    state.open = false;
    state.folder.clear();
}

// The folder a link among the library's files leads into when that folder is not there (a disk not
// connected): empty when there is none. The link is then no damaged file: nothing may replace it,
// and a save cut short waits in its journal until the folder is back.
std::string AwayFolder(const std::string& folder, const std::string& mediaTable)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files = {mediaTable};
    for (const char* name : kLibraryFileNames)
        files.push_back(FolderWithoutSlash(folder) + "/" + name);
    for (const std::string& path : files) {
        if (!PathFacts(path.c_str()).link || !PathIsMissing(path.c_str()))
            continue;
        std::error_code error;
        fs::path target = fs::read_symlink(path, error);
        if (error)
            continue;
        if (target.is_relative())
            target = fs::path(path).parent_path() / target;
        const std::string away = target.parent_path().lexically_normal().string();
        if (!IsFolder(away.c_str()))
            return away;
    }
    return {};
}

// Says that the library cannot be opened before the folder is back: true when it is away.
bool ToldFolderAway(const std::string& folder, const std::string& mediaTable)
{
    const std::string away = AwayFolder(folder, mediaTable);
    if (away.empty())
        return false;
    TraceMessage(0, "Library: %s, where links of the library in %s lead, is not there: nothing is opened\n",
                 away.c_str(), folder.c_str());
    MessageBoxA(nullptr, FormatUiText(kFolderAwayText, away).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    return true;
}

// Frees the library without registering anything again.
void DestroyLibrary()
{
    Unregister();
    // The library lets go of its folder's lock after its last save.
    delete g_mediaLibrary;
    g_mediaLibrary = nullptr;
    State().toldNotSaved = State().toldLockLost = false;
}

// Takes the lock of the library folder's files, or says that another program holds them.
bool LockLibraryFolder(const std::string& folder, CFileLock& lock)
{
    const std::string path = FolderWithoutSlash(folder) + kLockFileName;
    const auto giveUp = std::chrono::steady_clock::now() + kClosingHolderWait;
    int error = 0;
    while (!lock.Lock(path, &error)) {
        if (error == EWOULDBLOCK) {
            if (std::chrono::steady_clock::now() >= giveUp)
                break;
            std::this_thread::sleep_for(kLockRetry);
            continue;
        }
        std::error_code ignored;
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
        if (LockErrorLeavesLibraryReadOnly(error, there))
            return true;
        // A lock file that is there and cannot be taken (another user's, unreadable here): a
        // program of that user may hold the library, and neither would know of the other.
        TraceMessage(0, "Library: %s cannot be opened: %s\n", path.c_str(), std::strerror(error));
        const bool link = error == ELOOP && std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
        char text[2400];
        std::snprintf(text, sizeof text, link ? kLinkedLockText : kUnusableLockText, FolderWithoutSlash(folder).c_str(),
                      path.c_str(), std::strerror(error));
        MessageBoxA(nullptr, text, "Tavelor", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (lock.IsHeld())
        return true;
    TraceMessage(0, "Library: %s is in use by another program\n", folder.c_str());
    char text[1200];
    std::snprintf(text, sizeof text, kInUseText, FolderWithoutSlash(folder).c_str());
    MessageBoxA(nullptr, text, "Tavelor", MB_OK | MB_ICONWARNING);
    return false;
}

int MediaCount()
{
    return g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetRecordCount() : 0;
}

} // namespace

namespace {

// What was damaged and where it was kept, so nothing goes unsaid.
std::string DamagedFilesText()
{
    std::string text;
    std::string files;
    for (const std::string& name : g_mediaLibrary->GetDamagedFiles())
        files += (files.empty() ? "" : ", ") + name;
    text += "\n\nDamaged file: " + files + " in " + FolderWithoutSlash(g_mediaLibrary->GetDatabaseFolder());
    const std::string& kept = g_mediaLibrary->GetDamagedFolder();
    if (g_mediaLibrary->DamagedFileWasMissing())
        text += kept.empty() ? std::string("\nIt was missing.")
                             : "\nIt was missing; the library's other files were kept in " + kept;
    else
        text += kept.empty() ? std::string("\nIt could not be moved aside.") : "\nIt was kept in " + kept;
    return text;
}

// A load that kept every media may still have found damaged thumbnail pages.
void ReportDamagedStores()
{
    if (!g_mediaLibrary || g_mediaLibrary->GetDamagedFiles().empty())
        return;
    const std::string text = kDamagedStoreText + DamagedFilesText();
    TraceMessage(0, "Library: damaged thumbnail pages\n");
    MessageBoxA(nullptr, text.c_str(), "Tavelor", MB_OK);
}

std::string DamagedLibraryText(int code)
{
    std::string text = code == 1 ? kRolledBackText : code == 2 ? kResetText : kFatalText;
    if ((code != 1 && code != 2) || !g_mediaLibrary || g_mediaLibrary->GetDamagedFiles().empty())
        return text;
    text += DamagedFilesText();
    // What the user lost.
    const int lost = g_mediaLibrary->GetMediaNotRestored();
    if (code == 2)
        text += "\nThe library is now empty.";
    else if (lost > 0)
        text += "\n" + std::to_string(lost) + " media saved since the last start could not be brought back.";
    else if (lost == CMediaLibrary::kSomeNotRestored)
        text += "\nMedia saved after the backup" +
                (g_mediaLibrary->GetBackupTime().empty() ? std::string() : " of " + g_mediaLibrary->GetBackupTime()) +
                " could not be brought back; how many is not known.";
    return text;
}

} // namespace

void ReportUnfinishedSave()
{
    if (!g_mediaLibrary)
        return;
    const CMediaLibrary::SUnfinishedSave& save = g_mediaLibrary->GetUnfinishedSave();
    if (save.kind == CMediaLibrary::SUnfinishedSave::eNone)
        return;
    const bool refused = save.kind == CMediaLibrary::SUnfinishedSave::eRefused;
    std::string text = FormatUiText(refused ? kJournalRefusedText : kSaveNotFinishedText, save.reason);
    switch (save.opened) {
    case CMediaLibrary::SUnfinishedSave::eFilesFound:
        text += "\n" + UiText(kFilesOpenedAsTheyAreText);
        break;
    case CMediaLibrary::SUnfinishedSave::eSaveBefore:
        text += "\n" + UiText(kSaveBeforeOpenedText);
        break;
    case CMediaLibrary::SUnfinishedSave::eBackup:
        text += "\n" + FormatUiText(kBackupOpenedText,
                                    save.backupTime.empty() ? UiText(kBackupTimeUnknownText) : save.backupTime);
        break;
    case CMediaLibrary::SUnfinishedSave::eEmptied:
        // The reset's own message follows and says what became of the library.
        break;
    }
    std::string kept = save.keptIn;
    for (const std::string& folder : save.keptElsewhere)
        kept += (kept.empty() ? "" : " and ") + folder;
    if (!kept.empty() && save.opened != CMediaLibrary::SUnfinishedSave::eEmptied)
        text += "\n" + FormatUiText(save.opened == CMediaLibrary::SUnfinishedSave::eBackup ? kFilesFoundKeptText
                                                                                           : kUnfinishedFilesKeptText,
                                    kept);
    for (const std::string& path : save.inTheWay)
        text += "\n" + FormatUiText(kInTheWayKeptText, path);
    TraceMessage(0, "Library: told that a save cut short was not finished in %s\n",
                 g_mediaLibrary->GetDatabaseFolder().c_str());
    MessageBoxA(nullptr, text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

int ReportDamagedLibrary(int code)
{
    const std::string text = DamagedLibraryText(code);
    TraceMessage(0, "Library: damaged database, code %d\n", code);
    MessageBoxA(nullptr, text.c_str(), "Tavelor", MB_OK);
    return code == 1 || code == 2;
}

void ReportLibraryNotSaved()
{
    TraceMessage(0, "Library: not saved in %s\n", LibraryFolder().c_str());
    // A folder that another program may use now is not written again: that is said once.
    if (g_mediaLibrary && g_mediaLibrary->LostFolderLock()) {
        if (State().toldLockLost)
            return;
        State().toldLockLost = true;
    }
    std::string text = kNotSavedText;
    if (g_mediaLibrary && !g_mediaLibrary->GetSaveError().empty())
        text += "\n\n" + g_mediaLibrary->GetSaveError();
    MessageBoxA(nullptr, text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

int CreateLibrary(const SLibraryStartup& settings)
{
    CloseLibrary();
    if (settings.databaseFolder.empty() || !CreateFolderChain(settings.databaseFolder))
        return 0;
    const char* config = settings.dataFolder.empty() ? nullptr : settings.dataFolder.c_str();
    g_mediaLibrary = new CMediaLibrary(settings.resource, settings.databaseFolder.c_str(), config);
    CMediaFilterList* filters = g_mediaLibrary->GetFilterList();
    // The filters: all media, then pictures, videos and music by the media-type tag.
    const int typeField = g_fieldRoles[kRoleMediaType];
    filters->Add(settings.filterNames[0].c_str(), -1, -1, 0);
    for (int kind = 0; kind < 3; ++kind)
        filters->Add(settings.filterNames[kind + 1].c_str(), typeField, kind, kind + 1);
    filters->SetCurrent(0);
    g_mediaLibrary->SetShowHiddenItems(settings.showHiddenItems);
    return 1;
}

int LoadLibrary()
{
    SLibraryState& state = State();
    if (!g_mediaLibrary)
        return 0;
    // One program writes a library at a time, whatever its session or display; the library keeps
    // the lock and checks before every save that it still holds its folder.
    CFileLock lock;
    if (!LockLibraryFolder(g_mediaLibrary->GetDatabaseFolder(), lock)) {
        DestroyLibrary();
        return 0;
    }
    g_mediaLibrary->HoldFolderLock(lock);
    if (ToldFolderAway(g_mediaLibrary->GetDatabaseFolder(), g_mediaLibrary->GetMediaTable()->GetTablePath())) {
        DestroyLibrary();
        return 0;
    }
    try {
        const int loaded = state.loadHook ? state.loadHook() : g_mediaLibrary->Load();
        if (!loaded) {
            TraceMessage(0, "Library: the database in %s could not be loaded\n",
                         g_mediaLibrary->GetDatabaseFolder().c_str());
            DestroyLibrary();
            return 0;
        }
        ReportUnfinishedSave();
        ReportDamagedStores();
    } catch (const EMyUserDataError& error) {
        ReportUnfinishedSave();
        // Codes 1 and 2 leave a usable library (its backup, or an empty one).
        if (!ReportDamagedLibrary(error.code)) {
            DestroyLibrary();
            return 0;
        }
    }
    Register(*g_mediaLibrary);
    TraceMessage(0, "Library: open in %s with %d media\n", state.folder.c_str(), MediaCount());
    return 1;
}

int IsLibraryOpen() { return State().open && g_mediaLibrary ? 1 : 0; }

const std::string& LibraryFolder() { return State().folder; }

std::string LibraryTagTablePath()
{
    return g_mediaLibrary ? g_mediaLibrary->GetTagTable()->GetPath() : std::string();
}

IOptionsLibrary* OptionsLibrary() { return IsLibraryOpen() ? State().options.get() : nullptr; }

void EndLibraryImport()
{
    if (!g_mediaLibrary)
        return;
    const std::string& log = g_mediaLibrary->GetImportLogPath();
    // A log that cannot say the import ended (a full disk) goes, so that no file is accused of a
    // crash at the next start.
    if (!log.empty() && !WriteIniInt(log.c_str(), "AddMedia", "Importing", 0))
        DeleteFileAt(log.c_str());
    // A batch an interrupted import left open places its media in the tree before the save.
    g_mediaLibrary->EndImportSession();
}

int SaveLibrary()
{
    if (!g_mediaLibrary)
        return 0;
    try {
        return g_mediaLibrary->Save();
    } catch (const EMyError&) {
        // A store page that cannot be read while flushing: the database files are not replaced.
        return -1;
    }
}

void CloseLibrary()
{
    if (!g_mediaLibrary && !State().open)
        return;
    DestroyLibrary();
}

int OpenLibraryDatabase(const std::string& mediaFilePath)
{
    if (!g_mediaLibrary || mediaFilePath.empty())
        return 0;
    const std::size_t slash = mediaFilePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : mediaFilePath.substr(0, std::max<std::size_t>(slash, 1));
    CFileLock lock;
    if (FolderWithoutSlash(folder) != FolderWithoutSlash(g_mediaLibrary->GetDatabaseFolder()) &&
        !LockLibraryFolder(folder, lock))
        return 0;
    if (ToldFolderAway(folder, mediaFilePath))
        return 0;
    int opened = 0;
    try {
        opened = g_mediaLibrary->OpenDatabase(mediaFilePath.c_str());
        if (opened > 0) {
            ReportUnfinishedSave();
            ReportDamagedStores();
        }
    } catch (const EMyUserDataError& error) {
        ReportUnfinishedSave();
        // The library holds what it could make of the other database (its backup, an empty one,
        // or, when even the template cannot be read, nothing): the program goes on with it.
        opened = ReportDamagedLibrary(error.code);
    }
    if (opened < 0) {
        ReportLibraryNotSaved();
        return 0;
    }
    // The folder whose files the library now uses, whatever became of the load.
    if (lock.IsHeld() && FolderWithoutSlash(g_mediaLibrary->GetDatabaseFolder()) == FolderWithoutSlash(folder))
        g_mediaLibrary->HoldFolderLock(lock);
    Register(*g_mediaLibrary);
    TraceMessage(0, "Library: switched to %s with %d media\n", State().folder.c_str(), MediaCount());
    return opened > 0 ? 1 : 0;
}

int SaveLibraryChanges()
{
    static bool telling = false;
    // The message box's own loop runs this again.
    if (!g_mediaLibrary || telling)
        return 0;
    g_mediaLibrary->SaveChangesIfDue(std::chrono::steady_clock::now());
    const int result = g_mediaLibrary->TakeBackgroundSaveResult();
    if (result > 0)
        State().toldNotSaved = false;
    if (result < 0 && !State().toldNotSaved) {
        State().toldNotSaved = true;
        telling = true;
        ReportLibraryNotSaved();
        telling = false;
    }
    return result;
}

void SetLibraryLoadHook(std::function<int()> load) { State().loadHook = std::move(load); }

bool LockErrorLeavesLibraryReadOnly(int error, bool lockFileThere)
{
    // A read-only disc, or a folder where no lock file can be made: this program cannot write
    // there either, so the load reads the library (or refuses it) as before.
    return error == EROFS || ((error == EACCES || error == EPERM) && !lockFileThere);
}
