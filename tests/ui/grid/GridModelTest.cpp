#include "tests/ui/grid/GridTestSupport.h"

#include "Platform/ui/drawing/Dc.h"

#include <cstring>

using namespace gridtest;

// Changing the counts keeps the cell table complete, lowers the fixed counts with them, and clears a
// current cell that falls outside, telling the parent only of the cell it leaves.
TEST(GridModel, CountsKeepTheTableCompleteAndClearALostCurrentCell)
{
    GridWindow w(6, 4, 2, 1);
    CGridCtrl& g = *w.grid;
    EXPECT_TRUE(g.SetRowCount(6)); // same count: nothing changes
    EXPECT_EQ(g.GetRowCount(), 6);
    g.SetCurrentCell(4, 2);
    w.host.notices.clear();
    EXPECT_TRUE(g.SetRowCount(4));
    EXPECT_EQ(g.GetFocusCell(), (CellId{-1, -1}));
    ASSERT_EQ(w.host.notices.size(), 1u);
    EXPECT_EQ(w.host.notices[0], (CGridHost::Notice{GVN_SELCHANGING, 4, 2}));
    EXPECT_TRUE(g.SetRowCount(1));
    EXPECT_EQ(g.GetFixedRowCount(), 1);
    EXPECT_TRUE(g.SetColumnCount(0));
    EXPECT_EQ(g.GetFixedColumnCount(), 0);
    EXPECT_TRUE(g.SetColumnCount(3));
    EXPECT_TRUE(g.SetRowCount(5));
    for (int r = 0; r < 5; ++r) {
        if (r > 0) { // new rows
            EXPECT_EQ(g.GetRowHeight(r), g.GetDefaultRowHeight()) << r;
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NE(g.GetCell(r, c), nullptr) << r << "," << c;
    }
    EXPECT_EQ(g.GetCell(5, 0), nullptr);
    EXPECT_EQ(g.GetCell(0, 3), nullptr);
    EXPECT_FALSE(g.SetRowCount(-1));
    EXPECT_TRUE(g.SetFixedRowCount(7)); // grows the table to hold the fixed rows
    EXPECT_EQ(g.GetRowCount(), 7);
    EXPECT_TRUE(g.DeleteAllItems());
    EXPECT_EQ(g.GetRowCount(), 0);
    EXPECT_EQ(g.GetColumnCount(), 0);
    EXPECT_EQ(g.GetTotalHeight(), 0);
}

// New rows take the format of the cell above them; the first row of a new grid has format 0.
TEST(GridModel, NewRowsTakeTheFormatOfTheCellAbove)
{
    CGridCtrl g(3, 2, 0, 0);
    EXPECT_EQ(g.GetItemFormat(0, 0), 0u);
    GridItem item;
    item.row = 2;
    item.col = 1;
    item.mask = GVIF_FORMAT;
    item.format = DT_RIGHT | DT_SINGLELINE;
    ASSERT_TRUE(g.SetItem(&item));
    ASSERT_TRUE(g.SetRowCount(5));
    EXPECT_EQ(g.GetItemFormat(3, 1), DT_RIGHT | DT_SINGLELINE);
    EXPECT_EQ(g.GetItemFormat(4, 1), DT_RIGHT | DT_SINGLELINE);
    EXPECT_EQ(g.GetItemFormat(4, 0), 0u);
}

// Sizes are never negative and never read out of range; a height of 0 is a hidden row.
TEST(GridModel, SizesRefuseBadArguments)
{
    CGridCtrl g(4, 3, 1, 1);
    EXPECT_FALSE(g.SetRowHeight(1, -1));
    EXPECT_FALSE(g.SetRowHeight(4, 10));
    EXPECT_FALSE(g.SetColumnWidth(-1, 10));
    EXPECT_TRUE(g.SetRowHeight(2, 0));
    EXPECT_EQ(g.GetRowHeight(2), 0);
    EXPECT_EQ(g.GetRowHeight(4), -1);
    EXPECT_EQ(g.GetColumnWidth(3), -1);
    for (int r = 0; r < 4; ++r)
        if (r != 2)
            g.SetRowHeight(r, 10 + r);
    EXPECT_EQ(g.GetFixedRowHeight(), 10);
    EXPECT_EQ(g.GetTotalHeight(), 10 + 11 + 0 + 13);
    // Sums of very large sizes saturate instead of wrapping.
    g.SetRowHeight(0, INT_MAX);
    g.SetRowHeight(1, INT_MAX);
    EXPECT_EQ(g.GetTotalHeight(), INT_MAX);
}

// Cells are read and written field by field; the state goes in as given, without touching the
// selected set, and SetItemState keeps that set in step.
TEST(GridModel, ItemsStatesAndFonts)
{
    CGridCtrl g(3, 3, 1, 1);
    GridItem in;
    in.row = 1;
    in.col = 2;
    in.mask = GVIF_TEXT | GVIF_STATE | GVIF_BKCLR | GVIF_PARAM | GVIF_FONT;
    in.text = "hello";
    in.state = GVIS_SELECTED;
    in.bkColor = RGB(1, 2, 3);
    in.param = 77;
    std::strcpy(in.font.lfFaceName, "Serif");
    in.font.lfHeight = -20;
    ASSERT_TRUE(g.SetItem(&in));
    EXPECT_FALSE(g.IsValid(g.GetSelectedCellRange())); // the set is not touched
    GridItem out;
    out.row = 1;
    out.col = 2;
    out.mask = GVIF_TEXT | GVIF_STATE | GVIF_BKCLR | GVIF_FGCLR | GVIF_PARAM | GVIF_FONT | GVIF_IMAGE;
    ASSERT_TRUE(g.GetItem(&out));
    EXPECT_EQ(out.text, "hello");
    EXPECT_EQ(out.state, GVIS_SELECTED);
    EXPECT_EQ(out.bkColor, RGB(1, 2, 3));
    EXPECT_EQ(out.fgColor, CLR_DEFAULT);
    EXPECT_EQ(out.param, 77);
    EXPECT_EQ(out.image, -1);
    EXPECT_STREQ(out.font.lfFaceName, "Serif");
    GridItem bad;
    bad.row = 3;
    EXPECT_FALSE(g.SetItem(&bad));
    EXPECT_FALSE(g.SetItem(nullptr));
    EXPECT_EQ(g.GetItemFont(9, 9), g.GetItemFont(-1, 0)); // the grid's own description
    EXPECT_NE(g.GetItemFont(9, 9), g.GetItemFont(1, 2));

    ASSERT_TRUE(g.SetItemState(2, 1, GVIS_SELECTED));
    ASSERT_TRUE(g.SetItemState(1, 1, GVIS_SELECTED | GVIS_READONLY));
    CellRange range = g.GetSelectedCellRange();
    EXPECT_EQ(range.minRow, 1);
    EXPECT_EQ(range.maxRow, 2);
    EXPECT_EQ(range.minCol, 1);
    EXPECT_EQ(range.maxCol, 1);
    g.SetItemState(1, 1, GVIS_READONLY);
    range = g.GetSelectedCellRange();
    EXPECT_EQ(range.minRow, 2);
    EXPECT_FALSE(g.SetItemState(5, 0, 0));
}

// Rows past 65535 are cells of their own in the selected set (a 16-bit key would fold row 65539
// onto row 3).
TEST(GridModel, SelectionKeysHoldLargeRowNumbers)
{
    CGridCtrl g(70000, 2, 0, 0);
    g.SetItemState(65539, 1, GVIS_SELECTED);
    g.SetItemState(3, 1, GVIS_SELECTED);
    const CellRange range = g.GetSelectedCellRange();
    EXPECT_EQ(range.minRow, 3);
    EXPECT_EQ(range.maxRow, 65539);
    g.SetItemState(3, 1, 0);
    EXPECT_EQ(g.GetSelectedCellRange().minRow, 65539);
}

// A merge marks every cell of the block, whatever the signs of the counts; a block touching a fixed
// row or column, reaching beyond the table or overlapping another block is refused and changes
// nothing.
TEST(GridModel, MergeCellsMarksTheBlockOrNothing)
{
    struct Case
    {
        const char* name;
        int row, col, rows, cols;
        bool merged;
    };
    const Case cases[] = {
        {"two by three", 2, 1, 1, 2, true},
        {"negative counts", 2, 1, -1, -2, true},
        {"one row", 3, 1, 0, 2, true},
        {"touches a fixed row", 0, 2, 1, 0, false},
        {"touches a fixed column", 2, 0, 0, 1, false},
        {"beyond the last row", 5, 1, 1, 0, false},
        {"beyond the last column", 2, 3, 0, 1, false},
        {"out of range", -1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGridCtrl g(6, 4, 1, 1);
        g.MergeCells(c.row, c.col, c.rows, c.cols, 0);
        const int lastRow = c.row + std::abs(c.rows), lastCol = c.col + std::abs(c.cols);
        int inBlocks = 0;
        for (int r = 0; r < 6; ++r) {
            for (int col = 0; col < 4; ++col) {
                const CGridCellRecord* cell = g.GetCell(r, col);
                inBlocks += cell->InBlock();
                if (!c.merged || r < c.row || r > lastRow || col < c.col || col > lastCol)
                    continue;
                const bool master = r == c.row && col == c.col;
                EXPECT_EQ(cell->covered, master ? 0 : 1);
                EXPECT_EQ(cell->interiorRight, col < lastCol ? 1 : 0);
                EXPECT_EQ(cell->interiorDown, r < lastRow ? 1 : 0);
                if (master) {
                    EXPECT_EQ(cell->rowSpan, std::abs(c.rows));
                    EXPECT_EQ(cell->colSpan, std::abs(c.cols));
                } else {
                    EXPECT_EQ(cell->masterRow, c.row);
                    EXPECT_EQ(cell->masterCol, c.col);
                }
            }
        }
        const int blockCells = (std::abs(c.rows) + 1) * (std::abs(c.cols) + 1);
        EXPECT_EQ(inBlocks, c.merged ? (blockCells > 1 ? blockCells : 0) : 0);
    }
    // Overlapping an existing block is refused.
    CGridCtrl g(6, 4, 1, 1);
    g.MergeCells(2, 1, 1, 1, 5);
    g.MergeCells(3, 2, 1, 1, 0);
    EXPECT_FALSE(g.GetCell(4, 3)->InBlock());
    EXPECT_EQ(g.GetCell(3, 2)->mergeTag, 5u);
    EXPECT_FALSE(g.IsCellEditable(3, 2)); // a tagged block is read-only
    EXPECT_TRUE(g.IsCellEditable(4, 3));
}

// Modified marks: a cell sets the grid's flag; clearing the grid's flag clears every cell's mark.
TEST(GridModel, ModifiedMarks)
{
    CGridCtrl g(4, 4, 1, 1);
    g.MarkModified(TRUE, 1, 1);
    g.MarkModified(TRUE, 2, 3);
    EXPECT_TRUE(g.IsModified());
    EXPECT_TRUE(g.GetItemState(2, 3) & GVIS_MODIFIED);
    g.MarkModified(FALSE, 2, 3);
    EXPECT_FALSE(g.GetItemState(2, 3) & GVIS_MODIFIED);
    EXPECT_TRUE(g.GetItemState(1, 1) & GVIS_MODIFIED);
    g.MarkModified(FALSE, -1, -1);
    EXPECT_FALSE(g.IsModified());
    EXPECT_FALSE(g.GetItemState(1, 1) & GVIS_MODIFIED);
}

// A new font replaces the font of every cell, including one set cell by cell, and sets the margin
// and the default sizes from the font's measures.
TEST(GridModel, NewFontReplacesCellFontsAndDefaultSizes)
{
    GridWindow w(3, 3, 1, 1);
    CGridCtrl& g = *w.grid;
    GridItem item;
    item.row = 1;
    item.col = 1;
    item.mask = GVIF_FONT;
    std::strcpy(item.font.lfFaceName, "Serif");
    item.font.lfHeight = -30;
    g.SetItem(&item);
    LOGFONT lf{};
    lf.lfHeight = -17;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "Sans");
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    g.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&font), TRUE);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.GetItemFont(r, c)->lfHeight, -17) << r << "," << c;
    // The measures of the same font on another context.
    CMemoryDC dc(10, 10);
    dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    const int space = dc.GetTextExtent(" ", 1).cx;
    EXPECT_EQ(g.GetMargin(), space);
    EXPECT_EQ(g.GetDefaultRowHeight(), tm.tmHeight + tm.tmExternalLeading + 2 * space);
    EXPECT_EQ(g.GetDefaultColumnWidth(), 2 * space + 12 * tm.tmAveCharWidth);
    auto* screen = reinterpret_cast<const CFont*>(g.SendMessage(WM_GETFONT));
    LOGFONT back;
    ASSERT_TRUE(screen && screen->GetLogFont(&back));
    EXPECT_EQ(back.lfHeight, -17);
}

// Fitting columns to the client width spreads the difference evenly, the first columns taking or
// giving the odd pixels; a client narrower than the columns can give takes each column down to 0
// at most and spreads the rest over the others.
TEST(GridModel, ExpandColumnsToFitSpreadsTheDifference)
{
    struct Case
    {
        const char* name;
        int client;
        std::vector<int> widths, expected;
    };
    const Case cases[] = {
        {"seven pixels narrower", 93, {50, 50}, {46, 47}},
        {"exact fit", 100, {50, 50}, {50, 50}},
        {"wider, odd pixels first", 110, {30, 30, 30}, {37, 37, 36}},
        {"narrow: a small column stops at 0", 60, {100, 10, 10}, {60, 0, 0}},
        {"narrower than anything", 0, {40, 5, 20}, {0, 0, 0}},
        {"shortfall spread again", 30, {50, 3, 20}, {29, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int cols = static_cast<int>(c.widths.size());
        GridWindow w(2, cols, 0, 0, std::max(c.client, 1), 100);
        RECT client;
        w.grid->GetClientRect(&client);
        ASSERT_EQ(client.right, std::max(c.client, 1));
        if (c.client == 0)
            w.grid->MoveWindow(0, 0, 0, 100);
        for (int i = 0; i < cols; ++i)
            w.grid->SetColumnWidth(i, c.widths[i]);
        w.grid->ExpandColumnsToFit();
        int total = 0;
        for (int i = 0; i < cols; ++i) {
            EXPECT_EQ(w.grid->GetColumnWidth(i), c.expected[i]) << "column " << i;
            EXPECT_GE(w.grid->GetColumnWidth(i), 0);
            total += w.grid->GetColumnWidth(i);
        }
        EXPECT_EQ(total, c.client);
    }
}
