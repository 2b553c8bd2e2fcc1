#pragma once

// The upkeep dialogs' view of the open library (g_mediaLibrary): moving and backing up the database
// (IUpkeepLibrary) and relocating or removing media whose files went missing (IMissingFilesHost).
// The frame makes them for one command; a library switched meanwhile is the one they reach next.
// UI thread only.

#include "Main/shell/upkeep/MissingFileSearch.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMediaDetectManager;
class IOptionsViews;

class CUpkeepLibraryAdapter final : public IUpkeepLibrary
{
public:
    // The detect manager may be null (no folder scan runs then).
    explicit CUpkeepLibraryAdapter(CMediaDetectManager* detect) : m_detect(detect) {}

    // The application's switch (CMediaApp::SwitchLibrary, the library's OpenDatabase).
    int SwitchLibrary(const char* mediaFilePath) override;
    // -1 without a library.
    int ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails,
                      const std::function<int(int done, int total)>& progress) override;
    int IsScanRunning() override;

private:
    CMediaDetectManager* m_detect;
};

// The views may be null (nothing to redraw). Media removed go through `remove` when its maker gives
// one (the frame, whose panes follow the removal), else straight out of the library.
class CMissingFilesLibraryAdapter final : public IMissingFilesHost
{
public:
    using RemoveMedia = std::function<void(const std::vector<MediaId>& ids)>;
    explicit CMissingFilesLibraryAdapter(IOptionsViews* views, RemoveMedia remove = nullptr)
        : m_views(views), m_remove(std::move(remove))
    {
    }

    // The media table's slots: ids below it may name a record.
    int GetRecordCount() override;
    bool GetMediaPath(MediaId id, std::string& path) override;
    int RenameMedia(MediaId id, const char* newPath) override;
    // The event too when the library takes events from dated folders.
    void UpdateFolderFields(MediaId id, const char* path) override;
    // The item's file size, times, dimensions and thumbnail replace the record's.
    void UpdateMediaItem(CMediaItem* item) override;
    // The media leave the library, its tree and the saved database; no file is touched.
    void RemoveMediaItems(const std::vector<MediaId>& ids) override;
    void RefreshViews(int code) override;
    void ResetActiveView() override;

private:
    IOptionsViews* m_views;
    RemoveMedia m_remove;
};

// The first picture file (by name) directly in the folder, for the watched-folder page's preview;
// empty when there is none.
std::string FirstPictureFileIn(const std::string& folder);
