#include "tests/ui/grid/GridTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

std::uint32_t TestSeed()
{
    if (const char* text = std::getenv("TAVELOR_TEST_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    return 20260601u;
}

struct Row
{
    std::string key, id;
    int height;
};

} // namespace

// Sorting by a column orders the scrolling rows by that column's text, byte by byte, ascending or
// descending, with rows of equal texts in their old order: the same rows std::stable_sort gives.
// The fixed rows stay, and every cell and the row's height move with their row.
TEST(GridSort, MatchesAStableReferenceSort)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // Few keys, so that many rows tie; upper case, longer keys and UTF-8 letters sort by their bytes.
    const std::vector<std::string> keys{"b", "a", "ab", "B", "", "\xC3\xA9t\xC3\xA9", "a ", "Zoo", "b"};
    for (BOOL ascending : {TRUE, FALSE}) {
        for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(std::string(ascending ? "ascending" : "descending") + " trial " + std::to_string(trial));
            const int fixed = trial % 3;
            const int rows = fixed + 1 + static_cast<int>(random() % 300);
            CGridCtrl g(rows, 3, fixed, 1);
            std::vector<Row> reference;
            for (int r = 0; r < rows; ++r) {
                const Row row{keys[random() % keys.size()], "id" + std::to_string(r), 5 + static_cast<int>(random() % 40)};
                g.SetItemText(r, 1, row.key);
                g.SetItemText(r, 2, row.id);
                g.SetRowHeight(r, row.height);
                if (r >= fixed)
                    reference.push_back(row);
            }
            std::stable_sort(reference.begin(), reference.end(), [&](const Row& a, const Row& b) {
                return ascending ? a.key < b.key : b.key < a.key;
            });
            ASSERT_TRUE(g.SortByColumn(1, ascending));
            for (int r = 0; r < fixed; ++r)
                EXPECT_EQ(g.GetItemText(r, 2), "id" + std::to_string(r));
            for (int r = fixed; r < rows; ++r) {
                const Row& want = reference[r - fixed];
                ASSERT_EQ(g.GetItemText(r, 2), want.id) << "row " << r;
                EXPECT_EQ(g.GetItemText(r, 1), want.key);
                EXPECT_EQ(g.GetRowHeight(r), want.height);
            }
        }
    }
}

// Sorting refuses a bad column or range and rows holding a merged block, and changes nothing then;
// it clears the selection and the current cell.
TEST(GridSort, RefusesWhatItCannotSortWhole)
{
    CGridCtrl g(6, 2, 1, 0);
    for (int r = 0; r < 6; ++r)
        g.SetItemText(r, 0, std::string(1, static_cast<char>('f' - r)));
    EXPECT_FALSE(g.SortByColumn(2, TRUE));
    EXPECT_FALSE(g.SortRowsByText(0, TRUE, 3, 3));
    EXPECT_FALSE(g.SortRowsByText(0, TRUE, -1, 4));
    EXPECT_FALSE(g.SortRowsByText(0, TRUE, 1, 6));
    g.SetCurrentCell(2, 1);
    g.SetSelectedRange(2, 0, 3, 1);
    EXPECT_TRUE(g.SortRowsByText(0, TRUE, 1, 3));
    EXPECT_EQ(g.GetItemText(1, 0), "c");
    EXPECT_EQ(g.GetItemText(3, 0), "e");
    EXPECT_EQ(g.GetFocusCell(), (CellId{-1, -1}));
    // The selected cells moved with their rows; the set still names them.
    const CellRange selected = g.GetSelectedCellRange();
    EXPECT_EQ(selected.minRow, 1);
    EXPECT_EQ(selected.maxRow, 2);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ((g.GetItemState(r, c) & GVIS_SELECTED) != 0, r == 1 || r == 2) << r << "," << c;
    g.MergeCells(4, 0, 1, 1);
    EXPECT_FALSE(g.SortByColumn(0, TRUE));
    EXPECT_EQ(g.GetItemText(4, 0), "b");
}

// In list mode a click on a fixed row sorts by that column, and a second click turns the order.
TEST(GridSort, HeaderClicksInListModeSort)
{
    gridtest::GridWindow w(6, 3, 1, 1);
    CGridCtrl& g = *w.grid;
    g.m_listMode = TRUE;
    const char* texts[] = {"", "pear", "apple", "fig", "kiwi", "date"};
    for (int r = 1; r < 6; ++r)
        g.SetItemText(r, 2, texts[r]);
    RECT header;
    g.GetCellRect(0, 2, &header);
    auto click = [&] {
        const LPARAM at = MAKELPARAM((header.left + header.right) / 2, (header.top + header.bottom) / 2);
        g.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        g.SendMessage(WM_LBUTTONUP, 0, at);
    };
    click();
    EXPECT_EQ(g.GetSortColumn(), 2);
    EXPECT_TRUE(g.GetSortAscending());
    EXPECT_EQ(g.GetItemText(1, 2), "apple");
    EXPECT_EQ(g.GetItemText(5, 2), "pear");
    click();
    EXPECT_FALSE(g.GetSortAscending());
    EXPECT_EQ(g.GetItemText(1, 2), "pear");
    EXPECT_EQ(g.GetItemText(5, 2), "apple");
}
