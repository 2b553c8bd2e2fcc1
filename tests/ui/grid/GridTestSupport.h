#pragma once

// What the grid tests share: a parent window that records what the grid tells it, a fixture that
// makes a shown grid of fixed sizes, reading the grid's pixels, and waiting for the event loop.

#include "Main/ui/grid/GridCtrl.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gridtest {

inline void Pump(int ms = 30) { PumpMessagesUntil([] { return false; }, ms); }

// The parent window: records the grid's notifications, its UM_GRID_CHANGED and its WM_COMMAND.
class CGridHost : public CWnd
{
public:
    struct Notice
    {
        UINT code;
        int row;
        int col;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;
    std::vector<std::pair<WPARAM, LPARAM>> changes;
    std::vector<WPARAM> commands;
    // Optional: what the editor showed when each UM_GRID_CHANGED came.
    CGridCtrl* grid = nullptr;
    std::vector<std::string> editTexts;

    std::vector<Notice> Of(UINT code) const
    {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.code == code)
                out.push_back(n);
        return out;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == UM_GRID_CHANGED) {
            changes.emplace_back(wParam, lParam);
            if (grid)
                editTexts.push_back(grid->GetEditText());
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* n = reinterpret_cast<const NMGRIDCELL*>(lParam);
        notices.push_back(Notice{n->hdr.code, n->row, n->col});
        *result = 0;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(wParam);
        return TRUE;
    }
};

// A grid of `rows` x `cols` cells, all rows `rowHeight` and all columns `colWidth` pixels, in a
// shown window whose client area the grid fills.
struct GridWindow
{
    CGridHost host;
    std::unique_ptr<CGridCtrl> grid;

    GridWindow(int rows, int cols, int fixedRows, int fixedCols, int width = 400, int height = 300,
               int rowHeight = 20, int colWidth = 50, DWORD style = WS_CHILD | WS_VISIBLE)
    {
        EXPECT_TRUE(host.Create("grid host", WS_VISIBLE, RECT{40, 40, 40 + width, 40 + height}, nullptr));
        grid = std::make_unique<CGridCtrl>(rows, cols, fixedRows, fixedCols);
        host.grid = grid.get();
        EXPECT_TRUE(grid->Create(RECT{0, 0, width, height}, &host, 7, style));
        for (int r = 0; r < rows; ++r)
            grid->SetRowHeight(r, rowHeight);
        for (int c = 0; c < cols; ++c)
            grid->SetColumnWidth(c, colWidth);
        grid->UpdateScrollBars();
    }
    ~GridWindow()
    {
        grid.reset();
        host.DestroyWindow();
        Pump(5);
    }

    // Makes the window active and gives the grid the focus, as a click would.
    void Focus()
    {
        host.Widget()->activateWindow();
        PumpMessagesUntil([&] { return host.Widget()->isActiveWindow(); }, 2000);
        grid->SetFocus();
        Pump(10);
    }

    QWidget* Widget() const { return grid->Widget(); }
};

// Paints the whole grid now and reads back one pixel of its client area (COLORREF).
inline COLORREF PixelAt(CGridCtrl& grid, int x, int y, bool repaint = true)
{
    if (repaint) {
        grid.Invalidate();
        grid.SendMessage(WM_PAINT);
    }
    std::uint32_t pixel = 0;
    if (!ReadWindowPixels(grid.GetSafeHwnd(), RECT{x, y, x + 1, y + 1}, &pixel, 4))
        return 0xFFFFFFFFu;
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// Fills every cell with "r<row>c<col>".
inline void FillNames(CGridCtrl& grid)
{
    for (int r = 0; r < grid.GetRowCount(); ++r)
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            grid.SetItemText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
}

} // namespace gridtest
