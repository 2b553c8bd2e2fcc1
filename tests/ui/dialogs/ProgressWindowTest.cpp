#include "Main/core/image/RasterImage.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/KeyboardOwner.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where the skin's bar goes on the popup.
constexpr int kBarLeft = 99;
constexpr int kBarTop = 53;

class ProgressWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = TAVELOR_TEST_SKIN;
        background = TestResources().LoadSkinImage("progress_normal");
        bar = TestResources().LoadSkinImage("progress_highlight");
        owner.Create("owner", WS_OVERLAPPEDWINDOW, RECT{10, 10, 300, 200}, nullptr);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        TestResources().uiFolder.clear();
    }

    static unsigned PictureColour(CRasterImage* picture, int x, int y)
    {
        const std::uint8_t* p = picture->pixels + y * picture->pitch + x * (picture->bpp / 8);
        return static_cast<unsigned>(p[2]) << 16 | p[1] << 8 | p[0];
    }

    // How far the bar reaches on the popup: the first pixel of its middle row that shows the
    // background's channel instead of the bar picture.
    int BarLength(CProgressWindow& progress)
    {
        CWnd* popup = CWnd::FromHandle(progress.GetHwnd());
        const int y = kBarTop + bar->height / 2;
        for (int x = 0; x < bar->width; ++x)
            if (WindowPixel(*popup, kBarLeft + x, y) != PictureColour(bar.get(), x, bar->height / 2))
                return x;
        return bar->width;
    }

    std::unique_ptr<CRasterImage> background;
    std::unique_ptr<CRasterImage> bar;
    CWnd owner;
};

// A message box that answers as the test says and remembers what it was asked.
struct SAsked
{
    std::string text, caption;
    UINT type = 0;
    int answer = IDNO;
};
SAsked g_asked;

int AnswerBox(void*, const char* text, const char* caption, UINT type)
{
    g_asked.text = text ? text : "";
    g_asked.caption = caption ? caption : "";
    g_asked.type = type;
    return g_asked.answer;
}

// Counts the messages posted to it.
class CCountingWnd : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER)
            received.push_back(static_cast<int>(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> received;
};

} // namespace

// The popup stands centred with the skin's size, holds the owner disabled while it lives and gives
// it back; a second progress of the run stands where the first stood.
TEST_F(ProgressWindowTest, ShowsCentredAndDisablesItsOwner)
{
    RECT first{};
    {
        CProgressWindow progress(owner.m_hWnd);
        CWnd* popup = CWnd::FromHandle(progress.GetHwnd());
        ASSERT_TRUE(popup);
        EXPECT_FALSE(owner.IsWindowEnabled());
        EXPECT_TRUE(popup->IsWindowVisible());
        EXPECT_TRUE(popup->IsWindowEnabled()) << "the popup takes keys over its disabled owner";
        popup->GetWindowRect(&first);
        EXPECT_EQ(first.right - first.left, background->width);
        EXPECT_EQ(first.bottom - first.top, background->height);
        EXPECT_EQ(first.left, (GetSystemMetrics(SM_CXSCREEN) - background->width) / 2);
        EXPECT_EQ(first.top, (GetSystemMetrics(SM_CYSCREEN) - background->height) / 2);
    }
    EXPECT_TRUE(owner.IsWindowEnabled());
    CProgressWindow second(owner.m_hWnd);
    RECT again{};
    CWnd::FromHandle(second.GetHwnd())->GetWindowRect(&again);
    EXPECT_EQ(again.left, first.left);
    EXPECT_EQ(again.top, first.top);
}

// The bar shows position of total and only grows: a shorter bar is not drawn (at 0 the empty bar
// is, without forgetting the longest); a position past the total is the whole bar; long
// operations counted in milliseconds still show the right share.
TEST_F(ProgressWindowTest, BarFollowsThePosition)
{
    CProgressWindow progress(owner.m_hWnd);
    progress.SetText("Working", 0);
    struct SStep
    {
        std::uint32_t position, total;
        int barLength;
    };
    const int w = bar->width;
    const SStep steps[] = {
        {5, 10, w / 2},
        {5, 20, w / 2},  // the same position again draws nothing, whatever the total
        {9, 10, w * 9 / 10},
        {8, 10, w * 9 / 10}, // a shorter bar is not shown
        {0, 10, 0},
        {3, 10, 0},          // still shorter than the longest bar drawn
        {10, 10, w},
        {50, 10, w},         // past the total
        {20000000, 40000000, w / 2},
    };
    for (const SStep& s : steps) {
        SCOPED_TRACE(testing::Message() << s.position << " of " << s.total);
        if (s.position == 20000000)
            progress.Reset(nullptr); // forgets the longest bar
        EXPECT_EQ(progress.SetPos(s.position, s.total), 1);
        EXPECT_EQ(BarLength(progress), s.barLength);
    }
    // The line of caption and percentage is drawn from x 442 - 6 x 7, above the bar.
    CWnd* popup = CWnd::FromHandle(progress.GetHwnd());
    int inked = 0;
    for (int y = 34; y < 50; ++y)
        for (int x = 380; x < 480; ++x)
            inked += WindowPixel(*popup, x, y) != PictureColour(background.get(), x, y);
    EXPECT_GT(inked, 40);
}

// A timing thread may move the bar while the UI thread waits: it only draws.
TEST_F(ProgressWindowTest, SetPosFromAnotherThreadDraws)
{
    CProgressWindow progress(owner.m_hWnd);
    int answer = -1;
    std::thread timer([&] { answer = progress.SetPos(5, 10); });
    timer.join();
    Pump();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(BarLength(progress), bar->width / 2);
}

// Escape cancels: every SetPos answers 0 until the flag is cleared or the progress reset; closing
// the popup from the system does nothing.
TEST_F(ProgressWindowTest, EscapeCancels)
{
    CProgressWindow progress(owner.m_hWnd);
    EXPECT_EQ(progress.SetPos(1, 10), 1);
    ::SendMessage(progress.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(progress.GetHwnd()));
    EXPECT_EQ(progress.SetPos(2, 10), 1);

    ::PostMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(progress.SetPos(3, 10), 0);
    EXPECT_EQ(progress.SetPos(4, 10), 0);
    EXPECT_EQ(progress.PumpMessages(), 1);
    progress.ClearCancel();
    EXPECT_EQ(progress.SetPos(5, 10), 1);

    ::PostMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(progress.SetPos(6, 10), 0);
    EXPECT_EQ(progress.Reset("Again"), 1);
    EXPECT_EQ(progress.SetPos(6, 10), 1);
}

// Over a hidden owner (the export dialog hides while its movie is written) the popup stays above
// the shown window that holds the owner, where a click on that window cannot bury it; Escape
// typed while that disabled window has the keyboard cancels, keys of an enabled window stay its
// own, and once the progress ends the popup takes no more keys.
TEST_F(ProgressWindowTest, StaysAboveTheShownWindowAndHearsEscapeThere)
{
    CWnd hidden;
    ASSERT_TRUE(hidden.Create("dialog", WS_POPUP | WS_CAPTION, RECT{20, 20, 200, 150}, &owner));
    owner.ShowWindow(SW_SHOW);
    ASSERT_FALSE(hidden.IsWindowVisible());
    CWnd other;
    ASSERT_TRUE(other.Create("other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{300, 10, 400, 100}, nullptr));
    auto escape = [](CWnd& window) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window.Widget(), &key);
        }
    };
    {
        CProgressWindow progress(hidden.m_hWnd);
        CWnd* popup = CWnd::FromHandle(progress.GetHwnd());
        ASSERT_TRUE(popup);
        QWindow* above = popup->Widget()->windowHandle();
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(above->transientParent(), owner.Widget()->windowHandle());
        EXPECT_FALSE(hidden.IsWindowEnabled());
        EXPECT_FALSE(owner.IsWindowEnabled()) << "the shown window is held as the hidden one's loop would";
        EXPECT_TRUE(popup->IsWindowEnabled());

        escape(other);
        EXPECT_EQ(progress.SetPos(1, 10), 1) << "a key of an enabled window";
        escape(owner);
        EXPECT_EQ(progress.SetPos(2, 10), 0) << "Escape in the disabled main window";
        progress.ClearCancel();
        escape(hidden);
        EXPECT_EQ(progress.SetPos(3, 10), 0) << "Escape in the hidden owner";
    }
    EXPECT_EQ(GetKeyboardOwner(), nullptr);
    EXPECT_TRUE(owner.IsWindowEnabled());
    escape(owner);

    // The window held may be a pane of a frame that stays enabled: a click on the frame gives it
    // the keyboard, and its keys are the popup's too.
    CWnd frame, pane, paneDialog;
    ASSERT_TRUE(frame.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    ASSERT_TRUE(pane.Create("pane", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &frame));
    ASSERT_TRUE(paneDialog.Create("dialog", WS_POPUP | WS_CAPTION, RECT{20, 20, 200, 150}, &pane));
    {
        CProgressWindow progress(paneDialog.m_hWnd);
        EXPECT_TRUE(frame.IsWindowEnabled());
        EXPECT_FALSE(pane.IsWindowEnabled());
        escape(other);
        EXPECT_EQ(progress.SetPos(1, 10), 1) << "a key of an enabled window";
        escape(frame);
        EXPECT_EQ(progress.SetPos(2, 10), 0) << "Escape in the frame around the held pane";
    }
    paneDialog.DestroyWindow();
    pane.DestroyWindow();
    frame.DestroyWindow();
    other.DestroyWindow();
    hidden.DestroyWindow();
}

// Asking before cancelling: Yes confirms; No clears the cancel flag so the work goes on.
TEST_F(ProgressWindowTest, ConfirmCancelAsks)
{
    MessageBoxHook previous = SetMessageBoxHook(&AnswerBox);
    CProgressWindow progress(owner.m_hWnd);
    ::PostMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_EQ(progress.SetPos(1, 10), 0);

    g_asked.answer = IDNO;
    EXPECT_EQ(progress.ConfirmCancel("Stop now?"), 0);
    EXPECT_EQ(g_asked.text, "Stop now?");
    EXPECT_EQ(g_asked.caption, "Tavelor");
    EXPECT_EQ(g_asked.type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
    EXPECT_EQ(progress.SetPos(2, 10), 1);

    ::PostMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_EQ(progress.SetPos(3, 10), 0);
    g_asked.answer = IDYES;
    // Without a new question the last one is asked again.
    EXPECT_EQ(progress.ConfirmCancel(nullptr), 1);
    EXPECT_EQ(g_asked.text, "Stop now?");
    EXPECT_EQ(progress.SetPos(4, 10), 0);
    SetMessageBoxHook(previous);
}

// The questions asked over the popup, whether to stop and whether to write past a disc's end, take
// mouse clicks: the popup lets go of the mouse while the box is up (holding it, the box took keys
// only and the program looked hung) and holds it again once answered.
TEST_F(ProgressWindowTest, QuestionsOverThePopupTakeTheMouse)
{
    static int asked = 0;
    static bool mouseHeld = true;
    MessageBoxHook previous = SetMessageBoxHook([](void*, const char*, const char*, UINT) {
        ++asked;
        mouseHeld = CWnd::GetCapture() != nullptr || QWidget::mouseGrabber() != nullptr;
        return IDNO;
    });
    {
        CProgressWindow progress(owner.m_hWnd);
        CWnd* popup = CWnd::FromHandle(progress.GetHwnd());
        ASSERT_EQ(CWnd::GetCapture(), popup);
        ASSERT_NE(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(progress.ConfirmCancel("Stop now?"), 0);
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(mouseHeld) << "the stop question";
        EXPECT_EQ(CWnd::GetCapture(), popup) << "the popup holds the mouse again";
        EXPECT_EQ(QWidget::mouseGrabber(), popup->Widget());
    }
    {
        mouseHeld = true;
        CDiscBurnProgress burn(owner.m_hWnd, 14194, 14195);
        const CWnd* held = CWnd::GetCapture();
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(burn.AllowOverburn()) << "No answers no";
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(mouseHeld) << "the overburn question";
        EXPECT_EQ(CWnd::GetCapture(), held);
    }
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    SetMessageBoxHook(previous);
}

// While the popup's messages are handled, those posted to other windows wait, in their order,
// for the message loop.
TEST_F(ProgressWindowTest, OtherWindowsMessagesWait)
{
    CCountingWnd other;
    other.Create("other", WS_OVERLAPPEDWINDOW, RECT{0, 0, 50, 50}, nullptr);
    CProgressWindow progress(owner.m_hWnd);
    ::PostMessage(other.m_hWnd, WM_USER + 1, 1, 0);
    ::PostMessage(progress.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessage(other.m_hWnd, WM_USER + 1, 2, 0);
    EXPECT_EQ(progress.SetPos(1, 10), 0);
    EXPECT_TRUE(other.received.empty());
    ::PostMessage(other.m_hWnd, WM_USER + 1, 3, 0);
    Pump();
    EXPECT_EQ(other.received, (std::vector<int>{1, 2, 3}));
    other.DestroyWindow();
}

// A missing skin picture ends the constructor before any window exists; the owner stays enabled.
TEST_F(ProgressWindowTest, MissingSkinRaisesBeforeAnyWindow)
{
    CTempFolder empty;
    TestResources().uiFolder = empty.Path();
    EXPECT_THROW(CProgressWindow progress(owner.m_hWnd), EMyUIError);
    EXPECT_TRUE(owner.IsWindowEnabled());
}
