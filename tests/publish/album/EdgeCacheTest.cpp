#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/pages/PageItem.h"
#include "Main/publish/album/EdgeCache.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// A 32-bit picture whose pixels come from the function of (x, y, channel).
template <class F>
std::unique_ptr<CRasterImage> Picture(int w, int h, F value)
{
    auto p = std::make_unique<CRasterImage>(w, h, 32);
    std::uint8_t* bits = nullptr;
    p->Lock(&bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                bits[y * p->pitch + x * 4 + c] = static_cast<std::uint8_t>(c < 3 ? value(x, y, c) : 0);
    p->Unlock();
    return p;
}

std::string Pixels(CImageBase* p)
{
    std::ostringstream out;
    std::uint8_t* bits = nullptr;
    p->Lock(&bits);
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x)
            for (int c = 0; c < 3; ++c)
                out << (out.tellp() ? " " : "") << int(bits[y * p->pitch + x * 4 + c]);
    p->Unlock();
    return out.str();
}

// Every mask band on a tiny picture, and every mask value under scattered pixels with the picture
// inside the edge, each composition, against the rules written out in Python.
TEST(EdgeCompose, MatchesTheReferenceOverEveryMaskBand)
{
    const int bands[] = {0, 1, 60, 126, 127, 128, 129, 130, 200, 254, 255, 2};
    auto scattered = [](int x, int y, int c, int seed) { return static_cast<int>((x * 7919u + y * 104729u + c * 1299709u + seed) * 2654435761u >> 24); };
    const struct
    {
        const char* name;
        RECT edge, picture;
        int tw, th;
        std::function<int(int, int, int)> target, pic, colour, maskValue;
    } fixtures[] = {
        // 12 x 8 in a 16 x 10 target; the picture reaches past the edge and the target right and below.
        {"bands", {2, 1, 14, 9}, {4, 3, 17, 11}, 16, 10,
         [](int x, int y, int c) { return (x * 37 + y * 11 + c * 90) % 256; },
         [](int x, int y, int c) { return (x * 19 + y * 53 + c * 30 + 7) % 256; },
         [](int x, int y, int c) { return (x * 71 + y * 13 + c * 50) % 256; },
         [&](int x, int y, int) { return bands[(x + y * 3) % 12]; }},
        // 32 x 8 over the target's left edge: the mask takes all 256 values, the picture a middle part.
        {"every value", {-3, 2, 29, 10}, {3, 4, 20, 9}, 30, 12,
         [&](int x, int y, int c) { return scattered(x, y, c, 1); },
         [&](int x, int y, int c) { return scattered(x, y, c, 2); },
         [&](int x, int y, int c) { return scattered(x, y, c, 3); },
         [](int x, int y, int) { return (x + y * 32) % 256; }},
    };
    const struct
    {
        EEdgeComposition how;
        const char* mode;
    } modes[] = {{eEdgeWithColourPicture, "colour"}, {eEdgeTintedMask, "tinted"}, {eEdgeFadeMask, "fade"}};
    for (const auto& f : fixtures)
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(f.name) + ", " + m.mode);
            const RECT& e = f.edge;
            const RECT& pr = f.picture;
            auto target = Picture(f.tw, f.th, f.target);
            auto pic = Picture(pr.right - pr.left, pr.bottom - pr.top, f.pic);
            auto colour = Picture(e.right - e.left, e.bottom - e.top, f.colour);
            auto mask = Picture(e.right - e.left, e.bottom - e.top, [&](int x, int y, int c) {
                const int v = f.maskValue(x, y, c);
                return c == 2 || m.how == eEdgeFadeMask ? v : (v + 17) % 256; // only the channel read counts
            });
            CTempFolder dir;
            auto rect = [](const RECT& r) {
                return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                       std::to_string(r.bottom) + "\n";
            };
            std::string text = rect(e) + rect(pr) + std::to_string(f.tw) + " " + std::to_string(f.th) + "\n" +
                               Pixels(target.get()) + "\n" + Pixels(pic.get()) + "\n" + Pixels(colour.get()) + "\n" +
                               Pixels(mask.get()) + "\n";
            const std::string file = dir.Put("case.txt", text);
            const std::uint32_t k = 0x3080C0;
            ComposeEdge(target.get(), e, pic.get(), pr, mask.get(), colour.get(), m.how, k);
            const std::string expected = RunCommand("python3 " + std::string(TAVELOR_SOURCE) + "/tests/publish/album/edge_reference.py " +
                                                    file + " " + m.mode + " " + std::to_string(k));
            EXPECT_EQ(Pixels(target.get()) + "\n", expected);
        }
}

TEST(EdgeCache, NoEdgeDrawsTheBarePictureFitted)
{
    CEdgeCache cache("/nonexistent");
    cache.SetEntries({});
    auto target = Picture(100, 100, [](int, int, int) { return 0; });
    auto pic = Picture(40, 20, [](int, int, int c) { return c == 1 ? 200 : 10; });
    const RECT r = cache.DrawFramed(kEdgeNone, target.get(), RECT{0, 0, 100, 100}, pic.get(), 0xFF0000, 0, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 75);
    EXPECT_EQ(GetPixelColor(target.get(), 50, 50) & 0xFFFFFF, GetPixelColor(pic.get(), 20, 10) & 0xFFFFFF);
    EXPECT_EQ(GetPixelColor(target.get(), 50, 10) & 0xFFFFFF, 0u) << "outside the fitted picture";

    // A portrait picture in a landscape slot, matched: turned to fill the slot's shape.
    auto portrait = Picture(20, 40, [](int, int, int) { return 90; });
    const RECT turned = cache.DrawFramed(kEdgeNone, target.get(), RECT{0, 0, 100, 50}, portrait.get(), 0, 0, 1);
    EXPECT_EQ(turned.right - turned.left, 100);
    EXPECT_EQ(turned.bottom - turned.top, 50);
    const RECT kept = cache.DrawFramed(kEdgeNone, target.get(), RECT{0, 0, 100, 50}, portrait.get(), 0, 0, 0);
    EXPECT_EQ(kept.right - kept.left, 25);
}

// Templates from files: a wide edge rectangle turns the portrait template, mask 128 is the colour.
TEST(EdgeCache, TemplatesAreTurnedForWideEdges)
{
    CTempFolder dir;
    // A portrait template: its colour red in the top half, blue below; mask 128 everywhere.
    auto colour = Picture(30, 40, [](int, int y, int c) { return y < 20 ? (c == 2 ? 255 : 0) : (c == 0 ? 255 : 0); });
    auto mask = Picture(30, 40, [](int, int, int) { return 128; });
    ASSERT_NE(SaveJpeg(colour.get(), dir.Path("000_color.jp").c_str(), 100), 0);
    ASSERT_NE(SaveJpeg(mask.get(), dir.Path("000_mask.jp").c_str(), 100), 0);
    CEdgeCache cache(dir.Path());
    cache.SetEntries({{0, 0, "test"}});
    auto target = Picture(80, 40, [](int, int, int) { return 0; });
    auto pic = Picture(80, 40, [](int, int, int) { return 60; });
    cache.DrawFramed(0, target.get(), RECT{0, 0, 80, 40}, pic.get(), 0, 1, 0);
    // Turned clockwise, the red top half of the template lies on the right.
    const std::uint32_t left = GetPixelColor(target.get(), 10, 20), right = GetPixelColor(target.get(), 70, 20);
    EXPECT_GT(static_cast<int>(right >> 16 & 0xFF), 200) << std::hex << right;
    EXPECT_GT(static_cast<int>(left & 0xFF), 200) << std::hex << left;
}

} // namespace
