// Page Down through 1,000 photos: the art album mode's view against the thumbnail grid, loop
// against loop, on the same library and the same pictures, in windows of 1280 x 800 (Qt's offscreen
// platform). Each round starts at the top (not timed) and presses Page Down until the last page is
// shown, every press followed by the window's repaint. The album shows the pages of the seed's first
// template with its edges; the grid the program's first thumbnail layout. The views take their
// pictures (320 x 240, photo-like, fixed seeds, one of 100 for each media) from the browser host,
// as from the loader's cache: the figures time paging and drawing, not decoding.

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/ThumbnailView.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/publish/album/AlbumModeMediaView.h"
#include "Platform/base/Folders.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/UiApplication.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 1000;
constexpr int kPictures = 100;
constexpr RECT kWindow{0, 0, 1280, 800};

// A photo-like picture: a smooth field of two colour gradients under sensor-like noise.
std::unique_ptr<CImageBase> Photo(std::uint32_t seed)
{
    std::mt19937 random(seed);
    auto picture = std::make_unique<CRasterImage>(320, 240, 32);
    std::uint8_t* bits = nullptr;
    picture->Lock(&bits);
    const int c0[3] = {static_cast<int>(random() % 256), static_cast<int>(random() % 256), static_cast<int>(random() % 256)};
    const int c1[3] = {static_cast<int>(random() % 256), static_cast<int>(random() % 256), static_cast<int>(random() % 256)};
    // Gaussian noise drawn from a table of samples at random places: a normal draw for every
    // channel of 100 pictures took a good part of each process's start.
    static const std::vector<double> table = [] {
        std::mt19937 tableRandom(1);
        std::normal_distribution<double> normal(0.0, 6.0);
        std::vector<double> samples(1024);
        for (double& v : samples)
            v = normal(tableRandom);
        return samples;
    }();
    for (int y = 0; y < 240; ++y) {
        std::uint8_t* p = bits + static_cast<std::size_t>(y) * picture->pitch;
        for (int x = 0; x < 320; ++x, p += 4) {
            const double t = (x + y * 0.7) / (320 + 240 * 0.7);
            const std::uint32_t draw = static_cast<std::uint32_t>(random());
            for (int c = 0; c < 3; ++c) {
                const double v = c0[c] + (c1[c] - c0[c]) * t + table[(draw >> (c * 10)) & 1023];
                p[c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
            p[3] = 255;
        }
    }
    picture->Unlock();
    return picture;
}

class CCachedPictures : public IBrowserHost
{
public:
    int PrepareItemPicture(CMediaItem* item, int, int) override
    {
        item->thumbnail = CloneImage(pictures[static_cast<std::size_t>(item->mediaId) % pictures.size()].get());
        return 1;
    }
    void AssignTagEx(MediaId, int, int) override {}
    int ShowAllHideItem() const override { return 0; }
    int ShowAllTagIcon() const override { return 0; }
    int IsTreeMode() const override { return 1; }
    void LocateInTree(int, int) override {}
    void RefreshActiveView() override {}
    HWND__* MainFrameWindow() const override { return nullptr; }
    std::vector<std::unique_ptr<CImageBase>> pictures;
};

struct Library
{
    std::filesystem::path root;
    std::unique_ptr<CMediaLibrary> mediaLibrary;
    std::vector<MediaId> ids;
    CCachedPictures host;
    std::unique_ptr<CThumbLayout> layout;
    std::unique_ptr<CAlbumTemplateSet> templates;
    std::unique_ptr<CAlbumTemplate> albumTemplate;

    Library()
    {
        root = std::filesystem::temp_directory_path() / ("bench-album-pagedown-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        const std::string program = GetProgramFolder();
        mediaLibrary = std::make_unique<CMediaLibrary>(nullptr, root.string().c_str(), root.string().c_str());
        CopyFileIfMissing(mediaLibrary->GetTagTable(), (program + "/DefaultTag0.tab").c_str());
        mediaLibrary->Load();
        g_mediaLibrary = mediaLibrary.get();
        for (int i = 0; i < kPhotos; ++i) {
            char path[128];
            std::snprintf(path, sizeof path, "/home/ann/Pictures/2024/Holiday/IMG_%04d.JPG", i);
            CMediaFileInfo info(path);
            info.width = 4000, info.height = 3000;
            info.size = 3000000;
            ids.push_back(mediaLibrary->GetMediaTable()->AddRecord(nullptr, eMediaPicture, info));
        }
        for (int i = 0; i < kPictures; ++i)
            host.pictures.push_back(Photo(20241213u + static_cast<std::uint32_t>(i)));
        SetBrowserHost(&host);
        layout = std::make_unique<CThumbLayout>((program + "/Config0/layout.cfg").c_str(), "thumbnail", 0);
        layout->Read();
        layout->file.clear();
        templates = std::make_unique<CAlbumTemplateSet>((program + "/Config0/VuzaRud.cfg").c_str());
        templates->Load();
        albumTemplate = LoadAlbumTemplate(templates.get(), 0);
    }
    ~Library()
    {
        SetBrowserHost(nullptr);
        g_mediaLibrary = nullptr;
        mediaLibrary.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Library& TheLibrary()
{
    static Library* library = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureUiApplication();
        return new Library;
    }();
    return *library;
}

std::unique_ptr<CGroupArray> OneGroup()
{
    auto groups = std::make_unique<CGroupArray>(2, true);
    auto* entry = new CCaptionEntry;
    entry->count = kPhotos;
    groups->Put(entry);
    return groups;
}

int VerticalPosition(CScrollBaseView& view) { return GetScrollPos(view.GetSafeHwnd(), SB_VERT); }

// Page Down with a repaint after each press until the view stops moving; the presses.
long long PageDownToTheEnd(CScrollBaseView& view)
{
    long long presses = 0;
    for (int last = -1, now = VerticalPosition(view); now != last; last = now, now = VerticalPosition(view)) {
        view.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
        view.UpdateWindow();
        ++presses;
    }
    return presses;
}

// One pass untimed (the process's heap grows to its working size), then in each iteration Home
// (not timed) and the pages to the end.
void PageThrough(benchmark::State& state, CScrollBaseView& view)
{
    PageDownToTheEnd(view);
    long long presses = 0, rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.SendMessage(WM_KEYDOWN, VK_HOME, 0);
        view.UpdateWindow();
        state.ResumeTiming();
        presses += PageDownToTheEnd(view);
        ++rounds;
    }
    state.counters["presses"] = static_cast<double>(presses) / static_cast<double>(rounds ? rounds : 1);
}

void BM_AlbumPageDown(benchmark::State& state)
{
    Library& bench = TheLibrary();
    if (!bench.albumTemplate || bench.albumTemplate->slotList.empty()) {
        state.SkipWithError("no album template");
        return;
    }
    CMediaItemList list(bench.layout.get(), bench.mediaLibrary.get());
    list.SetIds(bench.ids, bench.albumTemplate.get(), OneGroup());
    CAlbumModeMediaView view(0xFFFFFF);
    view.SetModel(&list);
    if (!view.CreateView(WS_VISIBLE, kWindow, nullptr, 0)) {
        state.SkipWithError("no view");
        return;
    }
    view.UpdateAndScrollTo(1, 0);
    PumpMessagesUntil([] { return false; }, 100);
    PageThrough(state, view);
    state.counters["slots"] = static_cast<double>(bench.albumTemplate->slotList.size());
    view.DestroyWindow();
}
BENCHMARK(BM_AlbumPageDown)->Unit(benchmark::kMillisecond);

void BM_GridPageDown(benchmark::State& state)
{
    Library& bench = TheLibrary();
    CMediaItemList list(bench.layout.get(), bench.mediaLibrary.get());
    list.SetIds(bench.ids, nullptr, OneGroup());
    CThumbnailView view(0xFFFFFF);
    view.SetModel(&list);
    if (!view.CreateView(WS_VISIBLE, kWindow, nullptr, 0)) {
        state.SkipWithError("no view");
        return;
    }
    view.UpdateAndScrollTo(1, 0);
    PumpMessagesUntil([] { return false; }, 100);
    PageThrough(state, view);
    view.DestroyWindow();
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
