#include "tests/ui/grid/GridTestSupport.h"
#include "tests/support/TextInk.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/SystemSettings.h"

#include <QScrollBar>

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>

using namespace gridtest;

namespace {

// The placement rules written out as plain loops over the sizes, one pixel row at a time where it
// matters: the reference the grid's prefix-sum layout is checked against.
struct Reference
{
    std::vector<int> h, w;
    int fixedRows, fixedCols, clientW, clientH, vpos, hpos;

    int Rows() const { return static_cast<int>(h.size()); }
    int Cols() const { return static_cast<int>(w.size()); }
    int FixedH() const { return std::accumulate(h.begin(), h.begin() + fixedRows, 0); }
    int FixedW() const { return std::accumulate(w.begin(), w.begin() + fixedCols, 0); }

    CellId TopLeft() const
    {
        CellId cell{fixedRows, fixedCols};
        for (int sum = 0; sum < vpos && cell.row < Rows() - 1;)
            sum += h[cell.row++];
        for (int sum = 0; sum < hpos && cell.col < Cols() - 1;)
            sum += w[cell.col++];
        return cell;
    }

    // The last row (column) shown from `first` after `fixed` pixels, and where the shown part ends.
    static std::pair<int, int> Last(const std::vector<int>& sizes, int first, int fixed, int limit, bool fully)
    {
        int end = fixed, i = first;
        const int n = static_cast<int>(sizes.size());
        for (; i < n; ++i) {
            end += sizes[i];
            if (end >= limit) {
                if (!fully)
                    end = limit;
                break;
            }
        }
        int last = std::min(i, n - 1);
        if (fully && last > 0 && end > limit)
            --last;
        return {last, end};
    }

    CellRange Visible(RECT* rect, bool fully = false) const
    {
        const CellId top = TopLeft();
        auto [lastRow, bottom] = Last(h, top.row, FixedH(), clientH, fully);
        auto [lastCol, right] = Last(w, top.col, FixedW(), clientW, fully);
        if (rect)
            *rect = RECT{0, 0, right, bottom};
        return CellRange{top.row, top.col, lastRow, lastCol};
    }

    bool Origin(int row, int col, POINT* p) const
    {
        const CellId top = TopLeft();
        if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
            return false;
        if ((row >= fixedRows && row < top.row) || (col >= fixedCols && col < top.col))
            return false;
        int x = 0, y = 0;
        if (col < fixedCols) {
            for (int c = 0; c < col; ++c)
                x += w[c];
        } else {
            x = FixedW();
            for (int c = top.col; c < col; ++c)
                x += w[c];
        }
        if (row < fixedRows) {
            for (int r = 0; r < row; ++r)
                y += h[r];
        } else {
            y = FixedH();
            for (int r = top.row; r < row; ++r)
                y += h[r];
        }
        *p = POINT{x, y};
        return true;
    }

    // Walks pixels: the index whose span holds p on one axis.
    static int Hit(const std::vector<int>& sizes, int fixed, int first, int p, bool allowFixed)
    {
        int fixedSize = 0;
        for (int i = 0; i < fixed; ++i)
            fixedSize += sizes[i];
        if (p < 0 || (!allowFixed && p < fixedSize))
            return -1;
        int at = 0, i = 0;
        if (p >= fixedSize) {
            at = fixedSize;
            i = first;
        }
        for (; i < static_cast<int>(sizes.size()); ++i) {
            at += sizes[i];
            if (at > p)
                return i;
        }
        return -1;
    }

    CellId HitCell(POINT p, bool allowFixed) const
    {
        const CellId top = TopLeft();
        return CellId{Hit(h, fixedRows, top.row, p.y, allowFixed), Hit(w, fixedCols, top.col, p.x, allowFixed)};
    }
};

struct GridCase
{
    const char* name;
    int rows, cols, fixedRows, fixedCols;
    std::function<int(int)> height, width;
    std::vector<std::array<int, 4>> merges;
    int clientW, clientH;
};

void ExpectSameRange(const CellRange& a, const CellRange& b)
{
    EXPECT_EQ(a.minRow, b.minRow);
    EXPECT_EQ(a.minCol, b.minCol);
    EXPECT_EQ(a.maxRow, b.maxRow);
    EXPECT_EQ(a.maxCol, b.maxCol);
}

} // namespace

// Top-left cell, visible ranges, origins and hit tests agree with the plain loops for grids with
// and without fixed rows and columns, with hidden rows and columns, with merged blocks, at many
// scroll positions.
TEST(GridLayout, PlacesAndHitsCellsAsThePlainLoopsDo)
{
    const GridCase cases[] = {
        {"plain", 30, 8, 1, 1, [](int) { return 20; }, [](int) { return 50; }, {}, 300, 200},
        {"uneven with hidden rows and columns", 60, 12, 2, 1,
         [](int r) { return r % 7 == 3 ? 0 : 5 + (r * 13) % 23; }, [](int c) { return c == 4 ? 0 : 20 + (c * 17) % 41; },
         {}, 333, 211},
        {"no fixed cells", 25, 6, 0, 0, [](int r) { return r == 0 ? 0 : 18; }, [](int) { return 70; }, {}, 260, 150},
        {"merged blocks", 40, 9, 1, 2, [](int r) { return 16 + r % 3; }, [](int c) { return 30 + 5 * c; },
         {{3, 2, 2, 1}, {10, 4, 0, 3}, {20, 3, 4, 0}}, 280, 190},
        {"hidden fixed row", 20, 5, 3, 1, [](int r) { return r == 1 ? 0 : 15; }, [](int) { return 60; }, {}, 250, 170},
        {"only fixed rows", 3, 4, 3, 2, [](int) { return 20; }, [](int) { return 40; }, {}, 200, 100},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow win(c.rows, c.cols, c.fixedRows, c.fixedCols, c.clientW, c.clientH, 20, 50,
                       WS_CHILD | WS_VISIBLE | WS_HSCROLL);
        CGridCtrl& g = *win.grid;
        Reference ref{{}, {}, c.fixedRows, c.fixedCols, 0, 0, 0, 0};
        for (int r = 0; r < c.rows; ++r) {
            g.SetRowHeight(r, c.height(r));
            ref.h.push_back(c.height(r));
        }
        for (int col = 0; col < c.cols; ++col) {
            g.SetColumnWidth(col, c.width(col));
            ref.w.push_back(c.width(col));
        }
        for (const auto& m : c.merges)
            g.MergeCells(m[0], m[1], m[2], m[3]);
        g.UpdateScrollBars();
        RECT client;
        g.GetClientRect(&client);
        ref.clientW = client.right;
        ref.clientH = client.bottom;
        for (int step = 0; step < 8; ++step) {
            SetScrollPos(g.GetSafeHwnd(), SB_VERT, step * 37);
            SetScrollPos(g.GetSafeHwnd(), SB_HORZ, step * 29);
            ref.vpos = g.GetScrollPosition(SB_VERT);
            ref.hpos = g.GetScrollPosition(SB_HORZ);
            SCOPED_TRACE("scrolled to " + std::to_string(ref.hpos) + "," + std::to_string(ref.vpos));
            EXPECT_EQ(g.GetTopLeftScrollingCell(), ref.TopLeft());
            RECT got, want;
            ExpectSameRange(g.GetVisibleScrollingRange(&got), ref.Visible(&want));
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
            ExpectSameRange(g.GetFullyVisibleScrollingRange(), ref.Visible(nullptr, true));
            for (int r = -1; r <= c.rows; ++r) {
                for (int col = -1; col <= c.cols; ++col) {
                    POINT a{}, b{};
                    const bool has = g.GetCellOrigin(r, col, &a);
                    ASSERT_EQ(has, ref.Origin(r, col, &b)) << r << "," << col;
                    if (has) {
                        EXPECT_EQ(a.x, b.x) << r << "," << col;
                        EXPECT_EQ(a.y, b.y) << r << "," << col;
                    }
                }
            }
            for (int y = -2; y < client.bottom + 4; y += 3)
                for (int x = -2; x < client.right + 4; x += 5)
                    for (BOOL fixed : {FALSE, TRUE})
                        ASSERT_EQ(g.HitTestCell(POINT{x, y}, fixed), ref.HitCell(POINT{x, y}, fixed))
                            << x << "," << y << (fixed ? " with fixed" : "");
        }
    }
}

// Scrolling by lines, pages and the thumb, the wheel, and bringing a cell into view.
TEST(GridLayout, ScrollsByLinesPagesThumbAndWheel)
{
    GridWindow w(100, 4, 1, 1, 300, 200);
    CGridCtrl& g = *w.grid;
    const HWND h = g.GetSafeHwnd();
    g.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 20);
    EXPECT_EQ(g.GetTopLeftScrollingCell().row, 2);
    g.SendMessage(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
    g.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    RECT client;
    g.GetClientRect(&client);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), client.bottom - 20);
    g.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(g.GetFullyVisibleScrollingRange().maxRow, 99);
    g.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);

    g.EnsureVisible(40, 2);
    EXPECT_TRUE(g.IsCellVisible(40, 2));
    RECT cell;
    ASSERT_TRUE(g.GetCellRect(40, 2, &cell));
    EXPECT_LE(cell.bottom, client.bottom);

    // One wheel notch scrolls as many rows as the desktop says (posted, one line at a time).
    g.SendMessage(WM_VSCROLL, SB_TOP);
    g.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    Pump();
    EXPECT_EQ(g.GetTopLeftScrollingCell().row, 1 + GetWheelScrollLines());
}

// With row 0 hidden, a line down from the top moves by the default row height, not by nothing.
TEST(GridLayout, LineDownFromAHiddenFirstRowMovesByTheDefaultHeight)
{
    GridWindow w(50, 3, 0, 0, 300, 200);
    w.grid->SetRowHeight(0, 0);
    w.grid->UpdateScrollBars();
    w.grid->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(w.grid->GetScrollPosition(SB_VERT), w.grid->GetDefaultRowHeight());
}

// Dragging the thumb repaints only when another row comes to the top.
TEST(GridLayout, ThumbDragRepaintsOnlyWhenTheTopRowChanges)
{
    GridWindow w(200, 4, 1, 1, 300, 200);
    CGridCtrl& g = *w.grid;
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : g.Widget()->findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical)
            bar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    g.SendMessage(WM_PAINT);
    bar->setSliderDown(true);
    int repaints = 0, moves = 0;
    CellId top = g.GetTopLeftScrollingCell();
    for (int pos = 1; pos < 400; pos += 7) {
        g.ValidateRect(nullptr);
        bar->setSliderPosition(pos);
        EXPECT_EQ(g.GetScrollPosition(SB_VERT), pos);
        const CellId now = g.GetTopLeftScrollingCell();
        RECT dirty;
        const bool invalid = g.GetUpdateRect(&dirty);
        EXPECT_EQ(invalid, !(now == top)) << "at " << pos;
        repaints += invalid;
        moves += !(now == top);
        top = now;
    }
    bar->setSliderDown(false);
    EXPECT_EQ(repaints, moves);
    EXPECT_GT(moves, 10);
    EXPECT_LT(moves, 57);
}

namespace {

constexpr COLORREF kBlock = RGB(250, 230, 120);
constexpr COLORREF kMarked = RGB(120, 200, 140);
constexpr COLORREF kLine = RGB(192, 192, 192);

} // namespace

// What a repaint puts on the screen: fixed cells as raised buttons (sunken for the current cell's
// row and column), hidden rows taking no space, the selection and the current cell in the
// highlight colours, merged blocks as one cell drawn from their first visible row, grid lines
// between cells but not through blocks, and the control colour beyond the last column.
TEST(GridLayout, PaintsCellsLinesAndBlocks)
{
    GridWindow w(30, 4, 1, 1, 300, 200);
    CGridCtrl& g = *w.grid;
    g.SetColumnWidth(3, 40); // the table ends at x = 190
    g.SetRowHeight(2, 0);
    GridItem item;
    item.mask = GVIF_BKCLR;
    item.bkColor = kMarked;
    item.row = 3;
    item.col = 2;
    g.SetItem(&item);
    item.bkColor = kBlock;
    item.row = 5;
    item.col = 1;
    g.SetItem(&item);
    g.MergeCells(5, 1, 3, 1); // rows 5-8, columns 1-2
    g.UpdateScrollBars();
    // Rows 0, 1 at 0 and 20, row 2 hidden, row 3 at 40, row 4 at 60, the block from 80 to 159.
    EXPECT_EQ(PixelAt(g, 110, 50), kMarked);
    EXPECT_EQ(PixelAt(g, 60, 100), kBlock);
    EXPECT_EQ(PixelAt(g, 99, 100), kBlock);  // no divider inside the block
    EXPECT_EQ(PixelAt(g, 80, 99), kBlock);   // nor a row line
    EXPECT_EQ(PixelAt(g, 149, 100), kLine);  // its right edge
    EXPECT_EQ(PixelAt(g, 99, 30), kLine);    // row 1 has its dividers
    EXPECT_EQ(PixelAt(g, 130, 79), kLine);
    EXPECT_EQ(PixelAt(g, 250, 100), g.m_ctrlBkColor);
    // Fixed cells are raised: light on top, dark at the right.
    EXPECT_EQ(PixelAt(g, 60, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PixelAt(g, 99, 10), GetSysColor(COLOR_3DDKSHADOW));

    g.SetCurrentCell(3, 2);
    g.SetSelectedRange(3, 2, 4, 3);
    EXPECT_EQ(PixelAt(g, 110, 50), GetSysColor(COLOR_HIGHLIGHT)); // inside the current cell's frame
    EXPECT_EQ(PixelAt(g, 100, 40), RGB(0, 0, 0));                // its frame
    EXPECT_EQ(PixelAt(g, 170, 70), GetSysColor(COLOR_HIGHLIGHT)); // a selected cell
    EXPECT_EQ(PixelAt(g, 110, 0), GetSysColor(COLOR_BTNSHADOW));  // the current column's header is sunken

    // Scrolled so that row 7 is at the top: the block is drawn from there.
    SetScrollPos(g.GetSafeHwnd(), SB_VERT, 100);
    ASSERT_EQ(g.GetTopLeftScrollingCell().row, 7);
    EXPECT_EQ(PixelAt(g, 60, 21), kBlock);
    EXPECT_EQ(PixelAt(g, 99, 30), kBlock);
    EXPECT_EQ(PixelAt(g, 60, 65), GetSysColor(COLOR_WINDOW)); // row 9 below it
}

// A cell holds the user's text (the storyboard's text clips): an "&" is drawn as it is, whatever
// the cell's format, in a scrolling cell as in a fixed one.
TEST(GridLayout, AmpersandsAreDrawnAsTheyAre)
{
    GridWindow w(3, 2, 1, 0, 400, 200, 24, 180);
    CGridCtrl& g = *w.grid;
    const std::string text = "&&&&&&&&";
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row ? "cell" : "fixed cell");
        ASSERT_TRUE(g.SetItemText(row, 0, text));
        g.Invalidate();
        g.SendMessage(WM_PAINT);
        RECT cell{};
        ASSERT_TRUE(g.GetCellRect(row, 0, &cell));
        const QImage image = g.Widget()->grab().toImage();
        EXPECT_NEAR(InkSpan(image, QRect(cell.left + 3, cell.top + 3, cell.right - cell.left - 6, cell.bottom - cell.top - 6)),
                    LiteralTextWidth(text, *g.GetItemFont(row, 0)), 3);
    }
}
