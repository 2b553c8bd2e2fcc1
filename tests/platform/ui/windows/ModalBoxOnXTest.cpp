// Boxes opened from a mouse handler, answered on a real X display as a hand answers them: xdotool
// presses on a window that holds the mouse capture while the button is down, the window opens a
// message box, a dialog or a file dialog (after a drag, at the release, or at the press while the
// button is still held), and then a click on the box's button, Return or Escape must reach the box.
// Afterwards the window takes clicks again and holds no capture. Run under its own Xvfb
// (run-under-xvfb.sh).

#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/support/BoxOnX.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A hang, not slowness, fails these tests (the sanitizers make the program slow).
constexpr int kWaitMs = 60000;

const char kModule[] = R"([Dialog 500]
caption = Question
size = 160, 60
font = 8, MS Shell Dlg
text = 65535, 7, 7, 140, 10, "Keep the change?"
defbutton = 1, 48, 40, 50, 14, "OK", group
button = 2, 103, 40, 50, 14, "Cancel"
)";

enum class EWhen
{
    AfterDrag, // at the release of a drag, the window still holding the capture (the red-eye rectangle)
    WhileHeld, // at the press, the button still down (a click that changes what is shown)
};

// A window that takes the capture at a press, as the program's canvases, lists and buttons do, and
// opens a box at the moment the row says.
class CBoxOpener : public CWnd
{
public:
    EWhen when = EWhen::AfterDrag;
    std::function<int(CWnd* owner)> openBox;
    bool armed = false;
    int downs = 0, ups = 0, captureLost = 0;
    int capturesLostBeforeBox = -1;
    int answer = -100;
    bool boxDone = false;

protected:
    void OnLButtonDown(UINT, POINT) override
    {
        ++downs;
        SetCapture();
        if (armed && when == EWhen::WhileHeld)
            Open();
    }
    void OnLButtonUp(UINT, POINT) override
    {
        ++ups;
        if (armed && when == EWhen::AfterDrag && GetCapture() == this)
            Open();
        if (GetCapture() == this)
            ReleaseCapture();
    }
    void OnCaptureChanged(CWnd*) override { ++captureLost; }

private:
    void Open()
    {
        armed = false;
        const int before = captureLost;
        // The box is open once it is the modal widget; the capture must be gone by then.
        QTimer::singleShot(0, [this, before] {
            if (capturesLostBeforeBox < 0 && QApplication::activeModalWidget())
                capturesLostBeforeBox = captureLost - before;
        });
        answer = openBox(this);
        boxDone = true;
    }
};

class ModalBoxOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display: run it through run-under-xvfb.sh (is Xvfb installed?)";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed: no pointer to drive";
        InstallWindowMessageBox();
        std::string error;
        m_module = LoadLanguageModuleFromText(kModule, "test", &error);
        ASSERT_NE(m_module, nullptr) << error;
        ASSERT_TRUE(m_window.Create("Boxes", WS_OVERLAPPEDWINDOW, RECT{100, 100, 500, 400}, nullptr));
        m_window.ShowWindow(SW_SHOW);
        m_window.SetForegroundWindow();
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.Widget()->isActiveWindow(); }, kWaitMs));
    }
    void TearDown() override
    {
        if (m_window.GetSafeHwnd())
            m_window.DestroyWindow();
        if (m_module)
            FreeLanguageModule(m_module);
        SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
    }

    // A point of the window's client area on the screen.
    POINT OnScreen(int x, int y)
    {
        POINT p{x, y};
        m_window.ClientToScreen(&p);
        return p;
    }

    // Presses (and drags or holds) on the window so that it opens the box, then answers the box
    // with a click on the button of that text, or with the key when the text is empty. False when
    // the box did not take the answer and had to be closed by the test.
    bool OpenAndAnswer(const QString& button, const char* key)
    {
        m_window.armed = true;
        const POINT from = OnScreen(60, 60), to = OnScreen(160, 120);
        std::vector<std::string> press = {"mousemove", std::to_string(from.x), std::to_string(from.y), "sleep", "0.2",
                                          "mousedown", "1", "sleep", "0.3"};
        if (m_window.when == EWhen::AfterDrag)
            press.insert(press.end(), {"mousemove", std::to_string(to.x), std::to_string(to.y), "sleep", "0.2"});
        press.insert(press.end(), {"mouseup", "1"});
        const SBoxAnswer answer = AnswerBoxOnX(press, button, key, [&] { return m_window.boxDone; }, kWaitMs);
        m_window.boxDone = false;
        return answer.answered;
    }

    CBoxOpener m_window;
    HLANGMODULE m_module = nullptr;
};

} // namespace

// Each kind of box, opened after a drag or while the button is held, answered with a click on its
// button or a key: the box takes the answer, the window lost its capture before the box showed (so
// what its held button was doing ends), and afterwards it holds none and takes a click again.
TEST_F(ModalBoxOnX, BoxOpenedFromAHeldButtonTakesClicksAndKeys)
{
    CResourceHandleScope scope(m_module);
    const auto messageBox = [](CWnd* owner) {
        return MessageBoxA(owner->GetSafeHwnd(), "No red pupil was found in the rectangle.", "Tavelor",
                           MB_OK | MB_ICONWARNING);
    };
    const auto dialog = [](CWnd* owner) { return CDialog(500, owner).DoModal(); };
    const auto fileDialog = [](CWnd* owner) {
        CFileDialog files(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, nullptr, owner);
        return files.DoModal();
    };
    const struct
    {
        const char* name;
        std::function<int(CWnd*)> open;
        EWhen when;
        const char* button; // clicked; empty: the key is pressed
        const char* key;
        int answer;
    } rows[] = {
        {"message box after a drag, OK clicked", messageBox, EWhen::AfterDrag, "OK", nullptr, IDOK},
        {"message box while held, OK clicked", messageBox, EWhen::WhileHeld, "OK", nullptr, IDOK},
        {"message box after a drag, Return", messageBox, EWhen::AfterDrag, "", "Return", IDOK},
        {"message box while held, Escape", messageBox, EWhen::WhileHeld, "", "Escape", IDOK},
        {"dialog after a drag, OK clicked", dialog, EWhen::AfterDrag, "OK", nullptr, IDOK},
        {"dialog while held, Cancel clicked", dialog, EWhen::WhileHeld, "Cancel", nullptr, IDCANCEL},
        {"dialog while held, Escape", dialog, EWhen::WhileHeld, "", "Escape", IDCANCEL},
        {"file dialog while held, Cancel clicked", fileDialog, EWhen::WhileHeld, "Cancel", nullptr, IDCANCEL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_window.when = row.when;
        m_window.openBox = row.open;
        m_window.capturesLostBeforeBox = -1;
        m_window.answer = -100;
        ASSERT_TRUE(OpenAndAnswer(QString::fromUtf8(row.button), row.key)) << "the box did not take the answer";
        EXPECT_EQ(m_window.answer, row.answer);
        EXPECT_EQ(m_window.capturesLostBeforeBox, 1) << "the window kept the capture while the box showed";
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

        // The window takes a click again, press and release.
        const int downs = m_window.downs, ups = m_window.ups;
        const POINT p = OnScreen(200, 200);
        CXdotool click({"mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.2", "click", "1"});
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_window.ups > ups && click.Ended(); }, kWaitMs))
            << "the window took no click after the box";
        EXPECT_EQ(m_window.downs, downs + 1);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}
