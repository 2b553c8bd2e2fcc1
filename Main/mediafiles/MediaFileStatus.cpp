/*
 * Compares the library's stored status of a media with what the disk shows and corrects it where
 * the two disagree. The library and the frame are reached through two shared pointers that
 * SetShellServices fills; while the library is null, each check answers without it.
 * UpdateMissingMark sets the mark on PathIsMissing and removes it on PathExists, so a path for
 * which neither holds keeps its status. ClearMissingMark removes the mark without looking at the
 * disk.
 */
#include "Main/mediafiles/MediaFileStatus.h"

#include "Main/core/io/ByteStream.h"
#include "Main/mediafiles/ShellServices.h"
#include "Platform/base/FileSystem.h"

#include <cstring>

namespace {

// Borrowed pointers: nothing here deletes them, so both objects must outlive their registration.
IShellLibrary* g_library = nullptr;
IShellFrame* g_frame = nullptr;

enum eFileStatus
{
    eFilePresent = 0,
    eFileMissing = 1,
    eFileOnDisc = 2,
};

} // namespace

void SetShellServices(IShellLibrary* library, IShellFrame* frame)
{
    g_library = library;
    g_frame = frame;
}

IShellLibrary* ShellLibrary()
{
    return g_library;
}

IShellFrame* ShellFrame()
{
    return g_frame;
}

int IsMediaFileUnavailable(MediaId id, const char* path)
{
    // Without a library the status is -1, so the cases below that call g_library are reached only
    // when it is set.
    const int status = g_library ? g_library->GetFileStatus(id) : -1;
    const bool hasPath = path && *path;
    switch (status) {
    case eFileOnDisc:
        if (g_library->GetMediaKind(id) == eMediaPicture)
            return 0;
        return hasPath && PathExists(path) ? 0 : 1;
    case eFileMissing:
    case -1:
        return 1;
    case eFilePresent:
        if (hasPath && PathExists(path))
            return 0;
        // Without a path nothing was checked; only a file known to be gone is marked.
        if (hasPath && PathIsMissing(path))
            g_library->SetFileStatus(id, eFileMissing);
        return 1;
    default:
        return 0;
    }
}

int UpdateMissingMark(MediaId id, const char* path)
{
    if (!path || !*path || !g_library)
        return 0;
    const int status = g_library->GetFileStatus(id);
    if (status == eFileOnDisc)
        return 0;
    if (status == eFileMissing) {
        if (!PathExists(path))
            return 0;
        g_library->SetFileStatus(id, eFilePresent);
        return 1;
    }
    if (!PathIsMissing(path))
        return 0;
    g_library->SetFileStatus(id, eFileMissing);
    return 1;
}

void ClearMissingMark(MediaId id, int redraw, int refreshInfo)
{
    if (!g_library)
        return;
    const int status = g_library->GetFileStatus(id);
    if (status < 0 || status == eFileOnDisc)
        return;
    bool changed = false;
    if (status == eFileMissing) {
        g_library->SetFileStatus(id, eFilePresent);
        changed = true;
    }
    // Runs even when no mark was cleared, so a changed file alone also leads to the redraw; an
    // answer of -1 counts as no change.
    if (refreshInfo && RefreshMediaFileInfo(id) == 1)
        changed = true;
    if (changed && redraw && g_frame)
        g_frame->RefreshActiveView();
}

int RefreshMediaFileInfo(MediaId id)
{
    if (!g_library)
        return -1;
    std::unique_ptr<CMediaItem> item = g_library->CreateMediaItem(id);
    if (!item)
        return -1;
    // Copied now because ReadFileTimes overwrites the field that the comparison needs.
    const FILETIME before = item->fileInfo.modificationTime;
    CWin32FileStream stream(item->fileInfo.path.c_str(), 0);
    if (stream.GetHandle() == 0 || stream.GetHandle() == -1)
        return -1;
    item->fileInfo.ReadFileTimes(&stream);
    const FILETIME after = item->fileInfo.modificationTime;
    if (before.dwLowDateTime == after.dwLowDateTime && before.dwHighDateTime == after.dwHighDateTime)
        return 0;
    // The thumbnail is made before the frame gets the item, so the update carries it together with
    // the new times.
    item->MakeThumbnail(96, 96, 0, 0, 0, 0);
    if (g_frame)
        g_frame->UpdateMediaItem(item.get());
    return 1;
}
