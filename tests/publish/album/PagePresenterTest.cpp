#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/publish/web/WebPageText.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace {

std::unique_ptr<CRasterImage> Solid(int w, int h, std::uint32_t rgb)
{
    auto p = std::make_unique<CRasterImage>(w, h, 32);
    FillImageRect(p.get(), 0, 0, w, h, rgb);
    return p;
}

// An 800 x 600 template of two slots: the left with the white frame edge, the right tinted.
CAlbumTemplate TwoSlots(const char* background)
{
    CAlbumTemplate t;
    t.width = 800, t.height = 600, t.mediaNumber = 2;
    t.background = background;
    const SPageRect frames[] = {{60, 100, 380, 500}, {420, 140, 760, 400}};
    const int edges[] = {0, kEdgeMaskTinted | 3};
    for (int i = 0; i < 2; ++i) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = frames[i];
        slot->ApplyLayoutMode(0, 0);
        slot->edgeType = edges[i];
        slot->edgeColour = 0x2060C0;
        t.slotList.push_back(std::move(slot));
    }
    return t;
}

class PagePresenterTest : public ::testing::Test
{
protected:
    void SetUp() override { TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0"; }
};

TEST_F(PagePresenterTest, BackgroundFiles)
{
    const std::string program = std::filesystem::path(TestResources().uiFolder).parent_path().string();
    EXPECT_EQ(CPagePresenter::BackgroundFile("Paper.jp"), program + "/Template/Paper.jp");
    EXPECT_EQ(CPagePresenter::BackgroundFile("PAPER.JP"), program + "/Template/PAPER.JP");
    EXPECT_EQ(CPagePresenter::BackgroundFile("/pictures/bg.jpg"), "/pictures/bg.jpg");
    const CAlbumTemplate missing = TwoSlots("/nonexistent/bg.jpg");
    CPageLayout page(&missing);
    CPagePresenter presenter(&page, 0);
    CImageBase* bg = presenter.GetBackground(nullptr);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->width, 800);
    EXPECT_EQ(GetPixelColor(bg, 400, 300) & 0xFFFFFF, 0xFFFFFFu) << "a missing file gives white";
    EXPECT_EQ(presenter.LoadBackgroundPicture(), nullptr);
}

// Backgrounds come from template files the user may edit: no name may end the program, and
// nothing but a regular file is read (a fifo would block the window's thread).
TEST_F(PagePresenterTest, HostileBackgroundNamesGiveWhite)
{
    CTempFolder folder;
    const std::string loop = folder.Path("loop");
    std::filesystem::create_symlink(loop, loop);
    const std::string fifo = folder.Path("fifo.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string names[] = {
        "/tmp/" + std::string(300, 'b') + ".jpg",              // longer than a name may be
        folder.Path() + "/" + std::string(300, 'c') + "/bg.jpg",
        std::string(5000, 'd') + ".jp",                          // the program's own folder
        loop + "/bg.jpg",                                       // a symlink loop
        folder.Path(),                                          // a folder
        fifo,
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 80));
        const CAlbumTemplate t = TwoSlots(name.c_str());
        CPageLayout page(&t);
        CPagePresenter presenter(&page, 0);
        CImageBase* bg = presenter.GetBackground(nullptr);
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(GetPixelColor(bg, 400, 300) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(presenter.LoadBackgroundPicture(), nullptr);
    }
}

TEST_F(PagePresenterTest, PlacementAndOverlaySelection)
{
    const CAlbumTemplate t = TwoSlots("");
    CPageLayout page(&t);
    CPagePresenter presenter(&page, 0);
    CRasterImage target(400, 400, 32);
    POINT origin{};
    double scale = 0;
    const RECT at{0, 0, 400, 400};
    presenter.PagePlacement(&target, &at, &origin, &scale);
    EXPECT_DOUBLE_EQ(scale, 0.5);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 50);
    const struct
    {
        int selection, n;
        std::vector<int> drawn;
    } cases[] = {{0, 3, {0, 1, 2}}, {1, 3, {0, 1}}, {2, 3, {1, 2}}, {3, 2, {}}, {3, 3, {1}}, {4, 3, {}}, {9, 3, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(CPagePresenter::ChosenOverlays(c.selection, c.n), c.drawn) << c.selection << "/" << c.n;
    RECT rect{};
    std::string text = "x";
    presenter.GetItemCaption(5, 0, &rect, &text);
    EXPECT_EQ(rect.right, 0);
    EXPECT_TRUE(text.empty());
}

// A page of two pictures with their edges over the paper background, against the approved picture
// (TAVELOR_APPROVE=1 writes it again).
TEST_F(PagePresenterTest, RenderedPageMatchesTheApprovedPicture)
{
    const CAlbumTemplate t = TwoSlots("Paper.jp");
    CPageLayout page(&t);
    page.AddItem(1);
    page.AddItem(2);
    CPagePresenter presenter(&page, 0);
    presenter.GetPictureItem(0, 1)->SetPicture(Solid(300, 400, 0x3C8C50));
    presenter.GetPictureItem(1, 1)->SetPicture(Solid(400, 300, 0xD07030));
    presenter.GetPictureItem(1, 1)->SetSelected(1);
    presenter.SetPageRect(RECT{0, 0, 800, 600});
    CEdgeCache edges(std::string(TAVELOR_PROGRAM_DATA) + "/EdgeTemplate0");
    edges.SetEntries({{0, 15, "White frame"}, {0, 10, ""}, {0, 0, ""}, {0, 10, ""}});
    SPageDrawArgs args;
    args.edges = &edges;
    CRasterImage target(800, 600, 32);
    presenter.Draw(nullptr, &target, args);

    std::uint8_t* bits = nullptr;
    target.Lock(&bits);
    QImage shown(bits, 800, 600, target.pitch, QImage::Format_RGB32);
    const std::string approved = std::string(TAVELOR_SOURCE) + "/tests/fixtures/publish/album-page.png";
    if (std::getenv("TAVELOR_APPROVE"))
        shown.save(QString::fromStdString(approved));
    QImage expected(QString::fromStdString(approved));
    ASSERT_FALSE(expected.isNull()) << approved;
    expected = expected.convertToFormat(QImage::Format_RGB32);
    int off = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
            // Decoders may round a step apart; a wrong place or rule is far more.
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 || std::abs(qBlue(a) - qBlue(b)) > 3)
                ++off;
        }
    target.Unlock();
    EXPECT_LT(off, 50) << "pixels unlike the approved page";
    // The selected picture's frame, and the page's own corner.
    EXPECT_EQ(GetPixelColor(&target, 420, 200) & 0xFFFFFF, 0xFFFF00u) << "selection frame";
}

// The next page takes the background the last one made (paging reads the file once): the page drawn
// with it is the same, pixel for pixel, as with a background read for it alone.
TEST_F(PagePresenterTest, ABackgroundHandedOnDrawsTheSamePage)
{
    const CAlbumTemplate t = TwoSlots("Paper.jp");
    CPageLayout first(&t), second(&t);
    first.AddItem(1);
    second.AddItem(2);
    second.AddItem(3);
    SPageDrawArgs args;
    auto draw = [&](CPagePresenter& presenter, CRasterImage& target) {
        for (int i = 0; i < static_cast<int>(presenter.Page()->items.size()); ++i)
            presenter.GetPictureItem(i, 1)->SetPicture(Solid(300, 200, 0x3C8C50 + 0x101010u * static_cast<unsigned>(i)));
        presenter.SetPageRect(RECT{0, 0, 800, 600});
        FillImageRect(&target, 0, 0, 800, 600, 0x000000);
        presenter.Draw(nullptr, &target, args);
    };
    CRasterImage shown(800, 600, 32), alone(800, 600, 32), scratch(800, 600, 32);
    CPagePresenter last(&first, 0);
    draw(last, scratch);
    std::unique_ptr<CImageBase> kept = last.TakeBackground();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(last.TakeBackground(), nullptr) << "handed on once";
    CImageBase* const handed = kept.get();
    CPagePresenter next(&second, 0);
    next.SetBackground(std::move(kept));
    draw(next, shown);
    EXPECT_EQ(next.GetBackground(nullptr), handed) << "the page drew with the background it was given";
    CPagePresenter own(&second, 0);
    draw(own, alone);
    std::uint8_t *a = nullptr, *b = nullptr;
    shown.Lock(&a);
    alone.Lock(&b);
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        differing += std::memcmp(a + static_cast<std::size_t>(y) * shown.pitch, b + static_cast<std::size_t>(y) * alone.pitch, 800 * 4) != 0;
    shown.Unlock();
    alone.Unlock();
    EXPECT_EQ(differing, 0) << "rows unlike the page with its own background";
    EXPECT_NE(GetPixelColor(&shown, 5, 5) & 0xFFFFFF, 0u) << "the paper is drawn";

    // The page that gave its background away draws as before with one it reads again.
    CRasterImage again(800, 600, 32);
    draw(last, again);
    EXPECT_NE(last.GetBackground(nullptr), handed);
    EXPECT_EQ(GetPixelColor(&again, 5, 5), GetPixelColor(&scratch, 5, 5)) << "the paper is drawn again";
    EXPECT_EQ(GetPixelColor(&again, 790, 590), GetPixelColor(&scratch, 790, 590));

    // A background gone stale (its template changed) is not handed on, and none is taken over one.
    own.SetBackgroundStale();
    EXPECT_EQ(own.TakeBackground(), nullptr) << "a stale background stays behind";
    CPagePresenter without(&second, 0);
    without.SetBackground(nullptr);
    CRasterImage read(800, 600, 32);
    draw(without, read);
    EXPECT_EQ(GetPixelColor(&read, 5, 5), GetPixelColor(&alone, 5, 5)) << "no background given: the file is read";
}

// The web album's preview draws the title as its written page shows it: white on the pale paper it
// reads only over the page's plate, so the plate is there (measured around the glyphs) in the web
// look and the print look keeps the bare paper.
TEST_F(PagePresenterTest, WebLookTitleStandsOnItsPlate)
{
    CAlbumTemplate t = TwoSlots("Paper.jp");
    const SPageRect r{20, 8, 450, 40};
    auto draw = [&](int web, const char* title) {
        CPageLayout page(&t);
        page.AddItem(1);
        page.SetTitle(title, SPageFont{}, 0xFFFFFF, &r);
        CPagePresenter presenter(&page, 0);
        presenter.SetPageRect(RECT{0, 0, 800, 600});
        SPageDrawArgs args;
        args.webLook = web;
        auto target = std::make_unique<CRasterImage>(800, 600, 32);
        presenter.Draw(nullptr, target.get(), args);
        return target;
    };
    // The glyphs: what the title changes on the bare paper.
    const auto bare = draw(0, ""), titled = draw(0, "Summer by the sea");
    std::vector<bool> glyph(800 * 600, false);
    int left = 800, right = -1, top = 600, bottom = -1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (GetPixelColor(bare.get(), x, y) != GetPixelColor(titled.get(), x, y)) {
                glyph[static_cast<std::size_t>(y * 800 + x)] = true;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left) << "the title is drawn";
    for (int web : {0, 1}) {
        SCOPED_TRACE(web);
        const auto shown = draw(web, "Summer by the sea");
        // The mean of what is no glyph in the text's box is the backdrop the eye reads it on.
        std::uint64_t sum[3] = {0, 0, 0}, n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                if (glyph[static_cast<std::size_t>(y * 800 + x)])
                    continue;
                const std::uint32_t c = GetPixelColor(shown.get(), x, y) & 0xFFFFFF;
                sum[0] += c >> 16 & 255, sum[1] += c >> 8 & 255, sum[2] += c & 255, ++n;
            }
        ASSERT_GT(n, 0u);
        const std::uint32_t mean = static_cast<std::uint32_t>(sum[0] / n << 16 | sum[1] / n << 8 | sum[2] / n);
        if (web)
            EXPECT_GE(ContrastRatio(0xFFFFFF, mean), 4.5) << std::hex << mean;
        else
            EXPECT_LT(ContrastRatio(0xFFFFFF, mean), 4.5) << std::hex << mean << " (the paper is pale)";
    }
}

// A caption too wide for its column goes on in lines below its place in the web look (as the written
// page wraps it) instead of ending in "..." at the column; the print look keeps its one cut line.
TEST_F(PagePresenterTest, WebLookCaptionWrapsInItsColumn)
{
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    const RECT column{40, 20, 120, 38};
    const std::string caption = "Goldfish café at the harbour";
    // The rows the text changed on a plain grey page, and the bottom the drawing answered.
    auto rows = [&](bool web, int* answered) {
        CRasterImage target(200, 200, 32);
        FillImageRect(&target, 0, 0, 200, 200, 0x808080);
        if (web)
            *answered = DrawReadableTextInRect(&target, column, caption, font, 0xFFFFFF, eTextCentre, nullptr, true);
        else
            DrawTextInRect(&target, column, caption, font, 0xFFFFFF, eTextCentre, nullptr);
        int top = 200, bottom = -1, left = 200, right = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if ((GetPixelColor(&target, x, y) & 0xFFFFFF) != 0x808080)
                    top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
        return std::array<int, 4>{left, top, right, bottom};
    };
    int answered = 0;
    const auto cut = rows(false, &answered);
    EXPECT_LT(cut[3], column.bottom) << "one line in its place";
    const auto wrapped = rows(true, &answered);
    const int line = column.bottom - column.top;
    EXPECT_GE(wrapped[3], column.bottom + line) << "at least two lines more below the place";
    EXPECT_EQ(answered, wrapped[3] + 1) << "the bottom answered is the drawn one";
    EXPECT_GE(wrapped[1], column.top);
    // Within the column, give or take the plate's margin of a quarter line.
    EXPECT_GE(wrapped[0], column.left - line / 4);
    EXPECT_LE(wrapped[2], column.right + line / 4);
}

// A column narrower than one character: each character stands alone on its line, whole, whatever
// its length in bytes; words still break at blanks.
TEST_F(PagePresenterTest, AColumnNarrowerThanACharacterKeepsCharactersWhole)
{
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    const struct
    {
        int width;
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {1, "\xC3\xA9" "t" "\xC3\xA9", {"\xC3\xA9", "t", "\xC3\xA9"}},
        {1, "\xE2\x82\xAC \xF0\x9F\x93\xB7" "a", {"\xE2\x82\xAC", "\xF0\x9F\x93\xB7", "a"}},
        {1000, "caf\xC3\xA9 au lait", {"caf\xC3\xA9 au lait"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, font, c.width), c.lines);
    }
}

} // namespace
