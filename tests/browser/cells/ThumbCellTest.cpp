#include "Main/browser/cells/DisplayPicturePool.h"
#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/CaptionEntry.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TextInk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace library_fixture;

constexpr std::uint32_t kBackground = 0x203040;

class ThumbCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        media = AddRecord(*library, folders.root.Path("a.jpg"));
        layout.file.clear();
        layout.width = 172, layout.height = 166;
        layout.thumbPosX = 6, layout.thumbPosY = 6, layout.thumbWidth = 160, layout.thumbHeight = 120;
        layout.SetField(0, kPropertyFileName, -1);
        CThumbFieldLayout& line = *layout.GetLine(0);
        line.posX = 2, line.posY = 130, line.width = 168, line.height = 16;
        target = std::make_unique<CRasterImage>(400, 300, 32);
    }
    std::unique_ptr<CThumbCell> Cell()
    {
        auto cell = std::make_unique<CThumbCell>(library->CreateMediaItem(media), &layout, 0xFFFFFF, library.get());
        cell->SetRect(10, 10, 182, 176);
        FillImageRect(target.get(), 0, 0, 400, 300, kBackground);
        return cell;
    }

    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    MediaId media = -1;
    CThumbLayout layout{"", "thumbnail", 0};
    std::unique_ptr<CRasterImage> target;
};

// A stored 80 x 60 thumbnail in a 160 x 120 area keeps its size, centred; the frame and the hit
// rectangle are its enlarged fit.
TEST_F(ThumbCellTest, SmallThumbnailDrawnAtItsSizeCentred)
{
    host.storedPictures[media] = CFakeBrowserHost::Solid(80, 60, 0xCC0000);
    auto cell = Cell();
    cell->Draw(nullptr, target.get(), 0, 0);
    const RECT r = cell->GetPictureRect(0);
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 176);
    EXPECT_EQ(r.bottom, 136);
    struct SProbe
    {
        int x, y;
        std::uint32_t colour;
    } probes[] = {{56, 46, 0xCC0000}, {135, 105, 0xCC0000}, {55, 76, kBackground}, {136, 76, kBackground},
                  {96, 45, kBackground}, {16, 76, 0xFFFFFF}, {175, 76, 0xFFFFFF}, {96, 135, 0xFFFFFF}};
    for (const SProbe& p : probes)
        EXPECT_EQ(GetPixelColor(target.get(), p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(ThumbCellTest, LargePictureFitsTheAreaAndHitsOnlyThePicture)
{
    host.largePictures[media] = CFakeBrowserHost::Solid(400, 200, 0x00AA00);
    auto cell = Cell();
    cell->Draw(nullptr, target.get(), 0, 1);
    const RECT r = cell->GetPictureRect(0);
    EXPECT_EQ(r.top, 16 + 20);
    EXPECT_EQ(r.bottom, 16 + 100);
    EXPECT_EQ(GetPixelColor(target.get(), 96, 76), 0x00AA00u);
    EXPECT_EQ(GetPixelColor(target.get(), 96, 30), kBackground);
    struct SHit
    {
        int x, y, hit;
    } hits[] = {{96, 76, 1}, {96, 30, 0}, {96, 148, 0}, {12, 12, 0}, {16, 36, 1}, {176, 36, 0}};
    for (const SHit& h : hits)
        EXPECT_EQ(cell->HitTest(h.x, h.y), h.hit) << h.x << "," << h.y << ": the caption and margins miss";
}

// Without any picture the 96 x 96 placeholder is asked again at each draw of a large area, and
// kept in a small one.
TEST_F(ThumbCellTest, PlaceholderIsRemadeOnlyForLargeAreas)
{
    struct SCase
    {
        int area;
        int askedAgain;
    } cases[] = {{160, 1}, {90, 0}};
    for (const SCase& c : cases) {
        layout.thumbWidth = layout.thumbHeight = c.area;
        auto cell = Cell();
        cell->Draw(nullptr, target.get(), 0, 0);
        ASSERT_NE(cell->Picture(), nullptr);
        EXPECT_EQ(cell->Picture()->width, 96);
        const int asked = host.storedAsked;
        cell->Draw(nullptr, target.get(), 0, 0);
        EXPECT_EQ(host.storedAsked - asked, c.askedAgain) << c.area;
    }
}

TEST_F(ThumbCellTest, HiddenMediaAreGreyed)
{
    host.storedPictures[media] = CFakeBrowserHost::Solid(160, 120, 0xFF0000);
    library->SetHidden(&media, 1, 1);
    auto cell = Cell();
    cell->Draw(nullptr, target.get(), 0, 0);
    // 255 and 0 moved 200/256 of the way to 128.
    const std::uint32_t want = (255u - (127u * 200u >> 8)) << 16 | (128u * 200u >> 8) << 8 | (128u * 200u >> 8);
    const std::uint32_t got = GetPixelColor(target.get(), 96, 76);
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 1);
}

TEST_F(ThumbCellTest, SelectionFrameAndDeliveredPicture)
{
    auto cell = Cell();
    cell->SetSelected(1);
    auto loaded = CFakeBrowserHost::Solid(160, 120, 0x0000FF);
    EXPECT_EQ(cell->TakeThumbnail(nullptr, target.get(), media + 1, loaded.get()), 0) << "another media's picture";
    EXPECT_EQ(cell->TakeThumbnail(nullptr, target.get(), media, loaded.get()), 1);
    EXPECT_EQ(GetPixelColor(target.get(), 96, 76), 0x0000FFu);
    EXPECT_EQ(GetPixelColor(target.get(), 17, 76), 0xFFFF00u) << "the selection frame, 3 pixels";
    EXPECT_EQ(GetPixelColor(target.get(), 19, 76), 0x0000FFu);
}

// A 32-bit picture of scattered values, alpha included.
std::unique_ptr<CImageBase> Scattered(int w, int h, std::uint32_t seed)
{
    auto picture = std::make_unique<CRasterImage>(w, h, 32);
    std::uint8_t* bits = nullptr;
    picture->Lock(&bits);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 4; ++i)
            bits[y * picture->pitch + i] = static_cast<std::uint8_t>((i * 7919u + y * 104729u + seed) * 2654435761u >> 24);
    picture->Unlock();
    return picture;
}

bool SameBytes(CImageBase* a, CImageBase* b)
{
    std::uint8_t *pa = nullptr, *pb = nullptr;
    a->Lock(&pa), b->Lock(&pb);
    bool same = a->width == b->width && a->height == b->height && a->bpp == b->bpp;
    for (int y = 0; same && y < a->height; ++y)
        same = std::memcmp(pa + y * a->pitch, pb + y * b->pitch, static_cast<std::size_t>(a->width) * a->bpp / 8) == 0;
    a->Unlock(), b->Unlock();
    return same;
}

// A display picture given back by a cell is filled whole by the next cell of its size, so that the
// cell and the page are the same as with a fresh one; a 24-bit picture (whose copy leaves the fourth
// byte) never takes a kept one.
TEST_F(ThumbCellTest, AKeptDisplayPictureDrawsAsAFreshOne)
{
    DropDisplayPictures();
    host.storedPictures[media] = Scattered(160, 120, 1);
    Cell()->Draw(nullptr, target.get(), 0, 0);
    EXPECT_EQ(KeptDisplayPictures(), 1);

    host.storedPictures[media] = Scattered(160, 120, 2);
    auto reused = Cell();
    reused->Draw(nullptr, target.get(), 0, 0);
    EXPECT_EQ(KeptDisplayPictures(), 0);
    CRasterImage page(target->width, target->height, 32);
    PasteImage(&page, 0, 0, target.get(), nullptr);
    auto fresh = Cell();
    fresh->Draw(nullptr, target.get(), 0, 0);
    EXPECT_TRUE(SameBytes(reused->Picture(), fresh->Picture()));
    EXPECT_TRUE(SameBytes(&page, target.get()));

    reused.reset(), fresh.reset();
    EXPECT_EQ(KeptDisplayPictures(), 2);
    host.storedPictures[media] = CFakeBrowserHost::Solid(160, 120, 0x336699);
    auto solid = Cell();
    solid->Draw(nullptr, target.get(), 0, 0);
    EXPECT_EQ(KeptDisplayPictures(), 2);
    EXPECT_EQ(GetPixelColor(target.get(), 96, 76), 0x336699u);
    DropDisplayPictures();
}

// The ink of the band of the cells' target against the text taken as it is in the cells' face at
// 12 pixels.
int InkSpan(CImageBase* target, const RECT& band)
{
    const QImage image(static_cast<const uchar*>(static_cast<CRasterImage*>(target)->pixels), target->width,
                       target->height, target->pitch, QImage::Format_RGB32);
    return InkSpan(image, QRect(band.left, band.top, band.right - band.left, band.bottom - band.top));
}

int LiteralWidth(const std::string& text)
{
    LOGFONT description;
    InitLogFont(&description, -12, 0, 0, 0, 0, 0, 0, nullptr);
    return LiteralTextWidth(text, description);
}

// Ampersands in a file name under its thumbnail and in a song's title on its cell picture are
// drawn as they are, not read as mnemonics (which take each "&" away and underline the character
// after it): the text's ink spans the width of all its characters.
TEST_F(ThumbCellTest, AmpersandsAreDrawnAsTheyAre)
{
    for (const std::string name : {"&&&&&&&&.jpg", "Tom & Jerry.jpg"}) {
        SCOPED_TRACE(name);
        media = AddRecord(*library, folders.root.Path(name));
        auto cell = Cell();
        cell->Draw(nullptr, target.get(), 0, 0);
        EXPECT_NEAR(InkSpan(target.get(), RECT{12, 141, 180, 156}), LiteralWidth(name), 3);
    }
    // The title is written over the lower fifth of the music picture.
    CMediaFileInfo info(folders.root.Path("song.mp3").c_str());
    info.title = std::string("Salt & Pepper");
    media = library->GetMediaTable()->AddRecord(nullptr, 2, info);
    host.storedPictures[media] = CFakeBrowserHost::Solid(160, 120, 0xFFFFFF);
    auto cell = Cell();
    cell->Draw(nullptr, target.get(), 0, 0);
    const RECT r = cell->GetPictureRect(0);
    EXPECT_NEAR(InkSpan(target.get(), RECT{r.left + 4, r.bottom - 24 + 2, r.right - 4, r.bottom - 2}), LiteralWidth("Salt & Pepper"), 3);
}

// A name with a line break reads on its own line, the break as a space: the cell is drawn exactly
// as for the name with a space, and nothing of the name falls onto the date line below it.
TEST_F(ThumbCellTest, ANameWithALineBreakReadsOnOneLine)
{
    layout.SetField(1, kPropertyTaken, -1);
    CThumbFieldLayout& date = *layout.GetLine(1);
    date.posX = 2, date.posY = 148, date.width = 168, date.height = 16;
    const auto drawn = [&](const char* name) {
        const MediaId id = AddRecord(*library, folders.root.Path(name));
        host.storedPictures[id] = CFakeBrowserHost::Solid(160, 120, 0x336699);
        CThumbCell cell(library->CreateMediaItem(id), &layout, 0xFFFFFF, library.get());
        cell.SetRect(10, 10, 182, 176);
        FillImageRect(target.get(), 0, 0, 400, 300, kBackground);
        cell.Draw(nullptr, target.get(), 0, 0);
        std::vector<std::uint32_t> pixels;
        for (int y = 10; y < 176; ++y)
            for (int x = 10; x < 182; ++x)
                pixels.push_back(GetPixelColor(target.get(), x, y));
        return pixels;
    };
    const std::vector<std::uint32_t> spaced = drawn("Summer holiday.jpg");
    for (const char* name : {"Summer\nholiday.jpg", "Summer\r\nholiday.jpg", "Summer\rholiday.jpg"})
        EXPECT_TRUE(drawn(name) == spaced) << name;
    EXPECT_FALSE(drawn("Summer.jpg") == spaced) << "the name's text is what the probe compares";
}

TEST_F(ThumbCellTest, HeaderCaptionsAndPlacement)
{
    CCaptionEntry group;
    group.owner = 7;
    group.count = 12;
    group.text = "2004";
    CGroupHeader header(&group);
    EXPECT_EQ(header.Caption(1), "2004(12)");
    EXPECT_EQ(header.Caption(0), "2004");
    EXPECT_EQ(header.GetKey(), 7);
    group.text = std::string(300, 'y');
    EXPECT_EQ(header.Caption(1).size(), 259u);
    EXPECT_EQ(header.Caption(1).substr(255), "(12)");

    struct SCase
    {
        RECT band;
        bool drawn;
    } cases[] = {{{0, 10, 400, 40}, true}, {{0, 280, 400, 310}, false}, {{0, -10, 400, 20}, true}, {{0, 300, 400, 330}, false}};
    for (const SCase& c : cases) {
        FillImageRect(target.get(), 0, 0, 400, 300, kBackground);
        header.SetRect(c.band);
        header.Draw(nullptr, target.get(), 1, 0);
        EXPECT_EQ(GetPixelColor(target.get(), 2, std::max<LONG>(c.band.top, 0) + 2) == 0xF2F8FB, c.drawn)
            << c.band.top;
    }
    RECT clipped{}, relative{};
    header.SetRect(RECT{-5, -10, 405, 20});
    header.ClipToTarget(&clipped, &relative, 400, 300);
    EXPECT_EQ(clipped.left, 0);
    EXPECT_EQ(clipped.right, 400);
    EXPECT_EQ(relative.left, 5);
    EXPECT_EQ(relative.top, 10);
}

} // namespace
