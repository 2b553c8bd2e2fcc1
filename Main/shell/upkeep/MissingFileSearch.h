#pragma once

// The search for media files that moved: the list of media whose files are missing, the search of
// one folder (which the preview file dialog also runs, through IMissingFileSearch), the
// breadth-first search of every fixed drive, and the folder substitutions that every find teaches
// and that are tried at once on the other missing files. UI thread only.
//
// Matching: a file matches when its name equals the missing file's name exactly (letter case
// included). A folder whose name is one of the missing path's folders can lead to the file: the
// candidate is the folder followed by the rest of the missing path after that name; when the
// candidate exists the search ends there as for a file, and accepting it teaches the mapping of the
// whole folder tree. A folder that holds a library database (Media.hmd: the program's own backups
// and exports, the library itself) is never searched: its copies are not the moved originals.

#include "Main/library/items/MediaItem.h"
#include "Main/ui/dialogs/MissingFileSearchServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFolderLister;

// What the search and its dialog ask of the library and the frame beyond the shell services
// (ShellServices.h). The library manager and the frame implement it.
class IMissingFilesHost
{
public:
    // The number of records of the media table (media ids 0 to count - 1).
    virtual int GetRecordCount() = 0;
    // The path recorded for the media; false for an empty record.
    virtual bool GetMediaPath(MediaId id, std::string& path) = 0;
    // The record takes the path (the file is not moved): 1 when it did.
    virtual int RenameMedia(MediaId id, const char* newPath) = 0;
    // The folder-path and event fields follow the path, without rebuilding the tree.
    virtual void UpdateFolderFields(MediaId id, const char* path) = 0;
    // Stores the item's thumbnail and file information in the library.
    virtual void UpdateMediaItem(CMediaItem* item) = 0;
    // Removes the media from the library without deleting files (the frame's remove command; it
    // refuses media in watched folders).
    virtual void RemoveMediaItems(const std::vector<MediaId>& ids) = 0;
    virtual void RefreshViews(int code) = 0;
    // The right pane's active view is reset and redrawn with its icon overlays.
    virtual void ResetActiveView() = 0;

protected:
    ~IMissingFilesHost() = default;
};

// Reports (position, total) of a long search; answers 0 once the user cancelled.
using SearchProgress = std::function<int(int position, int total)>;

class CMissingFileSearch : public IMissingFileSearch
{
public:
    struct SEntry
    {
        MediaId mediaId = -1;
        int missing = 1; // 1 still missing, 0 relocated
        std::string newPath;
    };
    struct SMapping
    {
        std::string oldPrefix;
        std::string newPrefix;
        int oldLength = 0;
    };

    CMissingFileSearch();
    ~CMissingFileSearch();

    // Every media of the library whose file is known to be gone, except those on a removable disc
    // (file status 2), becomes an entry. -1 when the progress was cancelled, 1 when nothing is
    // missing, 0 when entries were made.
    int CollectMissing(IMissingFilesHost& host, const SearchProgress& progress);
    void AddEntry(MediaId id);

    // The position of the match in the folder's listing, -1 when there is none. The folder's
    // folders are appended to subFolders when given. A find sets the found path and the match
    // offset.
    int SearchFolder(const char* folder, std::vector<std::string>* subFolders);
    int SearchFolder(const char* folder) override { return SearchFolder(folder, nullptr); }

    // Breadth-first over every fixed drive: whether the file was found. Of the matches on the
    // shallowest level that has one, the one whose folder holds most of the other missing files of
    // the same folder (otherMissing) wins, the first one on a tie. Network shares, discs, removable
    // disks, memory and system file systems are not entered and links are never followed. A
    // cancelled progress ends the search without a find (Cancelled).
    bool SearchAllDrives(const SearchProgress& progress, int entryCount);
    // The same from the given folders.
    bool SearchFromRoots(const std::vector<std::string>& roots, const SearchProgress& progress, int entryCount);
    bool Cancelled() const { return m_cancelled; }

    // Learns the folder substitution a find shows: the old path from the offset on must end the
    // new path; then everything before it maps to everything before it in the new path. When it
    // does not (a file located by hand), the longest run of whole path components that ends both
    // paths stands for it, at least the file name.
    void AddMapping(const std::string& oldPath, const std::string& newPath, int offset);
    // The first mapping whose old prefix begins the path (letter case ignored) and whose new path
    // exists: 1 with it in `result`, else 0.
    int TryMappings(const std::string& path, std::string& result) const;

    // The progress shown for folder i of `folders` on the current level while entry k of n is
    // searched (depth levels below the roots searched so far), never below `last`.
    static int LevelProgress(int k, int n, int depth, int i, int folders, int last);

    // IMissingFileSearch.
    const char* MissingPath() const override { return missingPath.c_str(); }
    const char* FoundPath() const override { return foundPath.c_str(); }
    void SetFoundPath(const char* path) override { foundPath = path ? path : ""; }

    int currentEntry = 0;
    int matchOffset = 0;
    int depth = 0;
    int lastProgress = 0;
    std::vector<SMapping> mappings;
    std::vector<SEntry> entries;
    std::string foundPath;
    std::string missingPath;
    // The paths of the other files still missing, which rank the matches of a drive search.
    std::vector<std::string> otherMissing;

private:
    // How many of the other missing files of the missing file's folder the found file's folder
    // holds.
    int SiblingsBeside(const std::string& found) const;
    bool LevelSearch(std::vector<std::string> folders, const SearchProgress& progress, int entryCount);

    std::unique_ptr<CFolderLister> m_walk; // the drive search's, so that no folder is listed twice
    bool m_top = false;
    bool m_cancelled = false;
};
