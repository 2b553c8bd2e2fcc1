#pragma once

// Program messages of the main frame: those the command line and the single-instance hand-over
// send, and those the full-window workspaces and the start-up post.
// Path payloads are NUL-terminated texts from malloc (any length); the handler frees them with
// std::free. A file list is a CStringArray from new; the handler deletes it.

#include "Main/ui/controls/WorkspaceMessages.h"
#include "Platform/ui/windows/WinMessages.h"

// wParam path, lParam 4 (a removable drive's root from "-i") or 2 (a camera's device id).
constexpr UINT UM_IMPORT_FROM_PATH = WM_USER + 102;
// wParam path of a storyboard project (".hws").
constexpr UINT UM_OPEN_PROJECT_FILE = WM_USER + 607;
// wParam CStringArray* of the files to import.
constexpr UINT UM_IMPORT_FILES = WM_USER + 608;
// wParam 1, lParam 0: a later start handed its command line over (RunHandedOverCommandLines).
constexpr UINT UM_SECOND_INSTANCE = WM_USER + 609;
// wParam path on a disc to import from.
constexpr UINT UM_IMPORT_DISC = WM_USER + 610;

// The kind given with UM_IMPORT_FROM_PATH for a removable drive.
constexpr LPARAM kImportFromRemovableDrive = 4;

// UM_CLOSE_MODE (WM_USER + 300): WorkspaceMessages.h, for the workspaces below the shell.
// Posted by the frame's creation on the first launch: the welcome pages, then the folder watching.
constexpr UINT UM_FIRST_LAUNCH = WM_USER + 304;

// The import pipeline and picture indexing.
// wParam 1 with a heap SImportProgress (delete), or 0 at the end of a folder scan's batch.
constexpr UINT UM_IMPORT_PROGRESS = WM_USER + 301;
// wParam 0 an import starts, 1 picture indexing starts.
constexpr UINT UM_IMPORT_STARTED = WM_USER + 302;
// wParam the number of media added, lParam the number of files that failed.
constexpr UINT UM_IMPORT_FINISHED = WM_USER + 303;
// Check media files that no longer exist: wParam -1 for every media of the library; else a count n
// with an array of n media ids from malloc in lParam (the handler frees it with std::free), or one
// media id with lParam 0.
constexpr UINT UM_FIND_MISSING_FILES = WM_USER + 306;
// wParam the kind (0 a new file, 1 removed, 2 renamed, 3 vanished items), lParam the payload:
// a heap path (std::free) for 0 and 1, a heap SFolderRename (delete) for 2, a heap
// CPointerArray<int> of media ids (delete) for 3.
constexpr UINT UM_FOLDER_CHANGE = WM_USER + 401;
// wParam a media id whose thumbnail the loader has.
constexpr UINT UM_THUMBNAIL_READY = WM_USER + 606;
// Posted by the indexing worker when it ended, wParam its run number.
constexpr UINT UM_INDEXING_DONE = WM_USER + 611;
// Posted when a worker left a progress report for the tips panel (LibraryProgress.h).
constexpr UINT UM_LIBRARY_PROGRESS = WM_USER + 615;

#include <string>

// The record of UM_IMPORT_PROGRESS: the current file and the number of files done.
struct SImportProgress
{
    std::string path;
    int count = 0;
};

// The record of UM_FOLDER_CHANGE kind 2.
struct SFolderRename
{
    std::string oldPath;
    std::string newPath;
};
