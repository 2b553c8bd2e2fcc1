#include "tests/ui/grid/GridTestSupport.h"

#include "Platform/ui/windows/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace gridtest;

namespace {

std::string ClipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }
void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

std::string Bytes(const COleDataSource& source)
{
    const std::string* data = source.Data(CF_TEXT);
    return data ? *data : std::string("<none>");
}

} // namespace

// Copying writes the selected range as lines of tab-separated fields: a selected empty cell gives a
// space, a cell of the range that is not selected an empty field; one NUL ends the text.
TEST(GridClipboard, CopyWritesTabSeparatedLines)
{
    CGridCtrl g(6, 5, 1, 1);
    g.SetItemText(2, 2, "a");
    g.SetItemText(2, 3, "b");
    g.SetItemText(3, 2, "c");
    g.SetItemText(3, 3, "d");
    EXPECT_EQ(g.BuildClipboardText(), nullptr); // nothing selected
    g.SetSelectedRange(2, 2, 3, 3);
    auto source = g.BuildClipboardText();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Bytes(*source), std::string("a\tb\nc\td\0", 8));

    g.SetItemText(4, 4, "far, away");
    g.SetItemState(4, 4, GVIS_SELECTED);
    g.SetItemState(2, 3, 0);
    g.SetItemText(3, 2, "");
    source = g.BuildClipboardText();
    EXPECT_EQ(Bytes(*source), std::string("a\t\t\n \td\t\n\t\tfar, away\0", 21));
    g.OnEditCopy();
    EXPECT_EQ(ClipboardText(), "a\t\t\n \td\t\n\t\tfar, away");
}

// A paste splits the text at tabs and line ends only and puts field k of line i into the cell i
// rows below and k columns right of the target. Commas stay in their cells, empty fields take their
// place and empty the cell, CR LF line ends (the last line's too) leave nothing behind, read-only
// and merged cells keep their text while their field still counts, and what lies beyond the table
// changes nothing.
TEST(GridClipboard, PasteFillsCellsFieldByField)
{
    struct Case
    {
        const char* name;
        std::string text;
        CellId target;
        std::vector<std::pair<CellId, std::string>> changed; // every other cell keeps its name
    };
    const std::vector<Case> cases = {
        {"a comma stays in its cell", "1,2\t3", {2, 1}, {{{2, 1}, "1,2"}, {{2, 2}, "3"}}},
        {"empty fields keep their place", "a\t\tc", {2, 1}, {{{2, 1}, "a"}, {{2, 2}, ""}, {{2, 3}, "c"}}},
        {"CR LF lines from a spreadsheet", "a\tb\r\nc\td\r\n", {2, 1},
         {{{2, 1}, "a"}, {{2, 2}, "b"}, {{3, 1}, "c"}, {{3, 2}, "d"}}},
        {"an empty line empties its first cell", "x\n\ny", {1, 2}, {{{1, 2}, "x"}, {{2, 2}, ""}, {{3, 2}, "y"}}},
        {"a space line empties its first cell", " \nq", {1, 2}, {{{1, 2}, ""}, {{2, 2}, "q"}}},
        {"spaces around a field go", "  lead\ttrail  ", {1, 1}, {{{1, 1}, "lead"}, {{1, 2}, "trail"}}},
        {"read-only and merged cells keep their text", "1\t2\t3\t4", {4, 1}, {{{4, 1}, "1"}, {{4, 4}, "4"}}},
        {"beyond the last row and column", "1\t2\t3\n4\t5\t6", {5, 3}, {{{5, 3}, "1"}, {{5, 4}, "2"}}},
        {"nothing", "", {2, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGridCtrl g(6, 5, 1, 1);
        FillNames(g);
        g.SetItemState(4, 2, GVIS_READONLY);
        g.MergeCells(4, 3, 0, 0, 1); // a one-cell block with a tag: read-only too
        COleDataSource source;
        source.CacheGlobalData(CF_TEXT, c.text + '\0');
        COleDataObject data;
        data.Attach(&source);
        EXPECT_TRUE(g.PasteClipboardText(c.target, &data));
        for (int r = 0; r < 6; ++r) {
            for (int col = 0; col < 5; ++col) {
                std::string want = "r" + std::to_string(r) + "c" + std::to_string(col);
                for (const auto& [cell, text] : c.changed)
                    if (cell == CellId{r, col})
                        want = text;
                EXPECT_EQ(g.GetItemText(r, col), want) << "cell " << r << "," << col;
            }
        }
    }
}

// What is copied pastes back into the same texts elsewhere, commas, spaces inside and empty cells
// included.
TEST(GridClipboard, CopyAndPasteRoundTrip)
{
    GridWindow w(8, 4, 1, 1);
    CGridCtrl& g = *w.grid;
    const char* texts[2][3] = {{"one, two", "", "3 4"}, {"x", "a\u00e9b", "last, really"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g.SetItemText(1 + r, 1 + c, texts[r][c]);
    g.SetSelectedRange(1, 1, 2, 3);
    g.SetCurrentCell(1, 1);
    QTest::keyClick(w.Widget(), Qt::Key_C, Qt::ControlModifier);
    g.SetCurrentCell(4, 1);
    QTest::keyClick(w.Widget(), Qt::Key_V, Qt::ControlModifier);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g.GetItemText(4 + r, 1 + c), texts[r][c]) << r << "," << c;
    EXPECT_EQ(w.host.changes.size(), 1u); // Ctrl+V tells the parent
    EXPECT_TRUE(g.GetItemState(5, 3) & GVIS_MODIFIED);
}

// Cut copies and clears, but not in a grid that may not be edited; the edit commands follow their
// enable rules and arrive as WM_COMMAND.
TEST(GridClipboard, CutAndEditCommands)
{
    GridWindow w(6, 4, 1, 1);
    CGridCtrl& g = *w.grid;
    FillNames(g);
    SetClipboardText("untouched");
    EXPECT_FALSE(g.OnUpdateEditCopy());
    EXPECT_FALSE(g.OnUpdateEditPaste()); // no current cell
    g.SetSelectedRange(2, 1, 2, 2);
    g.m_editable = FALSE;
    EXPECT_TRUE(g.OnUpdateEditCopy());
    EXPECT_FALSE(g.OnUpdateEditCut());
    g.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(ClipboardText(), "untouched");
    EXPECT_EQ(g.GetItemText(2, 1), "r2c1");
    g.m_editable = TRUE;
    g.SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_EQ(ClipboardText(), "r2c1\tr2c2");
    EXPECT_EQ(g.GetItemText(2, 1), "");
    EXPECT_EQ(g.GetItemText(2, 2), "");
    g.SetCurrentCell(4, 2);
    EXPECT_TRUE(g.OnUpdateEditPaste());
    g.SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(g.GetItemText(4, 2), "r2c1");
    EXPECT_EQ(g.GetItemText(4, 3), "r2c2");
    g.SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL, 0);
    const CellRange all = g.GetSelectedCellRange();
    EXPECT_EQ(all.minRow, 1);
    EXPECT_EQ(all.minCol, 1);
    EXPECT_EQ(all.maxRow, 5);
    EXPECT_EQ(all.maxCol, 3);
    g.m_enableSelection = FALSE;
    EXPECT_FALSE(g.OnUpdateEditSelectAll());
}
