// One art album page composed as the album view composes it: a 1920 x 1080 page of nine pictures in
// a 3 x 3 grid over a background scaled to the page, each picture fitted into its slot with the
// first edge template's colour picture and mask (the edge scaled once for the nine equal slots),
// written as a binary PPM. The pictures are decoded ones (PPM files, as a display cache holds them).
//
//     bench_album_page <out.ppm> <background.jpg> <edge colour.jp> <edge mask.jp> <picture.ppm> x 9
//     bench_album_page --start        (the process's start-up alone, timed apart by the script)
//
// The edge folder is the colour file's; the bench's peer (bench_album_page_vips) composes the same
// slots through the same masks with libvips.
//
// The pictures and the page's surfaces come from a heap faulted in huge pages (CHugePageHeap), as a
// running program's display cache and view already hold their memory: a fresh process would
// otherwise spend most of its time in the system's page faults, one per 4 KB of the 45 MB it
// touches. The peer's heap is given huge pages too (glibc.malloc.hugetlb, bench/album_page.sh).

#include "Main/core/image/RasterImage.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Platform/base/MemoryAdvice.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPageW = 1920, kPageH = 1080;

std::unique_ptr<CRasterImage> ReadPpm(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    int w = 0, h = 0, max = 0;
    std::unique_ptr<CRasterImage> picture;
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 && h > 0 && max == 255) {
        picture = std::make_unique<CRasterImage>(w, h, 32);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
        std::uint8_t* bits = nullptr;
        picture->Lock(&bits);
        for (int y = 0; y < h && bits; ++y) {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
                picture.reset();
                break;
            }
            std::uint8_t* out = bits + static_cast<std::size_t>(y) * picture->pitch;
            for (int x = 0; x < w; ++x, out += 4)
                out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3], out[3] = 255;
        }
        if (picture)
            picture->Unlock();
    }
    std::fclose(f);
    return picture;
}

bool WritePpm(const char* path, CImageBase* picture)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", picture->width, picture->height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(picture->width) * 3);
    std::uint8_t* bits = nullptr;
    picture->Lock(&bits);
    bool ok = bits != nullptr;
    for (int y = 0; ok && y < picture->height; ++y) {
        const std::uint8_t* in = bits + static_cast<std::size_t>(y) * picture->pitch;
        for (int x = 0; x < picture->width; ++x, in += 4)
            row[x * 3] = in[2], row[x * 3 + 1] = in[1], row[x * 3 + 2] = in[0];
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    picture->Unlock();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--start")
        return 0;
    if (argc != 14) {
        std::fprintf(stderr, "usage: bench_album_page <out.ppm> <background.jpg> <edge colour.jp> <edge mask.jp> <picture.ppm> x 9\n");
        return 2;
    }
    // The pictures at 4 bytes a pixel (a PPM has 3), the background and the page, and room for the
    // scaled pictures and edges.
    std::uintmax_t bytes = 2 * std::uintmax_t{kPageW} * kPageH * 4 + (8u << 20);
    for (int i = 5; i < 14; ++i) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(argv[i], error);
        bytes += error ? 0 : size / 3 * 4;
    }
    CHugePageHeap heap(static_cast<std::size_t>(bytes));
    CAlbumTemplate t;
    t.width = kPageW, t.height = kPageH, t.mediaNumber = 9;
    t.background = argv[2];
    for (int i = 0; i < 9; ++i) {
        auto slot = std::make_unique<CPageItem>();
        const int left = 45 + (i % 3) * 630, top = 30 + (i / 3) * 350;
        slot->frame = {left, top, left + 570, top + 320};
        slot->ApplyLayoutMode(0, 0);
        slot->edgeType = 1;
        t.slotList.push_back(std::move(slot));
    }
    CPageLayout page(&t);
    for (int i = 0; i < 9; ++i)
        page.AddItem(i + 1);
    CPagePresenter presenter(&page, 0);
    for (int i = 0; i < 9; ++i) {
        auto picture = ReadPpm(argv[5 + i]);
        if (!picture) {
            std::fprintf(stderr, "cannot read %s\n", argv[5 + i]);
            return 1;
        }
        presenter.GetPictureItem(i, 1)->SetPicture(std::move(picture));
    }
    presenter.SetPageRect(RECT{0, 0, kPageW, kPageH});
    // The edge list as the "Edge" icon set gives it for template 1: a frame 10/200 of the shorter side.
    CEdgeCache edges(std::filesystem::path(argv[3]).parent_path().string());
    edges.SetEntries({{0, 15, ""}, {0, 10, ""}});
    SPageDrawArgs args;
    args.edges = &edges;
    CRasterImage target(kPageW, kPageH, 32);
    presenter.Draw(nullptr, &target, args);
    return WritePpm(argv[1], &target) ? 0 : 1;
}
