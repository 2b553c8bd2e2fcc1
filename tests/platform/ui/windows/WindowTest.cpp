#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorded
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records every message it receives and paints its client area in one colour.
class RecordingWnd : public CWnd
{
public:
    std::vector<Recorded> messages;
    COLORREF paintColor = RGB(200, 30, 40);
    std::vector<std::string>* order = nullptr;
    std::string name;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back({message, wParam, lParam});
        if (order && (message == WM_DESTROY || message == WM_NCDESTROY))
            order->push_back(name + (message == WM_DESTROY ? ".destroy" : ".ncdestroy"));
        return CWnd::WindowProc(message, wParam, lParam);
    }

    std::vector<Recorded> Of(UINT message) const
    {
        std::vector<Recorded> out;
        for (const Recorded& r : messages)
            if (r.message == message)
                out.push_back(r);
        return out;
    }

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, paintColor);
    }
};

QImage Pixels(CWnd& wnd) { return wnd.Widget()->grab().toImage(); }

void Pump(int ms = 50)
{
    PumpMessagesUntil([] { return false; }, ms);
}

} // namespace

// Creation sends WM_CREATE then WM_SIZE, and WM_PAINT fills exactly what the handler draws.
TEST(Window, CreatePaintAndReadBack)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.Create("Test", WS_VISIBLE, RECT{10, 10, 110, 70}, nullptr));
    ASSERT_NE(wnd.GetSafeHwnd(), nullptr);
    ASSERT_GE(wnd.messages.size(), 2u);
    EXPECT_EQ(wnd.messages[0].message, WM_CREATE);
    auto sizes = wnd.Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(100, 60));

    QImage image = Pixels(wnd);
    EXPECT_GE(wnd.Of(WM_PAINT).size(), 1u);
    EXPECT_EQ(image.pixelColor(50, 30), QColor(200, 30, 40));

    // A client context draws at once, without another WM_PAINT.
    size_t paints = wnd.Of(WM_PAINT).size();
    {
        CClientDC dc(&wnd);
        dc.FillSolidRect(RECT{0, 0, 10, 10}, RGB(0, 0, 255));
    }
    image = Pixels(wnd);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(50, 30), QColor(200, 30, 40));
    EXPECT_EQ(wnd.Of(WM_PAINT).size(), paints);

    // An invalidated area is painted again by the handler.
    wnd.paintColor = RGB(10, 200, 10);
    RECT area{0, 0, 20, 20};
    wnd.InvalidateRect(&area, FALSE);
    image = Pixels(wnd);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(10, 200, 10));
    EXPECT_EQ(image.pixelColor(50, 30), QColor(200, 30, 40)) << "only the invalid area is repainted";
    wnd.DestroyWindow();
}

// Mouse and key events reach the handlers as the system's messages, in client coordinates.
TEST(Window, MouseAndKeyMessages)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.Create("Input", WS_VISIBLE, RECT{0, 0, 80, 60}, nullptr));
    QWidget* widget = wnd.Widget();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 7));
    auto downs = wnd.Of(WM_LBUTTONDOWN);
    auto ups = wnd.Of(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(5, 7));
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(ups[0].wParam, MK_SHIFT);

    QTest::mouseDClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(70, 50));
    EXPECT_EQ(wnd.Of(WM_RBUTTONDBLCLK).size(), 1u);

    wnd.messages.clear();
    QTest::keyClick(widget, Qt::Key_A);
    ASSERT_EQ(wnd.Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(wnd.Of(WM_KEYDOWN)[0].wParam, WPARAM('A'));
    ASSERT_EQ(wnd.Of(WM_CHAR).size(), 1u);
    EXPECT_EQ(wnd.Of(WM_CHAR)[0].wParam, WPARAM('a'));
    EXPECT_EQ(wnd.Of(WM_KEYUP).size(), 1u);
    QTest::keyClick(widget, Qt::Key_Left);
    EXPECT_EQ(wnd.Of(WM_KEYDOWN).back().wParam, VK_LEFT);
    EXPECT_EQ(wnd.Of(WM_CHAR).size(), 1u) << "arrow keys type no character";
    wnd.DestroyWindow();
}

// Timers fire WM_TIMER with their id until killed; the modal loop returns what ends it.
TEST(Window, TimersAndModalLoop)
{
    struct TimerWnd : RecordingWnd
    {
        int ticks = 0;
        void OnTimer(UINT_PTR id) override
        {
            if (id == 7 && ++ticks == 3) {
                KillTimer(7);
                EndModalLoop(42);
            }
        }
    } wnd;
    ASSERT_TRUE(wnd.Create("Timer", 0, RECT{0, 0, 10, 10}, nullptr));
    ASSERT_EQ(wnd.SetTimer(7, 5), 7u);
    EXPECT_EQ(wnd.RunModalLoop(), 42);
    EXPECT_EQ(wnd.ticks, 3);
    Pump(40);
    EXPECT_EQ(wnd.ticks, 3) << "a killed timer stays quiet";
    EXPECT_FALSE(wnd.KillTimer(7));
    wnd.DestroyWindow();
}

// Capture moves between windows with WM_CAPTURECHANGED to the one that loses it.
TEST(Window, Capture)
{
    RecordingWnd a, b;
    ASSERT_TRUE(a.Create("A", WS_VISIBLE, RECT{0, 0, 20, 20}, nullptr));
    ASSERT_TRUE(b.Create("B", WS_VISIBLE, RECT{30, 0, 50, 20}, nullptr));
    EXPECT_EQ(a.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &a);
    EXPECT_EQ(b.SetCapture(), &a);
    ASSERT_EQ(a.Of(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(a.Of(WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b.GetSafeHwnd()));
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ASSERT_EQ(b.Of(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(b.Of(WM_CAPTURECHANGED)[0].lParam, 0);
    a.DestroyWindow();
    b.DestroyWindow();
}

// Children live in the parent's client area, are found by id, and are destroyed with it: WM_DESTROY
// parent first, WM_NCDESTROY child first; the handles stop working.
TEST(Window, ChildrenAndDestruction)
{
    std::vector<std::string> order;
    RecordingWnd parent, child;
    parent.order = child.order = &order;
    parent.name = "parent";
    child.name = "child";
    ASSERT_TRUE(parent.Create("P", WS_VISIBLE, RECT{100, 100, 300, 200}, nullptr));
    ASSERT_TRUE(child.Create("C", WS_CHILD | WS_VISIBLE, RECT{10, 20, 60, 50}, &parent, 1001));
    EXPECT_EQ(parent.GetDlgItem(1001), &child);
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_EQ(child.GetDlgCtrlID(), 1001u);
    RECT r;
    child.GetClientRect(&r);
    EXPECT_EQ(r.right, 50);
    EXPECT_EQ(r.bottom, 30);
    POINT p{0, 0}, q{0, 0};
    child.ClientToScreen(&p);
    parent.ClientToScreen(&q);
    EXPECT_EQ(p.x - q.x, 10);
    EXPECT_EQ(p.y - q.y, 20);

    child.MoveWindow(0, 0, 40, 10);
    EXPECT_EQ(child.Of(WM_SIZE).back().lParam, MAKELPARAM(40, 10));

    HWND childHandle = child.GetSafeHwnd();
    parent.DestroyWindow();
    EXPECT_EQ(order, (std::vector<std::string>{"parent.destroy", "child.destroy", "child.ncdestroy",
                                               "parent.ncdestroy"}));
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_FALSE(PostMessage(childHandle, WM_USER));
    EXPECT_EQ(child.GetSafeHwnd(), nullptr);
    Pump();
}

// Wheel turns a child does not handle go to its parent.
TEST(Window, UnhandledWheelGoesToParent)
{
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.Create("P", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(child.Create("C", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, &parent));
    child.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(5, 5));
    ASSERT_EQ(parent.Of(WM_MOUSEWHEEL).size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(parent.Of(WM_MOUSEWHEEL)[0].wParam), -WHEEL_DELTA);
    parent.DestroyWindow();
}

// Focus moves between windows of one top-level window with WM_KILLFOCUS and WM_SETFOCUS naming the other.
TEST(Window, FocusMessages)
{
    RecordingWnd frame, a, b;
    ASSERT_TRUE(frame.Create("F", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr));
    ASSERT_TRUE(a.Create("A", WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 40}, &frame));
    ASSERT_TRUE(b.Create("B", WS_CHILD | WS_VISIBLE, RECT{50, 0, 90, 40}, &frame));
    frame.Widget()->activateWindow();
    a.SetFocus();
    Pump();
    ASSERT_EQ(CWnd::GetFocus(), &a);
    a.messages.clear();
    EXPECT_EQ(b.SetFocus(), &a);
    Pump();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    ASSERT_EQ(a.Of(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(a.Of(WM_KILLFOCUS)[0].wParam, reinterpret_cast<WPARAM>(b.GetSafeHwnd()));
    ASSERT_FALSE(b.Of(WM_SETFOCUS).empty());
    EXPECT_EQ(b.Of(WM_SETFOCUS).back().wParam, reinterpret_cast<WPARAM>(a.GetSafeHwnd()));
    frame.DestroyWindow();
}

// Two contexts of one window at once, as a paint handler that calls a helper drawing through its
// own client context: both draw.
TEST(Window, NestedContextsOfOneWindow)
{
    struct NestedWnd : RecordingWnd {
        void OnPaint() override
        {
            CPaintDC dc(this);
            dc.FillSolidRect(RECT{0, 0, 10, 10}, RGB(255, 0, 0));
            CClientDC inner(this);
            inner.FillSolidRect(RECT{10, 0, 20, 10}, RGB(0, 255, 0));
            dc.FillSolidRect(RECT{20, 0, 30, 10}, RGB(0, 0, 255));
        }
    } wnd;
    ASSERT_TRUE(wnd.Create("Nested", WS_VISIBLE, RECT{0, 0, 40, 20}, nullptr));
    QImage image = Pixels(wnd);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(15, 5), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(25, 5), QColor(0, 0, 255));
    wnd.DestroyWindow();
}

// Each mouse move asks the window for its cursor first; a window that sets none shows the arrow.
TEST(Window, CursorAskedBeforeEachMove)
{
    struct HandWnd : RecordingWnd {
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_SETCURSOR) {
                RecordingWnd::WindowProc(message, wParam, lParam);
                ::SetCursor(LoadCursor(IDC_HAND));
                return TRUE;
            }
            return RecordingWnd::WindowProc(message, wParam, lParam);
        }
    } hand;
    RecordingWnd plain;
    ASSERT_TRUE(hand.Create("H", WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr));
    ASSERT_TRUE(plain.Create("P", WS_VISIBLE, RECT{60, 0, 110, 50}, nullptr));
    QTest::mouseMove(hand.Widget(), QPoint(10, 10));
    QTest::mouseMove(hand.Widget(), QPoint(12, 12));
    ASSERT_FALSE(hand.Of(WM_SETCURSOR).empty());
    EXPECT_EQ(hand.Of(WM_SETCURSOR)[0].wParam, reinterpret_cast<WPARAM>(hand.GetSafeHwnd()));
    EXPECT_EQ(hand.Widget()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(plain.Widget(), QPoint(10, 10));
    QTest::mouseMove(plain.Widget(), QPoint(11, 11));
    EXPECT_EQ(plain.Widget()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(LoadCursor(12345), nullptr);
    hand.DestroyWindow();
    plain.DestroyWindow();
}

// On the manual clock timers fire exactly when due, in the order of their due times, as often as
// their interval fits; a timer set again starts counting afresh, a killed one and a destroyed
// window's stay quiet.
TEST(Window, ManualTimerClockFiresInDueOrder)
{
    UseManualTimerClock(true);
    struct TickWnd : RecordingWnd
    {
        std::vector<std::pair<UINT_PTR, int>> ticks;
        int* now = nullptr;
        void OnTimer(UINT_PTR id) override { ticks.push_back({id, *now}); }
    };
    int now = 0;
    TickWnd a, b;
    a.now = b.now = &now;
    ASSERT_TRUE(a.Create("A", 0, RECT{0, 0, 10, 10}, nullptr));
    ASSERT_TRUE(b.Create("B", 0, RECT{0, 0, 10, 10}, nullptr));
    ASSERT_EQ(a.SetTimer(1, 30), 1u);
    ASSERT_EQ(b.SetTimer(2, 50), 2u);
    // The clock moves in steps of 1 ms here so that each tick can be stamped with its time.
    auto advance = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            ++now;
            AdvanceTimerClock(1);
        }
    };
    advance(29);
    EXPECT_TRUE(a.ticks.empty());
    advance(71); // to 100 ms
    const std::vector<std::pair<UINT_PTR, int>> expectA{{1, 30}, {1, 60}, {1, 90}};
    const std::vector<std::pair<UINT_PTR, int>> expectB{{2, 50}, {2, 100}};
    EXPECT_EQ(a.ticks, expectA);
    EXPECT_EQ(b.ticks, expectB);
    // One big step delivers the same ticks as many small ones, in due order across windows.
    std::vector<UINT_PTR> order;
    struct OrderWnd : CWnd
    {
        std::vector<UINT_PTR>* order;
        void OnTimer(UINT_PTR id) override { order->push_back(id); }
    } c, d;
    c.order = d.order = &order;
    ASSERT_TRUE(c.Create("C", 0, RECT{0, 0, 10, 10}, nullptr));
    ASSERT_TRUE(d.Create("D", 0, RECT{0, 0, 10, 10}, nullptr));
    c.SetTimer(3, 40);
    d.SetTimer(4, 25);
    AdvanceTimerClock(100);
    EXPECT_EQ(order, (std::vector<UINT_PTR>{4, 3, 4, 4, 3, 4}));

    a.ticks.clear();
    EXPECT_TRUE(a.KillTimer(1));
    EXPECT_FALSE(a.KillTimer(1));
    b.ticks.clear();
    b.SetTimer(2, 10); // set again: due 10 ms from now, not on its old beat
    advance(25);
    EXPECT_TRUE(a.ticks.empty());
    EXPECT_EQ(b.ticks, (std::vector<std::pair<UINT_PTR, int>>{{2, now - 15}, {2, now - 5}}));
    b.DestroyWindow();
    AdvanceTimerClock(100);
    EXPECT_EQ(b.ticks.size(), 2u);
    a.DestroyWindow();
    c.DestroyWindow();
    d.DestroyWindow();
    UseManualTimerClock(false);
}

// A child greyed with its disabled parent paints itself again when the parent is enabled: a
// button drawn grey during a slideshow looks live again at once.
TEST(Window, ChildrenPaintAgainWhenTheirParentIsEnabled)
{
    RecordingWnd parent;
    ASSERT_TRUE(parent.Create("Parent", WS_VISIBLE, RECT{10, 10, 210, 110}, nullptr));
    RecordingWnd child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, &parent));
    Pixels(parent);
    parent.EnableWindow(FALSE);
    Pixels(parent);
    const size_t paints = child.Of(WM_PAINT).size();
    child.paintColor = RGB(10, 200, 10);
    parent.EnableWindow(TRUE);
    const QImage image = Pixels(child);
    EXPECT_GT(child.Of(WM_PAINT).size(), paints);
    EXPECT_EQ(image.pixelColor(20, 15), QColor(10, 200, 10));
    child.DestroyWindow();
    parent.DestroyWindow();
}
