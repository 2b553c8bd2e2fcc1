/*
 * Exercises buttons, edits, popup menus, tooltips and group navigation as a program would meet
 * them, through window messages and simulated Qt input. Parent windows that log WM_COMMAND show
 * which notices arrive, and derived controls log what their handlers see or paint plain colours
 * that one pixel can verify. Tracking a menu blocks, so those tests queue a timer beforehand that
 * works the menu from inside its loop. Focus changes need the message loop to run, so the edit
 * tests pump it between steps before looking at the result.
 */
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class CCommandSink : public CWnd
{
public:
    // Whole wParam values in order of arrival: the control or menu id in the low word, the
    // notification code in the high word.
    std::vector<WPARAM> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
};

class CColourButton : public CButton
{
public:
    std::vector<UINT> states;

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override
    {
        states.push_back(item->itemState);
        // Red while pushed, blue while up.
        item->hDC->FillSolidRect(item->rcItem, (item->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
};

} // namespace

// A button is drawn pushed while the mouse holds it over the button, and a release over it clicks.
TEST(Controls, OwnerDrawnButtonClicksOnReleaseOverIt)
{
    CCommandSink parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CColourButton button;
    ASSERT_TRUE(button.Create("OK", WS_VISIBLE | BS_OWNERDRAW, RECT{10, 10, 90, 40}, &parent, 42));
    QWidget* w = button.Widget();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(button.IsPushed());
    // The grab repaints the button in its present state, so red here means DrawItem was told
    // ODS_SELECTED.
    EXPECT_EQ(w->grab().toImage().pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(parent.commands[0], MAKEWPARAM(42, BN_CLICKED));
    EXPECT_EQ(w->grab().toImage().pixel(5, 5) & 0xFFFFFF, 0x0000FFu);

    // Pressed, dragged off and released away: drawn up again, no click.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // x = 150 is beyond the button's width of 80. The button still has to follow the mouse there,
    // or it would stay pushed.
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 5));
    EXPECT_FALSE(button.IsPushed());
    button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(150, 5));
    EXPECT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// WS_GROUP starts a group that runs to the next sibling with that style: a, b and c form one, d
// another. From c the next is a again, backwards (TRUE) from a it is c, and d, alone in its group,
// is its own neighbour.
TEST(Controls, GroupsOfSiblingControlsWrapAround)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CButton a, b, c, d;
    ASSERT_TRUE(a.Create("a", WS_VISIBLE | WS_GROUP, RECT{0, 0, 10, 10}, &parent, 1));
    ASSERT_TRUE(b.Create("b", WS_VISIBLE, RECT{0, 20, 10, 30}, &parent, 2));
    ASSERT_TRUE(c.Create("c", WS_VISIBLE, RECT{0, 40, 10, 50}, &parent, 3));
    ASSERT_TRUE(d.Create("d", WS_VISIBLE | WS_GROUP, RECT{0, 60, 10, 70}, &parent, 4));
    EXPECT_EQ(GetNextDlgGroupItem(&parent, &a), &b);
    EXPECT_EQ(GetNextDlgGroupItem(&parent, &c), &a);
    EXPECT_EQ(GetNextDlgGroupItem(&parent, &a, TRUE), &c);
    EXPECT_EQ(GetNextDlgGroupItem(&parent, &d), &d);
}

// The CEdit window wraps a Qt field. The test checks that the field's typing, colours, font and
// size stay in step with the window's, and that only changes by the user reach the parent.
TEST(Controls, EditReportsChangesAndTakesFontAndColours)
{
    CCommandSink parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, RECT{10, 10, 190, 30}, &parent, 7));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    ASSERT_NE(field, nullptr);
    // The field fills the window: 190 - 10 = 180 wide and 30 - 10 = 20 high.
    EXPECT_EQ(field->geometry(), QRect(0, 0, 180, 20));
    QTest::keyClicks(field, "hi");
    EXPECT_EQ(edit.GetText(), "hi");
    // One EN_CHANGE for each of the two characters.
    ASSERT_EQ(parent.commands.size(), 2u);
    EXPECT_EQ(parent.commands[0], MAKEWPARAM(7, EN_CHANGE));
    edit.SetText("set by code"); // changes made by the program are not reported
    EXPECT_EQ(parent.commands.size(), 2u);
    edit.ApplyColors(RGB(1, 2, 3), RGB(250, 240, 230));
    // The second colour is the background, which Qt keeps as the palette's Base.
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(250, 240, 230));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(140, "Arial"));
    // wParam carries the address of the CFont object.
    edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&font), 0);
    EXPECT_EQ(field->font().family(), font.Font().family());
    // MoveWindow takes a width and a height, not the right and bottom edges that RECT holds.
    edit.MoveWindow(10, 10, 100, 40);
    EXPECT_EQ(field->geometry(), QRect(0, 0, 100, 40));

    // WS_BORDER: the window draws a one-pixel frame around the field, which stays inside it.
    CEdit bordered;
    ASSERT_TRUE(bordered.Create(WS_VISIBLE | WS_BORDER, RECT{10, 60, 110, 80}, &parent, 9));
    // 100 by 20 less one pixel on each side leaves 98 by 18 at (1, 1).
    EXPECT_EQ(bordered.Field()->geometry(), QRect(1, 1, 98, 18));
    bordered.MoveWindow(10, 60, 60, 30);
    EXPECT_EQ(bordered.Field()->geometry(), QRect(1, 1, 58, 28));
    bordered.Invalidate();
    // Sending WM_PAINT draws the frame now, without waiting for the message loop.
    bordered.SendMessage(WM_PAINT);
    std::uint32_t corner = 0;
    // After the move the window is 60 by 30, so (59, 29) is its last pixel, on the frame's corner.
    // One pixel takes the 4 bytes of the buffer.
    ASSERT_TRUE(ReadWindowPixels(bordered.GetSafeHwnd(), RECT{59, 29, 60, 30}, &corner, 4));
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // COLORREF keeps red in the low byte while the pixel read has it in bits 16 to 23, so the
    // channels are put in the pixel's order before comparing.
    EXPECT_EQ(corner & 0xFFFFFFu, (GetRValue(frame) << 16u) | (GetGValue(frame) << 8u) | GetBValue(frame));
}

// Tracks one menu twice by keyboard. The positions are 0 "One", 1 the separator, 2 "Two" (greyed
// at first) and 3 "Three"; the separator counts as an item.
TEST(Controls, PopupMenuReturnsOrSendsTheChosenCommand)
{
    CCommandSink owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 31, "One"));
    ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR, 0));
    ASSERT_TRUE(menu.AppendMenu(MF_STRING | MF_GRAYED, 32, "Two"));
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 33, "Three"));
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    // Position 9 does not exist among the four items.
    EXPECT_EQ(menu.EnableMenuItem(9, MF_BYPOSITION | MF_GRAYED), -1);

    // Down skips the separator; a greyed item cannot be chosen.
    QTimer::singleShot(0, [] {
        // This runs inside TrackPopupMenu's loop. The first Down highlights "One", the second
        // passes the separator to "Two", where Return does nothing and the menu stays open. The
        // third reaches "Three" and Return chooses it.
        CWnd* root = CMenu::TrackedPopupWindows().at(0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
        root->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        root->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    // With TPM_RETURNCMD the chosen id is only returned; the owner hears no command.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 20, 20, &owner), 33);
    EXPECT_TRUE(owner.commands.empty());
    EXPECT_TRUE(CMenu::TrackedPopupWindows().empty());

    menu.EnableMenuItem(2, MF_BYPOSITION | MF_ENABLED);
    QTimer::singleShot(0, [] {
        // With nothing highlighted, Up starts at the last item, "Three"; the second Up reaches
        // "Two", which can now be chosen.
        CWnd* root = CMenu::TrackedPopupWindows().at(0);
        root->SendMessage(WM_KEYDOWN, VK_UP, 0);
        root->SendMessage(WM_KEYDOWN, VK_UP, 0);
        root->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    });
    // Without TPM_RETURNCMD the owner gets the command, and the call still returns the id.
    EXPECT_EQ(menu.TrackPopupMenu(0, 20, 20, &owner), 32);
    ASSERT_EQ(owner.commands.size(), 1u);
    EXPECT_EQ(LOWORD(owner.commands[0]), 32);
}

// A tip's text is looked up by the window it was added for, and updating it replaces the text for
// that window.
TEST(Controls, ToolTips)
{
    CWnd window;
    ASSERT_TRUE(window.Create("w", WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr));
    CToolTipCtrl tips;
    tips.AddTool(&window, "Zoom in");
    EXPECT_EQ(tips.GetText(&window), "Zoom in");
    tips.UpdateTipText("Zoom out", &window);
    EXPECT_EQ(tips.GetText(&window), "Zoom out");
}

// A menu opened near the screen's corner or its right edge stays on the screen and opens on the
// other side of the point, never under the pointer that opened it (whose release would choose the
// item there); away from the edges it opens at the point.
TEST(Controls, PopupMenusStayOnTheScreen)
{
    CWnd owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 1, "A rather long menu item");
    menu.AppendMenu(MF_STRING, 2, "Another item");
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenWidth, 0);
    // Near both edges, near the right one, near the bottom one, and near neither.
    const POINT points[] = {{screenWidth - 5, screenHeight - 5}, {screenWidth - 5, 40}, {40, screenHeight - 5}, {40, 40}};
    for (const POINT& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        RECT shown{};
        // Capturing a loop local by reference is sound here because the timer fires before
        // TrackPopupMenu returns, and Escape is what makes it return.
        QTimer::singleShot(0, [&shown] {
            CWnd* root = CMenu::TrackedPopupWindows().at(0);
            root->GetWindowRect(&shown);
            root->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        });
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, p.x, p.y, &owner), 0);
        EXPECT_LE(shown.right, screenWidth);
        EXPECT_LE(shown.bottom, screenHeight);
        // An all-zero rectangle would pass the two checks above, so this one proves that a real
        // menu was measured.
        EXPECT_GT(shown.right - shown.left, 50);
        // Near the right edge the menu ends at the point: one 100 wide opened at x = 1915 has its
        // left at 1815. The next line does the same for the bottom edge.
        EXPECT_EQ(shown.left, p.x < screenWidth / 2 ? p.x : p.x - (shown.right - shown.left));
        EXPECT_EQ(shown.top, p.y < screenHeight / 2 ? p.y : p.y - (shown.bottom - shown.top));
    }
}

namespace {

// Runs the message loop for the given milliseconds, since its condition never holds; focus changes
// get their time to arrive.
void Pump(int ms = 30)
{
    PumpMessagesUntil([] { return false; }, ms);
}

// An edit that refuses the letter x and records its key and focus messages.
class CNoXEdit : public CEdit
{
public:
    std::vector<UINT> keys;
    std::vector<std::string> textAfterChar;
    // The window that took the focus at each loss, or null when there was none.
    std::vector<HWND> killedFor;

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override
    {
        // Returning without the base call is what refuses the character, since the base does the
        // typing. It also leaves no entry in textAfterChar.
        if (character == 'x')
            return;
        // The base call must come first: the text read after it then already holds this character.
        CEdit::OnChar(character, repeat, flags);
        textAfterChar.push_back(GetText());
    }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        keys.push_back(key);
        CEdit::OnKeyDown(key, repeat, flags);
    }
    void OnKillFocus(CWnd* next) override { killedFor.push_back(next ? next->GetSafeHwnd() : nullptr); }
};

} // namespace

// Keys typed into an edit arrive as WM_KEYDOWN and WM_CHAR whose default processing edits the
// text, so a derived edit sees each change and can refuse a character; leaving the field is
// WM_KILLFOCUS naming the window that takes the focus.
TEST(Controls, EditKeysAreMessagesWithDefaultProcessing)
{
    CCommandSink parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CNoXEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_AUTOHSCROLL, RECT{10, 10, 190, 30}, &parent, 7));
    CEdit other;
    ASSERT_TRUE(other.Create(WS_VISIBLE, RECT{10, 40, 190, 60}, &parent, 8));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    QTest::keyClicks(field, "axb");
    EXPECT_EQ(edit.GetText(), "ab");
    EXPECT_EQ(edit.textAfterChar, (std::vector<std::string>{"a", "ab"})) << "the default runs inside the handler";
    // Virtual key codes, so letters are in upper case. X is here although its character was
    // refused, as the key message comes before the character.
    EXPECT_EQ(edit.keys, (std::vector<UINT>{'A', 'X', 'B'}));
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetText(), "a");
    edit.SendMessage(WM_CHAR, 'z', 1);
    EXPECT_EQ(edit.GetText(), "az") << "a posted character is typed too";
    // Home moves the caret to the front, so the q lands before "az".
    edit.SendMessage(WM_KEYDOWN, VK_HOME, 1);
    edit.SendMessage(WM_CHAR, 'q', 1);
    EXPECT_EQ(edit.GetText(), "qaz");
    // The five are a, b, Backspace, z and q; the refused x and the Home key changed no text.
    EXPECT_EQ(parent.commands.size(), 5u) << "each change by a key is EN_CHANGE";

    parent.Widget()->activateWindow();
    edit.SetFocus();
    Pump();
    other.SetFocus();
    Pump();
    ASSERT_EQ(edit.killedFor.size(), 1u);
    EXPECT_EQ(edit.killedFor[0], other.GetSafeHwnd());
}

// An edit that takes Tab for itself and records the keys and characters it hears.
class CTabEdit : public CEdit
{
public:
    std::vector<UINT> keys;
    std::vector<UINT> chars;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Adds its flag to the base answer, so what the edit already asks for is kept.
        if (message == WM_GETDLGCODE)
            return CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTTAB;
        return CEdit::WindowProc(message, wParam, lParam);
    }

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        keys.push_back(key);
        CEdit::OnKeyDown(key, repeat, flags);
    }
    void OnChar(UINT character, UINT repeat, UINT flags) override
    {
        chars.push_back(character);
        CEdit::OnChar(character, repeat, flags);
    }
};

// Tab leaves a one-line edit for the next control, unless the edit answers WM_GETDLGCODE with
// DLGC_WANTTAB: then Tab and Shift+Tab reach it as VK_TAB and a tab character, and the focus stays.
// A multi-line field types the tab.
TEST(Controls, EditTakesTabOnlyWhenItAsksForIt)
{
    CCommandSink parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CEdit plain;
    ASSERT_TRUE(plain.Create(WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 190, 30}, &parent, 7));
    CTabEdit wants;
    ASSERT_TRUE(wants.Create(WS_VISIBLE | WS_TABSTOP, RECT{10, 40, 190, 60}, &parent, 8));
    parent.Widget()->activateWindow();
    // Activation may take a while to come through, and without it no control gets the focus. The
    // assertion on GetFocus below stops the test before it types into a null focus widget.
    PumpMessagesUntil([&] { return parent.Widget()->isActiveWindow(); }, 2000);
    plain.SetFocus();
    Pump();
    ASSERT_EQ(CWnd::GetFocus(), &plain);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Pump();
    ASSERT_EQ(CWnd::GetFocus(), &wants) << "Tab moves on from an edit that does not want it";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Qt names Shift+Tab as Key_Backtab. QTest presses Shift itself first, which is why VK_SHIFT
    // stands between the two tabs in the recorded keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(CWnd::GetFocus(), &wants);
    EXPECT_EQ(wants.keys, (std::vector<UINT>{VK_TAB, VK_SHIFT, VK_TAB}));
    EXPECT_EQ(wants.chars, (std::vector<UINT>{'\t', '\t'}));
    EXPECT_EQ(wants.GetText(), "") << "a one-line field types no tab";

    CEdit multi;
    // A plain CEdit with no WM_GETDLGCODE override: ES_MULTILINE alone makes it keep the Tab.
    ASSERT_TRUE(multi.Create(WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, RECT{10, 70, 190, 95}, &parent, 9));
    multi.SetFocus();
    Pump();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(multi.GetText(), "\t") << "a multi-line field types its tab";
    EXPECT_EQ(CWnd::GetFocus(), &multi);
}

// A number edit takes digits only and no more characters than its limit.
TEST(Controls, NumberEditWithALimit)
{
    CCommandSink parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_NUMBER, RECT{10, 10, 190, 30}, &parent, 7));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    // The letter, the minus sign and the space are dropped, leaving "123".
    QTest::keyClicks(field, "1a2-3 ");
    EXPECT_EQ(edit.GetText(), "123");
    edit.SendMessage(EM_LIMITTEXT, 4, 0);
    EXPECT_EQ(edit.SendMessage(EM_GETLIMITTEXT, 0, 0), 4);
    // Three of the four places are taken, so 4 goes in and 5 and 6 are refused.
    QTest::keyClicks(field, "456");
    EXPECT_EQ(edit.GetText(), "1234");
    EXPECT_EQ(edit.SendMessage(WM_GETDLGCODE, 0, 0) & DLGC_WANTMESSAGE, 0) << "Enter and Escape stay the dialog's";
}
