// The grid's clipboard against another program on a real X display: xclip reads what the grid
// copied and offers what the grid pastes. Run under its own Xvfb (run-under-xvfb.sh).

#include "tests/ui/grid/GridTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace gridtest;

namespace {

// Runs xclip with `input` on its standard input while this process keeps handling events (xclip
// asks this process for the clipboard it owns); answers xclip's standard output.
std::string Xclip(const QStringList& arguments, const std::string& input = {})
{
    QProcess xclip;
    xclip.start("xclip", arguments);
    if (!xclip.waitForStarted(5000)) {
        ADD_FAILURE() << "xclip did not start";
        return {};
    }
    xclip.write(input.data(), static_cast<qint64>(input.size()));
    xclip.closeWriteChannel();
    std::string output;
    PumpMessagesUntil(
        [&] {
            output += xclip.readAllStandardOutput().toStdString();
            return xclip.state() == QProcess::NotRunning;
        },
        15000);
    output += xclip.readAllStandardOutput().toStdString();
    EXPECT_EQ(xclip.state(), QProcess::NotRunning);
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return output;
}

} // namespace

// A copied selection reaches another program as tab-separated lines, commas and UTF-8 as they are.
TEST(GridXClipboard, AnotherProgramReadsTheCopiedSelection)
{
    ASSERT_NE(qgetenv("QT_QPA_PLATFORM"), "offscreen") << "needs a real X display";
    GridWindow w(6, 4, 1, 1);
    CGridCtrl& g = *w.grid;
    g.SetItemText(2, 1, "Lunch, late");
    g.SetItemText(2, 2, "caf\u00e9");
    g.SetItemText(3, 1, "");
    g.SetItemText(3, 2, "12:30");
    g.SetSelectedRange(2, 1, 3, 2);
    g.SetCurrentCell(2, 1);
    QTest::keyClick(w.Widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}), "Lunch, late\tcaf\u00e9\n \t12:30");
}

// Text another program offers (as a spreadsheet writes it: CR LF after every line, empty fields,
// commas inside fields) pastes cell for cell; a read-only cell keeps its text and its field counts.
TEST(GridXClipboard, PasteTakesWhatAnotherProgramOffers)
{
    GridWindow w(6, 5, 1, 1);
    CGridCtrl& g = *w.grid;
    FillNames(g);
    g.SetItemState(3, 3, GVIS_READONLY);
    const std::string offered = "1,5\t\tx\r\ny\t\u00e9t\u00e9\tz\r\n";
    Xclip({"-i", "-selection", "clipboard"}, offered);
    // xclip returns at once and leaves a copy of itself to serve the text; that copy may take the
    // clipboard over only after this process has looked, so wait until it offers the text.
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString() == offered; }, 10000));
    g.SetCurrentCell(2, 1);
    QTest::keyClick(w.Widget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(g.GetItemText(2, 1), "1,5");
    EXPECT_EQ(g.GetItemText(2, 2), "");
    EXPECT_EQ(g.GetItemText(2, 3), "x");
    EXPECT_EQ(g.GetItemText(2, 4), "r2c4");
    EXPECT_EQ(g.GetItemText(3, 1), "y");
    EXPECT_EQ(g.GetItemText(3, 2), "\u00e9t\u00e9");
    EXPECT_EQ(g.GetItemText(3, 3), "r3c3");
    EXPECT_EQ(g.GetItemText(3, 4), "r3c4");
    EXPECT_EQ(g.GetItemText(4, 1), "r4c1"); // the last line end starts no line
    EXPECT_EQ(w.host.changes.size(), 1u);
}
