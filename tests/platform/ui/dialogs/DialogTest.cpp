/*
 * Builds a small dialog template from text and tests the whole path from it: reading the template,
 * making the controls, running the dialog and reading the user's input back. A test loads the
 * module first, puts it in a resource handle scope so that the dialog can find template 500, and
 * then creates the dialog or runs it modally. Since a modal call blocks, the user's actions are
 * handed in beforehand as a callback that the dialog runs from inside its own message loop. The
 * callback sends keys, clicks and messages, and the test then checks the modal result and the
 * values the dialog stored when OK ran.
 */
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// The tests depend on this text down to its order: ten items, ids looked up by number, and a tab
// sequence that follows the lines. Ids 1 and 2 are what IDOK and IDCANCEL stand for. Adding,
// moving or resizing a line means adjusting the expected count, tab order and pixel checks below.
const char kModule[] = R"(# a test module
[Strings]
1 = One
[Dialog 500]
caption = Test Dialog
size = 200, 120
font = 8, MS Shell Dlg
text = 65535, 7, 7, 100, 10, "&Name:"
edit = 101, 7, 19, 120, 12, "start"
checkbox = 102, 7, 36, 100, 10, "&Check me", group
radio = 103, 7, 50, 60, 10, "One", group
radio = 104, 70, 50, 60, 10, "Two"
combo = 105, 7, 64, 90, 60
list = 106, 100, 64, 93, 30, border checkboxes
custom = 107, 140, 7, 50, 20
defbutton = 1, 88, 100, 50, 14, "OK", group
button = 2, 143, 100, 50, 14, "Cancel"
)";

// A unique_ptr calls its deleter only for a non-null pointer, so a refused module never reaches
// FreeLanguageModule.
struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};
using ModulePtr = std::unique_ptr<LanguageModule, ModuleDeleter>;

// The check is EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning
// void. A failed load is therefore reported with its error text, and the caller still gets a null
// pointer.
ModulePtr LoadTestModule(const char* text = kModule)
{
    std::string error;
    ModulePtr module(LoadLanguageModuleFromText(text, "test", &error));
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// A dialog that fills its combo box and list, and reads every control back on OK.
class CTestDialog : public CDialog
{
public:
    explicit CTestDialog(CWnd* parent = nullptr) : CDialog(500, parent) {}
    // Runs once inside the modal loop. It has to end the dialog in some way, or DoModal does not
    // return. Left empty for dialogs made with Create, where no timer is started.
    std::function<void(CTestDialog&)> inLoop;
    bool okRan = false;
    std::string name;
    UINT checked = 0;
    int radio = 0;
    int choice = -1;
    // Row indexes with a tick, appended on each OK and not cleared, so a dialog object should be
    // confirmed only once.
    std::vector<int> ticked;

    CComboBox* Combo() { return dynamic_cast<CComboBox*>(GetDlgItem(105)); }
    CListCtrl* List() { return dynamic_cast<CListCtrl*>(GetDlgItem(106)); }
    // Gives the widget that simulated keys and clicks must go to. For wrapped controls and edit
    // fields that is the inner widget, for everything else the window's own, and null when the id
    // has no control.
    QWidget* Inner(UINT id)
    {
        CWnd* w = GetDlgItem(id);
        if (auto* c = dynamic_cast<CDialogControl*>(w))
            return c->Control();
        if (auto* e = dynamic_cast<CEdit*>(w))
            return e->Field();
        return w ? w->Widget() : nullptr;
    }

protected:
    BOOL OnInitDialog() override
    {
        // The base class goes first; the combo box and list are looked up and filled only after
        // it.
        CDialog::OnInitDialog();
        for (const char* s : {"Small", "Medium", "Large"})
            Combo()->AddString(s);
        List()->InsertColumn(0, "Name", LVCFMT_LEFT, 90);
        // Inserting at the current count appends, so a.jpg, b.jpg and c.jpg become rows 0, 1 and
        // 2.
        for (const char* s : {"a.jpg", "b.jpg", "c.jpg"})
            List()->InsertItem(List()->GetItemCount(), s);
        // A zero timer fires only when control is back in the event loop, so the callback finds
        // the dialog fully set up and running modally. The lambda holds a bare this, so the dialog
        // must still exist when it fires.
        if (inLoop)
            QTimer::singleShot(0, [this] {
                // The window takes the focus once the desktop has made it the active one.
                PumpMessagesUntil([] { return QApplication::focusWidget() != nullptr; }, 2000);
                inLoop(*this);
            });
        return TRUE;
    }
    // Reads the controls before handing over to the base class, which ends the dialog. The radio
    // result is 1 for id 103, 2 for id 104 and 0 when neither is set.
    void OnOK() override
    {
        okRan = true;
        name = GetDlgItemText(101);
        checked = IsDlgButtonChecked(102);
        radio = IsDlgButtonChecked(103) ? 1 : IsDlgButtonChecked(104) ? 2 : 0;
        choice = Combo()->GetCurSel();
        for (int i = 0; i < List()->GetItemCount(); ++i)
            if (List()->GetCheck(i))
                ticked.push_back(i);
        CDialog::OnOK();
    }
};

// Dialog units to pixels, rounded to nearest with halves away from zero: 7 units across at a base
// of 6 is 10.5, so 11. Down, 19 units at a base of 13 is 30.875, so 31.
int Scale(int units, int base) { return static_cast<int>(std::lround(units * base / 4.0)); }
int ScaleY(int units, int base) { return static_cast<int>(std::lround(units * base / 8.0)); }

} // namespace

// Templates are read from their section: caption, size, font, style and the controls with their
// texts and flags; a bad line refuses the module and names its line.
TEST(DialogTemplate, ReadsTheFormatAndRefusesBadLines)
{
    ModulePtr module = LoadTestModule();
    const SDialogTemplate* t = FindDialogTemplate(module.get(), 500);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(FindDialogTemplate(module.get(), 501), nullptr);
    EXPECT_EQ(t->caption, "Test Dialog");
    EXPECT_EQ(t->cx, 200);
    EXPECT_EQ(t->cy, 120);
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->face, "MS Shell Dlg");
    EXPECT_EQ(t->style & (WS_CAPTION | DS_CENTER), WS_CAPTION | DS_CENTER) << "a caption and centred by default";
    ASSERT_EQ(t->items.size(), 10u);
    const SDialogItem* list = t->FindItem(106);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, eDialogItemKind::List);
    EXPECT_EQ(list->extendedStyle, LVS_EX_CHECKBOXES);
    EXPECT_TRUE(list->style & WS_BORDER);
    EXPECT_EQ(t->FindItem(101)->text, "start");
    EXPECT_EQ(t->FindItem(102)->style & WS_GROUP, WS_GROUP);
    EXPECT_EQ(t->FindItem(104)->style & WS_GROUP, 0u);
    // The expected 3 is the length of "One" without its terminator.
    char text[16];
    EXPECT_EQ(LoadString(module.get(), 1, text, sizeof text), 3) << "the strings are still read";

    const struct
    {
        const char* name;
        const char* line;
    } bad[] = {
        {"unknown kind", "slider = 1, 0, 0, 10, 10"},
        {"too few numbers", "button = 1, 0, 0, 10"},
        {"id too big", "button = 70000, 0, 0, 10, 10"},
        {"coordinate too big", "button = 1, 0, 40000, 10, 10"},
        {"open text", "button = 1, 0, 0, 10, 10, \"OK"},
        {"bad escape", "button = 1, 0, 0, 10, 10, \"O\\qK\""},
        {"unknown flag", "button = 1, 0, 0, 10, 10, \"OK\", sparkly"},
        {"flag of another kind", "button = 1, 0, 0, 10, 10, \"OK\", number"},
        {"size zero", "size = 0, 10"},
        {"font without face", "font = 8"},
        {"unknown style", "style = caption wobbly"},
        {"no equals", "caption Hello"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("[Dialog 7]\nsize = 10, 10\n") + c.line + "\n";
        std::string error;
        EXPECT_EQ(LoadLanguageModuleFromText(text, "m", &error), nullptr);
        EXPECT_NE(error.find("m:3:"), std::string::npos) << error;
    }
    std::string error;
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length. As a plain C string it would
    // end at the NUL, and the test would see an unclosed text instead.
    EXPECT_EQ(LoadLanguageModuleFromText("[Dialog 7]\ncaption = \"a\0b\"\n"s, "m", &error), nullptr) << "a NUL byte in a text";
    EXPECT_NE(error.find("m:2:"), std::string::npos) << error;
    EXPECT_EQ(LoadLanguageModuleFromText("[Dialog 7]\n[Dialog 7]\n", "m", &error), nullptr) << "a number twice";
    EXPECT_EQ(LoadLanguageModuleFromText("[Dialog x]\n", "m", &error), nullptr);
}

// Every control stands where the template puts it, in dialog units of the template's font: a
// quarter of the font's average letter width across, an eighth of its height down.
TEST(Dialog, ControlsStandWhereTheTemplatePutsThem)
{
    // Declared in this order so that destruction runs backwards: the dialog goes first, then the
    // scope restores the handle, and the module is freed last.
    ModulePtr module = LoadTestModule();
    CResourceHandleScope scope(module.get());
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(500));
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPixelSize(11); // 8 points at 96 dots per inch
    const QFontMetrics metrics(font);
    // The 52 letters' total width divided by 26 is twice the average, and adding 1 before halving
    // rounds it. A total of 338 gives 13, then 14 / 2 = 7, for a true average of 6.5.
    const int baseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int baseY = metrics.height();
    ASSERT_GT(baseX, 3);
    ASSERT_GT(baseY, 8);
    RECT client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client.right, Scale(200, baseX));
    EXPECT_EQ(client.bottom, ScaleY(120, baseY));
    for (const SDialogItem& item : dialog.Template()->items) {
        SCOPED_TRACE(item.id);
        // Width and height are differences of scaled edges, not scaled sizes, and the two can
        // differ by a pixel. With a base of 5 the combo box runs from 9 to 121, which is 112 wide,
        // while scaling its 90 units directly would give 113.
        const QRect expected(Scale(item.x, baseX), ScaleY(item.y, baseY), Scale(item.x + item.cx, baseX) - Scale(item.x, baseX),
                             ScaleY(item.y + item.cy, baseY) - ScaleY(item.y, baseY));
        RECT place;
        ASSERT_TRUE(dialog.GetItemRect(item.id, &place));
        EXPECT_EQ(QRect(place.left, place.top, place.right - place.left, place.bottom - place.top), expected);
        CWnd* control = dialog.GetDlgItem(item.id);
        // The custom place and the label are checked only through GetItemRect above; the rest must
        // also have a control whose real geometry matches.
        if (item.kind == eDialogItemKind::Custom || item.id == 65535) {
            EXPECT_TRUE(item.kind != eDialogItemKind::Custom || !control) << "nothing is made for a custom place";
            continue;
        }
        ASSERT_NE(control, nullptr);
        QRect geometry = control->Widget()->geometry();
        if (item.kind == eDialogItemKind::Combo)
            geometry.setHeight(expected.height()); // a closed combo box is as high as its field
        EXPECT_EQ(geometry, expected);
    }
    // The face shows the dialog colour where no control stands; the label's letters are dark.
    dialog.ShowWindow(SW_SHOW);
    const QImage image = dialog.Widget()->grab().toImage();
    // This corner is bare face: the nearest control, Cancel, ends at 193 of 200 units across and
    // 114 of 120 down.
    EXPECT_EQ(image.pixel(client.right - 2, client.bottom - 2) & 0xFFFFFF, 0xECE9D8u);
    // The label's rectangle from the template: x 7 to 107 and y 7 to 17 in dialog units.
    RECT label{Scale(7, baseX), ScaleY(7, baseY), Scale(107, baseX), ScaleY(17, baseY)};
    int dark = 0;
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.right; ++x)
            dark += qGray(image.pixel(x, y)) < 90;
    EXPECT_GT(dark, 8);
    EXPECT_TRUE(dialog.DestroyWindow());
}

// Tab goes through the controls that take the focus in template order, and the first of them has
// the focus when the dialog opens.
TEST(Dialog, TabFollowsTheTemplateOrder)
{
    ModulePtr module = LoadTestModule();
    CResourceHandleScope scope(module.get());
    CTestDialog dialog;
    dialog.inLoop = [](CTestDialog& d) {
        EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(101));
        std::vector<UINT> order;
        // Eight presses go once round the seven other stops and back to the edit field. The focus
        // widget is fetched anew each time because the key must go to whatever holds the focus
        // now. The label and the custom place are not stops.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            CWnd* focus = CWnd::GetFocus();
            order.push_back(focus ? focus->GetDlgCtrlID() : 0);
        }
        EXPECT_EQ(order, (std::vector<UINT>{102, 103, 104, 105, 106, 1, 2, 101}));
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "the window goes with the modal loop";
}

// Escape cancels, Enter presses the default button (or the focused push button), closing the
// window cancels, and an open combo box keeps Enter and Escape for itself.
TEST(Dialog, EnterEscapeAndClose)
{
    ModulePtr module = LoadTestModule();
    CResourceHandleScope scope(module.get());
    // Each act must leave the dialog closed. okRan tells whether OnOK ran, apart from the result
    // code.
    const struct
    {
        const char* name;
        std::function<void(CTestDialog&)> act;
        int result;
        bool okRan;
    } cases[] = {
        {"escape in the edit", [](CTestDialog& d) { QTest::keyClick(d.Inner(101), Qt::Key_Escape); }, IDCANCEL, false},
        {"enter in the edit", [](CTestDialog& d) { QTest::keyClick(d.Inner(101), Qt::Key_Return); }, IDOK, true},
        {"enter on Cancel",
         [](CTestDialog& d) {
             d.GetDlgItem(2)->SetFocus();
             QTest::keyClick(d.Inner(2), Qt::Key_Return);
         },
         IDCANCEL, false},
        {"click on OK", [](CTestDialog& d) { QTest::mouseClick(d.Inner(1), Qt::LeftButton); }, IDOK, true},
        {"window closed", [](CTestDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL, false},
        {"open combo box",
         [](CTestDialog& d) {
             d.Combo()->SetFocus();
             d.Combo()->ShowDropDown(TRUE);
             QTest::keyClick(d.Combo()->Widget(), Qt::Key_Down);
             // The first Enter is taken by the open list, choosing row 0 and closing it; only the
             // second one, sent below, reaches the default button.
             QTest::keyClick(d.Combo()->Widget(), Qt::Key_Return);
             EXPECT_FALSE(d.Combo()->GetDroppedState());
             EXPECT_EQ(d.Combo()->GetCurSel(), 0) << "Enter chose in the list";
             EXPECT_TRUE(d.IsInModalLoop());
             QTest::keyClick(d.Combo()->Widget(), Qt::Key_Return);
         },
         IDOK, true},
        {"disabled default",
         [](CTestDialog& d) {
             d.GetDlgItem(1)->EnableWindow(FALSE);
             QTest::keyClick(d.Inner(101), Qt::Key_Return);
             EXPECT_TRUE(d.IsInModalLoop());
             // Enter did nothing while OK was disabled, so Escape is needed to leave the loop.
             QTest::keyClick(d.Inner(101), Qt::Key_Escape);
         },
         IDCANCEL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case, since okRan and the other stored values are not reset between
        // runs.
        CTestDialog dialog;
        dialog.inLoop = c.act;
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.okRan, c.okRan);
    }
}

// What the user set in the controls is read back from them when OK is pressed.
TEST(Dialog, DataReadBackFromTheControls)
{
    ModulePtr module = LoadTestModule();
    CResourceHandleScope scope(module.get());
    CTestDialog dialog;
    dialog.inLoop = [](CTestDialog& d) {
        // Puts the caret behind "start", so the typed text is appended and the name reads "start
        // here".
        QTest::keyClick(d.Inner(101), Qt::Key_End);
        QTest::keyClicks(d.Inner(101), " here");
        QTest::mouseClick(d.Inner(102), Qt::LeftButton);
        // Clicking 103 and then 104 makes the exclusion visible: the first button has to lose its
        // mark again.
        QTest::mouseClick(d.Inner(103), Qt::LeftButton);
        QTest::mouseClick(d.Inner(104), Qt::LeftButton);
        EXPECT_EQ(d.IsDlgButtonChecked(103), BST_UNCHECKED) << "radio buttons of a group exclude each other";
        d.Combo()->SetFocus();
        // End picks the last of the three strings, index 2. In the list below, Down moves to row 0
        // and Space ticks it, which is why ticked holds just 0.
        d.Combo()->SendMessage(WM_KEYDOWN, VK_END, 1);
        d.List()->SetFocus();
        d.List()->SendMessage(WM_KEYDOWN, VK_DOWN, 1);
        d.List()->SendMessage(WM_KEYDOWN, VK_SPACE, 1);
        QTest::mouseClick(d.Inner(1), Qt::LeftButton);
    };
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, "start here");
    EXPECT_EQ(dialog.checked, BST_CHECKED);
    EXPECT_EQ(dialog.radio, 2);
    EXPECT_EQ(dialog.choice, 2);
    EXPECT_EQ(dialog.ticked, (std::vector<int>{0}));
}

// Without the template in the resource handle there is no dialog; the handle comes back after
// the scope that set it.
TEST(Dialog, TheTemplateComesFromTheResourceHandle)
{
    ModulePtr module = LoadTestModule();
    // The test relies on no handle being set beforehand; otherwise the first DoModal could find a
    // template.
    ASSERT_EQ(AfxGetResourceHandle(), nullptr);
    CTestDialog dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    {
        // The inner block ends the scope early, so the restored handle can be checked while the
        // module is still alive.
        CResourceHandleScope scope(module.get());
        EXPECT_EQ(AfxGetResourceHandle(), module.get());
        CDialog other(501, nullptr);
        EXPECT_EQ(other.DoModal(), -1) << "a number the module does not hold";
    }
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}

// A modeless dialog shows when asked and only hides when it ends.
TEST(Dialog, ModelessDialogHidesWhenItEnds)
{
    ModulePtr module = LoadTestModule();
    CResourceHandleScope scope(module.get());
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(500));
    EXPECT_FALSE(dialog.IsWindowVisible()) << "the template does not say visible";
    dialog.ShowWindow(SW_SHOW);
    dialog.SetDlgItemText(101, "typed");
    // Sends what a click on OK would send. It is handled before SendMessage returns, so the stored
    // values can be checked at once without a message loop.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(dialog.okRan);
    EXPECT_EQ(dialog.name, "typed");
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    // Ending a modeless dialog leaves its window in existence, so it is destroyed explicitly here.
    dialog.DestroyWindow();
}
