#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/resources/LanguageModule.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An edit that refuses to paste, as a derived edit may.
class CNoPasteEdit : public CEdit
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PASTE)
            return 0;
        return CEdit::WindowProc(message, wParam, lParam);
    }
};

// The key as the desktop's keyboard sends it: with Control the text is the control character.
void Chord(QWidget* field, Qt::Key key, Qt::KeyboardModifiers modifiers, QString text)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(field, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(field, &up);
}

struct EditFixture : ::testing::Test
{
    CWnd parent;
    void SetUp() override { ASSERT_TRUE(parent.Create("edits", WS_VISIBLE, RECT{0, 0, 300, 100}, nullptr)); }
    void TearDown() override { parent.DestroyWindow(); }
};

} // namespace

// The selection and the caret in messages: EM_SETSEL with equal ends places the caret, EM_GETSEL
// answers both ends, and the character at the caret's position is the caret's index.
TEST_F(EditFixture, SelectionAndCaret)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_CENTER, RECT{10, 10, 200, 30}, &parent, 1));
    edit.SetText("04/15/2004");
    for (int at : {0, 3, 10}) {
        edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(at), at);
        DWORD start = 99, end = 99;
        const LRESULT both = edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, static_cast<DWORD>(at));
        EXPECT_EQ(end, static_cast<DWORD>(at));
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(both)), at);
        const POINT caret = edit.GetCaretPos();
        const LRESULT index = edit.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y));
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(index)), at);
    }
    edit.SendMessage(EM_SETSEL, 2, 5);
    DWORD start = 0, end = 0;
    edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 5u);
    edit.SendMessage(EM_SETSEL, static_cast<WPARAM>(-1), 0);
    edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end) << "no selection left";
}

// The clipboard shortcuts arrive as WM_CUT, WM_COPY and WM_PASTE, so an edit that refuses to paste
// is not pasted into from the keyboard; a plain edit still pastes, and a read-only one only copies.
TEST_F(EditFixture, ClipboardShortcutsAreMessages)
{
    CEdit plain;
    CNoPasteEdit refusing;
    CEdit readOnly;
    ASSERT_TRUE(plain.Create(WS_VISIBLE, RECT{10, 10, 200, 30}, &parent, 1));
    ASSERT_TRUE(refusing.Create(WS_VISIBLE, RECT{10, 40, 200, 60}, &parent, 2));
    ASSERT_TRUE(readOnly.Create(WS_VISIBLE | ES_READONLY, RECT{10, 70, 200, 90}, &parent, 3));
    QApplication::clipboard()->setText("pasted");
    Chord(plain.Field(), Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    EXPECT_EQ(plain.GetText(), "pasted");
    Chord(refusing.Field(), Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    Chord(refusing.Field(), Qt::Key_Insert, Qt::ShiftModifier, QString());
    EXPECT_EQ(refusing.GetText(), "");
    refusing.SendMessage(WM_PASTE);
    EXPECT_EQ(refusing.GetText(), "");

    plain.SendMessage(EM_SETSEL, 0, 3);
    Chord(plain.Field(), Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18)));
    EXPECT_EQ(plain.GetText(), "ted");
    EXPECT_EQ(QApplication::clipboard()->text(), "pas");

    readOnly.SetText("fixed");
    readOnly.SendMessage(EM_SETSEL, 0, -1);
    readOnly.SendMessage(WM_CUT);
    readOnly.SendMessage(WM_PASTE);
    EXPECT_EQ(readOnly.GetText(), "fixed");
    readOnly.SendMessage(WM_COPY);
    EXPECT_EQ(QApplication::clipboard()->text(), "fixed");
    plain.SendMessage(EM_SETSEL, 0, -1);
    plain.SendMessage(WM_CLEAR);
    EXPECT_EQ(plain.GetText(), "");
}

// A limited line never keeps half of a character beyond the 16-bit plane (two UTF-16 units):
// pasted, typed or set, a character that does not fit whole stays out.
TEST_F(EditFixture, ALimitNeverSplitsACharacter)
{
    const std::string camera = "\xF0\x9F\x93\xB7"; // two units
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE, RECT{10, 10, 200, 30}, &parent, 1));
    edit.SendMessage(EM_LIMITTEXT, 6, 0);
    const struct
    {
        const char* name;
        std::string before;  // all selected, so the paste replaces it
        std::string pasted;
        std::string after;
    } cases[] = {
        {"fits exactly", "", "abcd" + camera, "abcd" + camera},
        {"one unit short", "", "abcde" + camera, "abcde"},
        {"over a selection", "xyz", "abcde" + camera + "f", "abcde"},
        {"plain characters cut", "", "abcdefgh", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetText(c.before.c_str());
        edit.SendMessage(EM_SETSEL, 0, -1);
        QApplication::clipboard()->setText(QString::fromStdString(c.pasted));
        Chord(edit.Field(), Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
        EXPECT_EQ(edit.GetText(), c.after);
    }
    // Typed: the two halves of the character come as two WM_CHAR.
    const QString pair = QString::fromStdString(camera);
    edit.SetText("abcde");
    edit.SendMessage(EM_SETSEL, 5, 5);
    edit.SendMessage(WM_CHAR, pair.at(0).unicode(), 0);
    edit.SendMessage(WM_CHAR, pair.at(1).unicode(), 0);
    EXPECT_EQ(edit.GetText(), "abcde");
    edit.SetText("abcd");
    edit.SendMessage(EM_SETSEL, 4, 4);
    edit.SendMessage(WM_CHAR, pair.at(0).unicode(), 0);
    edit.SendMessage(WM_CHAR, pair.at(1).unicode(), 0);
    EXPECT_EQ(edit.GetText(), "abcd" + camera);
    edit.SetText(("abcde" + camera).c_str());
    EXPECT_EQ(edit.GetText(), "abcde");
}

// An edit bound into a dialog outlives the dialog's window: it is destroyed later without touching
// the field that went with the window.
TEST(EditLifetime, OutlivesItsDialogsWindow)
{
    struct ModuleDeleter
    {
        void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
    };
    std::unique_ptr<LanguageModule, ModuleDeleter> module(LoadLanguageModuleFromText(
        "[Dialog 50]\nsize = 100, 40\nstyle = caption\nedit = 51, 4, 4, 90, 12\n", "edits"));
    ASSERT_NE(module, nullptr);
    CResourceHandleScope scope(module.get());
    auto edit = std::make_unique<CEdit>();
    CDialog dialog(50, nullptr);
    dialog.BindControl(51, edit.get());
    QTimer::singleShot(0, [&] { dialog.EndDialog(IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(edit->GetText(), "");
    edit.reset();
}
