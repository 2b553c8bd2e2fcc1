#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/core/text/StringMap.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/FolderScanDiff.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/search/ThumbnailHistogramCache.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/DriveType.h"
#include "Platform/base/FileCompare.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/NamedMutex.h"
#include "Platform/base/SystemTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <set>
#include <system_error>
#include <utility>

CMediaLibrary* g_mediaLibrary = nullptr;

namespace {

namespace fs = std::filesystem;

// Thumbnails and face records: 2^9 per page file.
constexpr int kStorePageBits = 9;
// The picture category (the face search's and the scene classifier's result) is stored as the
// number of a tag of its field: 0 one face, 1 two or more, 2 room, 3 sky, 4 beach, 5 lawn, 6 flower.
constexpr int kCategoryCount = 7;
constexpr unsigned kCategoryNameTexts = 12190;
// The field flag of the fields the tag panel lists.
constexpr std::uint32_t kTagPanelFieldFlag = 0x20;

CMediaLibrary* g_firstLibrary = nullptr;

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The last folder name of a path ("b" for /a/b/c.jpg); empty when the file lies at the top.
std::string LastFolderName(const std::string& path)
{
    std::string folder = path;
    if (!RemoveFileSpec(folder))
        return {};
    std::size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool IsRemovableOrDisc(const char* path)
{
    unsigned drive = GetDriveTypeA(path);
    return drive == DRIVE_CDROM || drive == DRIVE_REMOVABLE;
}

// The regular files of a folder, sorted (so the export is repeatable).
std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

CMediaLibrary* FirstMediaLibrary()
{
    return g_firstLibrary;
}

// ---- construction ------------------------------------------------------------------------------

CMediaLibrary::CMediaLibrary(LanguageModule* resource, const char* databaseFolder, const char* configFolder)
    : m_databaseFolder(WithSlash(databaseFolder ? databaseFolder : "")),
      m_configFolder(WithSlash(configFolder ? configFolder : m_databaseFolder)),
      m_resource(resource)
{
    const std::string& db = m_databaseFolder;
    CreateFolderChain(db);
    m_thumbnails = std::make_unique<CThumbnailStore>((db + "Thumbnail").c_str(), true, true, kStorePageBits, false);
    m_thumbnails2 = std::make_unique<CThumbnailStore>((db + "Thumbnail2").c_str(), true, true, kStorePageBits, false);
    // Watched from the start, so that every session leaves the histograms of a search by picture
    // current beside the pages, searched or not.
    CThumbnailHistogramCache::For(m_thumbnails.get());
    m_faces = std::make_unique<CFaceStore>((db + "Face").c_str());

    m_mediaTable = std::make_unique<CMediaTable>(DatabasePath("Media.hmd").c_str(), m_thumbnails.get());
    m_tags = std::make_unique<CTagTable>(DatabasePath("Tag.tab").c_str(), resource);
    m_tags->SetMediaTable(m_mediaTable.get());
    m_activeList = std::make_unique<CActiveAlbumList>(DatabasePath("Active.abm").c_str());
    m_tree = std::make_unique<CMediaTree>(m_mediaTable.get());
    m_tree->SetPath(DatabasePath("Mediatree.tre").c_str());
    m_tree->SetActiveList(m_activeList.get());
    m_tree->SetTagTable(m_tags.get());

    m_albumTemplates = std::make_unique<CAlbumTemplateSet>((m_configFolder + "VuzaRud.cfg").c_str());
    m_albumTemplates->Load();
    m_collections = std::make_unique<CCollectionList>();
    m_collections->Load((m_configFolder + "Collection.cfg").c_str(), m_tree.get(), m_tags.get());
    m_tree->SetCollectionList(m_collections.get());

    // The scenes describe the database's videos by media index, so they live with the database.
    std::string scenes = db + "VideoScene";
    CreateFolder(scenes.c_str());
    for (auto& manager : m_sceneManagers)
        manager = std::make_unique<CSceneManager>(scenes.c_str());
    GateWrites();

    m_ages = std::make_unique<CAgeList>((m_configFolder + "Age.cfg").c_str());
    m_ages->Load();

    ClearLists();
    m_tableMutex = CreateMutexA(nullptr, false, "MutexToMediaTable");
    if (!m_tableMutex)
        throw EMyInternalError();
    ResetFieldRoles();
    if (!g_firstLibrary)
        g_firstLibrary = this;
    m_filters = std::make_unique<CMediaFilterList>();
    OpenFileMoveLog();
}

CMediaLibrary::~CMediaLibrary()
{
    WaitForBackup();
    try {
        Save();
    } catch (const EMyError&) {
        TraceMessage(0, "Library: the database in %s could not be saved at exit\n", m_databaseFolder.c_str());
    }
    m_writer.Stop();
    CloseHandle(m_tableMutex);
    for (auto& manager : m_sceneManagers)
        manager.reset();
    m_tree.reset();
    m_thumbnails.reset();
    if (m_thumbnails2)
        m_thumbnails2->Flush();
    m_thumbnails2.reset();
    m_faces.reset();
    m_mediaTable.reset();
    m_tags.reset();
    m_activeList.reset();
    m_albumTemplates.reset();
    m_collections.reset();
    FreeLists();
    m_filters.reset();
    m_ages.reset();
    if (g_firstLibrary == this)
        g_firstLibrary = nullptr;
}

std::string CMediaLibrary::DatabasePath(const char* name) const
{
    return m_databaseFolder + name;
}

std::string CMediaLibrary::GetBackupFolder() const
{
    return m_databaseFolder + "Backup";
}

CSceneManager* CMediaLibrary::GetSceneManager(int which) const
{
    return which == 0 || which == 1 ? m_sceneManagers[which].get() : nullptr;
}

void CMediaLibrary::SetImportLimits(int minWidth, int minHeight, int minAudioSeconds, int minVideoWidth,
                                    int minVideoHeight)
{
    m_minPictureWidth = minWidth;
    m_minPictureHeight = minHeight;
    m_minAudioSeconds = minAudioSeconds;
    m_minVideoWidth = minVideoWidth;
    m_minVideoHeight = minVideoHeight;
}

void CMediaLibrary::GetImportLimits(int* minWidth, int* minHeight, int* minAudioSeconds, int* minVideoWidth,
                                    int* minVideoHeight) const
{
    *minWidth = m_minPictureWidth;
    *minHeight = m_minPictureHeight;
    *minAudioSeconds = m_minAudioSeconds;
    *minVideoWidth = m_minVideoWidth;
    *minVideoHeight = m_minVideoHeight;
}

void CMediaLibrary::SetShowHiddenItems(int show)
{
    m_showHidden = show ? 1 : 0;
    m_tree->SetShowHidden(m_showHidden);
}

void CMediaLibrary::SetAgePerson(int index)
{
    const CAgeEntry* person = m_ages->GetAt(index);
    if (!person)
        return;
    m_tree->SetAgePerson(person, index);
    m_tree->SetDateGrouping(CMediaTree::eByAge);
}

void CMediaLibrary::ApplyFirstCollection()
{
    m_tree->SetCurrentCollection(0);
    if (CCollection* first = m_collections->GetAt(0))
        first->Apply();
}

void CMediaLibrary::CopyRoles()
{
    g_fieldRoles = m_tags->Roles();
}

void CMediaLibrary::ForgetCaches()
{
    m_hasLastFolder = false;
    m_lastFolder.clear();
    m_cachedFolderTag = m_cachedEventTag = -1;
    m_lastDiscLabel.clear();
    m_discLabelTag = -1;
    m_importTimeTag = -1;
}

// ---- loading -----------------------------------------------------------------------------------

namespace {

// Whether two files hold the same bytes; false when either cannot be read.
bool SameFileBytes(const std::string& a, const std::string& b)
{
    constexpr std::uint64_t kLimit = 256u << 20;
    std::string left, right;
    return ReadWholeFile(a.c_str(), left, kLimit) && ReadWholeFile(b.c_str(), right, kLimit) && left == right;
}

// "2026-12-14 01:05" of a file's last change, empty when it has none.
std::string FileTimeText(const std::string& path)
{
    std::error_code error;
    const auto when = fs::last_write_time(path, error);
    if (error)
        return {};
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
    const std::tm* local = std::localtime(&t);
    char text[32];
    if (!local || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local))
        return {};
    return text;
}

// A damaged database file as the table readers report it.
[[noreturn]] void RaiseDamaged(const std::string& path, const char* why)
{
    TraceMessage(0, "Library: %s %s\n", path.c_str(), why);
    throw EMyUserDataError();
}

} // namespace

int CMediaLibrary::Load()
{
    if (!m_tags)
        return 0;
    WaitForBackgroundSave();
    WaitForBackup();
    OpenFileMoveLog();
    m_damagedFiles.clear();
    m_mediaNotRestored = 0;
    m_damagedMissing = false;
    m_backupTime.clear();
    m_asideFolder.clear();
    m_asideElsewhere.clear();
    m_unfinishedSave = {};
    m_treeAccepted = m_viewsAccepted = false;
    {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        m_unsaved.clear();
    }
    // Before the stale temporary files go: a journal's are the new files of a save cut short.
    const CSaveJournal::SFinish journal = FinishInterruptedSave();
    if (journal.found && (journal.refused || !journal.complete))
        AfterUnfinishedSave(journal);
    if (int removed = RemoveStaleTempFiles(m_databaseFolder.c_str()))
        TraceMessage(0, "Library: removed %d unfinished temporary files in %s\n", removed, m_databaseFolder.c_str());
    // The tree and the view settings are made again from the media when unusable; a folder in
    // their place would refuse every save, so it goes aside.
    for (const std::string& path : {m_tree->GetPath(), m_activeList->GetPath()})
        if (IsFolder(path.c_str()))
            SetAside(path);
    std::string file;
    try {
        LoadTables(file, true);
        if (!m_tree)
            return 0;
        FollowFileMoves();
        LoadTreeAndViews();
        CheckStores();
        UprightStoredThumbnails();
        // Only a whole load replaces the backup. It is written beside the user's first steps:
        // whatever writes the files or reads the backup waits for it.
        {
            std::lock_guard<std::mutex> lock(m_backupMutex);
            m_backupJob = std::thread([this] { BackupDatabase(nullptr); });
        }
        return 1;
    } catch (const EMyError& error) {
        TraceMessage(0, "Library: %s in %s is damaged (%s)\n", file.c_str(), m_databaseFolder.c_str(),
                     error.Text() ? error.Text() : "bad file");
    } catch (const std::exception& error) {
        TraceMessage(0, "Library: %s in %s could not be read: %s\n", file.c_str(), m_databaseFolder.c_str(),
                     error.what());
    }
    m_damagedFiles = {file};
    m_damagedMissing = PathIsMissing(DatabasePath(file.c_str()).c_str());
    Recover();
}

std::string CMediaLibrary::RecoveryBackupFolder() const
{
    std::string backup = GetBackupFolder();
    // A crash between the two renames of a backup leaves only the previous one.
    return IsFolder(backup.c_str()) ? backup : backup + ".old";
}

bool CMediaLibrary::BackupHolds(const char* name) const
{
    return PathExists((RecoveryBackupFolder() + "/" + name).c_str());
}

void CMediaLibrary::LoadTables(std::string& file, bool allowNew)
{
    const std::string& tagPath = m_tags->GetPath();
    const std::string& mediaPath = m_mediaTable->GetTablePath();
    bool tagsMissing = PathIsMissing(tagPath.c_str());
    bool mediaMissing = PathIsMissing(mediaPath.c_str());
    // A library that never saved its media: no table here nor in the backup (a first save cut
    // short may have written the tags already). Without the table the tags are new too.
    // The view files are written after the table: beside them a missing table was deleted, not
    // never written.
    bool viewsSaved = !PathIsMissing(m_tree->GetPath().c_str()) || !PathIsMissing(m_activeList->GetPath().c_str());
    bool newTable = allowNew && mediaMissing && !viewsSaved && !BackupHolds("Media.hmd");
    bool newTags = newTable && tagsMissing && !BackupHolds("Tag.tab");

    // A pipe, a device or a folder in a table's place is no table: it is refused at once, named,
    // as any damage is, and never read (a pipe would hold the start for ever).
    const auto refuseOther = [](const std::string& path) {
        std::error_code error;
        if (!PathIsMissing(path.c_str()) && !fs::is_regular_file(path, error))
            RaiseDamaged(path, "is not a regular file (a pipe, a device or a folder)");
    };
    file = "Tag.tab";
    if (tagsMissing && !newTags)
        RaiseDamaged(tagPath, "is missing");
    refuseOther(tagPath);
    int wasVersion10 = 0;
    m_tags->Load(&wasVersion10);

    file = "Media.hmd";
    refuseOther(mediaPath);
    if (!m_mediaTable->Load()) {
        if (!newTable)
            RaiseDamaged(mediaPath, mediaMissing ? "is missing" : "cannot be read");
        m_mediaTable->BuildEmpty(m_tags.get());
        MarkDirty();
    }
    if (!TagsCoverMedia()) {
        // The records were saved with another tag table: read against this one, their values
        // would name other tags.
        file = "Tag.tab";
        RaiseDamaged(tagPath, "lacks tags that Media.hmd names");
    }
    if (wasVersion10 && m_tags->UpgradeFromTemplate())
        MarkDirty();
    CopyRoles();
    if (NameCategoryTags() > 0)
        MarkDirty();
}

int CMediaLibrary::NameCategoryTags()
{
    const int field = g_fieldRoles[kRolePictureCategory];
    CTagField* record = m_tags->GetField(field);
    if (!record || !m_resource)
        return 0;
    int added = 0;
    for (int category = 0; category < kCategoryCount; ++category) {
        // A tag the user renamed keeps its name.
        if (record->GetTag(category))
            continue;
        char name[256];
        if (LoadString(m_resource, kCategoryNameTexts + static_cast<unsigned>(category), name, sizeof name) <= 0)
            break;
        // The first free slot is this category's, as every lower one is taken by now.
        if (record->FreeSlot() != category || m_tags->AddTag(field, CTagTable::kNone, -1, name) != category)
            break;
        ++added;
    }
    if (added > 0) {
        record->flags |= kTagPanelFieldFlag;
        TraceMessage(0, "Library: named %d picture categories of field %d\n", added, field);
    }
    return added;
}

bool CMediaLibrary::TagsCoverMedia() const
{
    // The file status, picture category and face count are kept as numbers, not tags.
    const int numberRoles[] = {kRoleFileStatus, kRolePictureCategory, kRoleFaceCount};
    const int columns = m_mediaTable->GetColumnCount();
    const std::int16_t* fields = m_mediaTable->GetColumns();
    struct SChecked
    {
        int column;
        int field;
    };
    std::vector<SChecked> checked;
    for (int c = 0; c < columns; ++c) {
        const int field = fields[c];
        if (m_mediaTable->GetColumnOf(field) != c ||
            std::any_of(std::begin(numberRoles), std::end(numberRoles),
                        [&](int role) { return m_tags->GetRole(role) == field; }))
            continue;
        checked.push_back({c, field});
    }
    // Record by record, so that each record is read from memory once for all its columns.
    for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = m_mediaTable->GetRecord(id);
        if (!record)
            continue;
        for (const SChecked& check : checked) {
            int value = record->GetValue(check.column);
            if (value >= 0 && value != CMediaTable::kNoValue && !m_tags->GetTagName(check.field, value)) {
                TraceMessage(0, "Library: media %d names tag %d of field %d, which Tag.tab lacks\n", id, value,
                             check.field);
                return false;
            }
        }
    }
    return true;
}

void CMediaLibrary::CheckStores()
{
    struct SStore
    {
        CThumbnailStore* store;
        const char* folder;
    };
    const SStore stores[] = {
        {m_thumbnails.get(), "Thumbnail"},
        {m_thumbnails2.get(), "Thumbnail2"},
        {m_faces.get(), "Face"},
    };
    // A record's number in the store of that place in the list.
    auto numberOf = [](const CMediaRecord& record, std::size_t k) -> std::int32_t {
        return k == 0 ? record.thumbnailIndex : k == 1 ? record.largeThumbnailIndex : record.faceIndex;
    };
    // The numbers of all three stores in one pass over the records, which lie apart in memory.
    std::vector<int> named[std::size(stores)];
    for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id)
        if (const CMediaRecord* record = m_mediaTable->GetRecord(id))
            for (std::size_t k = 0; k < std::size(stores); ++k)
                if (numberOf(*record, k) >= 0)
                    named[k].push_back(numberOf(*record, k));
    for (std::size_t k = 0; k < std::size(stores); ++k) {
        const SStore& s = stores[k];
        if (!s.store || s.store->IsReadOnly())
            continue;
        CThumbnailStore::SPageCheck check = s.store->CheckPages(
            std::move(named[k]), [&](const std::string& page) { return !SetAside(page, s.folder).empty(); });
        for (const std::string& page : check.damaged) {
            std::string name = std::string(s.folder) + "/" + FileNameOf(page);
            TraceMessage(0, "Library: %s of %s is damaged\n", name.c_str(), m_databaseFolder.c_str());
            m_damagedFiles.push_back(name);
        }
        if (check.lost.empty())
            continue;
        // The media keep no number of a thumbnail that is gone: it is made again when shown (a face
        // record is searched again), and the number is free for none but a new thumbnail.
        std::sort(check.lost.begin(), check.lost.end());
        for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id)
            if (CMediaRecord* record = m_mediaTable->GetRecord(id);
                record && std::binary_search(check.lost.begin(), check.lost.end(), numberOf(*record, k))) {
                if (k == 0)
                    record->thumbnailIndex = -1;
                else if (k == 1)
                    record->largeThumbnailIndex = -1;
                else
                    record->faceIndex = -1;
            }
        TraceMessage(0, "Library: %zu entries of %s are gone\n", check.lost.size(), s.folder);
        MarkDirty();
    }
}

std::vector<std::string> CMediaLibrary::PathsOnDisk() const
{
    std::vector<std::string> paths;
    try {
        CMediaTable table(m_mediaTable->GetTablePath().c_str(), nullptr);
        if (!table.Load())
            return paths;
        for (int id = 0; id < table.GetRecordSlotCount(); ++id)
            if (const char* path = table.GetPath(id))
                paths.emplace_back(path);
    } catch (const EMyError&) {
        paths.clear();
    } catch (const std::exception&) {
        paths.clear();
    }
    return paths;
}

int CMediaLibrary::CountMissingPaths(const std::vector<std::string>& paths) const
{
    int missing = 0;
    for (const std::string& path : paths)
        if (m_mediaTable->FindPath(path.c_str()) < 0)
            ++missing;
    return missing;
}

void CMediaLibrary::LoadTreeAndViews()
{
    // A tree rebuilt from scratch forgets the show-hidden option and the filter: set them again.
    int showHidden = m_tree->GetShowHidden();
    m_treeAccepted = m_tree->LoadOrBuild() != 0;
    if (!m_treeAccepted)
        ApplyFirstCollection();
    if (m_tree->GetDateGrouping() == CMediaTree::eByAge && m_tree->GetAgePersonIndex() != -1)
        SetAgePerson(m_tree->GetAgePersonIndex());
    if (m_tree->GetShowHidden() != showHidden)
        m_tree->SetShowHidden(showHidden);
    if (m_tree->GetFilter() != m_filters->GetCurrent())
        m_tree->SetFilter(m_filters->GetCurrent());
    m_viewsAccepted = m_activeList->Load() != 0;
}

void CMediaLibrary::EmptyObjects()
{
    {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        m_unsaved.clear();
    }
    m_tags->ClearFields();
    m_mediaTable->Clear();
    m_tree->Reset(1);
    m_activeList->Clear();
}

void CMediaLibrary::Recover()
{
    // Whatever the failed load changed is gone: the library will hold what its files hold.
    m_dirty = 0;
    FreeLists();
    ClearLists();
    ForgetCaches();
    auto tryLoad = [this]() {
        EmptyObjects();
        try {
            std::string file;
            LoadTables(file, false);
            return true;
        } catch (const EMyError&) {
        } catch (const std::exception&) {
        }
        return false;
    };
    auto rolledBack = [this]() {
        // Files renamed since the backup keep their media, as at any load.
        FollowFileMoves();
        // The backup's tree is not needed to keep the user's media: without it the tree is built
        // again, as at any load.
        LoadTreeAndViews();
        CheckStores();
        UprightStoredThumbnails();
        EMyUserDataError error;
        error.code = 1;
        throw error;
    };

    // The media the user saved last, when their table can still be read, to tell what a wider
    // roll-back loses.
    std::vector<std::string> savedPaths = PathsOnDisk();
    const std::string backup = RecoveryBackupFolder();
    m_backupTime = FileTimeText(backup + "/Media.hmd");
    // A table that cannot be read cannot be counted; the tree saved with it tells whether media
    // were saved after the backup at all.
    const bool savedSinceBackup = savedPaths.empty() && !SameFileBytes(m_tree->GetPath(), backup + "/" + FileNameOf(m_tree->GetPath()));
    auto notRestored = [&]() {
        if (!savedPaths.empty())
            return CountMissingPaths(savedPaths);
        return savedSinceBackup ? kSomeNotRestored : -1;
    };

    // First only the damaged file goes back to its backup; the files saved since then stay when
    // they match it.
    bool replaced = true;
    for (const std::string& name : m_damagedFiles) {
        std::string target = DatabasePath(name.c_str());
        std::string source = backup + "/" + name;
        if (!PathExists(source.c_str()) || (!PathIsMissing(target.c_str()) && SetAside(target).empty()) ||
            !CopyFileTo(source.c_str(), target.c_str(), false))
            replaced = false;
    }
    if (replaced && tryLoad()) {
        m_mediaNotRestored = notRestored();
        TraceMessage(0, "Library: %s of %s taken back from its backup\n", m_damagedFiles.front().c_str(),
                     m_databaseFolder.c_str());
        rolledBack();
    }

    // Then all four files of the backup, which were saved together; the copies just made are
    // the backup's own and need no keeping.
    if (replaced)
        for (const std::string& name : m_damagedFiles)
            DeleteFileAt(DatabasePath(name.c_str()).c_str());
    RestoreFromBackup();
    if (tryLoad()) {
        m_mediaNotRestored = notRestored();
        TraceMessage(0, "Library: rolled back to the backup of %s\n", m_databaseFolder.c_str());
        rolledBack();
    }

    Reset(savedPaths.empty() ? -1 : static_cast<int>(savedPaths.size()));
}

void CMediaLibrary::Reset(int mediaNotRestored)
{
    DeleteDatabaseFiles();
    EmptyObjects();
    // A template that cannot be read either leaves with the tag table's own error (code 0).
    m_tags->Load();
    CopyRoles();
    NameCategoryTags();
    m_mediaTable->BuildEmpty(m_tags.get());
    LoadTreeAndViews();
    m_mediaNotRestored = mediaNotRestored;
    TraceMessage(0, "Library: reset the database in %s\n", m_databaseFolder.c_str());
    EMyUserDataError reset;
    reset.code = 2;
    throw reset;
}

void CMediaLibrary::AfterUnfinishedSave(const CSaveJournal::SFinish& journal)
{
    m_unfinishedSave.kind = journal.refused ? SUnfinishedSave::eRefused : SUnfinishedSave::eNotFinished;
    m_unfinishedSave.reason = journal.reason;
    // A folder or a pipe in the journal's place would refuse every save; it may be the user's.
    for (const std::string& path : journal.inTheWay) {
        const std::string kept = SetAside(path);
        if (!kept.empty())
            m_unfinishedSave.inTheWay.push_back(kept);
    }
    // The complete files of the unfinished save are its only copy: they are kept for the user, under
    // the names of the files they were to replace, rather than removed as stale; those on another
    // disk stay on it.
    std::vector<std::string> keptIn;
    for (const CSaveJournal::SEntry& entry : journal.left)
        SetAsideWhereItIs(entry.temp, keptIn, "Unfinished save", FileNameOf(entry.target));
    const auto noteKept = [&] {
        std::vector<std::string>& elsewhere = m_unfinishedSave.keptElsewhere;
        for (const std::string& folder : keptIn)
            if (folder == m_asideFolder)
                m_unfinishedSave.keptIn = folder;
            else if (std::find(elsewhere.begin(), elsewhere.end(), folder) == elsewhere.end())
                elsewhere.push_back(folder);
    };
    noteKept();
    if (!journal.mixed) {
        // Files of one save: the one before when not all hold the journal's bytes.
        m_unfinishedSave.opened = journal.saveBefore ? SUnfinishedSave::eSaveBefore : SUnfinishedSave::eFilesFound;
        return;
    }
    // The files are of two saves: read together, a media would show tags nobody gave it.
    const std::string backup = RecoveryBackupFolder();
    m_unfinishedSave.opened = SUnfinishedSave::eBackup;
    m_unfinishedSave.backupTime = FileTimeText(backup + "/" + FileNameOf(m_tags->GetPath()));
    const bool inPlace = PutBackupInPlace(keptIn);
    noteKept();
    if (inPlace) {
        TraceMessage(0, "Library: the backup of %s was put in place of files of two saves\n", m_databaseFolder.c_str());
        return;
    }
    // No whole earlier state to go back to: an empty library rather than a mix.
    m_unfinishedSave.opened = SUnfinishedSave::eEmptied;
    for (const std::string& path : {m_tags->GetPath(), m_mediaTable->GetTablePath(), m_tree->GetPath(),
                                    m_activeList->GetPath()})
        m_damagedFiles.push_back(FileNameOf(path));
    FreeLists();
    ClearLists();
    ForgetCaches();
    m_dirty = 0;
    Reset(-1);
}

bool CMediaLibrary::PutBackupInPlace(std::vector<std::string>& keptIn)
{
    const std::string backup = RecoveryBackupFolder();
    if (!IsPlainFileNotLink((backup + "/" + FileNameOf(m_tags->GetPath())).c_str()))
        return false;
    for (const std::string& target : {m_tags->GetPath(), m_mediaTable->GetTablePath(), m_tree->GetPath(),
                                      m_activeList->GetPath()}) {
        const std::string source = backup + "/" + FileNameOf(target);
        // The file a link of the user's leads to, so that the library stays where the user keeps it.
        const std::string file = WriteTargetOf(target.c_str());
        if (!PathIsMissing(file.c_str()) && SetAsideWhereItIs(file, keptIn).empty())
            return false;
        if (PathExists(source.c_str()) && !CopyFileTo(source.c_str(), file.c_str(), true))
            return false;
    }
    return true;
}

// ---- backup and recovery -----------------------------------------------------------------------

void CMediaLibrary::WaitForBackup()
{
    std::lock_guard<std::mutex> lock(m_backupMutex);
    if (m_backupJob.joinable() && m_backupJob.get_id() != std::this_thread::get_id())
        m_backupJob.join();
}

void CMediaLibrary::BackupDatabase(const char* folder)
{
    if (folder) {
        CreateFolder(folder);
        for (const std::string& source : {m_mediaTable->GetTablePath(), m_tree->GetPath(), m_tags->GetPath(),
                                          m_activeList->GetPath()})
            CopyFileTo(source.c_str(), (WithSlash(folder) + FileNameOf(source)).c_str(), false);
        return;
    }
    // The backup is a whole state to go back to: only the files the load accepted. A tree or view
    // file it did not use (made again from the media) is not copied, whatever its size.
    const std::string files[] = {m_mediaTable->GetTablePath(), m_tree->GetPath(), m_tags->GetPath(),
                                 m_activeList->GetPath()};
    std::vector<std::string> sources = {m_mediaTable->GetTablePath(), m_tags->GetPath()};
    if (m_treeAccepted)
        sources.push_back(m_tree->GetPath());
    if (m_viewsAccepted)
        sources.push_back(m_activeList->GetPath());
    // A backup that holds the same files byte for byte already is this load's: writing and
    // flushing the same bytes again would cost more than the rest of the load.
    std::string backup = GetBackupFolder();
    // Sizes first, for all four: after a session that saved one usually differs, and telling so
    // needs none of the bytes.
    auto copyOf = [&](const std::string& source) { return backup + "/" + FileNameOf(source); };
    auto sizeOf = [](const std::string& path) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(path, error);
        return error ? ~std::uintmax_t{0} : size;
    };
    auto sameSize = [&](const std::string& source) { return sizeOf(source) == sizeOf(copyOf(source)); };
    // A copy of a file left out must go with the old backup.
    const bool noneLeftOut = std::none_of(std::begin(files), std::end(files), [&](const std::string& path) {
        return std::find(sources.begin(), sources.end(), path) == sources.end() && !PathIsMissing(copyOf(path).c_str());
    });
    if (IsFolder(backup.c_str()) && noneLeftOut && std::all_of(sources.begin(), sources.end(), sameSize) &&
        std::all_of(sources.begin(), sources.end(), [&](const std::string& source) {
            bool here = PathExists(source.c_str());
            return here == PathExists(copyOf(source).c_str()) && (!here || SameFileContent(source.c_str(), copyOf(source).c_str()));
        }))
        return;
    // The new copy is made whole and flushed beside the old one and only then takes its place, so
    // neither a crash nor a full disk leaves a backup that lacks a file or mixes two loads.
    std::string fresh = backup + ".new";
    std::string old = backup + ".old";
    std::error_code error;
    fs::remove_all(fresh, error);
    if (!CreateFolder(fresh.c_str()))
        return;
    for (const std::string& source : sources)
        if (PathExists(source.c_str()) && !CopyFileFlushed(source.c_str(), (fresh + "/" + FileNameOf(source)).c_str())) {
            TraceMessage(0, "Library: the backup of %s could not be written: %s\n", source.c_str(),
                         std::strerror(errno));
            fs::remove_all(fresh, error);
            return;
        }
    if (!FlushFolder(fresh.c_str())) {
        fs::remove_all(fresh, error);
        return;
    }
    fs::remove_all(old, error);
    if (PathExists(backup.c_str()) && !MoveFileTo(backup.c_str(), old.c_str()))
        return;
    if (MoveFileTo(fresh.c_str(), backup.c_str())) {
        FlushFolder(m_databaseFolder.c_str());
        fs::remove_all(old, error);
    }
}

std::string CMediaLibrary::MakeAsideFolder(const std::string& folder)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "Damaged-%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::string base = folder + name;
    std::string aside = base;
    for (int n = 2; !CreateFolder(aside.c_str()); ++n) {
        if (n > 1000 || !PathExists(aside.c_str()))
            return {};
        aside = base + "-" + std::to_string(n);
    }
    return aside;
}

std::string CMediaLibrary::SetAside(const std::string& path, const std::string& within, const std::string& asName)
{
    if (m_asideFolder.empty() || !IsFolder(m_asideFolder.c_str()))
        m_asideFolder = MakeAsideFolder(m_databaseFolder);
    return m_asideFolder.empty() ? std::string() : MoveAside(m_asideFolder, path, within, asName);
}

std::string CMediaLibrary::SetAsideWhereItIs(const std::string& path, std::vector<std::string>& folders,
                                             const std::string& within, const std::string& asName)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::string kept;
    std::string aside;
    if (folder == m_databaseFolder) {
        kept = SetAside(path, within, asName);
        aside = m_asideFolder;
    } else {
        auto made = std::find_if(m_asideElsewhere.begin(), m_asideElsewhere.end(),
                                 [&](const auto& known) { return known.first == folder; });
        if (made == m_asideElsewhere.end() || !IsFolder(made->second.c_str())) {
            aside = MakeAsideFolder(folder);
            if (aside.empty())
                return {};
            if (made == m_asideElsewhere.end())
                m_asideElsewhere.emplace_back(folder, aside);
            else
                made->second = aside;
        } else {
            aside = made->second;
        }
        kept = MoveAside(aside, path, within, asName);
    }
    if (!kept.empty() && std::find(folders.begin(), folders.end(), aside) == folders.end())
        folders.push_back(aside);
    return kept;
}

std::string CMediaLibrary::MoveAside(const std::string& aside, const std::string& path, const std::string& within,
                                     const std::string& asName)
{
    std::string folder = aside;
    if (!within.empty()) {
        folder += "/" + within;
        if (!IsFolder(folder.c_str()) && !CreateFolder(folder.c_str()))
            return {};
    }
    std::string name = asName.empty() ? FileNameOf(path) : asName;
    std::string target = folder + "/" + name;
    for (int n = 2; PathExists(target.c_str()); ++n)
        target = folder + "/" + name + "." + std::to_string(n);
    if (!MoveFileTo(path.c_str(), target.c_str()))
        return {};
    TraceMessage(0, "Library: %s moved aside to %s\n", path.c_str(), target.c_str());
    return target;
}

void CMediaLibrary::RestoreBackup()
{
    WaitForBackgroundSave();
    WaitForBackup();
    m_asideFolder.clear();
    m_asideElsewhere.clear();
    RestoreFromBackup();
}

void CMediaLibrary::RestoreFromBackup()
{
    CreateFolderChain(m_databaseFolder);
    std::string backup = RecoveryBackupFolder();
    const std::string targets[] = {m_mediaTable->GetTablePath(), m_tree->GetPath(), m_tags->GetPath(),
                                   m_activeList->GetPath()};
    for (const std::string& target : targets) {
        std::string source = backup + "/" + FileNameOf(target);
        if (!PathExists(source.c_str()))
            continue;
        if (PathExists(target.c_str()) && SetAside(target).empty())
            continue;
        CopyFileTo(source.c_str(), target.c_str(), false);
    }
}

void CMediaLibrary::DeleteDatabaseFiles()
{
    WaitForBackgroundSave();
    WaitForBackup();
    for (const std::string& path : {m_mediaTable->GetTablePath(), m_tree->GetPath(), m_tags->GetPath(),
                                    m_activeList->GetPath()})
        if (PathExists(path.c_str()) && SetAside(path).empty())
            // A file that cannot be moved must not be read again as the database.
            DeleteFileAt(path.c_str());
}

// ---- switching ---------------------------------------------------------------------------------

int CMediaLibrary::OpenDatabase(const char* mediaFilePath)
{
    if (!mediaFilePath)
        return 0;
    CSaveHold hold(*this);
    // A batch still open places its media before the tree is saved, so that the saved tree holds
    // every saved media; it does not cross into the other database.
    EndImportSession();
    if (Save() < 0)
        return -1;
    FreeLists();
    ClearLists();
    ForgetCaches();
    EmptyObjects();
    m_pending.reset();
    m_batchEventTag = m_batchRole3Tag = m_batchRole6Tag = -1;
    m_batchSelect = 0;

    std::string folder = mediaFilePath;
    RemoveFileSpec(folder);
    folder = WithSlash(folder.empty() ? std::string(".") : folder);
    m_databaseFolder = folder;
    m_mediaTable->SetPath(mediaFilePath);
    m_tree->SetPath(DatabasePath("Mediatree.tre").c_str());
    m_tags->SetPath(DatabasePath("Tag.tab").c_str());
    m_activeList->SetPath(DatabasePath("Active.abm").c_str());

    bool readOnly = IsRemovableOrDisc(mediaFilePath);
    m_thumbnails->Open((folder + "Thumbnail").c_str(), readOnly, true);
    m_thumbnails2->Open((folder + "Thumbnail2").c_str(), readOnly, true);
    // Face records and scenes are numbered by this database's media: they switch with it.
    m_faces = std::make_unique<CFaceStore>((folder + "Face").c_str());
    if (readOnly)
        m_faces->Open((folder + "Face").c_str(), true, true);
    std::string scenes = folder + "VideoScene";
    if (!readOnly)
        CreateFolder(scenes.c_str());
    for (auto& manager : m_sceneManagers)
        manager = std::make_unique<CSceneManager>(scenes.c_str());
    GateWrites();

    if (!Load())
        return 0;
    if (m_mediaTable->IsPortable()) {
        RebuildFolderTags();
        m_tree->RegroupFolderNodes();
    }
    return 1;
}

// ---- export ------------------------------------------------------------------------------------

int CMediaLibrary::ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails)
{
    if (!destination || !*destination)
        return Save() < 0 ? -1 : 1;
    // The export lets the window's thread run between its files.
    CSaveHold hold(*this);
    WaitForBackgroundSave();
    const std::string target = WithSlash(destination);
    // What is copied from the stores must be on the disk.
    m_thumbnails->Flush();
    m_thumbnails2->Flush();
    m_faces->Flush();
    for (auto& manager : m_sceneManagers)
        manager->Flush(false);

    struct SCopy
    {
        std::string from;
        std::string to;
        int weight;
    };
    std::vector<SCopy> copies;
    // Each media gets its own target: two files of the same name in folders of the same name
    // would otherwise land on one file and one of them would be lost.
    std::vector<std::pair<int, std::string>> exportedPaths;
    if (includeMedia) {
        std::set<std::string> taken;
        for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id) {
            const CMediaRecord* record = m_mediaTable->GetRecord(id);
            if (!record)
                continue;
            const std::string& source = record->info.path;
            std::string folder = LastFolderName(source);
            std::string name = FileNameOf(source);
            std::string stem = name;
            RemoveExtension(stem);
            std::string extension = name.substr(stem.size());
            std::string relative = folder + "/" + name;
            for (int n = 2; !taken.insert(relative).second; ++n)
                relative = folder + "/" + stem + " (" + std::to_string(n) + ")" + extension;
            std::string path = target + "Medias/" + relative;
            copies.push_back({source, path, 1});
            exportedPaths.emplace_back(id, path);
        }
    }
    auto addFolder = [&](const std::string& from, const char* name, int weight) {
        for (const std::string& file : FilesOf(from))
            copies.push_back({from + "/" + file, target + name + "/" + file, weight});
    };
    if (includeThumbnails) {
        addFolder(m_thumbnails->GetStorePath(), "Thumbnail", 2);
        addFolder(m_thumbnails2->GetStorePath(), "Thumbnail2", 2);
    }
    addFolder(m_faces->GetStorePath(), "Face", 1);
    addFolder(m_databaseFolder + "VideoScene", "VideoScene", 1);
    int total = 0;
    for (const SCopy& copy : copies)
        total += copy.weight;

    CreateFolderChain(target);
    int done = 0;
    for (const SCopy& copy : copies) {
        std::string folder = copy.to;
        RemoveFileSpec(folder);
        CreateFolderChain(folder);
        if (!CopyFileTo(copy.from.c_str(), copy.to.c_str(), !overwrite))
            TraceMessage(0, "Library export: %s not copied to %s\n", copy.from.c_str(), copy.to.c_str());
        done += copy.weight;
        if (m_exportProgress && m_exportProgress(done, total) < 1)
            return 0;
    }

    // The exported table names each media where it was copied; the library keeps its own paths.
    for (auto& [id, path] : exportedPaths)
        std::swap(m_mediaTable->GetRecord(id)->info.path, path);
    int written = m_mediaTable->Save(target.c_str(), includeMedia ? 1 : 0);
    for (auto& [id, path] : exportedPaths)
        std::swap(m_mediaTable->GetRecord(id)->info.path, path);
    written &= m_tree->Save(target.c_str());
    written &= m_tags->Save(target.c_str(), includeMedia ? 1 : 0);
    written &= m_activeList->Save(target.c_str());
    if (!written) {
        TraceMessage(0, "Library export: the database files could not be written in %s\n", target.c_str());
        return -1;
    }
    return 1;
}

// ---- folder scans ------------------------------------------------------------------------------

int CMediaLibrary::DiffFolderScan(CStringMap& scanned, const std::vector<std::string>& watchedFolders,
                                  std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths)
{
    std::vector<const char*> paths;
    const char* key = nullptr;
    for (scanned.First(&key); key; scanned.Next(&key))
        paths.push_back(key);
    return ::DiffFolderScan(m_mediaTable->GetPathMap(), paths, watchedFolders, missing, newPaths);
}
