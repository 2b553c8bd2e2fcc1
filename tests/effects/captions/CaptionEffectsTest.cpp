#include "CaptionPictures.h"

#include "Main/core/imageops/ImageOps.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captions/EffectRenderer.h"

#include <gtest/gtest.h>

using namespace captiontest;

namespace {

constexpr int kW = 160, kH = 120;
constexpr std::uint32_t kTotal = 6000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr COLORREF kBack = RGB(0, 0, 255);

struct SRegion { int left, top, right, bottom; };

// A caption of the effect with one text, a title and subtitle, or five lines, by its kind.
std::unique_ptr<CEffectHandle> MakeCaption(int effect, int lines = -1)
{
    auto handle = std::make_unique<CEffectHandle>(effect);
    handle->SetTiming(kTotal, 40);
    handle->SetTextColor(RGB(255, 255, 255));
    handle->SetBackColor(kBack);
    static const char* const texts[] = {"Caption", "Subtitle", "Anna", "Camera", "Ben"};
    if (lines < 0)
        lines = effect >= 26 && effect <= 34 ? 5 : effect >= 18 && effect <= 25 ? 2 : 1;
    for (int i = 0; i < lines; ++i)
        handle->SetText(texts[i], i);
    return handle;
}

std::unique_ptr<CRasterImage> Frame(CEffectHandle& handle, std::uint32_t t, std::uint32_t colour = kGrey)
{
    auto source = MakePicture(kW, kH, colour);
    auto frame = MakePicture(kW, kH, 0);
    EXPECT_EQ(handle.Apply(source.get(), frame.get(), t), 1);
    return frame;
}

// The brightest red channel among the pixels: the text's weight on the grey picture.
int Brightest(CImageBase* picture)
{
    int best = 0;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x)
            best = std::max(best, Channel(GetPixelColor(picture, x, y), 16));
    return best;
}

} // namespace

// Every effect at the start, the middle and the end of a 6-second caption on a grey picture: whether
// anything is drawn, where it lands in the middle, and that the text shows in its colour.
TEST(CaptionEffects, TableAtStartMiddleAndEnd)
{
    const SRegion all{0, 0, kW, kH}, centre{kW / 10, kH / 5, kW - kW / 10, kH - kH / 5};
    struct Case
    {
        int id;
        bool start, middle, end; // anything drawn
        SRegion where;           // the middle frame's changes lie inside
        bool textColour;         // full-strength text in the middle
    } cases[] = {
        {0, true, true, true, {0, kH / 3, kW / 4, kH}, true},
        {1, true, true, true, {0, 0, kW / 4, 2 * kH / 3}, true},
        {2, true, true, true, {3 * kW / 4, 0, kW, 2 * kH / 3}, true},
        {3, true, true, true, {0, 0, kW / 2, kH / 2}, true},
        {4, true, true, true, {kW / 2, 0, kW, kH / 2}, true},
        {5, true, true, true, {kW / 2, kH / 2, kW, kH}, true},
        {6, true, true, true, {0, kH / 2, kW / 2, kH}, true},
        {7, true, true, true, {kW / 4, 0, 3 * kW / 4, kH / 3}, true},
        {8, true, true, true, {kW / 4, 2 * kH / 3, 3 * kW / 4, kH}, true},
        {9, true, true, true, {0, 2 * kH / 3, kW, kH}, true},
        {10, false, true, false, centre, true},
        {11, true, true, true, {0, 2 * kH / 3, 2 * kW / 3 + 1, kH}, true},
        {12, false, true, false, all, true},
        {13, false, true, false, centre, true},
        {14, false, true, false, centre, true},
        {15, false, true, false, centre, true},
        {16, false, true, false, {0, kH / 3, kW, 2 * kH / 3}, true},
        {17, false, true, false, centre, true},
        {18, false, true, false, {0, 0, kW, kH / 4}, true},
        {19, false, true, false, {0, kH - kH / 4, kW, kH}, true},
        {20, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {21, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {22, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {23, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {24, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {25, false, true, false, {kW / 8, 3 * kH / 10, kW - kW / 8, 9 * kH / 10}, true},
        {26, false, true, false, centre, true},
        {27, false, true, false, centre, true},
        {28, false, true, false, centre, true},
        {29, false, true, false, centre, true},
        {30, false, true, false, all, true},
        {31, false, true, false, all, true},
        {32, false, true, false, all, true},
        {33, false, true, false, all, true},
        {34, false, true, false, all, true},
        {35, false, true, false, {0, 0, kW, kH / 2}, true},
        // The default routine draws only a picture built under an earlier effect: none here.
        {36, false, false, false, all, false},
    };
    auto plain = MakePicture(kW, kH);
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.id));
        auto handle = MakeCaption(c.id);
        auto start = Frame(*handle, 0), middle = Frame(*handle, kTotal / 2), end = Frame(*handle, kTotal);
        EXPECT_EQ(!Changed(start.get(), plain.get()).Empty(), c.start);
        EXPECT_EQ(!Changed(end.get(), plain.get()).Empty(), c.end);
        const SChange m = Changed(middle.get(), plain.get());
        EXPECT_EQ(!m.Empty(), c.middle);
        if (!m.Empty()) {
            EXPECT_GE(m.left, c.where.left);
            EXPECT_GE(m.top, c.where.top);
            EXPECT_LE(m.right, c.where.right);
            EXPECT_LE(m.bottom, c.where.bottom);
        }
        EXPECT_EQ(CountColour(middle.get(), kWhite, 8) > 3, c.textColour);
    }
}

// Fixed placements land exactly where the text's mask says, in the text colour.
TEST(CaptionEffects, PlacementsMatchTheMask)
{
    struct Case { int id; int x, y; } cases[] = {{3, 0, 0}, {4, -1, 0}, {5, -1, -1}, {6, 0, -1}, {7, -2, 0}};
    for (const Case& c : cases) {
        CEffectRenderer r;
        r.SetEffect(c.id);
        r.SetText("Place", 0);
        auto picture = MakePicture(kW, kH);
        ASSERT_TRUE(r.Apply(picture.get(), 0, 1000));
        CImageBase* mask = r.GetTextImage(0);
        ASSERT_NE(mask, nullptr);
        const int x = c.x == -1 ? kW - mask->width : c.x == -2 ? kW / 2 - mask->width / 2 : c.x;
        const int y = c.y == -1 ? kH - mask->height : c.y;
        auto expected = MakePicture(kW, kH);
        FillMaskedColor(expected.get(), x, y, mask, kWhite, 0x10000);
        EXPECT_TRUE(Changed(picture.get(), expected.get()).Empty()) << c.id;
    }
}

// A text wider than the picture is stretched to the picture's width at x = 0 (effect 7), and effect 8
// draws the fitted text too, inside the picture.
TEST(CaptionEffects, WideTextsAreFitted)
{
    // Effect 11 stretches it into its band, two thirds of the picture wide.
    struct Case { int id, right; } cases[] = {{7, kW}, {8, kW}, {11, kW - kW / 3}};
    for (auto [id, right] : cases) {
        auto handle = MakeCaption(id, 0);
        handle->SetText("A caption far too wide for this little picture", 0);
        auto plain = MakePicture(kW, kH);
        auto frame = Frame(*handle, 3000);
        const SChange m = Changed(frame.get(), plain.get());
        ASSERT_FALSE(m.Empty()) << id;
        EXPECT_LT(m.left, 6) << id;
        EXPECT_GT(m.right, right - 6) << id;
        EXPECT_LE(m.right, right) << id;
    }
}

TEST(CaptionEffects, TickersMoveFromRightToLeft)
{
    for (int id : {9, 16}) {
        auto handle = MakeCaption(id);
        auto plain = MakePicture(kW, kH);
        int previousLeft = kW + 1;
        for (std::uint32_t t : {500u, 1500u, 2500u}) {
            auto frame = Frame(*handle, t);
            // The text's white pixels only: effect 9 also paints its band.
            int left = kW;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (Near(GetPixelColor(frame.get(), x, y), kWhite, 40))
                        left = std::min(left, x);
            EXPECT_LT(left, previousLeft) << id << " at " << t;
            previousLeft = left;
        }
        // At the start and the end only effect 9's band is there.
        auto start = Frame(*handle, 0);
        EXPECT_EQ(CountColour(start.get(), kWhite, 40), 0);
        if (id == 9) {
            EXPECT_GT(CountColour(start.get(), 0x0000FF, 0), kW);
        }
    }
}

TEST(CaptionEffects, FadesChangeTheWeightMonotonically)
{
    struct Case { int id; std::uint32_t from, to, step; bool rising; } cases[] = {
        {17, 0, 1500, 250, true}, {17, 4500, 6000, 250, false}, {13, 4500, 5750, 250, false},
        {20, 0, 1000, 200, true}, {27, 0, 1000, 200, true},
    };
    for (const Case& c : cases) {
        auto handle = MakeCaption(c.id);
        int previous = c.rising ? -1 : 256;
        for (std::uint32_t t = c.from; t <= c.to; t += c.step) {
            auto frame = Frame(*handle, t);
            const int now = Brightest(frame.get());
            if (c.rising) {
                EXPECT_GE(now, previous) << c.id << " at " << t;
            } else {
                EXPECT_LE(now, previous) << c.id << " at " << t;
            }
            previous = now;
        }
    }
}

TEST(CaptionEffects, BoxedCornerWeights)
{
    auto handle = MakeCaption(35);
    handle->SetTiming(20000, 40);
    // The box's corner pixel has no text: grey towards the back colour (blue) by the weight.
    struct Case { std::uint32_t t; int weight; } cases[] = {{10000, 65536}, {15000, 32768}, {17000, 19661}, {0, 0}};
    for (const Case& c : cases) {
        auto frame = Frame(*handle, c.t);
        const std::uint32_t p = GetPixelColor(frame.get(), 0, 0);
        EXPECT_NEAR(Channel(p, 0), 0x40 + (255 - 0x40) * c.weight / 65536, 1) << c.t;
        EXPECT_NEAR(Channel(p, 16), 0x40 - 0x40 * c.weight / 65536, 1) << c.t;
    }
}

TEST(CaptionEffects, PictureInPictureKeepsTheBackColour)
{
    auto handle = MakeCaption(12);
    auto frame = Frame(*handle, 3000);
    EXPECT_EQ(handle->GetBackColor(), kBack);
    // The uncovered background is dark blue; the band under the text is black.
    EXPECT_EQ(GetPixelColor(frame.get(), kW - 1, kH / 2), 0x0000C8u);
    EXPECT_EQ(GetPixelColor(frame.get(), 0, kH - kH / 20 - 1), 0u);
}

TEST(CaptionEffects, TitlePanelSlidesOutOfItsBorder)
{
    // Effect 19 at c/2 shows the panel's top half in the bottom PH/2 rows at half weight.
    auto handle = MakeCaption(19);
    auto frame = Frame(*handle, 500);
    const int ph = kH / 4;
    const std::uint32_t bottom = GetPixelColor(frame.get(), 0, kH - 1);
    EXPECT_NEAR(Channel(bottom, 0), (0x40 + 255) / 2, 2);
    EXPECT_EQ(GetPixelColor(frame.get(), 0, kH - ph / 2 - 1), kGrey);
    // Effect 18 at the start of its out-phase covers its rows opaquely.
    auto top = MakeCaption(18);
    auto opaque = Frame(*top, kTotal - 1000);
    EXPECT_EQ(GetPixelColor(opaque.get(), 0, 0), 0x0000FFu);
    EXPECT_EQ(GetPixelColor(opaque.get(), 0, ph - 1), 0x0000FFu);
    EXPECT_EQ(GetPixelColor(opaque.get(), 0, ph), kGrey);
}

TEST(CaptionEffects, SubtitlesEnterAndLeaveOnTheirOwn)
{
    auto plain = MakePicture(kW, kH);
    // Effect 20 with only a subtitle shows it only between c and out-start.
    auto only = MakeCaption(20, 0);
    only->SetText("Subtitle", 1);
    EXPECT_TRUE(Changed(Frame(*only, 900).get(), plain.get()).Empty());
    EXPECT_FALSE(Changed(Frame(*only, 2500).get(), plain.get()).Empty());
    EXPECT_TRUE(Changed(Frame(*only, 5100).get(), plain.get()).Empty());
    // Effect 24 just after out-start: no title, the subtitle sliding out to the right.
    auto slides = MakeCaption(24);
    const SChange m = Changed(Frame(*slides, 5100).get(), plain.get());
    ASSERT_FALSE(m.Empty());
    EXPECT_GE(m.top, 2 * kH / 3);
    // Effect 25's subtitle enters from the right border.
    auto cross = MakeCaption(25, 0);
    cross->SetText("Subtitle", 1);
    const SChange in = Changed(Frame(*cross, 1100).get(), plain.get());
    ASSERT_FALSE(in.Empty());
    EXPECT_GE(in.right, kW - 3); // the mask's margin is blank
}

TEST(CaptionEffects, CreditsScrollUpAndBoxedCreditsSqueezeThePicture)
{
    auto plain = MakePicture(kW, kH);
    // Three slots scroll two page heights: page 0 rises from below and leaves at the top.
    auto credits = MakeCaption(30, 3);
    const SChange early = Changed(Frame(*credits, 600).get(), plain.get());
    const SChange late = Changed(Frame(*credits, 5400).get(), plain.get());
    ASSERT_FALSE(early.Empty());
    ASSERT_FALSE(late.Empty());
    EXPECT_GT(early.top, kH / 2);
    EXPECT_LT(late.bottom, kH / 2);
    // Effect 32 at 500 ms: the picture squeezed to three quarters of its height over dark blue.
    auto boxed = MakeCaption(32, 1);
    auto frame = Frame(*boxed, 500);
    EXPECT_EQ(GetPixelColor(frame.get(), kW - 1, kH - 1), 0x0000C8u);
    EXPECT_EQ(GetPixelColor(frame.get(), kW - 1, 3 * kH / 4 - 2), kGrey);
    // Its box at a third of full strength: 21845 of 65536 towards blue.
    EXPECT_NEAR(Channel(GetPixelColor(frame.get(), kW / 2, kH / 10), 16), 0x40 - 0x40 * 21845 / 65536, 2);
    // Effect 33 never draws lines above the middle line (only the box is there).
    auto centred = MakeCaption(33);
    for (std::uint32_t t : {1500u, 3000u, 4500u}) {
        auto f = Frame(*centred, t, 0);
        for (int y = kH / 5; y < kH / 2; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_FALSE(Near(GetPixelColor(f.get(), x, y), kWhite, 60)) << t << " " << x << "," << y;
    }
}

// Captions too short for the effects' arithmetic show their end state and never divide by zero.
TEST(CaptionEffects, VeryShortCaptions)
{
    for (int id = 0; id <= 36; ++id) {
        CEffectRenderer r;
        r.SetEffect(id);
        for (const char* line : {"a", "b", "c", "d", "e"})
            r.SetText(line, -1);
        auto picture = MakePicture(40, 30);
        for (int total : {0, 1, 2, 3, 5})
            for (int t = 0; t <= total; ++t)
                EXPECT_TRUE(r.Apply(picture.get(), t, total)) << id;
    }
}
