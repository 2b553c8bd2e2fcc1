/*
 * Carries the upkeep dialogs' requests to the open library and its media table. The adapters store
 * no library pointer: g_mediaLibrary is read anew in each call that needs it, and without a
 * library such a call does nothing or answers its failure value. Calls that edit a single record
 * finish with MarkEdited. Removals and view refreshes go through the objects given to the
 * constructor, as far as they were given.
 */
#include "Main/shell/upkeep/LibraryUpkeep.h"

#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/mediafiles/MediaFiles.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Platform/ui/windows/Wnd.h"

#include <algorithm>
#include <filesystem>

namespace {

bool IsPictureName(const std::string& name) { return IsPictureMediaFile(name.c_str()) != 0; }

} // namespace

int CUpkeepLibraryAdapter::SwitchLibrary(const char* mediaFilePath)
{
    // A null path would ask for a file; the dialogs always name one.
    return mediaFilePath && *mediaFilePath ? theApp.SwitchLibrary(mediaFilePath) : 0;
}

int CUpkeepLibraryAdapter::ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails,
                                         const std::function<int(int, int)>& progress)
{
    CMediaLibrary* library = g_mediaLibrary;
    if (!library)
        return -1;
    // The export runs on the UI thread: the windows' waiting messages are handled after each file.
    library->SetExportCallback([&progress](int done, int total) {
        DispatchPendingMessages();
        // Without a progress function the answer is 1 for each file.
        return progress ? progress(done, total) : 1;
    });
    // The callback holds `progress` by reference, so it must not outlive this call: both ways out
    // below take it off again.
    int result = -1;
    try {
        result = library->ExportLibrary(destination, includeMedia, overwrite, includeThumbnails);
    } catch (...) {
        // The exception still reaches the caller, but a later export must not find a callback that
        // refers to this call's ended `progress`.
        library->SetExportCallback(nullptr);
        throw;
    }
    library->SetExportCallback(nullptr);
    return result;
}

int CUpkeepLibraryAdapter::IsScanRunning() { return m_detect ? m_detect->IsScanRunning() : 0; }

int CMissingFilesLibraryAdapter::GetRecordCount()
{
    // Slots are counted, not records: an id below the count can be empty, and GetMediaPath then
    // answers false for it.
    return g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetRecordSlotCount() : 0;
}

bool CMissingFilesLibraryAdapter::GetMediaPath(MediaId id, std::string& path)
{
    const char* recorded = g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetPath(id) : nullptr;
    if (!recorded)
        return false;
    // The text is copied, so the caller's string does not depend on the table's pointer. On false
    // the caller's string keeps its former value.
    path = recorded;
    return true;
}

int CMissingFilesLibraryAdapter::RenameMedia(MediaId id, const char* newPath)
{
    // A refused rename leaves the library unmarked; only a path that was taken counts as an edit.
    if (!g_mediaLibrary || !g_mediaLibrary->GetMediaTable()->RenameRecord(id, newPath, 0))
        return 0;
    g_mediaLibrary->MarkEdited();
    return 1;
}

void CMissingFilesLibraryAdapter::UpdateFolderFields(MediaId id, const char* path)
{
    if (!g_mediaLibrary)
        return;
    const int events = (g_mediaLibrary->GetMetaDataOptions() & CMediaLibrary::eMetaEventFromFolder) ? 1 : 0;
    g_mediaLibrary->SetFolderFields(id, path, events);
    g_mediaLibrary->MarkEdited();
}

void CMissingFilesLibraryAdapter::UpdateMediaItem(CMediaItem* item)
{
    CMediaRecord* record = item && g_mediaLibrary ? g_mediaLibrary->GetMediaTable()->GetRecord(item->mediaId) : nullptr;
    if (!record)
        return;
    // What the file tells anew; the record's own texts and values stay.
    const CMediaFileInfo& info = item->fileInfo;
    record->SetFileSize(info.size);
    record->SetModifiedTime(info.modificationTime);
    record->info.creationTime = info.creationTime;
    record->SetDimensions(info.width, info.height);
    if (item->thumbnail) {
        CThumbnailStore* store = g_mediaLibrary->GetThumbnailStore();
        // The new thumbnail is stored before the old one is removed, so a failed Add costs
        // nothing. With old index 12, an Add that answers 40 removes 12 and records 40; a negative
        // answer leaves 12 in place. A negative thumbnailIndex means there is no old one to
        // remove.
        const int number = store->Add(item);
        if (number >= 0) {
            if (record->thumbnailIndex >= 0)
                store->Remove(record->thumbnailIndex);
            record->thumbnailIndex = number;
        }
    }
    g_mediaLibrary->MarkEdited();
}

void CMissingFilesLibraryAdapter::RemoveMediaItems(const std::vector<MediaId>& ids)
{
    if (!g_mediaLibrary || ids.empty())
        return;
    // The files stay; the frame's removal refuses media of watched folders, which the emptied
    // paths of missing media are not.
    if (m_remove)
        m_remove(ids);
    else
        g_mediaLibrary->RemoveMediaList(ids.data(), static_cast<int>(ids.size()), 0, nullptr);
}

void CMissingFilesLibraryAdapter::RefreshViews(int code)
{
    if (m_views)
        m_views->RefreshViews(code);
}

void CMissingFilesLibraryAdapter::ResetActiveView()
{
    // The active view is redrawn with its overlays by a refresh of the views.
    if (m_views)
        m_views->RefreshViews(0);
}

// Directory order is not sorted, so the whole folder is read and the lowest name kept. Names
// compare byte by byte: "B.jpg" comes before "a.jpg", and "10.jpg" before "2.jpg". A folder that
// cannot be opened gives an empty result; an error while stepping ends the walk with the best name
// so far.
std::string FirstPictureFileIn(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::string first;
    for (fs::directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        const std::string name = at->path().filename().string();
        // The file type is asked only for picture names. An error from that question skips just
        // this entry, because increment sets `error` anew before the loop tests it.
        if (!IsPictureName(name) || !at->is_regular_file(error) || (!first.empty() && name >= fs::path(first).filename().string()))
            continue;
        first = at->path().string();
    }
    return first;
}
