#pragma once

// The tab control: a row of tabs above an area its parent fills. A tab the user picks reaches the
// parent as WM_NOTIFY with TCN_SELCHANGE (after the change); SetCurSel does not notify.

#include "Platform/ui/windows/Wnd.h"

constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);

class CTabCtrl : public CWnd
{
public:
    CTabCtrl();
    ~CTabCtrl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The tab's index, -1 when the window does not exist.
    int InsertItem(int index, const char* text);
    int GetItemCount() const;
    int GetCurSel() const;
    // The previous selection, -1 for an index out of range (nothing changes then).
    int SetCurSel(int index);
    // The height of the row of tabs in pixels.
    int GetRowHeight() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
