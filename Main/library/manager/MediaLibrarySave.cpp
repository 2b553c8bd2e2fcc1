// Saving the library: the four database files made in memory (a snapshot), then written beside
// the old ones and renamed over them as one step (CSaveJournal), on the calling thread (Save) or
// on the save writer's thread (SaveChangesIfDue, the save of the changes as they are made). Every
// save first checks that the database folder's lock is still the one held, and the file move log
// follows what the saved table holds.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/SaveJournal.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/MediaTree.h"

#include "Platform/base/AtomicFileWriter.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/NamedMutex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr std::uint32_t kLockWait = 5000;
// The background save does not hold up the window's thread behind a worker that has the table.
constexpr std::uint32_t kSnapshotLockWait = 100;
constexpr char kMediaFile[] = "Media.hmd";
constexpr char kMoveLogName[] = "FileMoves.log";
constexpr char kJournalFile[] = "Save.journal";
constexpr char kLockLostText[] =
    "Library.lock: the library's folder was moved away or made again while the program ran, "
    "so another program may use it now; nothing more is saved there";

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

struct CMediaLibrary::SSaveSnapshot
{
    struct SFile
    {
        const char* name;
        std::string path;
        // The content in blocks: Media.hmd of a large library is made a megabyte at a time, each
        // block taken as it is made rather than copied into one growing string.
        std::vector<std::string> blocks;
    };
    std::vector<SFile> files;
    // The change and edit counts the files hold, the media added since the last save and the file
    // moves they hold.
    int changes = 0;
    int edits = 0;
    std::size_t unsavedWritten = 0;
    std::size_t movesWritten = 0;
    // A store whose pages could not be flushed: the files are written, and the save still fails.
    std::string storeError;
    int storeErrno = 0;
};

// ---- the folder's lock -------------------------------------------------------------------------

void CMediaLibrary::HoldFolderLock(CFileLock& lock)
{
    WaitForBackgroundSave();
    m_folderLock.Swap(lock);
    m_lockLost = false;
}

bool CMediaLibrary::FolderLockHolds()
{
    if (m_lockLost)
        return false;
    if (!m_folderLock.IsHeld() || m_folderLock.StillAtPath())
        return true;
    // Asked from the workers' threads too: the first to find the loss tells it.
    if (m_lockLost.exchange(true))
        return false;
    TraceMessage(0, "Library: %s is no longer the lock of %s: nothing more is written there\n",
                 m_folderLock.Path().c_str(), m_databaseFolder.c_str());
    NoteSaveError(kLockLostText, 0);
    m_backgroundResult = -1;
    return false;
}

void CMediaLibrary::GateWrites()
{
    const auto gate = [this] { return FolderLockHolds(); };
    for (CThumbnailStore* store : {m_thumbnails.get(), m_thumbnails2.get(), static_cast<CThumbnailStore*>(m_faces.get())})
        store->SetWriteGate(gate);
    m_tree->SetWriteGate([this] {
        if (!FolderLockHolds())
            return false;
        // The tree writes its current node into Mediatree.tre in place, outside any save. While a
        // save runs, or its journal is still there (a rename that failed), that would make the file
        // neither the one before nor the one the journal names, and a start after a kill would take
        // the folder for two saves. The node then goes with the next save instead.
        if (m_writer.IsBusy() || PathExists(DatabasePath(kJournalFile).c_str())) {
            MarkDirty();
            return false;
        }
        return true;
    });
    for (auto& manager : m_sceneManagers)
        manager->SetWriteGate(gate);
}

// ---- errors ------------------------------------------------------------------------------------

void CMediaLibrary::NoteSaveError(const std::string& what, int error)
{
    std::lock_guard<std::mutex> guard(m_saveErrorMutex);
    m_saveError = what;
    m_saveErrno = error;
}

std::string CMediaLibrary::GetSaveError() const
{
    std::lock_guard<std::mutex> guard(m_saveErrorMutex);
    return m_saveError;
}

int CMediaLibrary::GetSaveErrno() const
{
    std::lock_guard<std::mutex> guard(m_saveErrorMutex);
    return m_saveErrno;
}

// ---- the snapshot ------------------------------------------------------------------------------

int CMediaLibrary::TakeSnapshot(SSaveSnapshot& snapshot)
{
    snapshot.changes = m_dirty.load();
    snapshot.edits = m_edited.load();
    if (!FolderLockHolds())
        return -1;
    // The stores first, so that no record names a thumbnail or face still in memory.
    errno = 0;
    const std::pair<CThumbnailStore*, const char*> stores[] = {
        {m_thumbnails2.get(), "Thumbnail2"}, {m_thumbnails.get(), "Thumbnail"}, {m_faces.get(), "Face"}};
    for (const auto& [store, name] : stores)
        if (!store->Flush() && snapshot.storeError.empty()) {
            snapshot.storeErrno = errno;
            snapshot.storeError = std::string(name) + ": " + std::strerror(errno);
            TraceMessage(0, "Library: %s could not be written in %s\n", snapshot.storeError.c_str(),
                         m_databaseFolder.c_str());
        }
    {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        snapshot.unsavedWritten = m_unsaved.size();
    }
    snapshot.movesWritten = m_fileMoves.Count();
    std::vector<std::string> table;
    if (!m_mediaTable->Serialize(0, [&](std::string& block) {
            table.emplace_back().swap(block);
            return true;
        })) {
        NoteSaveError("Media.hmd: the path of a media is too long to store", ENAMETOOLONG);
        return -1;
    }
    // The media of an open import batch have records and no place in the tree yet.
    std::vector<std::int32_t> unplaced;
    if (m_pending)
        for (MediaId id : *m_pending)
            if (m_mediaTable->GetRecord(id))
                unplaced.push_back(id);
    // The tags before the media, so that no stored record names a tag the stored tag table lacks.
    snapshot.files.push_back({"Tag.tab", m_tags->GetPath(), {m_tags->Serialize(0)}});
    snapshot.files.push_back({kMediaFile, m_mediaTable->GetTablePath(), std::move(table)});
    snapshot.files.push_back({"Mediatree.tre", m_tree->GetPath(), {m_tree->Serialize(unplaced)}});
    snapshot.files.push_back({"Active.abm", m_activeList->GetPath(), {m_activeList->Serialize()}});
    return 1;
}

int CMediaLibrary::WriteSnapshot(SSaveSnapshot& snapshot)
{
    // The backup still being written copies the files this save replaces.
    WaitForBackup();
    auto failed = [&](const char* name) {
        const int error = errno;
        NoteSaveError(std::string(name) + ": " + std::strerror(error), error);
        TraceMessage(0, "Library: %s could not be written in %s: %s\n", name, m_databaseFolder.c_str(),
                     std::strerror(error));
        m_retryAt = SteadyMs(std::chrono::steady_clock::now() + kRetryDelay);
        return -1;
    };
    // Every file complete and on the disk before the first takes its place: a full disk leaves all
    // four old ones.
    std::vector<std::unique_ptr<CAtomicFileWriter>> writers;
    // The digest of each file's bytes, for the journal: a start tells by it which files are this
    // save's.
    std::vector<std::uint64_t> digests;
    for (SSaveSnapshot::SFile& file : snapshot.files) {
        errno = 0;
        ClearReadOnly(file.path.c_str());
        auto writer = std::make_unique<CAtomicFileWriter>(file.path.c_str());
        std::uint64_t digest = CSaveJournal::kDigestStart;
        for (std::string& block : file.blocks) {
            if (!writer->Write(block))
                return failed(file.name);
            digest = CSaveJournal::Add(digest, block);
            std::string().swap(block);
        }
        if (!writer->Prepare())
            return failed(file.name);
        writers.push_back(std::move(writer));
        digests.push_back(digest);
    }
    // Asked again right before the files take their places: the folder may have been moved away
    // while they were written.
    if (!FolderLockHolds())
        return -1;
    // The renames are one step for a later start: the journal names every file before the first
    // rename. The temporary files' names are on the disk first (the database folder's with the
    // journal's own flush, a linked file's folder here).
    const std::string journal = DatabasePath(kJournalFile);
    std::set<std::string> folders;
    std::vector<CSaveJournal::SEntry> entries;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        folders.insert(FolderOf(writers[i]->Target()));
        // The library's name of the file, a link the user made there to a file kept elsewhere
        // included: the writer follows it, so the link stays, and so does a later start.
        entries.push_back({snapshot.files[i].path, writers[i]->TempPath(), writers[i]->Size(), digests[i]});
    }
    for (const std::string& folder : folders)
        if (folder != FolderOf(journal))
            FlushFolder(folder.c_str());
    errno = 0;
    if (!CSaveJournal::Write(journal, entries))
        return failed(kJournalFile);
    for (std::size_t i = 0; i < writers.size(); ++i) {
        errno = 0;
        if (!writers[i]->Commit(false)) {
            // The journal stays, and so do the files not yet in place: the next start puts them
            // there, so that it reads this save whole rather than half of it.
            const int error = errno;
            for (std::size_t j = i; j < writers.size(); ++j)
                writers[j]->Keep();
            for (const std::string& folder : folders)
                FlushFolder(folder.c_str());
            errno = error;
            return failed(snapshot.files[i].name);
        }
        if (std::strcmp(snapshot.files[i].name, kMediaFile) == 0) {
            // Those media are in the table in place, whatever becomes of the files after it.
            std::lock_guard<std::mutex> guard(m_unsavedMutex);
            m_unsaved.erase(m_unsaved.begin(), m_unsaved.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min(snapshot.unsavedWritten, m_unsaved.size())));
        }
    }
    // The renames survive a crash too; only then may the journal go.
    for (const std::string& folder : folders)
        FlushFolder(folder.c_str());
    CSaveJournal::Remove(journal);
    m_fileMoves.Forget(snapshot.movesWritten);
    if (!snapshot.storeError.empty()) {
        NoteSaveError(snapshot.storeError, snapshot.storeErrno);
        m_retryAt = SteadyMs(std::chrono::steady_clock::now() + kRetryDelay);
        return -1;
    }
    NoteSaveError({}, 0);
    // Changes made while the files were written keep the library dirty.
    m_dirty.compare_exchange_strong(snapshot.changes, 0);
    m_edited.compare_exchange_strong(snapshot.edits, 0);
    return 1;
}

// ---- saving ------------------------------------------------------------------------------------

int CMediaLibrary::Save()
{
    WaitForBackgroundSave();
    if (!m_dirty.load())
        return 0;
    // Media an import added are the user's work as much as an edit: a read-only disk makes that
    // save fail, and the import says what it could not keep.
    const bool mediaAdded = [this] {
        std::lock_guard<std::mutex> guard(m_unsavedMutex);
        return !m_unsaved.empty();
    }();
    if (m_mediaTable->IsReadOnly() || (OnlyOwnChangesOnReadOnlyDisk() && !mediaAdded))
        return 0;
    SSaveSnapshot snapshot;
    {
        // A worker adding media meanwhile would change the table under the snapshot; the callers
        // have paused or stopped them, so a timeout only means one is stuck.
        CNamedMutexWait lock(m_tableMutex, kLockWait);
        if (!lock.Acquired())
            TraceMessage(0, "Library: saving without the table lock\n");
        if (TakeSnapshot(snapshot) < 0)
            return -1;
    }
    return WriteSnapshot(snapshot);
}

int CMediaLibrary::SaveChangesIfDue(std::chrono::steady_clock::time_point now)
{
    if (m_saveHolds > 0 || m_lockLost || m_writer.IsBusy())
        return 0;
    const std::int64_t at = SteadyMs(now);
    const bool edits = m_edited.load() > 0;
    // An import saves at its batch ends and its end: only the user's edits are saved before.
    if (!edits && (!m_dirty.load() || !m_importLogPath.empty()))
        return 0;
    const std::int64_t since = edits ? m_editedSince.load() : m_dirtySince.load();
    if (at - since < kSaveDelay.count() || at < m_retryAt.load() || m_mediaTable->IsReadOnly() ||
        OnlyOwnChangesOnReadOnlyDisk())
        return 0;
    CNamedMutexWait lock(m_tableMutex, kSnapshotLockWait);
    if (!lock.Acquired())
        return 0;
    auto snapshot = std::make_shared<SSaveSnapshot>();
    // Changes from now on wait their own delay: a run of edits is saved about twice a second.
    m_dirtySince = at;
    m_editedSince = at;
    if (TakeSnapshot(*snapshot) < 0) {
        m_retryAt = SteadyMs(now + kRetryDelay);
        m_backgroundResult = -1;
        return -1;
    }
    m_writer.Start([this, snapshot] { m_backgroundResult = WriteSnapshot(*snapshot); });
    return 1;
}

bool CMediaLibrary::OnlyOwnChangesOnReadOnlyDisk() const
{
    // What the program changed by itself (thumbnails made, pictures checked, a tree built again)
    // is made again at the next start; only the user's edits (and the media an import added, for
    // Save) are worth a save that must fail, and the word that they are not kept. A folder this
    // user may not write (another account's library, a folder made read-only) is such a disk too.
    if (m_edited.load() != 0)
        return false;
    const char* folder = m_databaseFolder.c_str();
    if (IsOnReadOnlyFileSystem(folder))
        return true;
    errno = 0;
    return !CanWriteFile(folder) && errno == EACCES;
}

int CMediaLibrary::TakeBackgroundSaveResult()
{
    return m_backgroundResult.exchange(0);
}

void CMediaLibrary::WaitForBackgroundSave()
{
    m_writer.Wait();
}

// ---- a save cut short ---------------------------------------------------------------------------

CSaveJournal::SFinish CMediaLibrary::FinishInterruptedSave()
{
    if (!FolderLockHolds())
        return {};
    // Only the library's own files, by the paths it keeps.
    CSaveJournal::SFinish finished = CSaveJournal::Finish(
        DatabasePath(kJournalFile),
        {m_tags->GetPath(), m_mediaTable->GetTablePath(), m_tree->GetPath(), m_activeList->GetPath()});
    const bool whole = finished.complete && !finished.refused;
    const char* state = whole ? "" : finished.mixed ? ", the files are of two saves" : ", the files are one save";
    if (finished.found)
        TraceMessage(0, "Library: %s a save cut short in %s (%d files put in place%s)\n",
                     whole ? "finished" : "could not finish", m_databaseFolder.c_str(), finished.renamed, state);
    return finished;
}

// ---- moved files -------------------------------------------------------------------------------

void CMediaLibrary::OpenFileMoveLog()
{
    m_fileMoves.Open(DatabasePath(kMoveLogName));
}

void CMediaLibrary::FollowFileMoves()
{
    const std::vector<CFileMoveLog::SMove> moves = m_fileMoves.Entries();
    int followed = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        // Named members, not a structured binding: clang before 16 cannot capture a binding.
        const std::string& from = moves[i].first;
        const std::string& to = moves[i].second;
        const MediaId id = m_mediaTable->FindPath(from.c_str());
        if (id < 0 || m_mediaTable->FindPath(to.c_str()) >= 0 || !PathIsMissing(from.c_str()))
            continue;
        // The file is where the move put it, or a later move took it on from there.
        const bool movedOn = std::any_of(moves.begin() + static_cast<std::ptrdiff_t>(i) + 1, moves.end(),
                                         [&](const CFileMoveLog::SMove& later) { return later.first == to; });
        if (!movedOn && !PathExists(to.c_str()))
            continue;
        if (m_mediaTable->RenameRecord(id, to.c_str(), 0))
            ++followed;
    }
    if (followed) {
        TraceMessage(0, "Library: %d media follow their files moved before the last save\n", followed);
        MarkEdited();
    }
}
