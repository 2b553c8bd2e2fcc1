#include "Main/ui/controls/DragSource.h"

#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A view that waits for a drag to begin from a left-button press, with a start rectangle 5 pixels
// around the press point in screen coordinates, as the browse views do.
class CPressWindow : public CWnd
{
public:
    COleDropSource* source = nullptr;
    std::vector<BOOL> results;
    bool capturedWhileWaiting = false;

protected:
    void OnLButtonDown(UINT, POINT point) override { Wait(point); }
    void OnRButtonDown(UINT, POINT point) override { Wait(point); }

private:
    void Wait(POINT point)
    {
        ClientToScreen(&point);
        source->m_rectStartDrag = RECT{point.x - 5, point.y - 5, point.x + 5, point.y + 5};
        results.push_back(source->OnBeginDrag(this));
    }
};

struct BeginDragFixture : ::testing::Test
{
    CPressWindow window;
    CDragSource dragSource;
    COleDropSource plainSource;

    void SetUp() override
    {
        ASSERT_TRUE(window.Create("drag", WS_VISIBLE, RECT{0, 0, 200, 160}, nullptr));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
        window.source = &dragSource;
        UseManualTimerClock(true);
    }
    void TearDown() override
    {
        UseManualTimerClock(false);
        window.DestroyWindow();
    }
    QWindow* Desktop() const { return window.Widget()->windowHandle(); }
    // Presses at (50, 50) and runs `during` inside the wait; answers what the wait answered.
    BOOL Press(std::function<void()> during, Qt::MouseButton button = Qt::LeftButton)
    {
        QTimer::singleShot(0, [this, during] {
            window.capturedWhileWaiting = CWnd::GetCapture() == &window;
            during();
        });
        window.results.clear();
        QTest::mousePress(Desktop(), button, {}, QPoint(50, 50));
        if (CWnd::GetCapture())
            ReleaseCapture();
        QTest::mouseRelease(Desktop(), button, {}, QPoint(50, 50));
        return window.results.size() == 1 ? window.results[0] : -1;
    }
};

} // namespace

// Holding the button still never begins the drag: the program's drag source waits 1000000 ms (about
// 17 minutes) and sets that wait for every drop source of the run; the framework's own begins after
// its short delay. Moving inside the start rectangle changes nothing.
TEST_F(BeginDragFixture, HoldingStill)
{
    bool waitingAfterLongHold = false;
    EXPECT_EQ(Press([&] {
                  QTest::mouseMove(Desktop(), QPoint(54, 46));
                  AdvanceTimerClock(999999);
                  waitingAfterLongHold = CWnd::GetCapture() == &window;
                  AdvanceTimerClock(1);
              }),
              TRUE);
    EXPECT_TRUE(window.capturedWhileWaiting);
    EXPECT_TRUE(waitingAfterLongHold);
    EXPECT_EQ(COleDropSource::nDragDelay, 1000000u);
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << "the capture ends with the wait";

    COleDropSource::nDragDelay = 200;
    window.source = &plainSource;
    EXPECT_EQ(Press([] { AdvanceTimerClock(200); }), TRUE);
    EXPECT_EQ(COleDropSource::nDragDelay, 200u);
}

// Leaving the start rectangle begins the drag; a button changing, or Escape, before that cancels.
TEST_F(BeginDragFixture, LeavingOrCancelling)
{
    struct Case
    {
        const char* name;
        std::function<void(QWindow*)> act;
        BOOL began;
    };
    const Case cases[] = {
        {"6 pixels right", [](QWindow* w) { QTest::mouseMove(w, QPoint(56, 50)); }, TRUE},
        {"6 pixels up", [](QWindow* w) { QTest::mouseMove(w, QPoint(50, 44)); }, TRUE},
        {"4 pixels, then the button goes up",
         [](QWindow* w) {
             QTest::mouseMove(w, QPoint(54, 54));
             QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(54, 54));
         },
         FALSE},
        {"the other button", [](QWindow* w) { QTest::mousePress(w, Qt::RightButton, {}, QPoint(51, 51)); }, FALSE},
        {"Escape", [](QWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWindow* desktop = Desktop();
        EXPECT_EQ(Press([&] { c.act(desktop); }), c.began);
        QTest::mouseRelease(desktop, Qt::RightButton, {}, QPoint(51, 51));
    }
    // The drop and cancel buttons follow the button that began the press.
    EXPECT_EQ(dragSource.m_dwButtonDrop, MK_LBUTTON);
    EXPECT_EQ(dragSource.m_dwButtonCancel, MK_RBUTTON);
    EXPECT_EQ(Press([&] { QTest::mouseMove(Desktop(), QPoint(70, 70)); }, Qt::RightButton), TRUE);
    EXPECT_EQ(dragSource.m_dwButtonDrop, MK_RBUTTON);
}

// During the drag: Escape or the cancel button cancels, the drop button going up drops once the drag
// has begun, and the cursors are the default ones once it has.
TEST(DragSource, ContinueAndFeedback)
{
    CDragSource source;
    source.m_dwButtonDrop = MK_LBUTTON;
    source.m_dwButtonCancel = MK_RBUTTON;
    source.m_bDragStarted = TRUE;
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source.m_bDragStarted, FALSE);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL) << "not begun: a release cancels";
    EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), S_OK);
    source.m_bDragStarted = TRUE;
    EXPECT_EQ(source.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
}
