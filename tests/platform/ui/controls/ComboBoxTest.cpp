/*
 * Drives CComboBox by its own calls, by window messages and by simulated mouse and key events, and
 * checks the outcome in selection, text, geometry and pixels. A fixture supplies a visible owner
 * window that logs the notices of control 60, so a test can compare their exact order and clear
 * the log between phases. While the drop list is open it is a window of its own that takes the
 * mouse, so list tests look it up after opening and speak to it in its own coordinates. A derived
 * combo box with flat colours makes measuring and drawing observable.
 */
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the combo box notices its children send.
class CComboOwner : public CWnd
{
public:
    // Notification codes in the order they arrived; a test clears it before a phase whose order it
    // compares whole.
    std::vector<WORD> codes;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        // The low word of wParam is the control's id, the high word its notification code. 60 is
        // the id each combo box here is created with, so one created with another id would leave
        // the log empty.
        if (LOWORD(wParam) == 60)
            codes.push_back(HIWORD(wParam));
        return TRUE;
    }
};

// An owner-drawn combo box that measures its items 20 high and records what it draws.
class COwnerCombo : public CComboBox
{
public:
    // The field and the list's rows both land here, in paint order, so tests clear it before each
    // grab.
    std::vector<std::pair<int, UINT>> drawn; // item and state
    std::vector<UINT> measured;

protected:
    void MeasureItem(MEASUREITEMSTRUCT* item) override
    {
        measured.push_back(item->itemID);
        // itemID is unsigned, so the field's -1 needs the cast to compare. The two heights differ
        // (18 for the field, 20 for an item) so that a mix-up of the two shows.
        if (item->itemID != static_cast<UINT>(-1))
            item->itemHeight = 20;
        else
            item->itemHeight = 18;
    }
    void DrawItem(DRAWITEMSTRUCT* item) override
    {
        drawn.push_back({static_cast<int>(item->itemID), item->itemState});
        // Flat colours let a single pixel tell the state: blue for selected, green for not.
        item->hDC->FillSolidRect(item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(0, 255, 0));
    }
};

struct ComboFixture : ::testing::Test
{
    CComboOwner owner;
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without an owner
    // window.
    void SetUp() override { ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{100, 100, 400, 400}, nullptr)); }
    // The combo boxes are locals of the test bodies, so they are gone before their owner is
    // destroyed here.
    void TearDown() override { owner.DestroyWindow(); }
    static CWnd* List(CComboBox& combo)
    {
        COMBOBOXINFO info;
        return GetComboBoxInfo(combo.GetSafeHwnd(), &info) ? CWnd::FromHandle(info.hwndList) : nullptr;
    }
    // A point of the combo box's client area as the drop list sees it (the list holds the mouse).
    static POINT InList(CWnd* list, CComboBox& combo, POINT p)
    {
        // The list has its own origin, so the point goes by way of screen coordinates.
        combo.ClientToScreen(&p);
        list->ScreenToClient(&p);
        return p;
    }
};

} // namespace

// Items keep their text and value; indices out of range answer CB_ERR and change nothing.
TEST_F(ComboFixture, ItemsAndValues)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 160, 200}, &owner, 60));
    EXPECT_EQ(combo.AddString("Beta"), 0);
    EXPECT_EQ(combo.AddString("Delta"), 1);
    // Inserting at 0 pushes Beta to 1 and Delta to 2; Gamma at 2 then gives Alpha, Beta, Gamma,
    // Delta.
    EXPECT_EQ(combo.InsertString(0, "Alpha"), 0);
    EXPECT_EQ(combo.SendMessage(CB_INSERTSTRING, 2, reinterpret_cast<LPARAM>("Gamma")), 2);
    EXPECT_EQ(combo.InsertString(9, "x"), CB_ERR);
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.SetItemData(3, 77), 3);
    EXPECT_EQ(combo.GetItemData(3), 77u);
    EXPECT_EQ(static_cast<int>(combo.SendMessage(CB_GETITEMDATA, 9, 0)), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(2), 2);
    EXPECT_EQ(combo.GetText(), "Gamma");
    // The result is the number of items left, 3. Gamma slides from index 2 to 1 and stays
    // selected.
    EXPECT_EQ(combo.DeleteString(0), 3);
    EXPECT_EQ(combo.GetCurSel(), 1) << "the selection follows its item";
    // An index past the end does more than fail: it also clears the selection, which goes from 1
    // to -1.
    EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), -1);
    RECT r;
    combo.GetClientRect(&r);
    EXPECT_LT(r.bottom, 40) << "closed, the combo is as high as its field";
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_TRUE(owner.codes.empty()) << "changes by the program are not reported";
}

// A click opens the list under the combo box; a click on an item chooses it and closes the list
// with the notices in the system's order; a click elsewhere closes it without a choice.
TEST_F(ComboFixture, DropListByMouse)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 160, 200}, &owner, 60));
    for (const char* s : {"One", "Two", "Three", "Four"})
        combo.AddString(s);
    combo.SetCurSel(0);
    QTest::mouseClick(combo.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
    ASSERT_TRUE(combo.GetDroppedState());
    CWnd* list = List(combo);
    ASSERT_NE(list, nullptr);
    RECT comboRect, listRect;
    combo.GetWindowRect(&comboRect);
    list->GetWindowRect(&listRect);
    EXPECT_EQ(listRect.left, comboRect.left);
    EXPECT_EQ(listRect.top, comboRect.bottom) << "the list hangs under the box";
    // Four rows plus one pixel of frame above and one below, which is why the first row starts at
    // y = 1.
    EXPECT_EQ(listRect.bottom - listRect.top, 4 * combo.GetItemHeight(0) + 2);
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_DROPDOWN}));

    // Item 2 ("Three") lies at 1 + 2 rows: the mouse moves there and clicks.
    const int itemY = 1 + 2 * combo.GetItemHeight(0) + 3;
    QWidget* w = list->Widget();
    QTest::mouseMove(w, QPoint(30, itemY));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, itemY));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, itemY));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // The open list holds the mouse capture, so closing must release it or later clicks would
    // still go to the list.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);

    owner.codes.clear();
    combo.ShowDropDown(TRUE);
    list = List(combo);
    ASSERT_NE(list, nullptr);
    // Highlights the first item, so that the selection still being 2 afterwards proves the
    // highlight was dropped and not chosen.
    list->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 1 + 3));
    // x = 250 lies right of the box, which is 150 wide. The list receives this click because it
    // holds the mouse.
    const POINT outside = InList(list, combo, POINT{250, 150});
    list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(outside.x, outside.y));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2) << "a click outside chooses nothing";
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// Closed, the arrow keys choose the next and previous items; open, they move the highlight, Enter
// chooses it and Escape leaves the choice as it was.
TEST_F(ComboFixture, KeysClosedAndOpen)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 160, 200}, &owner, 60));
    for (const char* s : {"One", "Two", "Three", "Four"})
        combo.AddString(s);
    // Nothing is selected yet, so Down goes from -1 to the first item.
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    combo.SendMessage(WM_KEYDOWN, VK_END, 1);
    EXPECT_EQ(combo.GetCurSel(), 3);
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(combo.GetCurSel(), 3) << "no item after the last";
    combo.SendMessage(WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(combo.GetCurSel(), 2);
    // The search starts after "Three", passes "Four" and wraps round to "One"; case does not
    // matter.
    combo.SendMessage(WM_CHAR, 'o', 1);
    EXPECT_EQ(combo.GetCurSel(), 0) << "a letter chooses the next item starting with it";
    // Five inputs but four notices: Down on the last item changed nothing and so reported nothing.
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));

    owner.codes.clear();
    // VK_F1 + 3 is F4, the key that opens the list.
    combo.SendMessage(WM_KEYDOWN, VK_F1 + 3, 1);
    ASSERT_TRUE(combo.GetDroppedState());
    // While open, the combo box claims its messages from the dialog, so Enter and Escape act on
    // the list.
    EXPECT_EQ(combo.SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_WANTMESSAGE, DLGC_WANTMESSAGE);
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(combo.GetCurSel(), 0) << "open, the keys only move the highlight";
    combo.SendMessage(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 0);
    // Reopened, the highlight starts at the chosen item 0 again, not where Escape left it, so one
    // Down and Enter choose item 1.
    combo.SendMessage(WM_KEYDOWN, VK_F1 + 3, 1);
    combo.SendMessage(WM_KEYDOWN, VK_DOWN, 1);
    combo.SendMessage(WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN, CBN_SELCHANGE,
                                              CBN_SELENDOK, CBN_CLOSEUP}));
}

// An owner-drawn combo box measures the field and the items through MeasureItem, draws the field
// with ODS_COMBOBOXEDIT and the open list's items with the highlighted one selected.
TEST_F(ComboFixture, OwnerDrawnItems)
{
    COwnerCombo combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, RECT{10, 10, 160, 200}, &owner, 60));
    // Both were measured during Create, the field first, then item 0 although the list is still
    // empty. With CBS_OWNERDRAWFIXED that one height serves all items.
    EXPECT_EQ(combo.measured, (std::vector<UINT>{static_cast<UINT>(-1), 0}));
    EXPECT_EQ(combo.GetItemHeight(-1), 18);
    EXPECT_EQ(combo.GetItemHeight(0), 20);
    RECT r;
    combo.GetClientRect(&r);
    EXPECT_EQ(r.bottom, 18 + 6);
    for (const char* s : {"One", "Two", "Three"})
        combo.AddString(s);
    combo.SetCurSel(1);
    combo.drawn.clear();
    // grab() paints the widget at once, so the drawing is recorded before the next line.
    const QImage face = combo.Widget()->grab().toImage();
    ASSERT_FALSE(combo.drawn.empty());
    EXPECT_EQ(combo.drawn.back().first, 1);
    EXPECT_TRUE(combo.drawn.back().second & ODS_COMBOBOXEDIT);
    COMBOBOXINFO info;
    GetComboBoxInfo(combo.GetSafeHwnd(), &info);
    // Green means the closed field was drawn without ODS_SELECTED. The mask drops the alpha byte.
    EXPECT_EQ(face.pixel(info.rcItem.left + 2, info.rcItem.top + 2) & 0xFFFFFF, 0x00FF00u);

    combo.ShowDropDown(TRUE);
    CWnd* list = List(combo);
    ASSERT_NE(list, nullptr);
    combo.drawn.clear();
    const QImage items = list->Widget()->grab().toImage();
    ASSERT_EQ(combo.drawn.size(), 3u);
    EXPECT_EQ(combo.drawn[1].second & ODS_SELECTED, ODS_SELECTED) << "the chosen item starts highlighted";
    // Rows are 20 high from y = 1, so 31 is the middle of row 1, the highlighted one, and 11 the
    // middle of row 0.
    EXPECT_EQ(items.pixel(5, 1 + 20 + 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(items.pixel(5, 1 + 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(items.height(), 3 * 20 + 2);
    combo.ShowDropDown(FALSE);
}

// A drop-down combo box has an edit field: typing is CBN_EDITCHANGE, choosing an item fills it.
TEST_F(ComboFixture, DropDownHasAnEditField)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 160, 200}, &owner, 60));
    combo.AddString("Red");
    combo.AddString("Green");
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(combo.GetSafeHwnd(), &info));
    auto* edit = dynamic_cast<CEdit*>(CWnd::FromHandle(info.hwndItem));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDlgCtrlID(), kComboEditId);
    QTest::keyClicks(edit->Field(), "Blue");
    EXPECT_EQ(combo.GetText(), "Blue");
    // One notice for each of the four letters typed.
    EXPECT_EQ(owner.codes.size(), 4u);
    EXPECT_EQ(owner.codes[0], CBN_EDITCHANGE);
    owner.codes.clear();
    QTest::keyClick(edit->Field(), Qt::Key_Down);
    EXPECT_EQ(combo.GetCurSel(), 0) << "the arrow keys in the field choose items";
    EXPECT_EQ(edit->GetText(), "Red");
    // Filling the field from the chosen item adds no CBN_EDITCHANGE; that notice is for typing.
    EXPECT_EQ(owner.codes, (std::vector<WORD>{CBN_SELCHANGE}));
}
