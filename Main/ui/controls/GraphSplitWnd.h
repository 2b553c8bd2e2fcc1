#pragma once

// The skinned bar between two panes, side by side or stacked: dragged to move the boundary within
// each pane's minimum size, sharing a parent's resize between the panes, and hiding one pane so
// that the other takes the whole area. Its look is a group of the owner's layout file.

#include "Main/ui/controls/SkinLayout.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Wnd.h"

class CGraphSplitWnd : public CWnd
{
public:
    CGraphSplitWnd(CSkinLayoutFile* file, const SkinControlDesc* table, const RECT* rect = nullptr);
    ~CGraphSplitWnd() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, int sideBySide, int firstPaneAbsorbs, CWnd* pane1, CWnd* pane2, int x, int y, int length,
                int minimum1, int minimum2);
    int GetBarSize() const { return m_sideBySide ? m_barWidth : m_barHeight; }
    int IsSideBySide() const { return m_sideBySide; }
    void SetPane(int first, CWnd* pane, int minimum);
    void LayoutInParent(int fromStart, int position, int marginLeft, int marginTop, int marginRight, int marginBottom,
                        int redraw);
    void SetSplitPos(int first, int size, int redraw);
    void MoveBar(int position, int redraw);
    void ShowPane(int first, int show, int redraw);
    void OnParentResize(int newWidth, int newHeight);
    void RedrawAll();
    bool IsDragging() const { return m_dragging; }
    HCURSOR Cursor() const { return m_cursor; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int Minimum(int first) const { return first ? m_minimum1 : m_minimum2; }

    CSkinLayout layout;

protected:
    virtual void SetSplitCursor();
    virtual void BeginDrag();
    virtual void EndDrag(int accepted);

    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnCaptureChanged(CWnd* next) override;

private:
    void Place(CWnd* window, const RECT& rect, int redraw);

    int m_barWidth = 0;
    int m_barHeight = 0;
    int m_availableWidth = 0;
    int m_availableHeight = 0;
    int m_position = -1;
    int m_grabOffset = 0;
    int m_firstAbsorbs = 0;
    HWND m_previousFocus = nullptr;
    HCURSOR m_cursor = nullptr;
    RECT m_bounds{};
    int m_minimum1 = 0;
    int m_minimum2 = 0;
    int m_sideBySide = 0;
    CWnd* m_pane1 = nullptr;
    CWnd* m_pane2 = nullptr;
    bool m_dragging = false;
};
