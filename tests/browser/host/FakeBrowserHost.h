#pragma once

// The browser's host as a test chooses it: pictures handed to items from a table, the left pane's
// mode and the options set by the test; what the browser asked is recorded.

#include "Main/browser/host/BrowserHost.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// What a browse view did with the in-cell previews it was given.
struct SPreviewLog
{
    int made = 0, played = 0, stopped = 0, alive = 0;
    std::vector<MediaId> asked;
};

// A preview whose every frame is green.
class CFakeCellPreview : public ICellPreview
{
public:
    explicit CFakeCellPreview(SPreviewLog& log) : m_log(log) { ++log.made, ++log.alive; }
    ~CFakeCellPreview() override { --m_log.alive; }
    bool Play() override { return ++m_log.played, true; }
    void Stop() override { ++m_log.stopped; }
    std::unique_ptr<CRasterImage> CopyFrame() override
    {
        const SRgbColor green{0, 200, 0};
        return CRasterImage::CreateFilled(64, 48, 32, &green);
    }

private:
    SPreviewLog& m_log;
};

class CFakeBrowserHost : public IBrowserHost
{
public:
    CFakeBrowserHost() { SetBrowserHost(this); }
    ~CFakeBrowserHost() { SetBrowserHost(nullptr); }

    int PrepareItemPicture(CMediaItem* item, int large, int) override
    {
        ++(large ? largeAsked : storedAsked);
        auto& table = large ? largePictures : storedPictures;
        auto it = table.find(item->mediaId);
        item->thumbnail = it == table.end() ? nullptr : CloneImage(it->second.get());
        return 1;
    }
    void AssignTagEx(MediaId media, int field, int tag) override
    {
        assigned += std::to_string(media) + "/" + std::to_string(field) + "/" + std::to_string(tag) + " ";
    }
    int ShowAllHideItem() const override { return 0; }
    int ShowAllTagIcon() const override { return showAllTagIcon; }
    std::string ShownFieldIcons() const override { return shownFieldIcons; }
    void SetShownFieldIcons(const std::string& slots) override { shownFieldIcons = slots; }
    int IsTreeMode() const override { return treeMode; }
    void LocateInTree(int node, int) override { located = node; }
    void RefreshActiveView() override { ++refreshes; }
    HWND__* MainFrameWindow() const override { return nullptr; }
    int IsScanRunning() const override { return scanning; }
    void SetMediaFilter(int index) override { filter = index; }
    void ShowAgeLayout() override { ++ageLayouts; }
    void ShowHelp(int topic) override { helpTopics.push_back(topic); }
    // With makePreviews, a green preview for every media asked (for a window).
    std::unique_ptr<ICellPreview> MakeCellPreview(MediaId id, HWND__* notify) override
    {
        previewLog.asked.push_back(id);
        return makePreviews && notify ? std::make_unique<CFakeCellPreview>(previewLog) : nullptr;
    }

    // A picture of one colour (0xRRGGBB) as a media's stored or large thumbnail.
    static std::unique_ptr<CImageBase> Solid(int w, int h, std::uint32_t colour)
    {
        const SRgbColor c{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                          static_cast<std::uint8_t>(colour)};
        return CRasterImage::CreateFilled(w, h, 24, &c);
    }

    std::map<MediaId, std::unique_ptr<CImageBase>> storedPictures, largePictures;
    int storedAsked = 0, largeAsked = 0;
    int showAllTagIcon = 0;
    std::string shownFieldIcons;
    int treeMode = 1;
    int refreshes = 0;
    int located = -1;
    int scanning = 0;
    int filter = -1;
    int ageLayouts = 0;
    std::vector<int> helpTopics;
    bool makePreviews = false;
    SPreviewLog previewLog;
    std::string assigned;
};
