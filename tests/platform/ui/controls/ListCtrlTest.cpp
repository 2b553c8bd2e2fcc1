#include "Platform/ui/controls/ListCtrl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Pump(int ms = 30)
{
    PumpMessagesUntil([] { return false; }, ms);
}

// A parent that keeps every list notification, and draws the cells of column 1 itself in a colour
// of the row when asked to.
class CListOwner : public CWnd
{
public:
    struct Notice
    {
        UINT code;
        int item;
        int subItem;
        UINT oldState;
        UINT newState;
    };
    std::vector<Notice> notices;
    std::vector<DWORD> stages;
    bool drawColumn1 = false;

    int Count(UINT code) const
    {
        int n = 0;
        for (const Notice& x : notices)
            n += x.code == code;
        return n;
    }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            stages.push_back(draw->nmcd.dwDrawStage);
            if (!drawColumn1)
                return FALSE;
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT || draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                *result = CDRF_NOTIFYSUBITEMDRAW;
                return TRUE;
            }
            if (draw->iSubItem == 1) {
                draw->nmcd.hdc->FillSolidRect(draw->nmcd.rc, RGB(10 * static_cast<int>(draw->nmcd.dwItemSpec), 200, 0));
                *result = CDRF_SKIPDEFAULT;
                return TRUE;
            }
            return FALSE;
        }
        auto* list = reinterpret_cast<NMLISTVIEW*>(lParam);
        notices.push_back({header->code, list->iItem, list->iSubItem, list->uOldState, list->uNewState});
        return FALSE;
    }
};

struct ListFixture : ::testing::Test
{
    CListOwner owner;
    CListCtrl list;
    void SetUp() override
    {
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 320, 240}, nullptr));
        ASSERT_TRUE(list.Create(WS_VISIBLE, RECT{10, 10, 310, 110}, &owner, 55));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Size", LVCFMT_RIGHT, 60);
        list.InsertColumn(2, "Date", LVCFMT_LEFT, 80);
        for (int row = 0; row < 5; ++row) {
            list.InsertItem(row, ("file " + std::to_string(row)).c_str());
            list.SetItemText(row, 1, std::to_string(row * 100).c_str());
        }
    }
    void TearDown() override { owner.DestroyWindow(); }
    POINT CellCentre(int row, int column)
    {
        RECT r;
        list.GetSubItemRect(row, column, LVIR_BOUNDS, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Click(POINT p, UINT message = WM_LBUTTONDOWN)
    {
        list.SendMessage(message, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
};

} // namespace

// A click selects and focuses the row under it and tells the parent which cell it hit; a click on
// the check box toggles it, and so does the space bar for the focused row; a double click is
// reported after acting as a click.
TEST_F(ListFixture, ClicksSelectAndCheckBoxesToggle)
{
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    EXPECT_FALSE(list.GetCheck(2));
    EXPECT_EQ(list.GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "an unchecked box";

    Click(CellCentre(2, 1));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    ASSERT_EQ(owner.Count(NM_CLICK), 1);
    EXPECT_EQ(owner.notices.back().item, 2);
    EXPECT_EQ(owner.notices.back().subItem, 1);
    EXPECT_FALSE(list.GetCheck(2)) << "a click on the text leaves the box";

    RECT row3;
    list.GetItemRect(3, &row3, LVIR_BOUNDS);
    owner.notices.clear();
    Click(POINT{5, (row3.top + row3.bottom) / 2});
    EXPECT_TRUE(list.GetCheck(3));
    EXPECT_EQ(list.GetSelectedCount(), 1);
    bool sawCheck = false;
    for (const auto& n : owner.notices)
        sawCheck |= n.code == LVN_ITEMCHANGED && n.item == 3 && (n.oldState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(1) &&
                    (n.newState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
    EXPECT_TRUE(sawCheck);

    list.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_FALSE(list.GetCheck(3)) << "space toggles the focused row";
    list.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_TRUE(list.GetCheck(4));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);

    owner.notices.clear();
    Click(CellCentre(0, 2));
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(CellCentre(0, 2).x, CellCentre(0, 2).y));
    ASSERT_EQ(owner.Count(NM_DBLCLK), 1);
    EXPECT_EQ(owner.notices.back().item, 0);
    EXPECT_EQ(owner.notices.back().subItem, 2);

    // Outside every row: the selection goes, no row is reported.
    owner.notices.clear();
    Click(POINT{100, 95});
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(owner.notices.back().item, -1);
}

// The owner is asked for the whole list, then each row, then each cell; cells it draws keep its
// pixels, the others are drawn by the list with their text, a selected row in the highlight colour.
TEST_F(ListFixture, CustomDrawByCellAndDefaultDrawing)
{
    owner.drawColumn1 = true;
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    owner.Widget()->activateWindow();
    list.SetFocus();
    Pump();
    list.Invalidate(FALSE);
    owner.stages.clear();
    const QImage image = list.Widget()->grab().toImage();
    ASSERT_GE(owner.stages.size(), 1u + 5 * 4);
    EXPECT_EQ(owner.stages[0], CDDS_PREPAINT);
    EXPECT_EQ(owner.stages[1], CDDS_ITEMPREPAINT);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(owner.stages[static_cast<size_t>(i)], CDDS_ITEMPREPAINT | CDDS_SUBITEM);

    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        RECT cell;
        list.GetSubItemRect(row, 1, LVIR_BOUNDS, &cell);
        EXPECT_EQ(image.pixel(cell.left + 1, cell.top + 1) & 0xFFFFFF, static_cast<unsigned>((10 * row) << 16 | 200 << 8));
        EXPECT_EQ(image.pixel(cell.right - 1, cell.bottom - 1) & 0xFFFFFF, static_cast<unsigned>((10 * row) << 16 | 200 << 8));
    }
    // Row 1 is selected and the list has the focus: the highlight colour behind its name.
    RECT name;
    list.GetSubItemRect(1, 0, LVIR_BOUNDS, &name);
    EXPECT_EQ(image.pixel(name.right - 3, name.top + 3) & 0xFFFFFF, 0x316AC5u);
    // Row 0's name is drawn in black on white: dark pixels inside, none below the rows.
    list.GetSubItemRect(0, 0, LVIR_BOUNDS, &name);
    int dark = 0;
    for (int y = name.top; y < name.bottom; ++y)
        for (int x = name.left; x < name.right; ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    RECT last;
    list.GetItemRect(4, &last, LVIR_BOUNDS);
    EXPECT_EQ(image.pixel(5, last.bottom + 2) & 0xFFFFFF, 0xFFFFFFu);
}

// Rows are as high as the image lists ask; the hot item is the row under the mouse; many rows get
// a scroll bar that the wheel and the keys move.
TEST_F(ListFixture, RowHeightHotItemAndScrolling)
{
    const int plain = list.GetRowHeight();
    EXPECT_GT(plain, 10);
    CImageList rows;
    rows.Create(30, 30, ILC_COLOR, 4, 4);
    EXPECT_EQ(list.SendMessage(LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(&rows)), 0);
    EXPECT_EQ(list.GetRowHeight(), 30);
    RECT r;
    list.GetItemRect(2, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right, 240) << "as wide as the columns";

    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 65));
    EXPECT_EQ(list.SendMessage(LVM_GETHOTITEM, 0, 0), 2);
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(280, 65));
    EXPECT_EQ(list.GetHotItem(), -1) << "right of the columns is no row";
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
    list.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(list.GetHotItem(), -1);

    for (int row = 5; row < 40; ++row)
        list.InsertItem(row, "more");
    EXPECT_EQ(list.GetTopIndex(), 0);
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(list.GetTopIndex(), 3);
    list.GetItemRect(3, &r, LVIR_BOUNDS);
    EXPECT_EQ(r.top, 0);
    list.SendMessage(WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 39);
    RECT client;
    list.GetClientRect(&client);
    list.GetItemRect(39, &r, LVIR_BOUNDS);
    EXPECT_LE(r.bottom, client.bottom) << "the focused row is scrolled into view";
    EXPECT_EQ(list.HitTest(POINT{20, (r.top + r.bottom) / 2}), 39);
    list.SendMessage(WM_KEYDOWN, VK_HOME, 1);
    EXPECT_EQ(list.GetTopIndex(), 0);

    // Without a scroll bar of its own the list is scrolled by its owner only.
    CListCtrl bare;
    ASSERT_TRUE(bare.Create(WS_VISIBLE | LVS_NOSCROLL, RECT{10, 120, 310, 200}, &owner, 56));
    bare.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    for (int row = 0; row < 40; ++row)
        bare.InsertItem(row, "row");
    bare.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(bare.GetTopIndex(), 0);
    bare.EnsureVisible(30, FALSE);
    EXPECT_GT(bare.GetTopIndex(), 20);

    list.DeleteItem(0);
    EXPECT_EQ(list.GetItemText(0, 0), "file 1");
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}
