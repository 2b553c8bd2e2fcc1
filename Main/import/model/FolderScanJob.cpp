#include "Main/import/model/FolderScanJob.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/model/ScannedPaths.h"
#include "Main/library/database/FolderScanDiff.h"
#include "Platform/base/FolderWalk.h"
#include "Platform/base/PathAccess.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace {

// Deeper than any real media folder; a bound on a tree that a mount loop makes endless.
constexpr int kMaxDepth = 64;
constexpr int kProgressStep = 10;

bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsDotFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash != std::string::npos && slash + 1 < path.size() && path[slash + 1] == '.';
}

void SortAsPaths(std::vector<SFolderEntry>& entries)
{
    // A folder's paths all continue its name with "/": it sorts as its name followed by "/", so a
    // walk that descends in this order lists full paths in byte order.
    auto after = [](const SFolderEntry& e, std::size_t at) -> int {
        if (at < e.name.size())
            return static_cast<unsigned char>(e.name[at]);
        return at == e.name.size() && e.isFolder ? '/' : -1;
    };
    std::sort(entries.begin(), entries.end(), [&after](const SFolderEntry& a, const SFolderEntry& b) {
        const std::size_t common = std::min(a.name.size(), b.name.size());
        if (const int c = std::memcmp(a.name.data(), b.name.data(), common); c != 0)
            return c < 0;
        for (std::size_t at = common; at <= common + 1; ++at) {
            const int x = after(a, at), y = after(b, at);
            if (x != y)
                return x < y;
            if (x < 0)
                return false;
        }
        return false;
    });
}

} // namespace

bool AcceptFindEntry(const std::string& path, bool isFolder, bool skipSystemFolders, const std::string& home)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                             : std::string_view(path).substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    if (!skipSystemFolders || !isFolder || home.empty() || home == "/")
        return true;
    // The caches, the trash and the thumbnails of other programs live in the home folder's
    // dot-folders; none of them holds the user's own media.
    if (name[0] == '.' && slash == home.size() && path.compare(0, home.size(), home) == 0)
        return false;
    for (const char* folder : {"/.cache", "/.local/share/Trash", "/.thumbnails"})
        if (StartsWithFolder(path, home + folder))
            return false;
    return true;
}

CFolderScanJob::CFolderScanJob(IFolderScanHost* host, std::string home, MediaFileTest isMediaFile)
    : m_host(host), m_home(std::move(home)), m_isMediaFile(isMediaFile)
{
}

CFolderScanJob::~CFolderScanJob()
{
    RequestStop();
    Join();
}

void CFolderScanJob::Start(std::vector<ScanFolderItem> folders, int importMode, std::function<void()> atStart,
                           std::function<void()> atEnd)
{
    if (m_thread.joinable())
        return;
    m_importMode = importMode;
    m_atStart = std::move(atStart);
    m_atEnd = std::move(atEnd);
    m_busy.store(1);
    m_ended.store(false);
    m_thread = std::thread([this, list = std::move(folders)]() mutable { ThreadProc(std::move(list)); });
}

int CFolderScanJob::RequestStop()
{
    std::lock_guard<std::mutex> guard(m_pauseLock);
    const int was = m_busy.exchange(0);
    m_pauseChanged.notify_all();
    return was;
}

int CFolderScanJob::SetPaused(int pause)
{
    std::lock_guard<std::mutex> guard(m_pauseLock);
    int was = m_busy.load();
    if (was != 0) {
        m_busy.store(pause ? 2 : 1);
        m_pauseChanged.notify_all();
    }
    return was;
}

void CFolderScanJob::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool CFolderScanJob::GoOn()
{
    if (m_busy.load() == 2) {
        std::unique_lock<std::mutex> guard(m_pauseLock);
        m_waitingInPause.store(true);
        m_pauseChanged.wait(guard, [this] { return m_busy.load() != 2; });
        m_waitingInPause.store(false);
    }
    return m_busy.load() == 1;
}

void CFolderScanJob::SendStarted()
{
    if (m_startedSent)
        return;
    m_startedSent = true;
    m_host->PostToFrame(UM_IMPORT_STARTED, 0, 0);
}

void CFolderScanJob::ReportProgress(const std::string& folder)
{
    if (!m_importMode || m_counter % kProgressStep != 0 || m_counter == m_lastReported)
        return;
    SendStarted();
    auto progress = std::make_unique<SImportProgress>();
    progress->path = folder;
    progress->count = m_counter;
    if (m_host->PostToFrame(UM_IMPORT_PROGRESS, 1, reinterpret_cast<LPARAM>(progress.get())))
        progress.release();
    m_lastReported = m_counter;
}

void CFolderScanJob::ThreadProc(std::vector<ScanFolderItem> folders)
{
    if (m_atStart)
        m_atStart();
    CScannedPaths pathSet;
    std::vector<std::string> walkedRoots;
    CFolderLister lister;
    for (const ScanFolderItem& item : folders) {
        if (!GoOn())
            break;
        m_currentFolder = item.path;
        m_pathSet = &pathSet;
        const bool whole = WalkFolder(item.path, item.recurse != 0, 0, lister);
        m_pathSet = nullptr;
        if (m_importMode)
            AddBatch();
        else if (whole)
            walkedRoots.push_back(item.path);
    }
    // Media are reported missing only under folders walked to their end: a stopped walk, or a
    // folder that is not there (an unplugged disk), says nothing of the files it did not list.
    if (!m_importMode && m_busy.load() != 0)
        SyncWithLibrary(walkedRoots, pathSet);
    m_busy.store(0);
    if (m_startedSent && !m_refused.empty()) {
        auto refused = std::make_unique<std::vector<SImportRefusal>>(std::move(m_refused));
        if (m_host->PostToFrame(UM_IMPORT_REFUSED, reinterpret_cast<WPARAM>(refused.get()), 0))
            refused.release();
    }
    m_refused.clear();
    if (m_startedSent)
        m_host->PostToFrame(UM_IMPORT_FINISHED, static_cast<WPARAM>(m_added), static_cast<LPARAM>(m_failed));
    if (m_atEnd)
        m_atEnd();
    m_ended.store(true);
}

bool CFolderScanJob::WalkFolder(const std::string& folder, bool recurse, int depth, CFolderLister& lister)
{
    std::vector<SFolderEntry> entries;
    if (!lister.List(folder, depth == 0, entries))
        return depth > 0; // a folder below that cannot be read takes nothing from the walk's end
    if (!m_importMode)
        SortAsPaths(entries);
    const std::string prefix = folder == "/" ? folder : folder + "/";
    // One path buffer for the walk of this folder: a file costs no allocation of its own here.
    std::string path;
    for (const SFolderEntry& entry : entries) {
        if (!GoOn())
            return false;
        path.assign(prefix).append(entry.name);
        if (!AcceptFindEntry(path, entry.isFolder, true, m_home))
            continue;
        if (entry.isFolder) {
            if (!recurse || depth >= kMaxDepth)
                continue;
            if (m_importMode)
                AddBatch();
            if (!WalkFolder(path, true, depth + 1, lister))
                return false;
            if (m_importMode)
                AddBatch();
            continue;
        }
        if (m_importMode)
            ReportProgress(folder);
        // The extension is the name's: the folder part need not be measured again.
        if (!m_isMediaFile(entry.name.c_str())) {
            ++m_counter;
            // A media file of a kind the program does not read is named at the scan's end, once:
            // the black list keeps later scans from naming it again.
            if (IsUntakenMediaName(entry.name.c_str()) && !m_host->IsBlackListed(path)) {
                SendStarted();
                ++m_failed;
                m_refused.push_back({path, eRefusedType});
                m_host->AddToBlackList(path);
            }
        } else if (!m_importMode) {
            // The walk runs in path order (SortAsPaths): each path goes to the end of the list.
            m_pathSet->Add(path);
        } else if (m_host->FindMedia(path) < 0 && !ReplacedByFixedCopy(path) && !m_host->IsBlackListed(path)) {
            m_files.push_back({path, entry.name[0] == '.'});
        }
    }
    return true;
}

void CFolderScanJob::AddBatch()
{
    if (m_files.empty() || m_busy.load() == 0) {
        m_files.clear();
        return;
    }
    const std::string folder = FolderOf(m_files.front().path);
    bool whole = true;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (!GoOn()) {
            whole = false;
            break;
        }
        SendStarted();
        if (i == 0)
            m_host->BeginImportSession();
        const SFile& file = m_files[i];
        // A path no record can hold is not read at all.
        const bool fits = FitsMediaTable(file.path);
        const std::int32_t id = fits ? m_host->AddMedia(file.path, true) : -1;
        if (id < 0) {
            ++m_failed;
            NoteRefused(file.path, id);
            // What no scan can take is named once, not at every scan.
            if (id == -2 || !fits)
                m_host->AddToBlackList(file.path);
        } else {
            ++m_added;
            m_host->MediaAdded(id, file.hidden);
        }
        ReportProgress(folder);
        ++m_counter;
    }
    m_files.clear();
    if (whole)
        m_host->PostToFrame(UM_IMPORT_PROGRESS, 0, 0);
}

void CFolderScanJob::SyncWithLibrary(const std::vector<std::string>& watchedFolders, CScannedPaths& pathSet)
{
    // A watched folder without a single media file is rather an empty mount point or a folder
    // moved away and made again than one whose files were all deleted: its media are not reported
    // missing here; the frame hears of the folder and asks before any of them goes.
    const std::vector<const char*>& sorted = pathSet.Sorted();
    std::vector<std::string> filled;
    for (const std::string& folder : watchedFolders) {
        const std::string prefix = folder == "/" ? folder : folder + "/";
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix,
                                            [](const char* path, const std::string& p) { return std::strcmp(path, p.c_str()) < 0; });
        if (first != sorted.end() && std::strncmp(*first, prefix.c_str(), prefix.size()) == 0) {
            filled.push_back(folder);
            continue;
        }
        char* copy = static_cast<char*>(std::malloc(folder.size() + 1));
        if (!copy)
            continue;
        std::memcpy(copy, folder.c_str(), folder.size() + 1);
        if (!m_host->PostToFrame(UM_FOLDER_CHANGE, 7, reinterpret_cast<LPARAM>(copy)))
            std::free(copy);
    }
    auto missing = std::make_unique<std::vector<std::int32_t>>();
    std::vector<const char*> found;
    m_host->DiffFolderScan(sorted, filled, *missing, found);
    std::vector<std::string> newPaths, tooLong;
    for (const char* path : found) {
        if (!FitsMediaTable(path))
            tooLong.emplace_back(path);
        if (!ReplacedByFixedCopy(path) && !m_host->IsBlackListed(path))
            newPaths.emplace_back(path);
    }
    // The media kept under their former paths are marked missing whenever their files are found
    // there (a folder renamed back meanwhile lost the marks); they are told once, when their new
    // paths are first seen: the black list keeps later scans quiet about them.
    auto kept = std::make_unique<std::vector<SMediaPastLimit>>();
    std::set<std::string> keptPaths;
    for (SMediaPastLimit& media : KeepMediaMovedPastTheLimit(tooLong, *missing)) {
        keptPaths.insert(media.newPath);
        media.told = m_host->IsBlackListed(media.newPath);
        kept->push_back(std::move(media));
    }
    if (!kept->empty() && m_host->PostToFrame(UM_FOLDER_CHANGE, 8, reinterpret_cast<LPARAM>(kept.get())))
        kept.release();
    if (newPaths.empty() && missing->empty())
        return;
    SendStarted();
    bool added = false, opened = false;
    for (const std::string& path : newPaths) {
        if (!GoOn())
            break;
        if (!FitsMediaTable(path)) {
            // Named once with its reason (a media's file moved there is named as kept): the black
            // list keeps the next scans quiet about it.
            if (!keptPaths.count(path)) {
                ++m_failed;
                m_refused.push_back({path, eRefusedPathTooLong});
            }
            m_host->AddToBlackList(path);
            continue;
        }
        if (!opened)
            m_host->BeginImportSession();
        opened = true;
        const std::int32_t id = m_host->AddMedia(path, false);
        if (id < 0) {
            ++m_failed;
            NoteRefused(path, id);
            m_host->AddToBlackList(path);
        } else {
            ++m_added;
            added = true;
            m_host->MediaAdded(id, IsDotFile(path));
        }
    }
    // The new media end as a batch, as an import's do: placed in the tree, shown, saved.
    if (added)
        m_host->PostToFrame(UM_IMPORT_PROGRESS, 0, 0);
    if (!missing->empty() && m_host->PostToFrame(UM_FOLDER_CHANGE, 3, reinterpret_cast<LPARAM>(missing.get())))
        missing.release();
}

std::vector<SMediaPastLimit> CFolderScanJob::KeepMediaMovedPastTheLimit(const std::vector<std::string>& tooLong,
                                                                        std::vector<std::int32_t>& missing)
{
    std::vector<SMediaPastLimit> kept;
    if (tooLong.empty() || missing.empty())
        return kept;
    // A file of the same name and size that the walk found where no record can follow stands for
    // a media whose file moved there (a folder renamed while the program was closed): the media
    // keeps its record and tags under its former path rather than leaving the library for it.
    std::multimap<std::string, std::pair<std::uint64_t, std::string>> moved;
    for (const std::string& path : tooLong) {
        std::uint64_t size = 0;
        if (RegularFileAt(path.c_str(), &size))
            moved.emplace(FileNameOf(path), std::make_pair(size, path));
    }
    std::erase_if(missing, [&](std::int32_t id) {
        std::string path;
        std::int64_t size = -1;
        if (!m_host->GetMediaFile(id, path, size))
            return false;
        const auto [first, last] = moved.equal_range(FileNameOf(path));
        const auto found = std::find_if(first, last, [size](const auto& entry) {
            return size >= 0 && entry.second.first == static_cast<std::uint64_t>(size);
        });
        if (found == last)
            return false;
        kept.push_back({id, found->second.second});
        return true;
    });
    return kept;
}

bool CFolderScanJob::ReplacedByFixedCopy(const std::string& path)
{
    const std::string copy = FixedCopyPath(path);
    return !copy.empty() && m_host->FindMedia(copy) >= 0;
}

void CFolderScanJob::NoteRefused(const std::string& path, std::int32_t answer)
{
    eImportRefusal reason = eRefusedDamaged;
    if (answer == -3)
        reason = eRefusedBelowSize;
    else if (answer == -4)
        reason = eRefusedBelowLength;
    else
        reason = JudgeImportFailure(path.c_str());
    m_refused.push_back({path, reason});
}
