#include "Main/browser/views/BrowseGeometry.h"
#include "Platform/base/WinMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

SGridMetrics Metrics(int w, int h, int cw, int ch, bool grid, bool plain, int count, std::vector<int> groups)
{
    SGridMetrics m;
    m.width = w;
    m.height = h;
    m.cellWidth = cw;
    m.cellHeight = ch;
    m.gridLines = grid;
    m.plain = plain;
    m.count = count;
    m.hasGroups = !plain;
    m.groupCounts = std::move(groups);
    return m;
}

TEST(BrowseGeometryTest, ColumnsGapAndHeights)
{
    struct SCase
    {
        int w, cw, ch;
        bool grid;
        int columns, gap, margin;
        std::vector<int> groups;
        int docHeight; // grouped
    } cases[] = {
        // One column given up to widen a gap below 5 pixels.
        {505, 100, 100, false, 4, 21, 21, {5, 0}, 74 + 300 - 1},
        {505, 100, 100, true, 4, 22, 11, {5, 0}, 74 + 300 - 1},
        {299, 100, 100, false, 2, 33, 33, {3}, 37 + 200 - 1},
        // Narrower than one cell: one column, no gap.
        {80, 100, 100, false, 1, 0, 0, {2}, 37 + 200 - 1},
        {3, 100, 100, false, 1, 0, 0, {1}, 37 + 100 - 1},
        // A damaged layout's cell size: one column and no rows, never a division by zero.
        {505, 0, 0, false, 1, 0, 0, {5, 0}, 74 - 1},
        {505, -7, -3, true, 1, 0, 0, {4}, 37 - 1},
        {505, 100, 0, false, 4, 21, 21, {5}, 37 - 1},
    };
    for (const SCase& c : cases) {
        const int count = c.groups.empty() ? 0 : c.groups[0] + (c.groups.size() > 1 ? c.groups[1] : 0);
        CBrowseGeometry g(Metrics(c.w, 400, c.cw, c.ch, c.grid, false, count, c.groups));
        const std::string at = std::to_string(c.w) + "/" + std::to_string(c.cw) + (c.grid ? " grid" : "");
        EXPECT_EQ(g.Columns(), c.columns) << at;
        EXPECT_EQ(g.Gap(), c.gap) << at;
        EXPECT_EQ(g.RowMargin(), c.margin) << at;
        EXPECT_EQ(g.DocHeight(), c.docHeight) << at;
        SVisibleRange range;
        if (c.ch <= 0) {
            ASSERT_TRUE(g.VisibleRange(0, &range)) << at;
            EXPECT_EQ(range.count, 0) << at << ": no rows, no cells";
            EXPECT_EQ(g.CellsPerPage(), 0) << at;
        }
    }
    // The plain grid: whole rows, the last partial one too; no list has no height.
    EXPECT_EQ(CBrowseGeometry(Metrics(505, 400, 100, 100, false, true, 9, {})).DocHeight(), 300 - 1);
    EXPECT_EQ(CBrowseGeometry(Metrics(505, 400, 100, 0, false, true, 9, {})).DocHeight(), -1);
    SGridMetrics ungrouped = Metrics(505, 400, 100, 100, false, false, 9, {});
    ungrouped.hasGroups = false;
    EXPECT_EQ(CBrowseGeometry(ungrouped).DocHeight(), 0);
}

TEST(BrowseGeometryTest, PositionsRangesAndTheHeaderAnchor)
{
    // Groups of 5, 0 and 3 ids in 4 columns of 100 x 100: tops 0, 237, 374.
    CBrowseGeometry g(Metrics(505, 250, 100, 100, false, false, 8, {5, 0, 3}));
    ASSERT_EQ(g.Columns(), 4);
    struct SCase
    {
        int position;
        int top, topWithHeader, header;
    } tops[] = {
        {0, 37, 0, 1}, {3, 37, 0, 1}, {4, 137, 137, 0}, {5, 374 + 37, 374, 1}, {7, 374 + 37, 374, 1}, {8, 511, 511, 0},
    };
    for (const SCase& c : tops) {
        int header = 0;
        EXPECT_EQ(g.PositionTop(c.position), c.top) << c.position;
        EXPECT_EQ(g.PositionTop(c.position, &header), c.topWithHeader) << c.position;
        EXPECT_EQ(header, c.header) << c.position;
    }
    struct SRange
    {
        int y;
        bool found;
        int first, offset, group, header;
    } ranges[] = {
        {0, true, 0, 0, 0, 1},      {36, true, 0, 36, 0, 1},     {37, true, 0, 0, 0, 0},   {167, true, 4, 30, 0, 0},
        // The empty group: its band and its one empty row count as the band.
        {237, true, 5, 0, 1, 1},    {300, true, 5, 63, 1, 1},    {374, true, 5, 0, 2, 1},  {420, true, 5, 9, 2, 0},
        {510, true, 5, 99, 2, 0},   {511, false, 0, 0, 0, 0},
    };
    for (const SRange& r : ranges) {
        SVisibleRange range;
        ASSERT_EQ(g.VisibleRange(r.y, &range), r.found) << r.y;
        if (!r.found)
            continue;
        EXPECT_EQ(range.first, r.first) << r.y;
        EXPECT_EQ(range.offset, r.offset) << r.y;
        EXPECT_EQ(range.group, r.group) << r.y;
        EXPECT_EQ(range.header, r.header) << r.y;
        // The page's rows plus two, in cells, at most the rest of the list.
        EXPECT_EQ(range.count, std::min(8 - r.first, 4 * ((250 - 1) / 100 + 2))) << r.y;
    }
}

TEST(BrowseGeometryTest, APageStartingInABandPlacesBandsAndRowsBelowIt)
{
    CBrowseGeometry g(Metrics(505, 250, 100, 100, false, false, 8, {5, 0, 3}));
    SVisibleRange range;
    ASSERT_TRUE(g.VisibleRange(20, &range));
    std::vector<SPlacedCell> cells;
    std::vector<SPlacedBand> bands;
    g.PlacePage(range, 8, &cells, &bands);
    // Band 0 at -20, rows of group 0 at 17 and 117, band 1 at 217 (the page ends at 250 + 20).
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].group, 0);
    EXPECT_EQ(bands[0].rect.top, -20);
    EXPECT_EQ(bands[1].group, 1);
    EXPECT_EQ(bands[1].rect.top, 217);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].rect.left, 21);
    EXPECT_EQ(cells[0].rect.top, 17);
    EXPECT_EQ(cells[3].rect.left, 21 + 3 * 121);
    EXPECT_EQ(cells[4].position, 4);
    EXPECT_EQ(cells[4].rect.left, 21);
    EXPECT_EQ(cells[4].rect.top, 117);
    // Fewer cells in the window than the page holds: placing stops where they end.
    g.PlacePage(range, 2, &cells, &bands);
    EXPECT_EQ(cells.size(), 2u);
}

TEST(BrowseGeometryTest, LineAndPageStepsSnapToRows)
{
    struct SCase
    {
        UINT code;
        int position, offset, expected, offsetAfter;
    } cases[] = {
        {SB_LINEDOWN, 130, 30, 200, 0}, {SB_PAGEDOWN, 130, 30, 200, 0}, {SB_LINEUP, 130, 30, 100, 0},
        {SB_PAGEUP, 20, 20, 0, 0},      {SB_THUMBTRACK, 130, 30, 130, 30}, {SB_LINEDOWN, 200, 0, 200, 0},
        // At or past the last page start nothing snaps.
        {SB_LINEDOWN, 900, 30, 900, 30},
    };
    for (const SCase& c : cases) {
        int offset = -1;
        EXPECT_EQ(SnapToRow(static_cast<int>(c.code), c.position, c.offset, 100, 0, 900, &offset), c.expected)
            << c.code << " at " << c.position;
        EXPECT_EQ(offset, c.offsetAfter) << c.code << " at " << c.position;
    }
}

} // namespace
