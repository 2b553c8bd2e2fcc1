// gridshot: a window with a caption table in the grid control (a header row and a numbering
// column, a merged block, a selected block), then an open in-place editor and a title tip over a
// cell whose text does not fit, for screenshots of the grid.
//   gridshot [seconds before it closes, 8 by default]

#include "Main/ui/grid/GridCtrl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"

#include <cstdlib>
#include <string>

namespace {

// Counts the header row, so the captions fill rows 1 to 39.
constexpr int kRows = 40;
constexpr int kCols = 6;
constexpr UINT kSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;

const char* const kHeaders[kCols] = {"", "Start", "End", "Caption", "Effect", "Font"};
// OnCreate indexes these tables with literal moduli (7 captions, 6 effects, 4 fonts); a change in
// length needs the same change there.
const char* const kCaptions[] = {
    "Morning at the lake",
    "The long walk up to the ridge with everyone carrying far too much",
    "Lunch",
    "Rain again",
    "Grandmother's garden",
    "Fireworks over the harbour",
    "Back home",
};
const char* const kEffects[] = {"Fade in", "Typewriter", "Slide left", "Zoom", "Wave", "Glow"};
const char* const kFonts[] = {"Sans 26", "Serif 22", "Sans 18 bold", "Mono 20"};

// Minutes and seconds, two digits each: 278, the largest value used here, becomes "04:38".
std::string Time(int seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

// Fills the grid on creation, then lets timers play the user: timer 1 selects and types, timer 2
// moves the pointer, timer 3 closes the program.
class CShowcase : public CWnd
{
public:
    CGridCtrl grid{kRows, kCols, 1, 1};
    // Has to be set before Create, since OnCreate starts the closing timer from it.
    int seconds = 8;

protected:
    int OnCreate() override
    {
        RECT client;
        GetClientRect(&client);
        grid.Create(RECT{8, 8, client.right - 8, client.bottom - 8}, this, 5);
        for (int col = 0; col < kCols; ++col)
            grid.SetItemText(0, col, kHeaders[col]);
        for (int row = 1; row < kRows; ++row) {
            grid.SetItemText(row, 0, std::to_string(row));
            // Captions start 7 seconds apart and last 5: row 1 runs from 00:07 to 00:12.
            grid.SetItemText(row, 1, Time(row * 7));
            grid.SetItemText(row, 2, Time(row * 7 + 5));
            // Row 8 takes index 1, the long caption that the title tip in OnTimer relies on.
            grid.SetItemText(row, 3, kCaptions[row % 7]);
            grid.SetItemText(row, 4, kEffects[row % 6]);
            grid.SetItemText(row, 5, kFonts[row % 4]);
        }
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kCols; ++col) {
                GridItem item;
                item.row = row;
                item.col = col;
                // The mask limits SetItem to the format, so the texts set above stay.
                item.mask = GVIF_FORMAT;
                item.format = col == 0 || row == 0 ? (kSingleLine & ~DT_LEFT) | DT_CENTER : kSingleLine;
                grid.SetItem(&item);
            }
        grid.SetColumnWidth(0, 34);
        grid.SetColumnWidth(1, 58);
        grid.SetColumnWidth(2, 58);
        grid.SetColumnWidth(3, 200);
        grid.SetColumnWidth(4, 96);
        grid.ExpandColumnsToFit();
        // A chapter title over two rows and three columns.
        grid.SetItemText(5, 3, "Chapter two: the hills");
        GridItem chapter;
        chapter.row = 5;
        chapter.col = 3;
        chapter.mask = GVIF_FORMAT | GVIF_BKCLR;
        chapter.format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        chapter.bkColor = RGB(255, 244, 214);
        grid.SetItem(&chapter);
        // The last two numbers count the rows and columns added to the first cell: rows 5 to 6,
        // columns 3 to 5.
        grid.MergeCells(5, 3, 1, 2);
        grid.UpdateScrollBars();
        SetTimer(1, 600);
        SetTimer(3, static_cast<UINT>(seconds * 1000));
        return 0;
    }

    // Timer 2 is started by timer 1 and falls due about 1000 ms after creation, so a run of one
    // second may close before the tip appears.
    void OnTimer(UINT_PTR id) override
    {
        if (id == 1) {
            // A timer repeats until it is killed; without this the selection and typing would run
            // again.
            KillTimer(1);
            grid.SetFocus();
            grid.SetCurrentCell(9, 1);
            grid.SetSelectedRange(9, 1, 11, 2);
            // Typing on a cell opens the editor with the character in it.
            grid.SetCurrentCell(13, 3);
            // Only the first character goes to the grid. The rest go to the editor it opens,
            // looked up anew each time because there may be none, and the cell ends up with
            // "Sunset over the bay".
            grid.SendMessage(WM_CHAR, 'S', 0);
            for (char c : std::string("unset over the bay"))
                if (CWnd* editor = grid.GetCellEditor())
                    editor->SendMessage(WM_CHAR, static_cast<WPARAM>(c), 0);
            SetTimer(2, 400);
        } else if (id == 2) {
            KillTimer(2);
            // The pointer resting on the long caption of row 8.
            RECT cell;
            // Without a rectangle for the cell no pointer message is sent.
            if (grid.GetCellRect(8, 3, &cell))
                grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(cell.left + 40, (cell.top + cell.bottom) / 2));
        } else if (id == 3) {
            PostQuitMessage(0);
        }
    }

    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT r;
        GetClientRect(&r);
        dc.FillSolidRect(r, RGB(236, 233, 216));
    }
    // OnPaint fills the whole client area, so erasing it first would only add flicker.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

} // namespace

int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv))
        return 1;
    CShowcase showcase;
    if (argc > 1)
        showcase.seconds = std::max(1, std::atoi(argv[1]));
    if (!showcase.Create("Captions", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{20, 20, 640, 440}, nullptr))
        return 1;
    const int result = RunMessageLoop();
    showcase.DestroyWindow();
    return result;
}
