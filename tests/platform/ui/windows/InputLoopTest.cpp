#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/InputLoop.h"
#include "Platform/ui/windows/Screen.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that records the mouse messages that reach it.
class CRecordingWnd : public CWnd
{
public:
    std::vector<UINT> heard;

protected:
    void OnMouseMove(UINT, POINT) override { heard.push_back(WM_MOUSEMOVE); }
    void OnLButtonUp(UINT, POINT) override { heard.push_back(WM_LBUTTONUP); }
    void OnKeyDown(UINT key, UINT, UINT) override { heard.push_back(key); }
};

struct LoopFixture : ::testing::Test
{
    CRecordingWnd window;
    void SetUp() override
    {
        ASSERT_TRUE(window.Create("loop", WS_VISIBLE, RECT{100, 100, 300, 250}, nullptr));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    }
    void TearDown() override
    {
        UseManualTimerClock(false);
        window.DestroyWindow();
    }
    QWindow* Desktop() const { return window.Widget()->windowHandle(); }
};

} // namespace

// The filter hears mouse messages in the window's client coordinates with the screen point, and
// keys; what it takes goes nowhere else, what it leaves reaches the window.
TEST_F(LoopFixture, FilterSeesInputFirst)
{
    std::vector<MSG> seen;
    CInputLoop loop(&window);
    QTimer::singleShot(0, [&] {
        QTest::mouseMove(Desktop(), QPoint(30, 40));
        QTest::keyClick(Desktop(), Qt::Key_A);
        QTest::mousePress(Desktop(), Qt::LeftButton, {}, QPoint(31, 41));
        QTest::mouseRelease(Desktop(), Qt::LeftButton, {}, QPoint(32, 42));
    });
    const int result = loop.Run([&](const MSG& m) {
        seen.push_back(m);
        if (m.message == WM_LBUTTONUP)
            loop.Exit(7);
        return m.message != WM_MOUSEMOVE; // moves go on to the window
    });
    EXPECT_EQ(result, 7);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(seen[0].hwnd, window.GetSafeHwnd());
    EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), 40);
    POINT screen{30, 40};
    window.ClientToScreen(&screen);
    EXPECT_EQ(seen[0].pt.x, screen.x);
    EXPECT_EQ(seen[0].pt.y, screen.y);
    EXPECT_EQ(seen[1].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(seen.back().message, WM_LBUTTONUP);
    EXPECT_EQ(seen.back().wParam & MK_LBUTTON, 0u);
    // Only the moves were left to the window: what the filter took never reached it.
    for (UINT heard : window.heard)
        EXPECT_EQ(heard, WM_MOUSEMOVE);
}

// The loop ends when the window loses the mouse capture it had, or when its time is up on the
// layer's clock (the manual clock of tests too).
TEST_F(LoopFixture, CaptureLossAndTimeout)
{
    window.SetCapture();
    CInputLoop captured(&window);
    QTimer::singleShot(0, [] { ReleaseCapture(); QTest::mouseMove(QGuiApplication::topLevelWindows().front(), QPoint(1, 1)); });
    EXPECT_EQ(captured.Run([](const MSG&) { return true; }), -1);

    UseManualTimerClock(true);
    CInputLoop timed(&window);
    timed.SetTimeout(500, 3);
    bool early = false;
    QTimer::singleShot(0, [&] {
        AdvanceTimerClock(499);
        early = true;
        AdvanceTimerClock(1);
    });
    EXPECT_EQ(timed.Run([](const MSG&) { return true; }), 3);
    EXPECT_TRUE(early);
}

// The drag outline inverts a frame of its thickness only, and drawing the same frame again, or
// moving it on, leaves no trace of the old one.
TEST_F(LoopFixture, DragOutline)
{
    CMemoryDC dc(60, 40);
    dc.FillSolidRect(RECT{0, 0, 60, 40}, RGB(10, 200, 30));
    dc.DrawDragRect(RECT{10, 10, 50, 30}, SIZE{2, 2}, nullptr, SIZE{0, 0});
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(245, 55, 225));
    EXPECT_EQ(dc.GetPixel(11, 20), RGB(245, 55, 225));
    EXPECT_EQ(dc.GetPixel(48, 29), RGB(245, 55, 225));
    EXPECT_EQ(dc.GetPixel(12, 12), RGB(10, 200, 30)) << "inside the frame";
    EXPECT_EQ(dc.GetPixel(9, 10), RGB(10, 200, 30)) << "outside it";
    const RECT last{10, 10, 50, 30};
    dc.DrawDragRect(RECT{20, 15, 55, 35}, SIZE{1, 1}, &last, SIZE{2, 2});
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(10, 200, 30));
    EXPECT_EQ(dc.GetPixel(20, 15), RGB(245, 55, 225));
    const RECT moved{20, 15, 55, 35};
    dc.DrawDragRect(moved, SIZE{0, 0}, &moved, SIZE{1, 1});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(dc.GetPixel(x, y), RGB(10, 200, 30)) << x << "," << y;
}

// The beep goes to the hook when one is installed.
TEST(MessageBeep, Hook)
{
    static std::vector<UINT> beeps;
    MessageBeepHook before = SetMessageBeepHook([](UINT type) { beeps.push_back(type); });
    EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
    EXPECT_EQ(beeps, std::vector<UINT>{MB_ICONWARNING});
    SetMessageBeepHook(before);
}
