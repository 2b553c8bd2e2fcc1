/*
 * Checks the owner-drawn skin menu from item list to chosen command. The fixture writes small
 * pictures to a temporary folder and sets the menu colours that the drawing checks compare
 * against. The first tests hand items to a menu and call its measure and draw handlers directly,
 * reading pixels back from a memory context. The later ones open real popups through
 * TrackSkinPopupMenu, which blocks, so their keys and mouse messages are queued beforehand and run
 * inside the menu's own loop.
 */
#include "Main/core/codecs/ImageFile.h"
#include "Main/ui/controls/GraphMenu.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr COLORREF kHighlight = RGB(151, 181, 206);
constexpr COLORREF kHighlightText = RGB(249, 251, 251);

// Writes BMP data under the ".UI" name, so "icon" ends up as icon.UI while the menu is given the
// bare name. A failed assertion here leaves only this helper, and the calling SetUp goes on.
void SavePicture(const CTempFolder& folder, const std::string& name, const std::string& recipe)
{
    auto picture = MakeTestPicture(recipe);
    ASSERT_TRUE(SaveBmpImage(picture.get(), folder.Path(name + ".UI").c_str()));
}

// Pictures of the menu tests: a background, an item picture with white corners, a check mark.
struct MenuFixture : ::testing::Test
{
    CTempFolder folder;
    void SetUp() override
    {
        SetMenuColors(0, static_cast<int>(kHighlight), static_cast<int>(kHighlightText), RGB(255, 255, 255));
        SavePicture(folder, "menubg", "c304050_100x200");
        SavePicture(folder, "check", "c00ff00_10x10");
        SavePicture(folder, "MenuChecked", "c00ff00_10x10");
        auto icon = MakeTestPicture("c0000ff_16x12");
        // Whitens the whole top and bottom rows, not just the corners: rows 0 and 11 of 12, three
        // bytes per pixel. Byte order does not matter because white is 0xFF in each channel.
        for (int x = 0; x < 16; ++x)
            for (int y : {0, 11})
                std::memset(icon->pixels + y * icon->pitch + 3 * x, 0xFF, 3);
        ASSERT_TRUE(SaveBmpImage(icon.get(), folder.Path("icon.UI").c_str()));
    }
};

MEASUREITEMSTRUCT Measure(CGraphMenu& menu, CGraphMenuItem* item)
{
    MEASUREITEMSTRUCT m;
    // The item travels as an integer in itemData, so it must stay alive during the call. The
    // height and width that the tests read are the ones MeasureItem stores in the structure.
    m.itemData = reinterpret_cast<std::uintptr_t>(item);
    menu.MeasureItem(&m);
    return m;
}

// Draws one item into a memory context of 120 x 20 and answers it.
std::unique_ptr<CMemoryDC> Draw(CGraphMenu& menu, CGraphMenuItem* item, UINT state)
{
    // Each call gets a new context, so pixels from an earlier state cannot satisfy a later check.
    auto dc = std::make_unique<CMemoryDC>(120, 20);
    DRAWITEMSTRUCT d;
    d.CtlType = ODT_MENU;
    d.itemState = state;
    d.hDC = dc.get();
    d.rcItem = RECT{0, 0, 120, 20};
    d.itemData = reinterpret_cast<std::uintptr_t>(item);
    menu.DrawItem(&d);
    return dc;
}

COLORREF Pixel(const CMemoryDC& dc, int x, int y)
{
    // Rows are Pitch() bytes apart and a pixel takes four bytes, blue first, so the channels are
    // swapped back when building the COLORREF.
    const auto* p = static_cast<const std::uint8_t*>(dc.Pixels()) + y * dc.Pitch() + 4 * x;
    return RGB(p[2], p[1], p[0]);
}

bool HasPixel(const CMemoryDC& dc, COLORREF colour, RECT area)
{
    // The right and bottom edges are exclusive. The match is exact, so text is found only if at
    // least one of its pixels has the pure colour, not one blended with the fill.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (Pixel(dc, x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST_F(MenuFixture, ItemsAreMeasuredByPictureTextShortcutAndBackground)
{
    CGraphMenu menu;
    menu.SetFolder(folder.Path().c_str());
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(1, "Open", "icon", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(2, "Open", "icon", "Ctrl+O"));
    // An item made from a number alone is a separator; without a background it measures 4 pixels
    // high.
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(3, "No picture", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(4, "Missing picture", "nosuchpicture"));
    ASSERT_EQ(menu.AppendItems(&items), 5);
    auto& list = menu.ItemList();
    const MEASUREITEMSTRUCT withPicture = Measure(menu, list[0].get());
    EXPECT_EQ(withPicture.itemHeight, 16u); // picture height + 4
    EXPECT_GT(Measure(menu, list[1].get()).itemWidth, withPicture.itemWidth + 8);
    EXPECT_EQ(Measure(menu, list[2].get()).itemHeight, 4u);
    const MEASUREITEMSTRUCT plain = Measure(menu, list[3].get());
    const MEASUREITEMSTRUCT missing = Measure(menu, list[4].get());
    // Without a picture: text height + 8; the icon column is the first picture's width (16).
    EXPECT_GT(plain.itemHeight, 8u);
    EXPECT_EQ(plain.itemHeight, missing.itemHeight);
    EXPECT_EQ(list[4]->picture, nullptr);

    // A background of height 200 for 5 items: each 40 high and 12 narrower than the picture.
    menu.LoadBackground("menubg");
    // The background overrides the content's own size, even for the separator, which grows from 4
    // to 200 / 5 = 40. The width is 100 - 12 = 88.
    for (auto& item : list) {
        const MEASUREITEMSTRUCT m = Measure(menu, item.get());
        EXPECT_EQ(m.itemHeight, 40u);
        EXPECT_EQ(m.itemWidth, 88u);
    }
}

TEST_F(MenuFixture, AppendingTakesTheListClearsChecksAndRefusesHugeLists)
{
    CGraphMenu menu;
    CGraphMenuItemList items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(std::make_unique<CGraphMenuItem>(i + 1, "Item", nullptr));
        items.back()->checked = 1;
    }
    // Appending moves the items out of the caller's list, so from here on they are reached through
    // ItemList().
    ASSERT_EQ(menu.AppendItems(&items), 3);
    EXPECT_TRUE(items.empty());
    for (auto& item : menu.ItemList())
        EXPECT_EQ(item->checked, 0);
    menu.SetItemChecked(7, 1); // ignored
    EXPECT_EQ(menu.GetMenuItemCount(), 3);

    CGraphMenuItemList huge;
    for (int i = 0; i < 1001; ++i)
        huge.push_back(std::make_unique<CGraphMenuItem>(i, "x", nullptr));
    // A refused list is left whole: all 1001 items still belong to the caller.
    EXPECT_EQ(menu.AppendItems(&huge), 0);
    EXPECT_EQ(huge.size(), 1001u);
    EXPECT_EQ(menu.AppendItems(nullptr), 0);
    // Long texts are left out.
    CGraphMenuItem tooLong(1, std::string(260, 'a').c_str(), nullptr, "Ctrl+Alt+Shift+Something-very-long");
    // An overlong text is dropped entirely rather than cut to fit.
    EXPECT_TRUE(tooLong.text.empty());
    EXPECT_TRUE(tooLong.shortcut.empty());
}

TEST_F(MenuFixture, ItemsAreDrawnInTheMenuColours)
{
    CGraphMenu menu;
    menu.SetFolder(folder.Path().c_str());
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(1, "Delete", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(2, "Open", "icon", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(3, "Sort", nullptr));
    items[0]->SetEnabled(0);
    menu.AppendItems(&items);
    auto& list = menu.ItemList();
    for (auto& item : list)
        Measure(menu, item.get());

    // A selected disabled item: highlight fill, text in the highlight-text colour.
    auto dc = Draw(menu, list[0].get(), ODS_SELECTED | ODS_DISABLED | ODS_GRAYED);
    EXPECT_EQ(Pixel(*dc, 119, 0), kHighlight);
    // The fill is the highlight colour, so a highlight-text pixel in this area can only come from
    // the text.
    EXPECT_TRUE(HasPixel(*dc, kHighlightText, RECT{20, 0, 110, 20}));
    // Unselected: the highlight-text colour is the fill, the picture keeps its white corners...
    dc = Draw(menu, list[1].get(), 0);
    EXPECT_EQ(Pixel(*dc, 119, 19), kHighlightText);
    // The 12-pixel picture is centred in the 20-pixel item, from y = (20 - 12) / 2 = 4. Thus y = 4
    // hits its white top row and y = 10 its blue body.
    EXPECT_EQ(Pixel(*dc, 5, 10), RGB(0, 0, 255));
    EXPECT_EQ(Pixel(*dc, 5, 4), RGB(255, 255, 255));
    // ...and when selected its corner colour takes the highlight.
    dc = Draw(menu, list[1].get(), ODS_SELECTED);
    EXPECT_EQ(Pixel(*dc, 5, 4), kHighlight);
    EXPECT_EQ(Pixel(*dc, 5, 10), RGB(0, 0, 255));
    // A checked item shows the check picture at the right.
    menu.SetItemChecked(2, 1);
    dc = Draw(menu, list[2].get(), 0);
    // The 10-pixel check picture ends 4 pixels before the right edge, so it starts at x = 106 and
    // the probe at 109 is inside it.
    EXPECT_EQ(Pixel(*dc, 120 - 10 - 4 + 3, 3), RGB(0, 255, 0));
}

namespace {

// Runs the steps on the open popup once the menu's loop runs.
void WhenOpen(std::function<void(CWnd* root)> steps)
{
    // The zero timer fires only once an event loop runs, so this must be called before the
    // blocking tracking call. The steps are copied because this function has returned by then.
    // They must end by closing the menu, or tracking would keep waiting.
    QTimer::singleShot(0, [steps] {
        auto popups = CMenu::TrackedPopupWindows();
        ASSERT_FALSE(popups.empty());
        steps(popups.front());
    });
}

CGraphMenuItemList ThreeItems()
{
    // Five entries in all: four commands and a separator at index 2.
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(11, "First", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(12, "Second", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(13, "Third", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(14, "Fourth", nullptr));
    return items;
}

} // namespace

TEST_F(MenuFixture, TrackingAnswersTheChosenCommand)
{
    CRecordingParent owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr));

    // Keys: down twice and Enter choose the second item.
    auto items = ThreeItems();
    WhenOpen([](CWnd* root) {
        // Nothing is selected when the popup opens: the first Down reaches index 0 and the second
        // index 1, which is command 12.
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 10, 10, &items, folder.Path().c_str(), -1, 0, nullptr), 12);
    ASSERT_EQ(owner.Count(WM_COMMAND), 1);
    EXPECT_EQ(LOWORD(owner.received[0].wParam), 12);
    ASSERT_EQ(items.size(), 5u); // handed back
    for (auto& item : items)
        EXPECT_EQ(item->checked, 0);

    // The mouse over a background of 5 items of 40: the release on the fourth item chooses it; the
    // separator above it is skipped by the keys but is an item of its own.
    WhenOpen([](CWnd* root) {
        // y = 1 + 3 * 40 + 20 = 141: one pixel of border, three rows of 40, then half a row, which
        // is the middle of index 3. The separator at index 2 takes up a full row.
        root->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 1 + 3 * 40 + 20));
        root->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 1 + 3 * 40 + 20));
    });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 10, 10, &items, folder.Path().c_str(), 1, 0, "menubg"), 13);
    // The argument 1 is the index of the item to check, independent of the item chosen.
    EXPECT_EQ(items[1]->checked, 1);

    // Escape, a click outside and a disabled item choose nothing.
    owner.received.clear();
    WhenOpen([](CWnd* root) { root->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 10, 10, &items, nullptr, 5, 0, nullptr), 0);
    for (auto& item : items)
        EXPECT_EQ(item->checked, 0); // index == count checks nothing
    WhenOpen([](CWnd* root) { root->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-50, -50)); });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 100, 100, &items, nullptr, -1, 0, nullptr), 0);
    items[0]->SetEnabled(0);
    WhenOpen([](CWnd* root) {
        // A release on the disabled first item neither chooses it nor closes the popup, so Escape
        // is needed to end the loop.
        root->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 5));
        root->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 10, 10, &items, nullptr, -1, 1, nullptr), 0);
    // Covers all three trackings since the list was cleared.
    EXPECT_EQ(owner.Count(WM_COMMAND), 0);
}

TEST_F(MenuFixture, SubmenusOpenAndTheirCommandsAreChosen)
{
    CRecordingParent owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr));
    CGraphMenu sub;
    sub.CreatePopupMenu();
    CGraphMenuItemList subItems;
    subItems.push_back(std::make_unique<CGraphMenuItem>(21, "By date", nullptr));
    subItems.push_back(std::make_unique<CGraphMenuItem>(22, "By name", nullptr));
    sub.AppendItems(&subItems);

    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(11, "Open", nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(12, "Sort", nullptr));
    // The item points to a menu on the stack, which must therefore outlive the tracking call.
    items.back()->submenu = &sub;
    int opened = 0;
    WhenOpen([&opened](CWnd* root) {
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
        // Counted while both popups are open and checked after tracking returns, when none are
        // left.
        opened = static_cast<int>(CMenu::TrackedPopupWindows().size());
        // Keys still go to the root window but now move in the submenu: two Downs reach its second
        // entry, command 22.
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(TrackSkinPopupMenu(&owner, 10, 10, &items, nullptr, -1, 1, nullptr), 22);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(CMenu::TrackedPopupWindows().empty());
    ASSERT_EQ(owner.Count(WM_COMMAND), 1);
    EXPECT_EQ(LOWORD(owner.received[0].wParam), 22);
}
