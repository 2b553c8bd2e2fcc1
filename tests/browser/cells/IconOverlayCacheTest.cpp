#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace library_fixture;

class IconOverlayCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        library = folders.MakeLoaded();
        media = AddRecord(*library, folders.root.Path("a.jpg"));
        cache = std::make_unique<CIconOverlayCache>(library.get());
    }
    std::string Slots() const
    {
        std::string s;
        for (int i = 0; i < CIconOverlayCache::kSlotCount && cache->GetSlotField(i) >= 0; ++i)
            s += std::to_string(cache->GetSlotField(i)) + ":" + std::to_string(cache->GetSlotTag(i)) + " ";
        return s;
    }

    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    MediaId media = -1;
    std::unique_ptr<CIconOverlayCache> cache;
};

TEST_F(IconOverlayCacheTest, TheFieldShownLastTakesSlotZero)
{
    cache->ShowFieldIcon(3, 1, 1);
    cache->ShowFieldIcon(6, -4, 0);
    cache->ShowFieldIcon(3, 2, 0);
    EXPECT_EQ(Slots(), "3:2 6:0 ");
    EXPECT_EQ(host.refreshes, 1);
    cache->ShowFieldIcon(8, 0, 0); // the event-name field never carries icons
    cache->ShowFieldIcon(1, 0, 0);
    EXPECT_EQ(Slots(), "3:2 6:0 ");
    cache->HideFieldIcon(3);
    EXPECT_EQ(cache->GetSlotField(0), -1);
    EXPECT_EQ(cache->GetSlotField(1), 6);
}

// With every slot taken by other fields, the one shown longest ago gives way.
TEST_F(IconOverlayCacheTest, ASeventeenthFieldDropsTheOldest)
{
    for (int field = 20; field < 36; ++field)
        cache->SetFieldIconSlot(field, 0);
    EXPECT_EQ(cache->GetSlotField(15), 20);
    EXPECT_EQ(cache->SetFieldIconSlot(40, 0), 15);
    EXPECT_EQ(cache->GetSlotField(0), 40);
    EXPECT_EQ(cache->GetSlotField(1), 35);
    EXPECT_EQ(cache->GetSlotField(15), 21);
    // Showing a field again that is in the table moves it up without dropping any.
    EXPECT_EQ(cache->SetFieldIconSlot(21, 3), 15);
    EXPECT_EQ(cache->GetSlotField(0), 21);
    EXPECT_EQ(cache->GetSlotField(15), 22);
}

// The host keeps the table as the fields shown and hidden leave it; applying the option puts what it
// kept first again, in its order, before the tag panel's fields, passing over fields the tag table
// lacks, fields that never carry icons and pairs it cannot read. With the option off the table is
// empty and a tag chosen meanwhile is not kept; turned on again, the kept table comes back.
TEST_F(IconOverlayCacheTest, TheTableTheHostKeptComesBackFirst)
{
    host.showAllTagIcon = 1;
    CTagTable* tags = library->GetTagTable();
    const int own = tags->AddField("Trips", CTagTable::kDefaultFlag | 0x20, -1);
    ASSERT_GE(own, 0);
    cache->ReloadFieldIconOption();
    const std::string panelOnly = Slots();
    EXPECT_NE(panelOnly.find(std::to_string(own) + ":0 "), std::string::npos) << panelOnly;
    cache->ShowFieldIcon(6, 0, 0);
    cache->ShowFieldIcon(3, 2, 0);
    EXPECT_EQ(host.shownFieldIcons, "3:2,6:0," + std::to_string(own) + ":0");
    cache->HideFieldIcon(6);
    EXPECT_EQ(host.shownFieldIcons, "3:2," + std::to_string(own) + ":0");

    struct SRow
    {
        const char* kept;
        std::string first; // the slots before the tag panel's fields
    } rows[] = {
        {"4:1,3:2", "4:1 3:2 "},
        {"", ""},
        {"8:0,3:2", "3:2 "},      // the event's field carries no icons
        {"200:0,3:1", "3:1 "},    // a field the table lacks
        {"x,3,:5,5:3", "5:3 "},   // pairs that cannot be read
        {"5:-1", "5:0 "},         // a tag below 0 is the first
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.kept);
        cache = std::make_unique<CIconOverlayCache>(library.get());
        host.shownFieldIcons = row.kept;
        cache->ReloadFieldIconOption();
        EXPECT_EQ(Slots(), row.first + panelOnly);
    }
    host.showAllTagIcon = 0;
    cache->ReloadFieldIconOption();
    EXPECT_EQ(Slots(), "");
    cache->ShowFieldIcon(4, 1, 0);
    EXPECT_EQ(host.shownFieldIcons, "5:-1");
    host.showAllTagIcon = 1;
    cache->ReloadFieldIconOption();
    EXPECT_EQ(Slots(), "5:0 " + panelOnly);
}

TEST_F(IconOverlayCacheTest, DiscColours)
{
    struct SCase
    {
        int field;
        std::uint32_t colour;
    } cases[] = {{23, 0xFF0000}, {24, 0x00FF00}, {25, 0xFFFF00}, {26, 0x0000FF}, {29, 0xFFFFFF},
                 {30, 0x000000}, {0, 0x408080},  {31, 0x008000}, {40, 0x400040}};
    for (const SCase& c : cases) {
        EXPECT_EQ(CIconOverlayCache::FieldDiscColour(c.field), c.colour) << c.field;
        CRasterImage picture(18, 22, 32);
        FillImageRect(&picture, 0, 0, 18, 22, 0x123456);
        CIconOverlayCache::DrawFieldDisc(&picture, c.field, 8);
        // The disc of 8 sits at (4, 8): its centre has the colour, the corner of its box not.
        EXPECT_EQ(GetPixelColor(&picture, 8, 12), c.colour) << c.field;
        EXPECT_EQ(GetPixelColor(&picture, 4, 8), 0x123456u) << c.field;
    }
}

TEST_F(IconOverlayCacheTest, FieldIconsFollowTheSlotsAndTheLeftPane)
{
    SetValue(*library, media, 3, 2);
    SetValue(*library, media, 6, 0);
    cache->ShowFieldIcon(6, 0, 0);
    cache->ShowFieldIcon(3, 2, 0);
    CImageBase* icons[16] = {};
    int owned[16] = {};
    struct SCase
    {
        int showAll, treeMode;
        int count;
    } cases[] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 2}};
    for (const SCase& c : cases) {
        host.showAllTagIcon = c.showAll;
        host.treeMode = c.treeMode;
        if (c.showAll) {
            cache->ShowAllFieldIcons();
            cache->ShowFieldIcon(6, 0, 0);
            cache->ShowFieldIcon(3, 2, 0);
        }
        const int n = cache->GetFieldIcons(media, icons, owned);
        // Showing all, other fields of the table may add theirs.
        if (c.showAll) {
            EXPECT_GE(n, c.count);
        } else {
            EXPECT_EQ(n, c.count) << c.treeMode;
        }
        for (int i = 0; i < n; ++i)
            if (owned[i])
                delete icons[i];
    }
    EXPECT_EQ(cache->ShowsAllIcons(), 1);
}

TEST_F(IconOverlayCacheTest, IconsFromTheSetOrComposed)
{
    int owned = -1;
    CImageBase* normal = cache->MakeFieldIcon(3, 2, false, &owned);
    ASSERT_NE(normal, nullptr) << "the skin's icon set holds field 3";
    EXPECT_EQ(owned, 0);
    CImageBase* grey = cache->MakeFieldIcon(3, 2, true, &owned);
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(grey, normal);
    EXPECT_EQ(cache->MakeFieldIcon(4, 1, false, &owned), cache->MakeFieldIcon(9, 0, false, &owned))
        << "field 4's tag 1 uses entry 18, which is also field 9's own";

    // Beyond the set: the tag background with the field's disc.
    std::unique_ptr<CImageBase> composed(cache->MakeFieldIcon(60, 0, false, &owned));
    ASSERT_NE(composed, nullptr);
    EXPECT_EQ(owned, 1);
    EXPECT_EQ(GetPixelColor(composed.get(), composed->width / 2, composed->height / 2 + 1),
              CIconOverlayCache::FieldDiscColour(60));

    std::unique_ptr<CRasterImage> drag = cache->MakeDragPicture(3, 2);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->width, 32);
}

// The pointer's picture while a tag is dragged: the drag picture with its background see-through,
// the tag's icon and the hand opaque in their own colours, the pointer on the hand.
TEST_F(IconOverlayCacheTest, TagDragCursorShowsTheIconOverTheHand)
{
    std::unique_ptr<CRasterImage> drag = cache->MakeDragPicture(3, 2);
    ASSERT_NE(drag, nullptr);
    const COleDataSource::SDragPicture cursor = cache->MakeDragCursor(3, 2);
    ASSERT_EQ(cursor.width, drag->width);
    ASSERT_EQ(cursor.height, drag->height);
    ASSERT_EQ(cursor.pixels.size(), static_cast<std::size_t>(drag->width * drag->height));
    const std::uint32_t background = GetPixelColor(drag.get(), 0, 0) & 0xFFFFFF;
    int opaque = 0;
    for (int y = 0; y < drag->height; ++y)
        for (int x = 0; x < drag->width; ++x) {
            const std::uint32_t colour = GetPixelColor(drag.get(), x, y) & 0xFFFFFF;
            const std::uint32_t pixel = cursor.pixels[static_cast<std::size_t>(y * drag->width + x)];
            if (colour == background) {
                EXPECT_EQ(pixel, 0u) << x << "," << y;
            } else {
                EXPECT_EQ(pixel, 0xFF000000u | colour) << x << "," << y;
                ++opaque;
            }
        }
    EXPECT_GT(opaque, 100) << "the icon and the hand show";
    // The pointer is on the hand, in the lower half, on an opaque pixel's column.
    EXPECT_GE(cursor.hotSpot.y, drag->height / 2);
    EXPECT_LT(cursor.hotSpot.y, drag->height);
    EXPECT_EQ(cursor.hotSpot.x, drag->width / 2);
}

TEST_F(IconOverlayCacheTest, SkinMarksLoad)
{
    EXPECT_NE(cache->GetVideoPicture(eMediaVideo), nullptr);
    EXPECT_NE(cache->GetVideoPicture(eMediaVideoScene), nullptr);
    EXPECT_EQ(cache->GetVideoPicture(eMediaPicture), nullptr);
    EXPECT_NE(cache->GetBirthdayPicture(), nullptr);
    EXPECT_NE(cache->GetDragHand(), nullptr);
    EXPECT_NE(cache->GetMusicPicture(), nullptr);
    struct SCase
    {
        int status;
        bool picture;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const SCase& c : cases) {
        library->SetFileStatus(media, c.status);
        int status = -1;
        EXPECT_EQ(cache->GetStatusPicture(media, &status) != nullptr, c.picture) << c.status;
        EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(cache->GetStatusPicture(media + 100), nullptr);
}

} // namespace
