#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;

// A seek bar of solid colours: filled part green, empty track blue, thumb red (hover and pressed
// darker reds), 200 x 10 in a group.
const char* const kSeekSkin = R"(
layout Seek 220 30
group Bar 0 0 220 30 background=c808080_220x30
  scroll Seek 10 10 200 10 axis=-1 track0=c0000FF_200x10 track1=c00FF00_200x10 thumb0=cFF0000_8x10 thumb1=cC00000_8x10 thumb2=c800000_8x10
end
)";
const SkinControlDesc kSeekTable[] = {{"Bar", 3, 0, 0}, {"Seek", 2, 600, 0}, {"", 0, 0, 0}};

struct SeekFixture : ::testing::Test
{
    std::unique_ptr<CSkinLayoutFile> file = LoadTestSkin(kSeekSkin);
    CRecordingParent host;
    std::unique_ptr<CGraphPanel> panel;
    CGraphScrollBar* bar = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 220, 30}, nullptr));
        panel = std::make_unique<CGraphPanel>(file.get(), kSeekTable);
        ASSERT_TRUE(panel->Create(&host, WS_CHILD | WS_VISIBLE));
        bar = dynamic_cast<CGraphScrollBar*>(panel->layout.FindElement("Seek"));
        ASSERT_NE(bar, nullptr) << "a layout's scroll entry is a skinned scroll bar";
        ASSERT_NE(bar->GetSafeHwnd(), nullptr);
    }
    void TearDown() override { host.DestroyWindow(); }
};

// Reference placement, computed apart from the control in floating point: the thumb corner of a
// position on a track of `length` with a thumb of `thumb` pixels and a pad.
long long ReferenceCorner(long long minimum, long long maximum, long long position, int length, int thumb, int pad)
{
    if (minimum >= maximum)
        return 0;
    long long x;
    if (position < maximum - 1)
        x = std::max<long long>(static_cast<long long>(std::floor(static_cast<double>(length - thumb) * (position - minimum) /
                                                                     static_cast<double>(maximum - minimum - 1) +
                                                                 0.5)) -
                                    pad,
                                0);
    else
        x = length - thumb - 1;
    return std::min<long long>(x, length - thumb - 1);
}

// A panel that records the scroll messages its children post.
class CScrollOwner : public CWnd
{
public:
    struct Scroll
    {
        UINT message;
        UINT code;
        int position;
        LPARAM from;
    };
    std::vector<Scroll> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL || message == WM_VSCROLL)
            got.push_back({message, LOWORD(wParam), GET_SCROLLPOS_WPARAM(wParam), lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

std::unique_ptr<CGraphScrollBar> MakeSlider(CWnd* owner, const RECT& rect)
{
    auto bar = std::make_unique<CGraphScrollBar>(700);
    bar->LoadImageFiles(kSkinFolder, "slider");
    EXPECT_TRUE(bar->Create(owner, rect));
    return bar;
}

} // namespace

// Stretching keeps the part before the split point and the picture's end; growing repeats the
// column at the split point, shrinking cuts the middle out; at least three pixels follow it.
TEST(StretchSkinImage, KeepsTheEndsAndRepeatsOrCutsTheMiddle)
{
    const auto cols = MakeTestPicture("cols_100x4");
    const auto rows = MakeTestPicture("rows_4x100");
    auto column = [](const CRasterImage* p, int x) { return GetPixelColor(const_cast<CRasterImage*>(p), x, 1); };
    auto row = [](const CRasterImage* p, int y) { return GetPixelColor(const_cast<CRasterImage*>(p), 1, y); };
    const struct
    {
        const char* name;
        int length;
        int split;
        std::vector<int> source; // source column of each result column
    } cases[] = {
        {"shrink keeps three after the split", 40, 50, {}},
        {"grow repeats the split column", 150, 30, {}},
        {"same length", 100, 60, {}},
        {"split outside is the middle", 120, -1, {}},
        {"tiny", 2, 50, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = StretchSkinImage(cols.get(), true, c.length, c.split);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->width, c.length);
        EXPECT_EQ(out->height, 4);
        int split = c.split < 0 || c.split >= 100 ? 50 : c.split;
        if (c.length - 3 < split)
            split = std::max(c.length - 3, 0);
        for (int x = 0; x < c.length; ++x) {
            const int source = x < split ? x : c.length > 100 ? (x < split + c.length - 100 ? split : x - (c.length - 100))
                                                             : 100 - (c.length - x);
            ASSERT_EQ(column(out.get(), x), column(cols.get(), source)) << "column " << x;
        }
        auto vertical = StretchSkinImage(rows.get(), false, c.length, c.split);
        ASSERT_NE(vertical, nullptr);
        EXPECT_EQ(vertical->height, c.length);
        for (int y = 0; y < c.length; ++y)
            ASSERT_EQ(row(vertical.get(), y), row(rows.get(), y < split ? y : c.length > 100 ? (y < split + c.length - 100 ? split : y - (c.length - 100)) : 100 - (c.length - y)));
    }
    // The edge case of the description: 100 to 40 with the split at 50 keeps [0, 37) and the last 3.
    auto out = StretchSkinImage(cols.get(), true, 40, 50);
    EXPECT_EQ(column(out.get(), 36), column(cols.get(), 36));
    EXPECT_EQ(column(out.get(), 37), column(cols.get(), 97));
    EXPECT_EQ(StretchSkinImage(nullptr, true, 10, 0), nullptr);
    EXPECT_EQ(StretchSkinImage(cols.get(), true, 0, 0), nullptr);
}

// Positions and thumb corners over a table of ranges: the corner matches a reference computed
// apart, grows with the position, and reads back as the position wherever the track has room for
// every position; the ends are always reachable.
TEST(GraphScrollBar, PositionToThumbAndBack)
{
    CScrollOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 500, 100}, nullptr));
    const struct
    {
        const char* name;
        int a, b, page, length;
    } cases[] = {
        {"0..100 on 200 pixels", 0, 100, 1, 200},
        {"0..50 on 200 pixels", 0, 50, 1, 200},
        {"long thumb with room", 0, 40, 8, 200},
        {"one value", 5, 6, 1, 200},
        {"three values", 0, 3, 1, 200},
        {"around zero", -50, 50, 1, 160},
        {"milliseconds of ten minutes", 0, 600000, 1, 300},
        {"just beyond 16 bits", 0, 65536 + 1000, 1, 400},
        {"long thumb without a pad", 0, 100, 10, 200},
        {"long thumb, few pixels a position", 0, 100, 40, 150},
        {"more positions than pixels", 0, 1000, 1, 120},
        {"reversed", 100, 0, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = MakeSlider(&owner, RECT{10, 10, 10 + c.length, 28});
        bar->SetPage(c.page);
        bar->SetRange(c.a, c.b, FALSE);
        int minimum = 0, maximum = 0;
        bar->GetRange(&minimum, &maximum);
        EXPECT_EQ(minimum, std::min(c.a, c.b));
        EXPECT_EQ(maximum, std::max(c.a, c.b));
        EXPECT_EQ(bar->IsReversed(), c.b < c.a);
        const RECT thumb = bar->GetThumbRect();
        const int thumbLength = thumb.right - thumb.left;
        const long long range = static_cast<long long>(maximum) - minimum;
        const long long computed = static_cast<long long>(c.length) * c.page / range;
        EXPECT_EQ(thumbLength, computed >= 14 ? computed : 14);
        EXPECT_EQ(bar->ThumbPad(), computed >= 14 ? 0 : static_cast<int>((14 - computed) / 2));
        const int d = c.length - thumbLength;
        // Positions to look at: all of a small range, else a spread with the ends and 16-bit edges.
        std::vector<long long> positions;
        if (range <= 2000) {
            for (long long p = minimum; p < maximum; ++p)
                positions.push_back(p);
        } else {
            for (long long p = minimum; p < maximum; p += range / 997)
                positions.push_back(p);
            for (long long p : {65534LL, 65535LL, 65536LL, 65537LL, maximum - 2LL, maximum - 1LL})
                if (p >= minimum && p < maximum)
                    positions.push_back(p);
            std::sort(positions.begin(), positions.end());
        }
        long long previous = -1;
        // With two pixels a position every position reads back, except those whose padded thumb
        // is held at the start of the track; elsewhere a position reads back within the positions
        // a pixel (and the pad) stands for.
        const bool roomy = d >= 2 * (range - 1);
        const long long slack = (bar->ThumbPad() + 1) * (range - 1) / std::max(d, 1) + 1;
        for (long long p : positions) {
            const POINT corner = bar->ThumbOfPosition(static_cast<int>(p));
            const long long expected = ReferenceCorner(minimum, maximum, p, c.length, thumbLength, bar->ThumbPad());
            ASSERT_EQ(corner.x, expected) << "position " << p;
            ASSERT_GE(corner.x, previous) << "position " << p;
            previous = corner.x;
            const int back = bar->PositionOfThumb(corner);
            if (roomy && (corner.x > 0 || p == minimum))
                ASSERT_EQ(back, p) << "position " << p;
            else
                ASSERT_LE(std::llabs(back - p), slack) << "position " << p;
        }
        EXPECT_EQ(bar->PositionOfThumb(POINT{0, 0}), minimum);
        EXPECT_EQ(bar->PositionOfThumb(POINT{d - 1, 0}), maximum - 1) << "the far end a drag reaches";
        // A position beyond the range is clamped, and the one before is answered.
        bar->SetPos(minimum, FALSE);
        EXPECT_EQ(bar->SetPos(maximum + 500, FALSE), minimum);
        EXPECT_EQ(bar->GetPos(), maximum - 1);
        EXPECT_EQ(bar->SetPos(minimum - 500, FALSE), maximum - 1);
        EXPECT_EQ(bar->GetPos(), minimum);
    }
    owner.DestroyWindow();
}

// The bar is drawn from its pictures: the filled track before the thumb, the thumb, the empty
// track after it; a reversed bar fills after the thumb.
TEST_F(SeekFixture, TrackAndThumbAreDrawnWhereTheyStand)
{
    bar->SetRange(0, 100, TRUE);
    bar->SetPos(50, TRUE);
    const RECT thumb = bar->GetThumbRect();
    EXPECT_EQ(thumb.right - thumb.left, 14) << "an 8-pixel thumb stretched to the shortest length";
    const QImage image = bar->Widget()->grab().toImage();
    auto at = [&](int x) { return image.pixel(x, 5) & 0xFFFFFF; };
    EXPECT_EQ(at(thumb.left - 1), 0x00FF00u);
    EXPECT_EQ(at(0), 0x00FF00u);
    EXPECT_EQ(at(thumb.left), 0xFF0000u);
    EXPECT_EQ(at(thumb.right - 1), 0xFF0000u);
    EXPECT_EQ(at(thumb.right), 0x0000FFu);
    EXPECT_EQ(at(199), 0x0000FFu);

    bar->SetRange(100, 0, TRUE);
    bar->SetPos(50, TRUE);
    const RECT reversed = bar->GetThumbRect();
    const QImage after = bar->Widget()->grab().toImage();
    EXPECT_EQ(after.pixel(reversed.left - 1, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(after.pixel(reversed.right, 5) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(after.pixel(reversed.left + 3, 5) & 0xFFFFFF, 0xFF0000u);
}

// Dragging the thumb reports SB_THUMBTRACK with 32-bit positions as it moves, and the release
// SB_THUMBPOSITION then SB_ENDSCROLL; a click on the track moves the thumb centred on the click.
TEST(GraphScrollBar, DragAndJumpReportToTheOwner)
{
    CScrollOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 400, 100}, nullptr));
    auto bar = MakeSlider(&owner, RECT{20, 20, 320, 38});
    bar->SetRange(0, 600000, TRUE); // ten minutes in milliseconds
    EXPECT_TRUE(bar->IsHorizontal());
    const RECT start = bar->GetThumbRect();
    const int y = (start.top + start.bottom) / 2;
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.left + 3, y));
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.left + 3 + 150, y));
    const int dragged = bar->GetPos();
    EXPECT_EQ(dragged, bar->PositionOfThumb(POINT{start.left + 150, 0}));
    EXPECT_GT(dragged, 65535);
    EXPECT_EQ(bar->GetThumbRect().left, start.left + 150) << "the thumb follows the mouse";
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.left + 3 + 150, y));
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(1000, y));
    EXPECT_EQ(bar->GetPos(), 599999) << "dragged past the end: the last position";
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(1000, y));
    Pump();
    ASSERT_EQ(owner.got.size(), 4u);
    EXPECT_EQ(owner.got[0].message, WM_HSCROLL);
    EXPECT_EQ(owner.got[0].code, SB_THUMBTRACK);
    EXPECT_EQ(owner.got[0].position, dragged);
    EXPECT_EQ(owner.got[0].from, reinterpret_cast<LPARAM>(bar->GetSafeHwnd()));
    EXPECT_EQ(owner.got[1].code, SB_THUMBTRACK) << "an unchanged position is not reported again";
    EXPECT_EQ(owner.got[1].position, 599999);
    EXPECT_EQ(owner.got[2].code, SB_THUMBPOSITION);
    EXPECT_EQ(owner.got[2].position, 599999);
    EXPECT_EQ(owner.got[3].code, SB_ENDSCROLL);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    owner.got.clear();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, y));
    const int jumped = bar->PositionOfThumb(POINT{100 - 7, 0});
    EXPECT_EQ(bar->GetPos(), jumped);
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, y));
    Pump();
    ASSERT_EQ(owner.got.size(), 3u);
    EXPECT_EQ(owner.got[0].code, SB_THUMBPOSITION);
    EXPECT_EQ(owner.got[0].position, jumped);
    EXPECT_EQ(owner.got[1].code, SB_THUMBPOSITION);
    EXPECT_EQ(owner.got[2].code, SB_ENDSCROLL);
    owner.DestroyWindow();
}

// With jump to click off, a held click on the track pages: one page message at once, then every
// 100 ms one step of the position and one more page message, until the button comes up.
TEST(GraphScrollBar, PagingByTimer)
{
    UseManualTimerClock(true);
    CScrollOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 100, 300}, nullptr));
    auto bar = std::make_unique<CGraphScrollBar>(701);
    bar->LoadImageFiles(kSkinFolder, "vscroll");
    ASSERT_TRUE(bar->Create(&owner, RECT{10, 10, 26, 250}));
    EXPECT_FALSE(bar->IsHorizontal());
    bar->SetRange(0, 100, TRUE);
    bar->SetPage(10);
    bar->SetJumpToClick(0);
    bar->SetPos(40, TRUE);
    const RECT thumb = bar->GetThumbRect();
    EXPECT_EQ(thumb.bottom - thumb.top, 240 * 10 / 100);
    auto pages = [&] {
        Pump();
        int n = 0;
        for (const auto& s : owner.got)
            n += s.message == WM_VSCROLL && s.code == SB_PAGEDOWN;
        return n;
    };
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, thumb.bottom + 30));
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(bar->GetPos(), 40);
    AdvanceTimerClock(99);
    EXPECT_EQ(pages(), 1);
    AdvanceTimerClock(1);
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(bar->GetPos(), 41);
    AdvanceTimerClock(300);
    EXPECT_EQ(pages(), 5);
    EXPECT_EQ(bar->GetPos(), 44);
    EXPECT_EQ(bar->GetThumbRect().top, bar->ThumbOfPosition(44).y) << "the thumb moves with each step";
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, thumb.bottom + 30));
    AdvanceTimerClock(1000);
    EXPECT_EQ(pages(), 5) << "the release stops the paging";
    ASSERT_GE(owner.got.size(), 2u);
    EXPECT_EQ(owner.got[owner.got.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(owner.got[owner.got.size() - 2].position, 44);
    EXPECT_EQ(owner.got.back().code, SB_ENDSCROLL);

    owner.got.clear();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 1));
    AdvanceTimerClock(200);
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(8, 1));
    Pump();
    EXPECT_EQ(owner.got.front().code, SB_PAGEUP);
    EXPECT_EQ(bar->GetPos(), 42) << "paging back steps down";
    owner.DestroyWindow();
    UseManualTimerClock(false);
}

// Made from files, the bar takes the track's size and stretches from its middle to the length it
// is given, and again when the window around it grows.
TEST(GraphScrollBar, LoadsItsPicturesAndStretches)
{
    CScrollOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 400, 100}, nullptr));
    CGraphScrollBar bar(702);
    bar.LoadImageFiles(kSkinFolder, "slider");
    EXPECT_STREQ(bar.name, "slider");
    EXPECT_EQ(bar.loadedWidth, 160);
    EXPECT_EQ(bar.splitPoint, 80);
    ASSERT_NE(bar.thumbs[2], nullptr);
    ASSERT_TRUE(bar.Create(&owner, RECT{10, 10, 250, 28}));
    RECT r;
    bar.GetClientRect(&r);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(bar.tracks[0]->width, 240);
    bar.Relayout(60, 0);
    bar.GetClientRect(&r);
    EXPECT_EQ(r.right, 160 + 60) << "the loaded length plus the growth";
    EXPECT_EQ(bar.GetTrackRect().right, 220);
    owner.DestroyWindow();
}
