// The grid control on a table of 100,000 rows and 20 columns, shown 100 rows by 20 columns at a
// time (a header row and a numbering column among them), every cell holding a short text:
//   - a full repaint: the grid's WM_PAINT alone, and the same with the window layer showing the
//     result (Qt's own painting of the window);
//   - a thumb drag from the top to the bottom of the table in coarse steps (each shows other rows)
//     and in one-pixel steps (most leave the same row at the top and must repaint nothing).
// Goal: under 8 ms per repaint, no repaint when the top-left cell does not change. Runs on Qt's
// offscreen platform. The repaints and steps of the drags are reported as counters.

#include "Main/ui/grid/GridCtrl.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 20;
constexpr int kVisibleRows = 100;
constexpr int kRowHeight = 20;
constexpr int kColWidth = 80;

// Counts the repaints the window layer asks for.
class CCountingGrid : public CGridCtrl
{
public:
    using CGridCtrl::CGridCtrl;
    long long draws = 0;

protected:
    void OnDraw(CDC* dc) override
    {
        ++draws;
        CGridCtrl::OnDraw(dc);
    }
};

struct Table
{
    CWnd frame;
    std::unique_ptr<CCountingGrid> grid;
    QScrollBar* bar = nullptr;

    Table()
    {
        const int width = kCols * kColWidth + 20, height = kVisibleRows * kRowHeight;
        frame.Create("grid bench", WS_VISIBLE, RECT{0, 0, width, height}, nullptr);
        grid = std::make_unique<CCountingGrid>(kRows, kCols, 1, 1);
        grid->m_allowDraw = FALSE; // filling repaints nothing
        grid->Create(RECT{0, 0, width, height}, &frame, 1);
        const char* const words[] = {"Morning", "Lake", "12:30", "Fade in", "Sans 26", "Chapter", "Walk"};
        constexpr UINT kFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        for (int r = 0; r < kRows; ++r) {
            grid->SetRowHeight(r, kRowHeight);
            for (int c = 0; c < kCols; ++c) {
                CGridCellRecord* cell = grid->GetCell(r, c);
                cell->text = r == 0 ? "Column " + std::to_string(c)
                             : c == 0 ? std::to_string(r)
                                      : std::string(words[(r + c) % 7]) + " " + std::to_string(r % 1000);
                cell->format = kFormat;
            }
        }
        for (int c = 0; c < kCols; ++c)
            grid->SetColumnWidth(c, kColWidth);
        grid->m_allowDraw = TRUE;
        grid->UpdateScrollBars();
        for (QScrollBar* b : grid->Widget()->findChildren<QScrollBar*>())
            if (b->orientation() == Qt::Vertical)
                bar = b;
        grid->SetCurrentCell(5, 3);
        grid->SetSelectedRange(5, 3, 9, 6);
        // The window is shown (exposed) once the events of its showing are handled; the grid has
        // the focus, as after the click that starts a drag.
        grid->SetFocus();
        PumpMessagesUntil([] { return false; }, 200);
        grid->Invalidate();
        grid->UpdateWindow();
    }
};

Table& TheTable()
{
    static Table* table = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureUiApplication();
        return new Table;
    }();
    return *table;
}

void CheckVisible(benchmark::State& state, Table& t)
{
    const CellRange visible = t.grid->GetVisibleScrollingRange();
    if (visible.maxRow - visible.minRow + 2 != kVisibleRows || visible.maxCol - visible.minCol + 2 != kCols)
        state.SkipWithError("the grid does not show 100 x 20 cells");
}

// The grid's own repaint: WM_PAINT over the whole client area, into the window's pixels.
void BM_FullRepaint(benchmark::State& state)
{
    Table& t = TheTable();
    CheckVisible(state, t);
    for (auto _ : state) {
        t.grid->Invalidate();
        t.grid->SendMessage(WM_PAINT);
    }
    state.counters["cells"] = kVisibleRows * kCols;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// The same without the off-screen bitmap (the window's pixels are a back buffer already).
void BM_FullRepaintDirect(benchmark::State& state)
{
    Table& t = TheTable();
    t.grid->m_doubleBuffer = FALSE;
    for (auto _ : state) {
        t.grid->Invalidate();
        t.grid->SendMessage(WM_PAINT);
    }
    t.grid->m_doubleBuffer = TRUE;
}
BENCHMARK(BM_FullRepaintDirect)->Unit(benchmark::kMillisecond);

// A full repaint as the window system does it: WM_PAINT, then Qt shows the window's pixels.
void BM_FullRepaintShown(benchmark::State& state)
{
    Table& t = TheTable();
    for (auto _ : state) {
        t.grid->Invalidate();
        t.grid->UpdateWindow();
    }
}
BENCHMARK(BM_FullRepaintShown)->Unit(benchmark::kMillisecond);

// Drags the thumb from the top down to `last` in steps of `step` positions, repainting after each
// step what the step invalidated.
void Drag(benchmark::State& state, int step, int last)
{
    Table& t = TheTable();
    long long steps = 0, draws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.bar->setSliderDown(true);
        t.bar->setSliderPosition(0);
        t.bar->setSliderDown(false);
        t.grid->UpdateWindow();
        const long long before = t.grid->draws;
        state.ResumeTiming();
        t.bar->setSliderDown(true);
        for (int pos = step; pos <= last; pos += step) {
            t.bar->setSliderPosition(pos);
            t.grid->UpdateWindow();
            ++steps;
        }
        t.bar->setSliderDown(false);
        draws += t.grid->draws - before;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["repaints"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kAvgIterations);
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1000 positions across the whole table: every step brings other rows to the top.
void BM_ThumbDragCoarse(benchmark::State& state)
{
    const int last = TheTable().bar->maximum();
    Drag(state, last / 1000, last);
}
BENCHMARK(BM_ThumbDragCoarse)->Unit(benchmark::kMillisecond)->Iterations(1);

// One-pixel steps over the first 2000 positions (100 rows of 20 pixels): a row comes to the top every
// 20 steps, and only then may the grid repaint.
void BM_ThumbDragFine(benchmark::State& state) { Drag(state, 1, 2000); }
BENCHMARK(BM_ThumbDragFine)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
