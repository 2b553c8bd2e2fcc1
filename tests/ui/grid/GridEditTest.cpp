#include "tests/ui/grid/GridTestSupport.h"

#include "Platform/ui/controls/EditControl.h"

#include <QLineEdit>
#include <QTest>

using namespace gridtest;

namespace {

QLineEdit* EditorField(CGridCtrl& g)
{
    auto* editor = dynamic_cast<CEdit*>(g.GetCellEditor());
    return editor ? qobject_cast<QLineEdit*>(editor->Field()) : nullptr;
}

QPoint Center(CGridCtrl& g, int row, int col)
{
    RECT r{};
    EXPECT_TRUE(g.GetCellRect(row, col, &r));
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A focused grid with "r<row>c<col>" in every cell and (2, 2) current.
struct EditWindow : GridWindow
{
    EditWindow() : GridWindow(8, 5, 1, 1)
    {
        FillNames(*grid);
        grid->SetItemText(2, 2, "hello");
        grid->SetCurrentCell(2, 2);
        Focus();
        host.notices.clear();
    }
    // Keys go to whatever has the focus, as the keyboard's would.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        Pump(5);
    }
    void Type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
        Pump(5);
    }
};

} // namespace

// How the editor opens depends on what opened it: a typed character replaces the text, Backspace
// deletes the last character, Enter and a click put the caret at the end, and the space and the
// punctuation that share their codes with keys (! " # $ % & ' () only select the text.
TEST(GridEdit, StartsAsTheFirstKeySays)
{
    struct Case
    {
        const char* name;
        std::function<void(EditWindow&)> start;
        const char* text;
        const char* selected;
        int caret;
    };
    auto typed = [](char c) { return [c](EditWindow& w) { QTest::keyClick(w.Widget(), c); }; };
    std::vector<Case> cases = {
        {"a letter replaces the text", typed('x'), "x", "", 1},
        {"backspace deletes the last character", [](EditWindow& w) { QTest::keyClick(w.Widget(), Qt::Key_Backspace); },
         "hell", "", 4},
        {"enter keeps the text", [](EditWindow& w) { QTest::keyClick(w.Widget(), Qt::Key_Return); }, "hello", "", 5},
        {"a click on the current cell",
         [](EditWindow& w) { QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(*w.grid, 2, 2)); },
         "hello", "", 5},
        {"a double click", [](EditWindow& w) {
             w.grid->SetCurrentCell(3, 3);
             w.grid->SetItemText(2, 2, "hello");
             const QPoint at = Center(*w.grid, 2, 2);
             QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseDClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, at);
         },
         "hello", "", 5},
    };
    for (char c : std::string(" !\"#$%&'("))
        cases.push_back({"a character of a key code", typed(c), "hello", "hello", 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        c.start(w);
        Pump(5);
        QLineEdit* field = EditorField(*w.grid);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), c.text);
        EXPECT_EQ(field->selectedText().toStdString(), c.selected);
        EXPECT_EQ(field->cursorPosition(), c.caret);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(w.host.Of(GVN_BEGINLABELEDIT), (std::vector<CGridHost::Notice>{{GVN_BEGINLABELEDIT, 2, 2}}));
    }
}

// How the editor ends decides what is kept and where editing goes on: Enter keeps the text, Escape
// brings the old one back (the parent still hears of the edit), Tab and the arrows after a typed
// start move on and open the next cell with its text selected, the arrows after a click move the
// caret only, and losing the focus keeps the text.
TEST(GridEdit, EndsAsTheLastKeySays)
{
    struct Case
    {
        const char* name;
        bool byClick;
        std::function<void(EditWindow&)> end;
        const char* kept;     // the text of (2, 2) afterwards
        bool modified;
        CellId current;       // the current cell afterwards
        const char* nextText; // the editor's text afterwards, null when no editor is open
    };
    const Case cases[] = {
        {"enter", false, [](EditWindow& w) { w.Key(Qt::Key_Return); }, "xyz", true, {2, 2}, nullptr},
        {"escape", false, [](EditWindow& w) { w.Key(Qt::Key_Escape); }, "hello", false, {2, 2}, nullptr},
        {"tab", false, [](EditWindow& w) { w.Key(Qt::Key_Tab); }, "xyz", true, {2, 3}, "r2c3"},
        {"shift tab", false, [](EditWindow& w) { w.Key(Qt::Key_Tab, Qt::ShiftModifier); }, "xyz", true, {2, 1}, "r2c1"},
        {"down after typing", false, [](EditWindow& w) { w.Key(Qt::Key_Down); }, "xyz", true, {3, 2}, "r3c2"},
        {"right after typing", false, [](EditWindow& w) { w.Key(Qt::Key_Right); }, "xyz", true, {2, 3}, "r2c3"},
        {"down after a click", true, [](EditWindow& w) { w.Key(Qt::Key_Down); }, "hello", false, {2, 2}, "helloxyz"},
        {"focus lost", false, [](EditWindow& w) { w.host.SetFocus(); }, "xyz", true, {2, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        if (c.byClick) {
            QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(*w.grid, 2, 2));
            w.Type("xyz");
        } else {
            w.Type("xyz");
        }
        ASSERT_NE(EditorField(*w.grid), nullptr);
        c.end(w);
        Pump(20);
        EXPECT_EQ(w.grid->GetItemText(2, 2), c.kept);
        EXPECT_EQ((w.grid->GetItemState(2, 2) & GVIS_MODIFIED) != 0, c.modified);
        EXPECT_EQ(w.grid->GetFocusCell(), c.current);
        QLineEdit* field = EditorField(*w.grid);
        if (c.nextText) {
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text().toStdString(), c.nextText);
            if (!c.byClick) {
                EXPECT_EQ(field->selectedText().toStdString(), c.nextText);
            }
        } else {
            EXPECT_EQ(field, nullptr);
            EXPECT_EQ(w.host.Of(GVN_BEGINLABELEDIT).size(), 1u);
            EXPECT_EQ(w.host.Of(GVN_ENDLABELEDIT), (std::vector<CGridHost::Notice>{{GVN_ENDLABELEDIT, 2, 2}}));
        }
    }
}

// Every keystroke reports the live text to the parent with the current row and column; the text
// limit holds for typing.
TEST(GridEdit, ReportsEachKeystrokeAndKeepsTheLimit)
{
    EditWindow w;
    w.grid->m_editLimit = 5;
    w.Type("abcdefgh");
    ASSERT_NE(EditorField(*w.grid), nullptr);
    EXPECT_EQ(w.grid->GetEditText(), "abcde");
    const std::vector<std::string> live{"a", "ab", "abc", "abcd", "abcde"};
    EXPECT_EQ(w.host.editTexts, live);
    for (const auto& change : w.host.changes)
        EXPECT_EQ(change, std::make_pair(WPARAM{2}, LPARAM{2}));
    w.Key(Qt::Key_Return);
    Pump(10);
    EXPECT_EQ(w.grid->GetItemText(2, 2), "abcde");
    EXPECT_EQ(w.grid->GetEditText(), "");
}

// A covered cell edits its block's top-left cell over the whole block; a tagged block, a read-only
// cell and a grid that is not editable open no editor and tell the parent nothing.
TEST(GridEdit, BlocksAndReadOnlyCells)
{
    {
        EditWindow w;
        w.grid->MergeCells(3, 2, 1, 2); // rows 3-4, columns 2-4
        w.grid->SetCurrentCell(4, 3);
        w.host.notices.clear();
        w.Type("q");
        CWnd* editor = w.grid->GetCellEditor();
        ASSERT_NE(editor, nullptr);
        RECT block, first, last;
        w.grid->GetCellRect(3, 2, &first);
        w.grid->GetCellRect(4, 4, &last);
        block = RECT{first.left - 1, first.top - 1, last.right, last.bottom};
        w.grid->ClientToScreen(&block);
        RECT shown;
        editor->GetWindowRect(&shown);
        EXPECT_EQ(shown.left, block.left);
        EXPECT_EQ(shown.top, block.top);
        EXPECT_EQ(shown.right, block.right);
        EXPECT_EQ(shown.bottom, block.bottom);
        EXPECT_EQ(w.host.Of(GVN_BEGINLABELEDIT), (std::vector<CGridHost::Notice>{{GVN_BEGINLABELEDIT, 3, 2}}));
        w.Key(Qt::Key_Return);
        EXPECT_EQ(w.grid->GetItemText(3, 2), "q");
        EXPECT_EQ(w.grid->GetItemText(4, 3), "r4c3");
    }
    struct Case
    {
        const char* name;
        std::function<void(CGridCtrl&)> lock;
    };
    const Case locked[] = {
        {"tagged block", [](CGridCtrl& g) { g.MergeCells(2, 2, 1, 1, 9); }},
        {"read-only cell", [](CGridCtrl& g) { g.SetItemState(2, 2, g.GetItemState(2, 2) | GVIS_READONLY); }},
        {"grid not editable", [](CGridCtrl& g) { g.m_editable = FALSE; }},
    };
    for (const Case& c : locked) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        c.lock(*w.grid);
        w.Type("q");
        QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(*w.grid, 2, 2));
        Pump(5);
        EXPECT_EQ(w.grid->GetCellEditor(), nullptr);
        EXPECT_TRUE(w.host.Of(GVN_BEGINLABELEDIT).empty());
        EXPECT_EQ(w.grid->GetItemText(2, 2), "hello");
    }
}

// The title tip shows the whole text of a cell that does not fit while the pointer rests on it, and
// goes as soon as the pointer leaves the cell; a text that fits shows none.
TEST(GridEdit, TitleTipForTextsThatDoNotFit)
{
    EditWindow w;
    CGridCtrl& g = *w.grid;
    g.SetItemText(3, 1, "a text far too long for a cell fifty pixels wide");
    g.SetItemText(4, 1, "ok");
    CGridTitleTip& tip = g.TitleTip();
    g.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Center(g, 4, 1).x(), Center(g, 4, 1).y()));
    EXPECT_FALSE(tip.IsWindowVisible());
    g.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Center(g, 3, 1).x(), Center(g, 3, 1).y()));
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.Text(), " a text far too long for a cell fifty pixels wide ");
    RECT shown, cell;
    tip.GetWindowRect(&shown);
    g.GetCellRect(3, 1, &cell);
    g.ClientToScreen(&cell);
    EXPECT_EQ(shown.left, cell.left);
    EXPECT_EQ(shown.top, cell.top);
    EXPECT_GT(shown.right - shown.left, 100);
    EXPECT_EQ(CWnd::GetCapture(), &tip);
    // Moving inside the cell keeps it; leaving hides it and hands the move to the grid.
    POINT inside{cell.left + 5, cell.top + 5}, outside{cell.left + 5, cell.bottom + 8};
    tip.ScreenToClient(&inside);
    tip.ScreenToClient(&outside);
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
    EXPECT_TRUE(tip.IsWindowVisible());
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(outside.x, outside.y));
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_NE(CWnd::GetCapture(), &tip);
    // A click that opens the editor on the long text shows no tip over it.
    g.SetCurrentCell(3, 1);
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, Center(g, 3, 1));
    ASSERT_NE(EditorField(g), nullptr);
    g.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(Center(g, 3, 1).x(), Center(g, 3, 1).y()));
    EXPECT_FALSE(tip.IsWindowVisible());
}
