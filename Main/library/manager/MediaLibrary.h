#pragma once

// The media library manager: the one media database of a run, reached through g_mediaLibrary. It
// owns every object of the database folder (the tag table Tag.tab, the media table Media.hmd, the
// media tree Mediatree.tre, the node view settings Active.abm, the thumbnail stores Thumbnail and
// Thumbnail2, the face store Face, the video scenes VideoScene), and the settings of the
// configuration folder (collections, filters, people, album templates).
//
// Keeping the user's data safe:
//  - Only Save and the background save (SaveChangesIfDue) write the database files; every change
//    marks the library dirty, and the user's edits (MarkEdited) are saved within a second of being
//    made, without waiting for the close. The files are made in memory on the calling thread and
//    written on the save writer's thread: each beside the old one and flushed, then a journal
//    naming them (Save.journal, CSaveJournal), then the four renamed over the old ones. A start
//    finishes the renames of a journal it finds, so after a crash the four files are all of the
//    old save or all of the new one, never half written nor mixed. A journal that cannot be
//    finished (its files gone or changed, or one it does not trust) never opens a mix either: the
//    library then opens the save before when the files are all of it, else its backup, and says
//    so (GetUnfinishedSave). The dirty mark clears only when every file was written.
//  - A media file the library moves is written down first (CFileMoveLog), so that after a kill
//    its record follows it at the next start.
//  - Nothing is written into a database folder whose lock (HoldFolderLock) is no longer the
//    folder's own: the folder was moved away or made again, and another program may use it now.
//  - After every good load the four database files are copied into the database's own folder
//    "Backup". A damaged database is rolled back to that copy (EMyUserDataError code 1), or, when
//    the copy cannot be loaded either, reset to an empty database from the template (code 2).
//    Neither deletes anything: the damaged files are moved into a folder "Damaged-<date-time>"
//    of the database folder first.
//
// Threads: construction, loading, saving, switching, export and destruction run on the
// user-interface thread. The media operations of the folder scan take "MutexToMediaTable"
// (GetTableMutex); MarkDirty may be called from any thread.
//
// Paths are UTF-8 with "/"; folders are kept with a final "/".

#include "Main/core/util/PointerArray.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/manager/FileMoveLog.h"
#include "Main/library/manager/SaveJournal.h"
#include "Main/library/manager/SaveWriter.h"
#include "Main/library/tree/CaptionEntry.h"

#include "Platform/base/FileLock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CActiveAlbumList;
class CAgeList;
class CAlbumTemplateSet;
class CCollectionList;
class CFaceStore;
class CImageBase;
class CMediaFilter;
class CMediaFilterList;
class CMediaRecord;
class CMediaTable;
class CMediaTree;
class CNamedMutex;
class IProgressReport;
class CRasterImage;
class CSceneManager;
class CStringMap;
class CTagTable;
class CThumbnailStore;
class IImportReports;
struct LanguageModule;
struct MediaCell;

class CMediaLibrary
{
public:
    // Bits of the MetaData option.
    enum eMetaData : std::uint32_t
    {
        eMetaExifTexts = 0x1,     // the Windows text tags of EXIF become field values
        eMetaKeepIptc = 0x2,      // pictures keep their IPTC record
        eMetaEventFromFolder = 0x4, // a dated folder's name gives the event
        eMetaTitleFromName = 0x8, // the file name is the title when the file has none
    };
    // The view modes of the current list.
    enum eViewMode : int
    {
        eViewTreeNode = 0,
        eViewSearchResult = 1,
        eViewSceneList = 2,
    };
    // The seven sort keys of SortCurrentList.
    enum eSortKey : int
    {
        eSortByName = 0,
        eSortByDateTaken = 1,
        eSortBySize = 2,
        eSortByCreated = 3,
        eSortByModified = 4,
        eSortByFieldText = 5,
        eSortByDimensions = 6,
    };

    // Builds every object of the database in `databaseFolder` (made when missing) and of the
    // configuration folder (the database folder when null); nothing is read yet but the
    // collections, the people and the album templates. Raises EMyInternalError when the mutex
    // "MutexToMediaTable" cannot be made.
    CMediaLibrary(LanguageModule* resource, const char* databaseFolder, const char* configFolder);
    // Saves, then frees everything.
    ~CMediaLibrary();
    CMediaLibrary(const CMediaLibrary&) = delete;
    CMediaLibrary& operator=(const CMediaLibrary&) = delete;

    // ---- the database files ----

    // What the last load found of a save cut short (Save.journal) that it could not finish, for
    // the user; kind eNone when there was no journal or it was finished.
    struct SUnfinishedSave
    {
        enum eKind
        {
            eNone,
            eRefused,     // the journal names what no save of this library makes: not used
            eNotFinished, // its files are missing or changed, or could not be renamed
        } kind = eNone;
        std::string reason;
        // What the library opened: the files as they were found (the journal's save whole, or a
        // journal that could not be read); the save before, all of whose files were found, without
        // the changes of the save cut short; as they were of two saves, the backup made at
        // backupTime; or, without a backup, an empty library (the load then raised code 2). The
        // files found in place of the backup, and the new files of a save not finished or refused,
        // were kept in keptIn (empty when there were none), those of a folder that a link of the
        // library leads to in keptElsewhere, in that folder. What stood in the journal's place or a
        // new file's and was neither (a folder, a pipe, a link) was kept as inTheWay names.
        enum eOpened
        {
            eFilesFound,
            eSaveBefore,
            eBackup,
            eEmptied,
        } opened = eFilesFound;
        std::string backupTime;
        std::string keptIn;
        std::vector<std::string> keptElsewhere;
        std::vector<std::string> inTheWay;
    };
    const SUnfinishedSave& GetUnfinishedSave() const { return m_unfinishedSave; }

    // Loads the database: 1; 0 when there is no tag table or tree. A library that never saved
    // (neither Tag.tab nor Media.hmd, nor a backup of them) starts from the template's tags; a
    // missing or unusable Mediatree.tre gives a tree rebuilt from the first collection. A save
    // cut short after its journal was written is finished first, then stale temporary files of
    // killed saves are removed; one that cannot be finished leaves the files of the save before,
    // or when they are of two saves the backup's (the files found kept aside), as GetUnfinishedSave
    // tells; without a backup to go back to, the library is reset (code 2). After a whole load the
    // files it accepted are backed up (a tree or view file it did not use is not). A Tag.tab or
    // Media.hmd that is damaged (far larger than its content too), missing or unreadable, or a
    // Media.hmd naming tags its Tag.tab lacks, raises EMyUserDataError with code 1 (the damaged
    // files were replaced by their backup, or when the rest does not match that, all four were
    // rolled back) or code 2 (reset: the library is empty with the template's fields); code 0
    // when even the template cannot be read. GetDamagedFiles and GetDamagedFolder tell what and
    // where. After a
    // load that kept or rolled back the media, the pages of the thumbnail and face stores are
    // checked against them (CThumbnailStore::CheckPages): damaged pages go into the folder of
    // damaged files and are listed among them ("Thumbnail/thumb00000.tlb", also after a load that
    // answered 1), their media lose the thumbnail (made again from the file when shown) or face
    // record (analysed again), and thumbnails no media names are given back.
    int Load();
    // Writes Tag.tab, Media.hmd, Mediatree.tre and Active.abm (and flushes the stores) when the
    // library is dirty and writable, after the background save that runs: 1 when everything was
    // written; 0 when there was nothing to write, the database is read-only, or it lies on a disk
    // mounted read-only and none of the changes is the user's (it stays dirty); -1
    // when a file could not be written or the folder's lock was lost (it is traced; the old files
    // stay whole and the library stays dirty). An import batch's media not placed in the tree yet
    // are written at the end of its root. UI thread.
    int Save();
    // The save of the changes as they are made, called by the window's thread every few hundred
    // ms: when the user's edits have waited kSaveDelay, or any change has and no import runs (an
    // import saves at its own times), and no save runs, the files are made in memory here, under
    // the table lock, and written on the save writer's thread. Nothing while the library is in the
    // middle of one of its own long operations, for a read-only database (or one on a disk mounted
    // read-only, unless the user edited it), once the folder's lock was lost, and for kRetryDelay
    // after a failed save. 1 when a save started; 0 when none was
    // due; -1 when it could not start (the reason in GetSaveError).
    static constexpr std::chrono::milliseconds kSaveDelay{500};
    static constexpr std::chrono::seconds kRetryDelay{10};
    int SaveChangesIfDue(std::chrono::steady_clock::time_point now);
    // How the last background save ended, once: 1 written, -1 failed (GetSaveError), 0 no save
    // ended since the last call.
    int TakeBackgroundSaveResult();
    // Returns once the background save that runs has ended.
    void WaitForBackgroundSave();
    // The library keeps the lock of its database folder that the caller took (Library.lock): it
    // is swapped in, and the lock held before goes to `lock`. Every save then first checks that
    // the folder's lock file is still this one.
    void HoldFolderLock(CFileLock& lock);
    // A save found that the folder's lock file is no longer the one held: nothing more is written.
    int LostFolderLock() const { return m_lockLost.load() ? 1 : 0; }
    // Removes the media added since Media.hmd was last written (by Load or Save) that are still
    // there, under the table lock, and gives back their thumbnails' space in the pages; for a save
    // that failed (a full disk), so that nothing is shown as kept that the next start would not
    // have. The number of media removed (0 on a lock timeout).
    int DropUnsavedMedia();
    // After a Save that answered -1: the file that failed first and the system's reason.
    std::string GetSaveError() const;
    // The system's error number of that failure; 0 when the last save did not fail on a file.
    int GetSaveErrno() const;
    // Copies the four database files into the folder (made when missing), or into the database's
    // own backup folder when it is null; there the copy replaces the previous backup as a whole,
    // and holds only the files the last load accepted. Failures of single files are ignored.
    void BackupDatabase(const char* folder);
    // Waits until the backup that the last whole load made on a thread of its own (writing and
    // flushing the copies would hold up the start) is complete. Every step that writes the
    // database files or reads the backup waits for it first.
    void WaitForBackup();
    // Recovery steps: puts the backup's files in place of the database files (moving those aside
    // first), respectively moves the database files aside (neither deletes a user's file).
    void RestoreBackup();
    void DeleteDatabaseFiles();
    // After a load that raised EMyUserDataError: the database files found damaged (names in the
    // database folder), the folder they were kept in (empty when none was moved), and how many
    // media saved in them could not be brought back (-1 when that is not known, kSomeNotRestored
    // when media were saved after the backup but the damaged table cannot count them). Whether the
    // damaged file was missing rather than kept, and when the backup rolled back to was made.
    static constexpr int kSomeNotRestored = -2;
    const std::vector<std::string>& GetDamagedFiles() const { return m_damagedFiles; }
    const std::string& GetDamagedFolder() const { return m_asideFolder; }
    int GetMediaNotRestored() const { return m_mediaNotRestored; }
    bool DamagedFileWasMissing() const { return m_damagedMissing; }
    const std::string& GetBackupTime() const { return m_backupTime; }
    // Switches to the database whose Media.hmd is at the path: saves, empties the objects, points
    // every database file and store (the face store and the scenes too) at that file's folder and
    // loads it (EMyUserDataError passes to the caller). A portable library gets its folder tags
    // again. 1 when loaded; 0 for a null path or a load that answered 0; -1 when the open database
    // could not be saved (it stays open, so its changes are not lost).
    int OpenDatabase(const char* mediaFilePath);
    // Writes a copy of the library into the destination folder: with includeMedia the media files
    // into "Medias/<folder>/<name>" (each media its own name there) and a portable Media.hmd
    // naming them; with includeThumbnails the Thumbnail and Thumbnail2 stores; always the face
    // store, the video scenes and the four database files. Existing files are replaced only with
    // overwrite. Without a destination it saves (answering 1, or -1 when that failed). The export callback, when set, hears (done,
    // total) after each file and ends the export at once when it answers below 1; an export on the
    // UI thread handles the windows' waiting messages there. Answers 1 when done, 0 when cancelled,
    // -1 when a database file could not be written.
    int ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails);
    void SetExportCallback(std::function<int(int done, int total)> callback) { m_exportProgress = std::move(callback); }

    // Something changed: the next Save writes. Any thread.
    void MarkDirty()
    {
        if (m_dirty.fetch_add(1, std::memory_order_relaxed) == 0)
            m_dirtySince.store(SteadyMs(std::chrono::steady_clock::now()), std::memory_order_relaxed);
    }
    // The user changed something: it is saved within a second (SaveChangesIfDue). Any thread.
    void MarkEdited()
    {
        MarkDirty();
        if (m_edited.fetch_add(1, std::memory_order_relaxed) == 0)
            m_editedSince.store(SteadyMs(std::chrono::steady_clock::now()), std::memory_order_relaxed);
    }
    int IsDirty() const { return m_dirty.load(std::memory_order_relaxed) != 0 ? 1 : 0; }

    // ---- the objects (owned by the library) ----
    CMediaTable* GetMediaTable() const { return m_mediaTable.get(); }
    CTagTable* GetTagTable() const { return m_tags.get(); }
    CMediaTree* GetMediaTree() const { return m_tree.get(); }
    CActiveAlbumList* GetActiveAlbumList() const { return m_activeList.get(); }
    CThumbnailStore* GetThumbnailStore() const { return m_thumbnails.get(); }
    CThumbnailStore* GetThumbnail2Store() const { return m_thumbnails2.get(); }
    CFaceStore* GetFaceStore() const { return m_faces.get(); }
    // 0 the first, 1 the second; null otherwise.
    CSceneManager* GetSceneManager(int which) const;
    CCollectionList* GetCollectionList() const { return m_collections.get(); }
    CMediaFilterList* GetFilterList() const { return m_filters.get(); }
    CAgeList* GetAgeList() const { return m_ages.get(); }
    CAlbumTemplateSet* GetAlbumTemplates() const { return m_albumTemplates.get(); }
    // "MutexToMediaTable": held (at most 5000 ms) around changes of the folder scan.
    CNamedMutex* GetTableMutex() const { return m_tableMutex; }

    const std::string& GetDatabaseFolder() const { return m_databaseFolder; }
    // The folder of the database's own backup.
    std::string GetBackupFolder() const;

    // ---- options ----
    void SetMetaDataOptions(std::uint32_t bits) { m_metaData = bits; }
    std::uint32_t GetMetaDataOptions() const { return m_metaData; }
    void SetImportLimits(int minWidth, int minHeight, int minAudioSeconds, int minVideoWidth, int minVideoHeight);
    // Media below these are not imported (when an import asks for limits).
    void GetImportLimits(int* minWidth, int* minHeight, int* minAudioSeconds, int* minVideoWidth,
                         int* minVideoHeight) const;
    // The tag of role 17 used for the current import; -1 for none.
    void SetImportTimeTagValue(int tag) { m_importTimeTag = tag; }
    // The import log (log.cfg) while an import runs; empty for none.
    void SetImportLogPath(const char* path) { m_importLogPath = path ? path : ""; }
    const std::string& GetImportLogPath() const { return m_importLogPath; }
    // The tree shows hidden media or not.
    void SetShowHiddenItems(int show);

    // ---- tree settings ----
    // The person of the age list becomes the tree's age person and dates group by age; nothing for
    // an index the list does not have.
    void SetAgePerson(int index);

    // ---- field values from files (MediaLibraryFields.cpp), on the record of `id` ----
    // Date taken from the file times (a zero time is unset) and EXIF (an EXIF date of 1900-2099
    // replaces a later or unset one), then camera values and, with eMetaExifTexts, the Windows texts.
    void SetDateAndExifFields(MediaId id, CMediaItem* item);
    // With eMetaKeepIptc, a picture item's IPTC record moves into the record.
    void TakeIptc(MediaId id, CMediaItem* item);
    void SetTypeTag(MediaId id, CMediaItem* item);
    // Only the codes of BMP, JPEG, MPEG and AVI change the value.
    void SetTypeTagForFormat(int format, MediaId id);
    void SetTitleFromFileName(MediaId id);
    void SetYearTag(MediaId id, CMediaItem* item);
    void SetMusicFields(MediaId id, CMediaItem* item);
    // Without an open import batch the import time is taken anew first.
    void SetImportTimeTag(MediaId id, int batchOpen);
    void SetDiscLabelTag(MediaId id, const char* label);
    void SetFolderFields(MediaId id, const char* path, int makeEvent);
    // The tag of the current minute in the role-17 field.
    int GetImportTimeTag();
    // The nested folder tag of the folder (role 7), sharing roots with the paths next to it in
    // the media table; -1 when the path is not in the table.
    int GetFolderPathTag(const char* path, const char* folder);
    // The event tag (role 8) of a folder named "<date> <event>", else of its whole name.
    int GetEventTag(const char* folder);
    // When the role-7 field has no tags (a portable library): a tag per run of paths with the same
    // last folder name.
    void RebuildFolderTags();
    // The tag of that name anywhere in the field, else a new top-level one; -1 without the field.
    int FindOrAddTopTag(int field, const char* name);
    // The text of a field of a media or scene into `out` (emptied first): 1, or 0 for no text (a
    // user field without a value, no record). A user field's tag goes to `tag` when given.
    int GetFieldText(MediaId id, int field, int flag, std::string& out, int* tag = nullptr);
    // The folder-path tags moved while a batch was open: the tree must regroup its folder nodes.
    int GetTreeRebuildFlag() const { return m_treeRebuild; }

    // ---- the current list, view modes and search (MediaLibraryLists.cpp) ----
    void ClearLists();
    void FreeLists();
    // -1 the search result, another negative value the scene list, 0 or more that tree node (made
    // current), shown unsorted (ResetCurrentOrder). Answers the mode.
    //
    // The selected marks belong to the list they were made in: when the views' list becomes
    // another one (a node, the search result or one of its groups, a new search, another video's
    // scenes, another filter), whatever makes the change, every mark goes, so that a command never
    // acts on media selected in a list the user no longer sees. Only a change made while the
    // selection is held (HoldSelection) keeps them. Hidden media shown or not keep the list: the
    // marks of the media it still shows stay.
    int SetViewMode(int value);
    int GetViewMode() const { return m_viewMode; }
    // The list the views show: 1, or 0 without a current tree node in tree mode. With treeOnly
    // the search result is not offered (the tree node's list instead); the scene list always is.
    int GetCurrentList(MediaCell** head, int* count, int treeOnly);
    // The n-th selected media of the current list, with its path (the video's for a scene) and
    // kind (3 for a scene); -1 when there are fewer or it has no record.
    MediaId GetSelectedMedia(int n, std::string* path, int* kind);
    MediaId GetMediaPathAndKind(MediaId id, std::string* path, int* kind);
    // Among the first `count` cells: media (a scene counts as its video) that pass the filter and
    // are not hidden, or all that pass with includeHidden.
    int CountVisible(const MediaCell* head, int count, int includeHidden) const;
    // The first such media as a media index, -1 when none.
    int FindFirstVisible(const MediaCell* head, int count, int includeHidden) const;
    int CountVisibleResults(int includeHidden) const;
    // Group captions for the current list (null captions give the defaults).
    std::unique_ptr<CPointerArray<CCaptionEntry>> BuildViewCaptions(const char* sceneCaption, const char* searchCaption,
                                                                    int includeHidden);
    // 1 with the search groups, 0 when the search list is empty.
    int GetSearchGroups(const CCaptionEntry** groups, int* count) const;
    // The views show one group of the search result (-1, or a group that does not exist: the
    // whole result).
    void SetCurrentGroup(int group);
    int GetCurrentGroup() const { return m_currentGroup; }
    // The search list becomes the ids (from the last with reversed), grouped by the groups' counts
    // in order: 1, 0 without ids.
    int SetSearchResults(int count, const MediaId* ids, std::vector<CCaptionEntry> groups, int reversed);
    void RemoveFromSearchResults(MediaId id);
    // Media whose tag names or built-in field texts contain the text (case ignored); "*.ext" looks
    // in the file names. 1, or 0 for an empty text (the previous result stays).
    int SearchText(const char* text);
    int SearchByFieldText(int field, const char* text);
    // Media of the whole library with at least one of the (field, tag) pairs, in chain order.
    int SearchByTags(int count, const int* fields, const int* tags);
    // The scene list becomes the scenes of the group (-1: the top-level scenes) of the video.
    void BuildSceneList(int mediaIndex, int group);
    void AppendSceneToList(int mediaIndex, int sceneNumber);
    void SetSceneSelected(MediaId sceneId, int mark);
    // Cuts the video into scenes (scenes it has are handed out as they stand), appending each to
    // the scene list (emptied first) and handing its id to onScene: the number of scenes.
    int DetectVideoScenes(int mediaIndex, int splitStep, IProgressReport* progress,
                          const std::function<void(MediaId)>& onScene);
    // The face analysis of one picture: its result (a face record, or -1/-2 for none) in `result`;
    // the analysed picture fitted into size x size as a new 24-bit picture when a record was
    // stored, else null. category, faceCount and the file's width and height as
    // CFaceStore::DetectFaces (each may be null).
    std::unique_ptr<CRasterImage> DetectFacesInPicture(int flags, const char* path, int size, int* result,
                                                       int* category, int* faceCount, int* fileWidth = nullptr,
                                                       int* fileHeight = nullptr);
    // Analyses every media not analysed yet while `run` stays set, writing the picture category
    // (role 20) and face count (role 21); report hears (seen, analysed, records, picture, path)
    // after each; `run` is read before every media, so a stop takes effect within one picture.
    // Runs on the indexing thread; each record is read and written under the table lock, the
    // analysis runs without it.
    // The media that the face search has not looked at yet (their face-record field is -1).
    int CountMediaNotAnalysed() const;
    void DetectFacesInLibrary(const std::atomic<int>& run, int flags,
                              const std::function<void(int, int, int, const CImageBase*, const char*)>& report);
    std::unique_ptr<CImageBase> GetFaceImage(int mediaIndex);

    // ---- sorting (MediaLibrarySort.cpp) ----
    // Sorts the current list by the key (eSortKey; field for eSortByFieldText) into the sorted
    // list, ascending or its exact reverse, and hands out the visible ids in that order (hidden
    // ones too with includeHidden) when `result` is given. 1, or 0 without a tree.
    int SortCurrentList(int key, std::vector<MediaId>* result, int ascending, int field, int includeHidden);
    // As SortCurrentList for a view that shows one page first: only the `page` visible ids around
    // `around` (when the list holds it, else the first page) are put in their places, which are
    // those of the whole order; the ids before them all come earlier and those after later, each
    // side in no particular order until FinishSort. `*first` is the page's first place. The keys
    // are read once, for both steps.
    int SortCurrentListPage(int key, std::vector<MediaId>* result, int ascending, int field, int includeHidden,
                            MediaId around, int page, int* first);
    // Puts the whole order of the last SortCurrentListPage in place, in the sorted list and in
    // `result` (the page keeps its places): 1, or 0 when no such sort waits or the current list
    // changed since.
    int FinishSort(std::vector<MediaId>* result);
    // 0 none, else key + 1. The browser resets it when the current list changes.
    int GetCurrentOrder() const { return m_currentOrder; }
    // The views show the current list unsorted again: the order becomes 0, and the selection walk
    // follows the current list instead of the last sorted one (kept for the next sort to reuse). A
    // change of the view mode does it as well.
    void ResetCurrentOrder();
    // The sorted list: its head and count.
    MediaCell* GetSortedList(int* count) const;

    // ---- adding, updating and removing media (MediaLibraryMedia.cpp) ----
    // Opens an import batch: the media added until it closes are placed in the tree when it does.
    // A non-empty event text names a new event tag (role 8) for the batch; the role-3 and role-6
    // texts name the tags of that name (made at the top level when missing); with selectNew the
    // batch's media are marked selected. A batch still open after waiting 4 s is closed first (its
    // media placed). Without the table lock within 5 s no batch opens (media are placed at once).
    void BeginImportSession(const char* eventText, const char* role3Text, const char* role6Text, int selectNew);
    // Closes the batch: its media are placed in the tree in the order they came, then the tree's
    // folder levels are regrouped (when folder tags moved meanwhile) or its children ordered again.
    // 0 without a batch; else the wait's result (WAIT_TIMEOUT leaves the batch open).
    std::uint32_t EndImportSession();
    int IsImportSessionOpen() const;
    // Adds a media file. Unless forced, a path the library holds answers its id (selected during a
    // batch that selects). Without an item, one is made by the file's extension and decoded here,
    // before the table lock: faces and scenes are searched with non-zero faceFlags (eAnalysisFlags),
    // and the thumbnail is made fitted into previewSize (96 when below 1), within the import limits
    // with useLimits. Under the lock the record is made with its field values and the media is
    // placed in the tree (at once outside a batch or with placeNow). A previewSize above 0 also
    // keeps the picture as the large thumbnail and marks the file as on a removable disc (with the
    // disc label's tag when one is given). Answers the id; -2 when no item class takes the file; -1
    // when the file cannot be read or the lock was not had within 5 s; kAddSmallerThanLimits or
    // kAddShorterThanLimits when the picture or video is smaller, or the music shorter, than the
    // import limits.
    // The import reports hear of each media added and each file that cannot be read. Any thread.
    static constexpr MediaId kAddSmallerThanLimits = -3;
    static constexpr MediaId kAddShorterThanLimits = -4;
    MediaId AddMedia(const char* path, CMediaItem* item, int force, int placeNow, int useLimits, int faceFlags,
                     int previewSize, const char* discLabel);
    // How many media added since the last call got no stored thumbnail because a store could not
    // write it (they are made again from the file when shown), with the first store's name and the
    // system's reason in `reason`; the count starts again at 0.
    int TakeThumbnailsNotStored(std::string* reason);
    // The files added since the last call that are damaged (a JPEG cut short): their media show
    // what the file holds. The list starts again empty.
    std::vector<std::string> TakeDamagedAdded();
    // Where AddMedia reports (the shell's tips panel and black list); null for nowhere.
    void SetImportReports(IImportReports* reports) { m_importReports = reports; }
    // Stores the item's changed file information, type and thumbnail in the record of `id` (the
    // item's own id for -1), or, for a scene, the scene's picture. Without an item one is made from
    // the file. 1 when stored; 0 without a record, for a file on a removable disc, or when no item
    // could be made.
    int StoreItemInfo(CMediaItem* item, MediaId id);
    // Fills the item from the library: mode 0 its thumbnail (made from the file and stored when the
    // record has none), 1 its file information, 2 both; a scene gives its range and picture. 1 when
    // the item got what was asked; 0 for no item, no record or scene, or no lock within 5 s.
    int UpdateMedia(CMediaItem* item, int mode);
    // The media's thumbnail, as UpdateMedia gives it; null when there is none.
    std::unique_ptr<CImageBase> LoadThumbnail(MediaId id);
    // Makes both thumbnails again from the file; the face record's entry goes.
    void RefreshThumbnail(MediaId id);
    // Once for each picture record made before pictures loaded upright: a JPEG whose EXIF
    // orientation turns it gets its thumbnails and size made again from the file (nothing else
    // of the record changes); a file out of reach is left for a later load.
    void UprightStoredThumbnails();
    // The large thumbnail at the depth (24 or 32 bits); null for a scene or a media without one.
    std::unique_ptr<CImageBase> GetLargeThumbnail(MediaId id, int bitsPerPixel);
    // The picture fitted into 400 x 300 at the depth, also kept as the large thumbnail; null for a
    // scene item or a file that does not load.
    std::unique_ptr<CImageBase> LoadPreview(CMediaItem* item, int bitsPerPixel);
    // Keeps the picture (the caller's) as the large thumbnail of the item's media.
    void StoreLargeThumbnail(CMediaItem* item, CImageBase* picture);
    // Removes the media (with the table lock when `lock`; nothing on a timeout): its record,
    // thumbnails, face record and tree cell, a video's scenes, and with deleteFile its file, moved
    // to the trash (a file that cannot be moved stays; the record goes anyway). A scene id removes
    // that scene only: the video and its file stay.
    void RemoveMedia(MediaId id, int lock, int deleteFile);
    // Removes the media of the list under the table lock, from the last to the first, then saves.
    // When the list names exactly every media of the library, everything is emptied at once (the
    // stores, the scenes, the tree, the folder tags). With a progress report (the shell shows a
    // window when more than one media goes) a cancel stops after the current media; what was
    // removed stays removed and is saved.
    void RemoveMediaList(const MediaId* ids, int count, int deleteFiles, IProgressReport* progress);
    // The media below the folder (whole path components) are removed, or, with a new folder, take
    // that folder in their paths, keeping the sub-folders below it. The media whose new path the
    // media table cannot hold (CMediaRecord::kMaxStoredPath) keep their records, tags and paths:
    // they are answered, in path order (none without a new folder, or on a lock timeout).
    std::vector<MediaId> RemoveFolderMedia(const char* folder, const char* newFolder);
    // The media below the folder (whole path components), in path order.
    std::vector<MediaId> FolderMedia(const char* folder);
    // Gives the media (a scene's video) a new path, moving the file first with move: 1, or 0.
    int RenameMedia(MediaId id, const char* newPath, int move);
    // CMediaTree::MoveNodeMediaTo on the library's tree; marks the library dirty.
    int MoveNodeMediaTo(MediaId media, int targetIndex);
    // Sets the folder-path value of the item's media again from its path; with regroup the tree's
    // folder levels are regrouped.
    void UpdateFolderFields(CMediaItem* item, int regroup);

    // ---- fields, tags, marks, scenes and views (MediaLibraryOperations.cpp); UI thread ----
    // The tag table's operations, marking the library dirty. DeleteTag also clears the values that
    // named the freed tags.
    int AddField(const char* name, std::uint32_t flags, int slot);
    int DeleteField(int field);
    int AddTag(int field, int parent, int sibling, const char* name);
    int DeleteTag(int field, int tag);
    // A user field (below 256 or above 510) gets the tag, a built-in field the text.
    void SetFieldValue(MediaId id, int field, int tag, const char* text);
    // Every field with the reset flag (0x20) loses its value in the listed media.
    void ClearResetFields(const MediaId* ids, int count);
    // File status 0 present, 1 missing, 2 on a removable disc (a scene: its video's).
    void SetFileStatus(MediaId id, int status);
    // -1 without a record or status column; else the status.
    int GetFileStatus(MediaId id) const;
    int IsHidden(MediaId id) const;
    // Sets or clears the hidden flag of each media; the tree's non-empty flags follow.
    void SetHidden(const MediaId* ids, int count, int hidden);
    // The same for those of the media that pass the current filter.
    void HideMediaList(const MediaId* ids, int count, int hidden);
    // The ids of the current list (listChoice as GetCurrentList's treeOnly) that pass the filter
    // and, unless showHidden, are not hidden, in the list's order; the tree shows hidden media or
    // not from now on. 1, or 0 without a current list.
    int GetVisibleList(std::vector<MediaId>* out, int listChoice, int showHidden);
    // Scenes are marked in the first scene manager, media in their records.
    int IsSelected(MediaId id) const;
    void SetSelected(MediaId id, int mark);
    // Every media and scene unselected.
    void ClearSelection();
    // While held (nested), changes of the current list keep the selected marks: the program follows
    // the selected media to where they went (a tag that moved them, the video of the scenes left,
    // the node of the media just imported). When the last hold ends, the marks of the media the
    // current list does not show go. CSelectionHold holds it for a scope.
    void HoldSelection(bool hold);
    // An import's start: the marks are set aside with the list they were made in and cleared, so
    // that the marks while it runs are those of the media it brings (AddMedia's batch marks).
    void SetSelectionAside();
    // The import's end, once the views show the list it leaves: when it added no media its marks
    // go; the marks set aside come back, for the media the list shows, when that is the list they
    // were made in. Nothing without a selection set aside.
    void TakeSelectionBack();
    // The selected media of the current list (the sorted list while its order holds), in its order.
    MediaCell* GetFirstSelected();
    MediaCell* GetNextSelected(MediaCell* cell);
    CMediaFileInfo* GetFileInfo(MediaId id) const;
    const char* GetMediaPath(MediaId id) const;
    // 3 for a scene, else the record's kind (255 without one).
    int GetMediaKind(MediaId id) const;
    MediaId FindMedia(const char* path) const;
    // An item for the media with the record's file information, or for a scene with the scene's
    // range; null when there is no record, no item class or no such scene. The caller owns it.
    std::unique_ptr<CMediaItem> CreateMediaItem(MediaId id);
    // Splits the scene at the offset (ms from its start): the new scene's id, selected; -1 when it
    // could not be split.
    MediaId SplitScene(MediaId sceneId, int offset);
    // Merges count scenes from the given one into it, which becomes selected: 1.
    int MergeScenes(MediaId sceneId, int count);
    // View settings of the current tree node; a change marks the library dirty.
    void SetNodeLayout(int layout);
    void SetNodeAlbumTemplate(int albumTemplate);
    void SetNodeAlbumEdge(int albumEdge);
    // The collection (with at least one level) becomes the tree's and groups it.
    void SelectCollection(int index);
    // Groups the node by the field (with its whole tag tree); for the root the tree leaves its
    // collection.
    void GroupNodeBy(int node, int field);
    // The filter list's filter of the index becomes the tree's.
    void SetFilter(int index);
    // The current tree node's field; the age for a date-taken node under age grouping; -1 outside
    // the tree view or without a node.
    int GetCurrentNodeField() const;

    // ---- folder scans ----
    // DiffFolderScan (FolderScanDiff.h) over the media table's paths.
    int DiffFolderScan(CStringMap& scanned, const std::vector<std::string>& watchedFolders,
                       std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths);

private:
    // The four files as a save writes them, made in memory.
    struct SSaveSnapshot;
    // Holds the background save while the library is in the middle of a long operation whose
    // progress window lets the window's thread run (a removal, an export, a switch).
    class CSaveHold
    {
    public:
        explicit CSaveHold(CMediaLibrary& library) : m_library(library) { ++m_library.m_saveHolds; }
        ~CSaveHold() { --m_library.m_saveHolds; }
        CSaveHold(const CSaveHold&) = delete;
        CSaveHold& operator=(const CSaveHold&) = delete;

    private:
        CMediaLibrary& m_library;
    };
    static std::int64_t SteadyMs(std::chrono::steady_clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    }
    // Flushes the stores and makes the four files; -1 (nothing made) when the folder's lock was
    // lost or a record's path does not fit. The table lock is held or not needed.
    int TakeSnapshot(SSaveSnapshot& snapshot);
    // Writes the files of the snapshot: 1, or -1 with the reason kept (GetSaveError). Any thread.
    int WriteSnapshot(SSaveSnapshot& snapshot);
    void NoteSaveError(const std::string& what, int error);
    // StoreItemInfo and RefreshThumbnail for a change the user made (saved as an edit) or one the
    // program made by itself (a thumbnail made to be shown, one made again for a turned picture),
    // saved with the other changes.
    int StoreItemInfo(CMediaItem* item, MediaId id, bool byUser);
    void RefreshThumbnail(MediaId id, bool byUser);
    // The database folder is on a disk mounted read-only and the changes are none of the user's:
    // no save is tried.
    bool OnlyOwnChangesOnReadOnlyDisk() const;
    // A save whose journal is still there was cut short after its files were all written: its
    // renames are finished, before anything reads or cleans up the files.
    CSaveJournal::SFinish FinishInterruptedSave();
    // What the load does with a journal that could not be finished or was refused: the user is
    // told, the save's complete new files are kept aside, and files of two saves are never opened;
    // the library's backup is put in their place.
    void AfterUnfinishedSave(const CSaveJournal::SFinish& journal);
    // Puts the backup in place of the four files as one whole earlier state (a file the backup
    // lacks was not there then and goes aside too): false when there is no backup of the tag table
    // or a file could not be moved aside or copied. A link the user made to a file kept elsewhere
    // stays: that file is kept aside in its own folder and the backup written through the link.
    // The folders the files went aside into are added to keptIn.
    bool PutBackupInPlace(std::vector<std::string>& keptIn);
    // Empties the library down to the template's fields, the database files moved aside: raises
    // EMyUserDataError code 2.
    [[noreturn]] void Reset(int mediaNotRestored);
    // The folder's lock file is the one held (or none is held); else notes the loss, once, as a
    // failed background save, so that the window tells it even when no save found it.
    bool FolderLockHolds();
    // Every object that writes into the database folder by itself (the tree's current node, the
    // thumbnail and face stores, the scene managers) asks FolderLockHolds first.
    void GateWrites();
    // The file move log of the database folder, read (renames write it from now on).
    void OpenFileMoveLog();
    // The records of files moved before the last kill follow their files (the file move log).
    void FollowFileMoves();

    struct SList
    {
        MediaCell* head = nullptr;
        MediaCell* tail = nullptr;
        int count = 0;
    };

    // Reads Tag.tab and Media.hmd and checks that the tag table holds every tag the records name;
    // `file` names the file being read when that throws. With allowNew a library that never saved
    // gets the template's tags and an empty table; otherwise a missing file is damage.
    void LoadTables(std::string& file, bool allowNew);
    // Whether the backup (or the previous one) holds the file.
    bool BackupHolds(const char* name) const;
    // The backup folder a recovery takes files from.
    std::string RecoveryBackupFolder() const;
    // Every tag value of every record names a tag of the tag table.
    bool TagsCoverMedia() const;
    // The paths of the records of the Media.hmd on the disk; empty when it cannot be read.
    std::vector<std::string> PathsOnDisk() const;
    int CountMissingPaths(const std::vector<std::string>& paths) const;
    void LoadTreeAndViews();
    // RestoreBackup into the aside folder this recovery already uses.
    void RestoreFromBackup();
    [[noreturn]] void Recover();
    void EmptyObjects();
    void CopyRoles();
    // Gives the picture category's values (one face, faces, room, sky, beach, lawn, flower) the
    // tags they are numbers of, named from the language module, and lists the field in the tag
    // panel when it named any: the tags added.
    int NameCategoryTags();
    // The first collection becomes the tree's current one and groups it.
    void ApplyFirstCollection();
    // AddMedia's record part, under the table lock: the record, its field values and its place.
    MediaId AddRecordLocked(CMediaItem* item, const char* path, std::unique_ptr<CImageBase> large, int placeNow,
                            int previewSize, const char* discLabel, int faceResult, int category, int faces);
    // A thumbnail of a new media that the store refused, counted for TakeThumbnailsNotStored.
    void NoteThumbnailNotStored(const CThumbnailStore& store, const char* name);
    // The media ids of the pending list end up in the tree (or are dropped with the batch).
    void PlacePending();
    void EmptyLibrary();
    // A folder for the files moved aside by this recovery, made on first use; a file of a store
    // goes into the sub-folder `within` there, under the name `asName` when one is given.
    std::string SetAside(const std::string& path, const std::string& within = {}, const std::string& asName = {});
    // The same in the file's own folder when that is not the database folder (the file a link of
    // the library leads to, on another disk): nothing crosses disks. The folder it went into is
    // added to `folders` (once).
    std::string SetAsideWhereItIs(const std::string& path, std::vector<std::string>& folders,
                                  const std::string& within = {}, const std::string& asName = {});
    // Moves the file into the folder made for files moved aside (within, asName as SetAside).
    static std::string MoveAside(const std::string& aside, const std::string& path, const std::string& within,
                                 const std::string& asName);
    // A new folder "Damaged-<date>-<time>" in `folder` (ending in a slash): empty when none can be made.
    static std::string MakeAsideFolder(const std::string& folder);
    // The load's check of the thumbnail and face stores against the records.
    void CheckStores();
    void ForgetCaches();
    std::string DatabasePath(const char* name) const;
    CSceneManager* OpenSceneVideo(int mediaIndex);
    const CMediaRecord* RecordOf(MediaId id) const;
    void SetRole(MediaId id, int role, int tag);
    int Visible(MediaId id, int includeHidden) const;
    // What makes the views' list the one it is, as far as the selected marks belong to it.
    struct SShownList
    {
        int mode = -1, node = -1, group = -1, search = 0, sceneVideo = -1, filter = -1;
        bool operator==(const SShownList&) const = default;
    };
    SShownList ShownList() const;
    // The marks go when the list is another one than the one they were made in (unless held); when
    // hidden media stop showing, the marks of those the list no longer shows go.
    void FollowShownList();
    // The marks of media the current list does not show go.
    void KeepSelectionShown();
    // Visible for the media index `media` (MediaOf the id) whose record the caller already holds,
    // under the current filter `filter` (null for none).
    int Shown(int media, const CMediaRecord* record, const CMediaFilter* filter, int includeHidden) const;
    // The sort keys of the current list (MediaLibrarySort.cpp): false for a key with no order.
    struct SSortKeys;
    bool ReadSortKeys(int key, int ascending, int field, int includeHidden, SSortKeys& keys);
    void KeepSortedList(const SSortKeys& keys, const std::vector<std::uint32_t>& all);
    static void Append(SList& list, MediaId id);
    static void Free(SList& list);

    std::uint32_t m_metaData = eMetaEventFromFolder | eMetaTitleFromName;
    std::int32_t m_minPictureWidth = 400;
    std::int32_t m_minPictureHeight = 300;
    std::int32_t m_minAudioSeconds = 60;
    std::int32_t m_minVideoWidth = 160;
    std::int32_t m_minVideoHeight = 120;
    std::int32_t m_importTimeTag = -1;
    std::string m_importLogPath;
    std::function<int(int, int)> m_exportProgress;
    std::unique_ptr<CMediaFilterList> m_filters;
    std::unique_ptr<CAgeList> m_ages;
    // A count of changes since the last complete save; 0 when nothing is unsaved. Of them, the
    // user's edits. When each went from 0 (or the last background save was taken), in ms of the
    // steady clock.
    std::atomic<int> m_dirty{0};
    std::atomic<int> m_edited{0};
    std::atomic<std::int64_t> m_dirtySince{0};
    std::atomic<std::int64_t> m_editedSince{0};
    // No background save before this (after a failed one); the last one's result for the shell.
    std::atomic<std::int64_t> m_retryAt{0};
    std::atomic<int> m_backgroundResult{0};
    int m_saveHolds = 0;
    CFileLock m_folderLock;
    std::atomic<bool> m_lockLost{false};
    CFileMoveLog m_fileMoves;
    std::int32_t m_treeRebuild = 0;
    std::int32_t m_cachedFolderTag = -1;
    std::int32_t m_cachedEventTag = -1;
    std::string m_databaseFolder;
    std::string m_configFolder;
    // The key of the folder cache; `m_hasLastFolder` tells an empty folder from none.
    std::string m_lastFolder;
    bool m_hasLastFolder = false;
    std::string m_lastDiscLabel;
    std::int32_t m_discLabelTag = -1;
    LanguageModule* m_resource;

    // The current list.
    SList m_search;
    std::vector<CCaptionEntry> m_groups;
    std::int32_t m_currentGroup = -1;
    std::int32_t m_viewMode = eViewTreeNode;
    SList m_sorted;
    SList m_scenes;
    std::int32_t m_currentOrder = 0;
    // Counts the searches, so that each result is a list of its own.
    std::int32_t m_searchCount = 0;
    // The list the selected marks were made in, and whether it showed hidden media; none before
    // the first look.
    std::optional<SShownList> m_marksList;
    int m_marksShowHidden = 0;
    int m_selectionHolds = 0;
    // The selection an import set aside (SetSelectionAside), with the media count at its start.
    struct SSelectionAside
    {
        SShownList list;
        std::vector<MediaId> media;
        std::vector<int> scenes;
        int records = 0;
    };
    std::optional<SSelectionAside> m_selectionAside;
    // The backup of the last load while it is written, and who may wait for it.
    std::thread m_backupJob;
    std::mutex m_backupMutex;
    // The keys of a sort whose order is whole only around one page yet (SortCurrentListPage).
    std::shared_ptr<SSortKeys> m_pendingSort;

    std::unique_ptr<CThumbnailStore> m_thumbnails;
    std::unique_ptr<CThumbnailStore> m_thumbnails2;
    std::unique_ptr<CFaceStore> m_faces;
    std::unique_ptr<CMediaTable> m_mediaTable;
    std::unique_ptr<CTagTable> m_tags;
    std::unique_ptr<CActiveAlbumList> m_activeList;
    std::unique_ptr<CMediaTree> m_tree;
    std::unique_ptr<CAlbumTemplateSet> m_albumTemplates;
    std::unique_ptr<CCollectionList> m_collections;
    std::unique_ptr<CSceneManager> m_sceneManagers[2];
    std::int32_t m_showHidden = 0;
    CNamedMutex* m_tableMutex = nullptr;
    // The folder that this run's recovery moved damaged files into; empty until it made one.
    std::string m_asideFolder;
    // The same in other folders that links of the library lead to, by folder.
    std::vector<std::pair<std::string, std::string>> m_asideElsewhere;
    // What the last load found damaged (file names of the database folder), and how many media of
    // those files the recovery could not bring back (-1 when unknown).
    std::vector<std::string> m_damagedFiles;
    int m_mediaNotRestored = 0;
    bool m_damagedMissing = false;
    std::string m_backupTime;
    SUnfinishedSave m_unfinishedSave;
    // The last load used the tree file and the view settings file as they were: only then are
    // they backed up.
    bool m_treeAccepted = false;
    bool m_viewsAccepted = false;
    // The reason of the last failed save, written by the save writer's thread too.
    mutable std::mutex m_saveErrorMutex;
    std::string m_saveError;
    int m_saveErrno = 0;
    // The open import batch: its media not yet placed in the tree; null when no batch is open.
    std::unique_ptr<std::vector<MediaId>> m_pending;
    std::int32_t m_batchEventTag = -1;
    std::int32_t m_batchRole3Tag = -1;
    std::int32_t m_batchRole6Tag = -1;
    std::int32_t m_batchSelect = 0;
    IImportReports* m_importReports = nullptr;
    // The ids AddMedia gave since Media.hmd was last written, oldest first.
    std::vector<MediaId> m_unsaved;
    std::mutex m_unsavedMutex;
    int m_thumbnailsNotStored = 0;
    std::string m_thumbnailError;
    // Files added damaged, under the table lock.
    std::vector<std::string> m_damagedAdded;
    // Last, so that it ends first: its jobs use the members above.
    CSaveWriter m_writer;
};

// Holds the library's selection for a scope (none without a library): see HoldSelection.
class CSelectionHold
{
public:
    explicit CSelectionHold(CMediaLibrary* library) : m_library(library)
    {
        if (m_library)
            m_library->HoldSelection(true);
    }
    ~CSelectionHold()
    {
        if (m_library)
            m_library->HoldSelection(false);
    }
    CSelectionHold(const CSelectionHold&) = delete;
    CSelectionHold& operator=(const CSelectionHold&) = delete;

private:
    CMediaLibrary* m_library;
};

// The library of the run; null before start-up made it and after exit freed it.
extern CMediaLibrary* g_mediaLibrary;

// The first library made in the process and not yet freed (the field comparator of sorting reads
// its media table); null when none is.
CMediaLibrary* FirstMediaLibrary();
