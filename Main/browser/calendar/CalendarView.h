#pragma once

// The calendar of the left pane: a vertical, scrolling column of year blocks (twelve month cells)
// or month blocks (weekday row and 42 day cells), the newest period at the top, laid over the
// media tree's place while the tree is grouped by date. A cell with media shows the thumbnail of
// its first media and a bar for their number; clicking it shows that date's node in the browse
// views, double-clicking switches between year and month mode, the right button offers delete,
// hide and show. Each scroll, resize or refresh builds the page's blocks anew. UI thread only.

#include "Main/browser/calendar/CalendarBlock.h"
#include "Main/browser/views/ScrollBaseView.h"

#include <functional>
#include <memory>
#include <vector>

class CCalendarModel;

// Command ids of the calendar's menu.
enum eCalendarCommand : int
{
    kCalendarDelete = 1005,
    kCalendarHide = 1006,
    kCalendarShow = 1007,
    kCalendarToMonth = 1008,
    kCalendarToYear = 1009,
    kCalendarHelp = 1010,
};

class CCalendarView : public CScrollBaseView
{
public:
    // backColour as the surfaces hold it (0xRRGGBB). The model must outlive the view.
    CCalendarView(std::uint32_t backColour, CCalendarModel* model);
    ~CCalendarView() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    // After the library changed: the scroll range and the page again (redrawn when asked).
    void RefreshScroll(int redraw);
    // Builds the page from block p: 0 when there is nothing to build.
    int RebuildBlocks(int position);
    // The whole page onto the frame picture.
    void DrawAll();
    void UpdateScrollRanges() override;
    void Redraw() override;
    const std::vector<CCalendarBlock>& Blocks() const { return m_blocks; }
    const SCalendarLayout& Layout() const { return m_layout; }
    CCalendarModel* Model() const { return m_model; }
    // The pane's width from which the larger fonts are used.
    void SetLargeFontWidth(int width) { m_largeFontWidth = width; }

    // What the pane does for the view: switch to year (103) or month (104) mode; delete the
    // current node's media.
    std::function<void(int mode)> switchMode;
    std::function<void()> deleteNodeMedia;

    // The scroll request of a WM_VSCROLL code (the tests drive it directly).
    void Scroll(int code, int trackPosition);
    // Up (-1) or Down (1): the previous or next dated node becomes current and shown.
    void MoveDate(int direction);
    // A click on a cell: its node is shown; 1 when a cell with a node was hit.
    int ClickAt(POINT point);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int HitNode(POINT point, bool withMedia) const;
    void ShowNode(int node);
    void SetNodeHidden(int hide);

    CCalendarModel* m_model;
    std::vector<CCalendarBlock> m_blocks;
    SCalendarLayout m_layout;
    int m_largeFontWidth = 320;
    std::unique_ptr<CImageBase> m_birthday;
};
