#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/tree/NodePicture.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Platform/ui/drawing/Dc.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

constexpr int kEvent = 8;
constexpr COLORREF kBack = RGB(246, 249, 252);
constexpr std::uint32_t kRed = 0xD02020, kGreen = 0x20B040, kBlue = 0x2040D0, kOlive = 0xA0A020;

// A picture of two halves, left and right (0xRRGGBB).
std::unique_ptr<CRasterImage> Halves(int w, int h, std::uint32_t left, std::uint32_t right)
{
    auto picture = std::make_unique<CRasterImage>(w, h, 32);
    std::uint8_t* bits = nullptr;
    if (picture->Lock(&bits) != 0 || !bits)
        return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t colour = x < w / 2 ? left : right;
            std::memcpy(bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * 4, &colour, 4);
        }
    picture->Unlock();
    return picture;
}

// The node pictures of the tree: the source cropped to a square from its middle, the mark at the
// top left, and the shadow along the right and bottom edges ending in the tree's background.
TEST(NodePicture, CropMarkAndShadow)
{
    auto wide = Halves(100, 50, kRed, kGreen);
    const SRgbColor blue{0x20, 0x40, 0xD0};
    auto mark = CRasterImage::CreateFilled(10, 10, 32, &blue);
    const std::uint32_t back = 0xF6F9FC;
    struct SCase
    {
        const char* name;
        CImageBase* source;
        CImageBase* mark;
        int x, y;
        std::uint32_t colour;
    } cases[] = {
        // The middle square of a 2:1 picture: both halves show, each in its side.
        {"left of the crop", wide.get(), nullptr, 3, 10, kRed},
        {"right of the crop", wide.get(), nullptr, 17, 10, kGreen},
        {"mark", wide.get(), mark.get(), 2, 2, kBlue},
        {"beside the mark", wide.get(), mark.get(), 17, 12, kGreen},
        {"no picture: grey", nullptr, nullptr, 8, 8, 0x808080},
        {"inner shadow column", wide.get(), nullptr, 21, 5, 0x727272},
        {"outer shadow column", wide.get(), nullptr, 22, 5, 0xA9A9A9},
        {"right edge", wide.get(), nullptr, 23, 5, back},
        {"inner shadow row", wide.get(), nullptr, 5, 21, 0x727272},
        {"outer shadow row", wide.get(), nullptr, 5, 22, 0xA9A9A9},
        {"bottom edge", wide.get(), nullptr, 5, 23, back},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<CRasterImage> node = MakeNodePicture(c.source, 24, c.mark, kBack);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->width, 24);
        EXPECT_EQ(node->height, 24);
        EXPECT_EQ(GetPixelColor(node.get(), c.x, c.y) & 0xFFFFFF, c.colour) << c.name;
    }
    EXPECT_EQ(MakeNodePicture(wide.get(), 3, nullptr, kBack), nullptr) << "too small for its shadow";
}

// The tree with its row painting within reach of the test.
class CPaintedTree : public CMediaTreeView
{
public:
    using CMediaTreeView::CMediaTreeView;
    using CMediaTreeView::PaintItem;
};

class TreePaintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        CTagTable* tags = library->GetTagTable();
        tags->GetField(kEvent)->flags |= 0x2;
        const int beach = library->AddTag(kEvent, 0xFFFF, -1, "Beach");
        const int hills = library->AddTag(kEvent, 0xFFFF, -1, "Hills");
        for (int i = 0; i < 4; ++i) {
            const MediaId id = AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg"));
            SetValue(*library, id, kEvent, i < 2 ? beach : hills);
            ids.push_back(id);
        }
        RebuildTreeFlat(*library);
        library->GroupNodeBy(0, kEvent);
        host.storedPictures[ids[0]] = CFakeBrowserHost::Solid(64, 48, kRed);
        host.storedPictures[ids[1]] = CFakeBrowserHost::Solid(64, 48, kOlive);
        host.storedPictures[ids[2]] = CFakeBrowserHost::Solid(64, 48, kGreen);
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr));
        view = std::make_unique<CPaintedTree>(library->GetMediaTree(), kBack);
        ASSERT_TRUE(view->Create(&owner, RECT{0, 0, 300, 400}, 7));
    }
    void TearDown() override
    {
        view->DestroyWindow();
        view.reset();
        owner.DestroyWindow();
        g_mediaLibrary = nullptr;
    }
    HTREEITEM ItemOf(const char* prefix) const
    {
        std::vector<HTREEITEM> pending{view->GetRootItem()};
        while (!pending.empty()) {
            HTREEITEM item = pending.back();
            pending.pop_back();
            if (view->GetItemText(item).rfind(prefix, 0) == 0)
                return item;
            for (HTREEITEM c = view->GetChildItem(item); c; c = view->GetNextSiblingItem(c))
                pending.push_back(c);
        }
        return nullptr;
    }
    // Paints the item's row into a picture of the client area; the colour (0xRRGGBB) at a point.
    struct SPainted
    {
        std::unique_ptr<CMemoryDC> dc;
        CMediaTreeView::ItemParts parts{};
        std::uint32_t At(int x, int y) const
        {
            const auto* row = static_cast<const std::uint8_t*>(dc->Pixels()) + static_cast<std::ptrdiff_t>(y) * dc->Pitch();
            std::uint32_t bgrx = 0;
            std::memcpy(&bgrx, row + x * 4, 4);
            return bgrx & 0xFFFFFF;
        }
        std::uint32_t IconCentre() const { return At((parts.icon.left + parts.icon.right) / 2, (parts.icon.top + parts.icon.bottom) / 2); }
    };
    SPainted Paint(HTREEITEM item) const
    {
        SPainted out;
        out.dc = std::make_unique<CMemoryDC>(300, 400, RGB(1, 2, 3));
        EXPECT_TRUE(view->GetItemParts(item, &out.parts));
        RECT row{};
        EXPECT_TRUE(view->GetItemRect(item, &row));
        row.left = 0, row.right = 300;
        view->PaintItem(*out.dc, item, row);
        return out;
    }
    void Touch(MediaId id, std::uint32_t seconds)
    {
        FILETIME& time = library->GetMediaTable()->GetRecord(id)->info.modificationTime;
        time.dwLowDateTime += seconds * 10000000u;
    }

    CFakeTexts texts{{{12129, "All"}}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    std::vector<MediaId> ids;
    CWnd owner;
    std::unique_ptr<CPaintedTree> view;
};

// A row: the tree's background, the node's picture from its first media's thumbnail, kept while
// that media and its file's time stay and made again when the file changed or another media
// came first; the selected row's label on the selection colour.
TEST_F(TreePaintingTest, RowsShowTheFirstMediasPictureAndTheSelection)
{
    HTREEITEM beach = ItemOf("Beach");
    HTREEITEM hills = ItemOf("Hills");
    ASSERT_NE(beach, nullptr);
    ASSERT_NE(hills, nullptr);
    SPainted painted = Paint(beach);
    EXPECT_EQ(painted.IconCentre(), kRed);
    EXPECT_EQ(painted.At(295, (painted.parts.label.top + painted.parts.label.bottom) / 2), 0xF6F9FCu) << "background";
    EXPECT_EQ(Paint(hills).IconCentre(), kGreen);

    // The stored thumbnail changes but the file did not: the row keeps the picture it made.
    host.storedPictures[ids[0]] = CFakeBrowserHost::Solid(64, 48, kBlue);
    EXPECT_EQ(Paint(beach).IconCentre(), kRed);
    Touch(ids[0], 5);
    EXPECT_EQ(Paint(beach).IconCentre(), kBlue) << "the file changed: the picture is made again";

    // Hidden, the first media gives way to the next one: its picture.
    library->SetHidden(&ids[0], 1, 1);
    EXPECT_EQ(Paint(beach).IconCentre(), kOlive);

    // The selected row's label stands on the selection colour inside the mark's yellow frame; the
    // others' on the background.
    view->SelectItem(hills);
    painted = Paint(hills);
    EXPECT_EQ(painted.At(painted.parts.label.left, painted.parts.label.top + 1), 0xA5BFD4u);
    EXPECT_EQ(painted.At(painted.parts.label.left, painted.parts.label.top), 0xFFFF00u) << "the mark";
    painted = Paint(beach);
    EXPECT_EQ(painted.At(painted.parts.label.left, painted.parts.label.top + 1), 0xF6F9FCu);
}

} // namespace
