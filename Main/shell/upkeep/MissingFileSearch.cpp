/*
 * Finds media files that are gone from their recorded paths and learns from each find where others
 * may be. CollectMissing fills the entries; for a search the caller first sets missingPath,
 * otherMissing and currentEntry. SearchFromRoots then walks level by level through SearchFolder,
 * which leaves its result in foundPath and matchOffset. AddMapping turns such a path and offset
 * into a pair of prefixes, and TryMappings applies the learned pairs to other paths without a
 * walk. The search state lives in members, so one object runs one search at a time.
 */
#include "Main/shell/upkeep/MissingFileSearch.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/mediafiles/ShellServices.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/FolderWalk.h"

#include <algorithm>
#include <cmath>

namespace {

// The progress estimate counts on this many folder levels below the roots.
constexpr int kDepthLimit = 5;
// The database file that marks a library's folder, or a backup or export of one.
constexpr char kLibraryDatabase[] = "Media.hmd";

// A root that already ends in "/" gets no second one: "/" and "a" give "/a".
std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The positions where `name` stands as a whole folder name of the path, before its last "/".
std::vector<std::size_t> FolderOccurrences(const std::string& path, const std::string& name)
{
    // For "/a/photos/b/photos/x.jpg" and "photos" the result is 3 and 12. A part of a longer name,
    // as in "/myphotos/", fails the test for a "/" on both sides, and the file name itself lies
    // beyond the last slash.
    std::vector<std::size_t> found;
    const std::size_t lastSlash = path.rfind('/');
    if (name.empty() || lastSlash == std::string::npos)
        return found;
    for (std::size_t at = path.find(name); at != std::string::npos && at < lastSlash; at = path.find(name, at + 1))
        if (at > 0 && path[at - 1] == '/' && path[at + name.size()] == '/')
            found.push_back(at);
    return found;
}

} // namespace

CMissingFileSearch::CMissingFileSearch() = default;
CMissingFileSearch::~CMissingFileSearch() = default;

int CMissingFileSearch::CollectMissing(IMissingFilesHost& host, const SearchProgress& progress)
{
    IShellLibrary* library = ShellLibrary();
    const int count = host.GetRecordCount();
    // Entries are appended to those already there, so the result is judged by what this call
    // added. After a cancel the entries made so far stay.
    const std::size_t before = entries.size();
    if (progress)
        progress(0, 100);
    std::string path;
    for (int i = 0; i < count; ++i) {
        // The order matters: `path` is valid only when GetMediaPath answered true, and the disk is
        // asked last, only for media that pass the other tests.
        if (host.GetMediaPath(i, path) && !path.empty() && (!library || library->GetFileStatus(i) != 2) &&
            PathIsMissing(path.c_str()))
            AddEntry(i);
        if (progress && !progress(i, count))
            return -1;
    }
    if (progress)
        progress(100, 100);
    return entries.size() == before ? 1 : 0;
}

void CMissingFileSearch::AddEntry(MediaId id) { entries.push_back({id, 1, std::string()}); }

int CMissingFileSearch::SearchFolder(const char* folder, std::vector<std::string>* subFolders)
{
    if (!folder || !*folder)
        return -1;
    // The file dialog asks folder by folder: each of its folders is listed anew.
    CFolderLister single;
    CFolderLister& lister = m_walk ? *m_walk : single;
    std::vector<SFolderEntry> listing;
    // The flag is true for a folder the caller named, alone or as a root of the walk, and false
    // for folders the walk itself reached.
    if (!lister.List(folder, !m_walk || m_top, listing))
        return -1;
    // The whole listing is checked before any match is tried, since the database may be listed
    // after a matching file. Returning here also keeps the folder's subfolders out of the next
    // level.
    for (const SFolderEntry& entry : listing)
        if (!entry.isFolder && entry.name == kLibraryDatabase)
            return -1;
    const std::size_t slash = missingPath.rfind('/');
    const std::string missingName = slash == std::string::npos ? missingPath : missingPath.substr(slash + 1);
    for (std::size_t position = 0; position < listing.size(); ++position) {
        const SFolderEntry& entry = listing[position];
        const std::string path = Join(folder, entry.name);
        if (!entry.isFolder) {
            if (!missingName.empty() && entry.name == missingName && IsPlainFileNotLink(path.c_str())) {
                foundPath = path;
                // The offset is where the part shared by both paths begins in missingPath: for
                // "/old/a.jpg" it is 5, the start of "a.jpg".
                matchOffset = static_cast<int>(slash == std::string::npos ? 0 : slash + 1);
                return static_cast<int>(position);
            }
            continue;
        }
        // With "/home/pics/2019/a.jpg" missing and a folder "pics" in "/mnt", the name stands at 6
        // and the candidate is "/mnt/pics/2019/a.jpg". An offset of 6 lets AddMapping learn
        // "/home/" to "/mnt/", which covers everything below "pics".
        for (std::size_t at : FolderOccurrences(missingPath, entry.name)) {
            const std::string candidate = path + missingPath.substr(at + entry.name.size());
            if (IsPlainFileNotLink(candidate.c_str())) {
                foundPath = candidate;
                matchOffset = static_cast<int>(at);
                return static_cast<int>(position);
            }
        }
        // An early return on a match leaves this list incomplete; LevelSearch does not use it
        // then, because a match ends the walk at that level.
        if (subFolders)
            subFolders->push_back(path);
    }
    return -1;
}

int CMissingFileSearch::LevelProgress(int k, int n, int depth, int i, int folders, int last)
{
    // With n at 0 the next line would divide by zero.
    n = std::max(1, n);
    const double h = 1.0 / (1.0 - std::pow(0.5, n));
    // Each entry gets a band half as wide as the one before, scaled by h so that all n bands fill
    // 100. For n = 2, entry 0 runs from 0 to 66 and entry 1 from there to 100. Entry 0 at depth 2,
    // folder 5 of 10, shows 100 * 0.5 * 2/5 = 20.
    const double low = 100.0 * h * (1.0 - std::pow(0.5, k));
    const double high = std::trunc(100.0 * h * (1.0 - std::pow(0.5, k + 1)));
    const double share = folders > 0 ? static_cast<double>(i) / folders : 0.0;
    double value = std::trunc(low + 100.0 * (depth / kDepthLimit) + 100.0 * share * (static_cast<double>(depth) / kDepthLimit));
    // std::clamp requires an upper bound not below the lower one, which the inner max provides.
    value = std::clamp(value, std::trunc(low), std::max(std::trunc(low), high));
    // The search itself stops at 99. Every new level starts again with a share of 0, so `last`
    // keeps the bar from running backwards.
    const int position = std::min(99, static_cast<int>(value));
    return std::max(position, last);
}

bool CMissingFileSearch::LevelSearch(std::vector<std::string> folders, const SearchProgress& progress, int entryCount)
{
    std::vector<std::string> next;
    m_top = true;
    while (!folders.empty()) {
        next.clear();
        const int count = static_cast<int>(folders.size());
        // The level's matches: its best one wins at the level's end.
        std::string best;
        int bestOffset = 0, bestScore = -1;
        for (int i = 0; i < count; ++i) {
            lastProgress = LevelProgress(currentEntry, entryCount, depth, i, count, lastProgress);
            if (progress && !progress(lastProgress, 100)) {
                // foundPath may already hold a match from the level that was cut short; only the
                // return value tells whether the search succeeded.
                m_cancelled = true;
                return false;
            }
            if (SearchFolder(folders[static_cast<std::size_t>(i)].c_str(), &next) < 0)
                continue;
            const int score = SiblingsBeside(foundPath);
            // A score is at least 0, so any match beats the initial -1, and the strict comparison
            // keeps the first of equals.
            if (score > bestScore) {
                best = foundPath;
                bestOffset = matchOffset;
                bestScore = score;
            }
        }
        if (bestScore >= 0) {
            // Later matches on the level have overwritten both members, so the winner's pair is
            // put back together.
            foundPath = best;
            matchOffset = bestOffset;
            return true;
        }
        m_top = false;
        // The limit holds back only the progress estimate; the walk goes on until a level yields
        // no more folders.
        depth = std::min(kDepthLimit, depth + 1);
        folders.swap(next);
    }
    return false;
}

int CMissingFileSearch::SiblingsBeside(const std::string& found) const
{
    const std::size_t missingSlash = missingPath.rfind('/');
    const std::size_t foundSlash = found.rfind('/');
    if (missingSlash == std::string::npos || foundSlash == std::string::npos)
        return 0;
    // The final "/" stays in the prefix, so "/old/" does not take in "/old2/b.jpg". With
    // "/old/a.jpg" found as "/new/a.jpg", a missing "/old/b.jpg" counts if "/new/b.jpg" exists;
    // "/old/sub/c.jpg" does not count, being in a subfolder.
    const std::string oldFolder = missingPath.substr(0, missingSlash + 1);
    const std::string newFolder = found.substr(0, foundSlash + 1);
    int count = 0;
    for (const std::string& other : otherMissing)
        if (other != missingPath && other.size() > oldFolder.size() && other.compare(0, oldFolder.size(), oldFolder) == 0 &&
            other.find('/', oldFolder.size()) == std::string::npos && IsPlainFileNotLink((newFolder + other.substr(oldFolder.size())).c_str()))
            ++count;
    return count;
}

bool CMissingFileSearch::SearchFromRoots(const std::vector<std::string>& roots, const SearchProgress& progress,
                                         int entryCount)
{
    depth = 0;
    lastProgress = 0;
    m_cancelled = false;
    m_walk = std::make_unique<CFolderLister>(true);
    const bool found = LevelSearch(roots, progress, entryCount);
    // From here SearchFolder uses a fresh lister for each call again.
    m_walk.reset();
    return found;
}

bool CMissingFileSearch::SearchAllDrives(const SearchProgress& progress, int entryCount)
{
    const std::vector<std::string> roots = GetFixedDriveRoots();
    // Needed here too: without roots SearchFromRoots is not reached, and Cancelled would still
    // answer for the search before.
    m_cancelled = false;
    if (roots.empty())
        return false;
    return SearchFromRoots(roots, progress, entryCount);
}

void CMissingFileSearch::AddMapping(const std::string& oldPath, const std::string& newPath, int offset)
{
    // An offset past the end would make substr throw.
    if (offset < 0 || static_cast<std::size_t>(offset) > oldPath.size())
        return;
    std::string tail = oldPath.substr(static_cast<std::size_t>(offset));
    std::size_t at = newPath.rfind(tail);
    if (tail.empty() || at == std::string::npos || at + tail.size() != newPath.size()) {
        // Located by hand: the whole components both paths end with.
        std::size_t same = 0;
        // Counts the equal characters at the ends; the next loop shrinks that run until it starts
        // a whole component in both paths. "/a/pics/x.jpg" and "/b/mypics/x.jpg" share
        // "pics/x.jpg", but "mypics" is another folder, so "x.jpg" remains and "/a/pics/" maps to
        // "/b/mypics/".
        while (same < oldPath.size() && same < newPath.size() &&
               oldPath[oldPath.size() - 1 - same] == newPath[newPath.size() - 1 - same])
            ++same;
        while (same > 0 && (oldPath[oldPath.size() - same] == '/' ||
                            (same < oldPath.size() && oldPath[oldPath.size() - same - 1] != '/') ||
                            (same < newPath.size() && newPath[newPath.size() - same - 1] != '/')))
            --same;
        // A file with a different name teaches nothing, nor does a run that takes up a whole path.
        if (same == 0 || same >= oldPath.size() || same >= newPath.size())
            return;
        offset = static_cast<int>(oldPath.size() - same);
        tail = oldPath.substr(static_cast<std::size_t>(offset));
        at = newPath.size() - same;
    }
    SMapping mapping{oldPath.substr(0, static_cast<std::size_t>(offset)), newPath.substr(0, at), offset};
    // A repeated pair would only make TryMappings test the same candidate twice.
    for (const SMapping& known : mappings)
        if (known.oldPrefix == mapping.oldPrefix && known.newPrefix == mapping.newPrefix)
            return;
    mappings.push_back(std::move(mapping));
}

int CMissingFileSearch::TryMappings(const std::string& path, std::string& result) const
{
    // Mappings are tried in the order learned, and one whose candidate does not exist gives way to
    // the next. After "/home/" to "/mnt/", the path "/home/pics/b.jpg" is tried as
    // "/mnt/pics/b.jpg". `result` is untouched when none fits.
    for (const SMapping& mapping : mappings) {
        const std::size_t length = mapping.oldPrefix.size();
        if (path.size() < length || CaseBlindCompare(path.c_str(), mapping.oldPrefix.c_str(), length) != 0)
            continue;
        const std::string candidate = mapping.newPrefix + path.substr(length);
        if (IsPlainFileNotLink(candidate.c_str())) {
            result = candidate;
            return 1;
        }
    }
    return 0;
}
