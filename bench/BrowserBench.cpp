// The browser's previews and scrolling, one process, best of the rounds in seconds:
//   bench_browser MODE rounds file...
// MODE:
//   preview         ours through the thumbnail loader: each file a media of a library, requested
//                   and taken as 400 x 300 previews (the library also keeps each as the media's large
//                   thumbnail), the worker thread doing the loads
//   preview-decode  the loader's load alone on this thread: each file's picture fitted into 400 x 300
//   vips            vips_thumbnail of each file to 400 x 300 written into memory (one thread)
//   scroll          one scroll step of a 1920 x 1080 view of cached cells (the files give the
//                   pictures): the page composed again from its cells; prints seconds a step
//   copy            a plain copy of the same 1920 x 1080 picture; prints seconds a copy

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/model/PreviewLoader.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/windows/UiApplication.h"

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// Runs the work once per round and returns the shortest wall time, since other load on the machine
// can only add to a round. A round that returns false ends the measurement with -1. With no rounds
// the result would be infinity, so callers pass at least one.
double Best(int rounds, const std::function<bool()>& run)
{
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (!run())
            return -1;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Cells take their pictures from a table: the scroll step times drawing, not loading.
class CCachedPictures : public IBrowserHost
{
public:
    // Gives the item its own clone of the table's picture, because many cells can show the same
    // media. The requested size is ignored. An id that is not in the table leaves the item with a
    // null thumbnail, and the answer is 1 either way.
    int PrepareItemPicture(CMediaItem* item, int, int) override
    {
        auto it = pictures.find(item->mediaId);
        item->thumbnail = it == pictures.end() ? nullptr : CloneImage(it->second.get());
        return 1;
    }
    void AssignTagEx(MediaId, int, int) override {}
    int ShowAllHideItem() const override { return 0; }
    int ShowAllTagIcon() const override { return 0; }
    int IsTreeMode() const override { return 1; }
    void LocateInTree(int, int) override {}
    void RefreshActiveView() override {}
    HWND__* MainFrameWindow() const override { return nullptr; }
    std::map<MediaId, std::unique_ptr<CImageBase>> pictures;
};

} // namespace

int main(int argc, char** argv)
{
    // At least one file is required in each mode, even for the copy, which reads none. The scroll
    // branch relies on this when it takes an index modulo the number of ids.
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_browser preview|preview-decode|vips|scroll|copy rounds file...\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    // Text that is not a number reads as 0 and is raised to 1. Zero rounds would make Best return
    // infinity, which the test for a negative time at the end would let through as a result.
    const int rounds = std::max(1, std::atoi(argv[2]));
    std::vector<const char*> files(argv + 3, argv + argc);
    double seconds = -1;

    if (mode == "vips") {
        if (VIPS_INIT(argv[0]))
            return 1;
        vips_concurrency_set(1);
        // With no operations cached, each round has to decode the files again instead of reusing
        // the first round's results.
        vips_cache_set_max(0);
        seconds = Best(rounds, [&] {
            for (const char* file : files) {
                VipsImage* out = nullptr;
                if (vips_thumbnail(file, &out, 400, "height", 300, nullptr))
                    return false;
                size_t size = 0;
                // libvips works on demand, so writing the whole picture to memory is what forces
                // its pixels to be computed inside the timed part.
                void* memory = vips_image_write_to_memory(out, &size);
                g_free(memory);
                g_object_unref(out);
            }
            return true;
        });
        vips_shutdown();
    } else if (mode == "copy") {
        CRasterImage from(1920, 1080, 32), to(1920, 1080, 32);
        FillImageRect(&from, 0, 0, 1920, 1080, 0x808080);
        // A round makes 200 copies and the time is divided by 200. A failure stays recognisable
        // after the division: -1 / 200 is -0.005, still below zero.
        const int n = 200;
        seconds = Best(rounds, [&] {
            for (int i = 0; i < n; ++i)
                ConvertPixels(&to, &from);
            return true;
        }) / n;
    } else {
        // A library of the files in a private folder.
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("bench-browser-" + std::to_string(getpid()));
        // The process id in the name keeps benchmarks that run at the same time out of each
        // other's library.
        std::filesystem::create_directories(root);
        const std::string program = GetProgramFolder();
        {
            CMediaLibrary library(nullptr, root.string().c_str(), root.string().c_str());
            CopyFileIfMissing(library.GetTagTable(), (program + "/DefaultTag0.tab").c_str());
            library.Load();
            g_mediaLibrary = &library;
            std::vector<MediaId> ids;
            for (const char* file : files)
                ids.push_back(library.GetMediaTable()->AddRecord(nullptr, eMediaPicture, CMediaFileInfo(file)));

            if (mode == "preview") {
                std::mutex lock;
                std::condition_variable ready;
                int done = 0;
                // Runs as a load finishes and shares the mutex and counter with the waits below.
                // The loader is declared after them, so it is destroyed first and its callback
                // never outlives what it captures.
                CPreviewLoader loader(LoadPreviewOfMedia, [&](MediaId) {
                    std::lock_guard<std::mutex> guard(lock);
                    ++done;
                    ready.notify_all();
                    return true;
                });
                seconds = Best(rounds, [&] {
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        done = 0;
                    }
                    int taken = 0;
                    for (std::size_t i = 0; i < ids.size(); ++i) {
                        // Never more waiting than the queue keeps.
                        std::unique_lock<std::mutex> guard(lock);
                        // i requests have been made and done of them have finished, so the
                        // difference is what is still waiting. With i = 10 and done = 4, six are
                        // outstanding and the next goes out only if the capacity is above six.
                        ready.wait(guard, [&] { return static_cast<int>(i) - done < CPreviewLoader::kQueueCapacity; });
                        guard.unlock();
                        loader.Request(ids[i]);
                    }
                    std::unique_lock<std::mutex> guard(lock);
                    // The round ends when the callbacks match the requests, so each request must
                    // bring one: this wait has no time limit.
                    ready.wait(guard, [&] { return done == static_cast<int>(ids.size()); });
                    // The cache keeps the newest previews only.
                    const std::size_t kept = std::min<std::size_t>(ids.size(), CPreviewLoader::kCacheCapacity);
                    // Only the tail of the list is looked up. Were the capacity 100, 250 files
                    // would be checked from index 150 to 249, and a single missing preview fails
                    // the round.
                    for (std::size_t i = ids.size() - kept; i < ids.size(); ++i)
                        taken += loader.Lookup(ids[i]) != nullptr;
                    return taken == static_cast<int>(kept);
                });
            } else if (mode == "preview-decode") {
                seconds = Best(rounds, [&] {
                    for (MediaId id : ids) {
                        // A new item is made for each load, so no picture held by an earlier item
                        // can shorten a later round.
                        std::unique_ptr<CMediaItem> item = library.CreateMediaItem(id);
                        if (!item || !item->LoadPicture(400, 300, 32, nullptr))
                            return false;
                    }
                    return true;
                });
            } else if (mode == "scroll") {
                EnsureUiApplication();
                CCachedPictures host;
                SetBrowserHost(&host);
                CThumbLayout layout((program + "/Config0/layout.cfg").c_str(), "thumbnail", 0);
                // Must come before the grid is worked out: the layout's width and height are
                // divisors below and may not be zero.
                layout.Read();
                layout.file.clear();
                CRasterImage background(1920 + 64, 1080 + 64, 32), frame(1920 + 64, 1080 + 64, 32);
                FillImageRect(&background, 0, 0, background.width, background.height, 0xFFFFFF);
                std::vector<std::unique_ptr<CThumbCell>> cells;
                // Two extra rows keep the page covered at any offset. For a height of 200, 1080 /
                // 200 + 2 gives 7 rows, or 1400 pixels, and the largest offset is below 200, so
                // more than 1200 remain.
                const int columns = 1920 / layout.width, rows = 1080 / layout.height + 2;
                for (int i = 0; i < columns * rows; ++i) {
                    // The files repeat across the grid: with three files, cell 7 shows the second
                    // one.
                    const MediaId id = ids[static_cast<std::size_t>(i) % ids.size()];
                    if (!host.pictures.count(id))
                        host.pictures[id] = library.CreateMediaItem(id)->LoadPicture(160, 120, 32, nullptr);
                    cells.push_back(std::make_unique<CThumbCell>(library.CreateMediaItem(id), &layout, 0xFFFFFF, &library));
                }
                int offset = 0;
                const int steps = 20;
                seconds = Best(rounds, [&] {
                    for (int s = 0; s < steps; ++s) {
                        // One line (16 pixels) further: the background, then every cell on the page.
                        offset = (offset + 16) % layout.height;
                        ConvertPixels(&frame, &background);
                        for (int i = 0; i < columns * rows; ++i) {
                            const int x = (i % columns) * layout.width, y = (i / columns) * layout.height - offset;
                            cells[static_cast<std::size_t>(i)]->SetRect(x, y, x + layout.width, y + layout.height);
                            cells[static_cast<std::size_t>(i)]->Draw(nullptr, &frame, 0, 0);
                        }
                    }
                    return true;
                }) / steps;
                // The cells go while the host is still set, and the host is then withdrawn because
                // it is a local of this branch.
                cells.clear();
                SetBrowserHost(nullptr);
            }
            // The global must not keep pointing at the library, which is destroyed at the end of
            // this block, before its folder is removed.
            g_mediaLibrary = nullptr;
        }
        std::error_code ignored;
        // The error code overload does not throw, so a folder that cannot be deleted leaves the
        // measured result standing.
        std::filesystem::remove_all(root, ignored);
    }
    // Also catches an unknown mode: no branch takes it, so the time keeps its initial -1.
    if (seconds < 0) {
        std::fprintf(stderr, "%s failed\n", argv[1]);
        return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
}
