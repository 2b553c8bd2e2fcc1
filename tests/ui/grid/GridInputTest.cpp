#include "tests/ui/grid/GridTestSupport.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"

#include <QCursor>
#include <QTest>

#include <functional>

using namespace gridtest;

namespace {

QPoint Center(CGridCtrl& g, int row, int col)
{
    RECT r{};
    EXPECT_TRUE(g.GetCellRect(row, col, &r)) << row << "," << col;
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Every cell's selected bit, checked against a predicate.
void ExpectSelected(CGridCtrl& g, const std::function<bool(int, int)>& selected)
{
    for (int r = 0; r < g.GetRowCount(); ++r)
        for (int c = 0; c < g.GetColumnCount(); ++c)
            EXPECT_EQ((g.GetItemState(r, c) & GVIS_SELECTED) != 0, selected(r, c)) << "cell " << r << "," << c;
}

} // namespace

// A press makes the cell under it current: the parent hears of the cell left (-100) and then of the
// new one (-101), and every release after a press on a cell posts BN_CLICKED, even outside the grid.
TEST(GridInput, PressMovesTheCurrentCellAndTellsTheParent)
{
    GridWindow w(8, 5, 1, 1);
    CGridCtrl& g = *w.grid;
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 2, 2));
    EXPECT_EQ(g.GetFocusCell(), (CellId{2, 2}));
    w.host.notices.clear();
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 3, 1));
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(900, 900));
    const std::vector<CGridHost::Notice> expected{{GVN_SELCHANGING, 2, 2}, {GVN_SELCHANGED, 3, 1}};
    EXPECT_EQ(w.host.notices, expected);
    EXPECT_TRUE(g.GetItemState(3, 1) & GVIS_FOCUSED);
    EXPECT_FALSE(g.GetItemState(2, 2) & GVIS_FOCUSED);
    Pump();
    ASSERT_EQ(w.host.commands.size(), 2u);
    EXPECT_EQ(w.host.commands[1], MAKEWPARAM(7, BN_CLICKED));
    // A press on a fixed cell makes the first scrolling cell of its row or column current.
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 0, 3));
    EXPECT_EQ(g.GetFocusCell(), (CellId{1, 3}));
}

// Presses and drags select the shapes their starting place asks for.
TEST(GridInput, SelectionShapes)
{
    struct Case
    {
        const char* name;
        CellId press;
        Qt::KeyboardModifiers modifiers;
        CellId dragTo;
        bool listMode;
        std::function<bool(int, int)> selected;
    };
    const Case cases[] = {
        {"block of cells", {2, 3}, Qt::NoModifier, {4, 4}, false,
         [](int r, int c) { return r >= 2 && r <= 4 && c >= 3 && c <= 4; }},
        {"block dragged up and left", {5, 4}, Qt::NoModifier, {3, 1}, false,
         [](int r, int c) { return r >= 3 && r <= 5 && c >= 1 && c <= 4; }},
        {"columns from a fixed row", {0, 2}, Qt::NoModifier, {0, 3}, false,
         [](int r, int c) { return r >= 1 && c >= 2 && c <= 3; }},
        {"rows from a fixed column", {3, 0}, Qt::NoModifier, {5, 0}, false,
         [](int r, int c) { return r >= 3 && r <= 5 && c >= 1; }},
        {"everything from the corner", {0, 0}, Qt::NoModifier, {0, 0}, false,
         [](int r, int c) { return r >= 1 && c >= 1; }},
        {"rows in list mode", {4, 2}, Qt::NoModifier, {4, 3}, true, [](int r, int c) { return r == 4 && c >= 1; }},
        {"shift extends from the current cell", {5, 4}, Qt::ShiftModifier, {5, 4}, false,
         [](int r, int c) { return r >= 2 && r <= 5 && c >= 2 && c <= 4; }},
        {"ctrl adds to the selection", {6, 1}, Qt::ControlModifier, {6, 1}, false,
         [](int r, int c) { return (r == 2 && c == 2) || (r == 6 && c == 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow w(9, 5, 1, 1);
        CGridCtrl& g = *w.grid;
        g.m_listMode = c.listMode;
        QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 2, 2));
        QTest::mousePress(w.Widget(), Qt::LeftButton, c.modifiers, Center(g, c.press.row, c.press.col));
        QTest::mouseMove(w.Widget(), Center(g, c.dragTo.row, c.dragTo.col));
        QTest::mouseRelease(w.Widget(), Qt::LeftButton, c.modifiers, Center(g, c.dragTo.row, c.dragTo.col));
        ExpectSelected(g, c.selected);
        EXPECT_EQ(g.GetMouseMode(), CGridCtrl::MOUSE_NOTHING);
    }
}

// Dragging a divider in the fixed row or column sets the size where the button comes up; the size
// stops at 0 when the pointer ends before the column's start; a double click just right of a
// divider fits the column left of it.
TEST(GridInput, DividersResizeColumnsAndRows)
{
    GridWindow w(6, 4, 1, 1);
    CGridCtrl& g = *w.grid;
    // The divider right of column 2 is at x = 149; it is found only over the fixed row.
    EXPECT_TRUE(g.IsOverColumnDivider(POINT{148, 10}));
    EXPECT_TRUE(g.IsOverColumnDivider(POINT{151, 10}));
    EXPECT_FALSE(g.IsOverColumnDivider(POINT{148, 50}));
    EXPECT_FALSE(g.IsOverColumnDivider(POINT{125, 10}));
    EXPECT_TRUE(g.IsOverRowDivider(POINT{20, 59}));
    EXPECT_FALSE(g.IsOverRowDivider(POINT{120, 59}));

    QTest::mouseMove(w.Widget(), QPoint(148, 10));
    EXPECT_EQ(g.GetMouseMode(), CGridCtrl::MOUSE_OVER_COL_DIVIDE);
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(148, 10));
    EXPECT_EQ(g.GetMouseMode(), CGridCtrl::MOUSE_SIZING_COL);
    QTest::mouseMove(w.Widget(), QPoint(170, 12));
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(181, 12));
    EXPECT_EQ(g.GetColumnWidth(2), 81); // from x = 100 to the release
    EXPECT_EQ(g.GetColumnWidth(1), 50);

    // Pressed just right of the divider: the column on its left is meant. Released far left.
    QTest::mouseMove(w.Widget(), QPoint(101, 10));
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 10));
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(g.GetColumnWidth(1), 0);
    EXPECT_EQ(g.GetColumnWidth(2), 81);

    // Row 2 (y 40..59) made taller from its divider in the fixed column.
    QTest::mouseMove(w.Widget(), QPoint(20, 58));
    EXPECT_EQ(g.GetMouseMode(), CGridCtrl::MOUSE_OVER_ROW_DIVIDE);
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 58));
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 75));
    EXPECT_EQ(g.GetRowHeight(2), 35);

    // A double click just right of the divider after column 2 (now at x = 130) fits column 2.
    g.SetItemText(3, 2, "a rather long text for the column");
    g.SetItemText(3, 3, "another rather long text");
    QTest::mouseMove(w.Widget(), QPoint(132, 10));
    // A double click as the system delivers it: press, release, double click, release.
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(132, 10));
    QTest::mouseDClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(132, 10));
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(132, 10));
    CMemoryDC dc(10, 10);
    EXPECT_EQ(g.GetColumnWidth(2), g.MeasureCell(3, 2, &dc).cx);
    EXPECT_GT(g.GetColumnWidth(2), 81);
    EXPECT_EQ(g.GetColumnWidth(3), 50);
}

// The keys move the current cell: arrows within the scrolling cells, Tab along the row and on to
// the next, Shift+Tab back, Home and End to the first and last row, paging; a block of merged
// cells is crossed cell by cell.
TEST(GridInput, KeyboardNavigation)
{
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        CellId expected;
    };
    struct Case
    {
        const char* name;
        CellId start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"arrows stop at the fixed cells and the edges",
         {1, 1},
         {{Qt::Key_Up, Qt::NoModifier, {1, 1}},
          {Qt::Key_Left, Qt::NoModifier, {1, 1}},
          {Qt::Key_Right, Qt::NoModifier, {1, 2}},
          {Qt::Key_Down, Qt::NoModifier, {2, 2}}}},
        {"tab runs along the row and wraps",
         {1, 4},
         {{Qt::Key_Tab, Qt::NoModifier, {2, 1}},
          {Qt::Key_Tab, Qt::NoModifier, {2, 2}},
          {Qt::Key_Tab, Qt::ShiftModifier, {2, 1}},
          {Qt::Key_Tab, Qt::ShiftModifier, {1, 4}}}},
        {"tab on the last cell stays", {39, 4}, {{Qt::Key_Tab, Qt::NoModifier, {39, 4}}}},
        {"end, home and paging",
         {3, 2},
         {{Qt::Key_End, Qt::NoModifier, {39, 2}},
          {Qt::Key_PageDown, Qt::NoModifier, {39, 2}},
          {Qt::Key_Home, Qt::NoModifier, {1, 2}},
          {Qt::Key_PageDown, Qt::NoModifier, {10, 2}}}},
        {"through a merged block cell by cell",
         {5, 1},
         {{Qt::Key_Right, Qt::NoModifier, {5, 2}},
          {Qt::Key_Right, Qt::NoModifier, {5, 3}},
          {Qt::Key_Down, Qt::NoModifier, {6, 3}},
          {Qt::Key_Right, Qt::NoModifier, {6, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow w(40, 5, 1, 1, 300, 200);
        CGridCtrl& g = *w.grid;
        g.MergeCells(5, 2, 1, 1); // rows 5-6, columns 2-3
        g.UpdateScrollBars();
        g.SetCurrentCell(c.start.row, c.start.col);
        bool moved = false;
        for (const Step& s : c.steps) {
            const CellId before = g.GetFocusCell();
            QTest::keyClick(w.Widget(), static_cast<Qt::Key>(s.key), s.modifiers);
            EXPECT_EQ(g.GetFocusCell(), s.expected) << "after key " << s.key;
            if (!(s.expected == before)) {
                moved = true;
                EXPECT_TRUE(g.IsCellVisible(s.expected.row, s.expected.col));
            }
        }
        // Moving selects the new cell alone.
        const CellId last = g.GetFocusCell();
        ExpectSelected(g, [&](int r, int col) { return moved && r == last.row && col == last.col; });
    }
}

// Holding the button below the grid after a selecting press moves the current cell down one row
// per timer tick, extends the selection to it and scrolls it into view.
TEST(GridInput, SelectionFollowsThePointerBelowTheGrid)
{
    GridWindow w(60, 4, 1, 1, 300, 200);
    CGridCtrl& g = *w.grid;
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 3, 2));
    QCursor::setPos(g.Widget()->mapToGlobal(QPoint(120, 260)));
    PumpMessagesUntil([&] { return g.GetFocusCell().row >= 14; }, 5000);
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 260));
    const int row = g.GetFocusCell().row;
    EXPECT_GE(row, 14);
    EXPECT_TRUE(g.IsCellVisible(row, 2));
    EXPECT_GT(g.GetScrollPosition(SB_VERT), 0);
    // From the pressed cell down to the cell at the grid's bottom edge.
    RECT client;
    g.GetClientRect(&client);
    const int bottom = g.HitTestCell(POINT{120, client.bottom}, TRUE).row;
    EXPECT_GT(bottom, row);
    ExpectSelected(g, [&](int r, int c) { return r >= 3 && r <= bottom && c == 2; });
    // The timer stopped with the release.
    Pump(100);
    EXPECT_EQ(g.GetFocusCell().row, row);
}

// Delete clears the selected cells that may be edited and tells the parent, also with nothing
// selected; the current cell loses its look until it moves.
TEST(GridInput, DeleteClearsTheEditableSelectedCells)
{
    GridWindow w(6, 4, 1, 1);
    CGridCtrl& g = *w.grid;
    FillNames(g);
    g.SetItemState(3, 2, GVIS_READONLY);
    g.SetCurrentCell(2, 1);
    g.SetSelectedRange(2, 1, 3, 2);
    QTest::keyClick(w.Widget(), Qt::Key_Delete);
    EXPECT_EQ(g.GetItemText(2, 1), "");
    EXPECT_EQ(g.GetItemText(2, 2), "");
    EXPECT_EQ(g.GetItemText(3, 1), "");
    EXPECT_EQ(g.GetItemText(3, 2), "r3c2");
    EXPECT_EQ(g.GetItemText(1, 1), "r1c1");
    EXPECT_FALSE(g.GetItemState(2, 1) & GVIS_FOCUSED);
    EXPECT_TRUE(g.GetItemState(2, 2) & GVIS_MODIFIED);
    ASSERT_EQ(w.host.changes.size(), 1u);
    EXPECT_EQ(w.host.changes[0], std::make_pair(WPARAM{0}, LPARAM{0}));
    EXPECT_EQ(w.host.Of(GVN_BEGINLABELEDIT).size(), 3u);
    EXPECT_EQ(w.host.Of(GVN_ENDLABELEDIT).size(), 3u);
    g.SetSelectedRange(-1, -1, -1, -1);
    QTest::keyClick(w.Widget(), Qt::Key_Delete);
    EXPECT_EQ(w.host.changes.size(), 2u);
}
