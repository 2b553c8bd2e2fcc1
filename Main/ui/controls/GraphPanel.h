#pragma once

// The skinned panel: the window base of the panes and bars. It owns a layout, paints its group
// backgrounds, creates its controls on WM_CREATE and moves them by their anchors on WM_SIZE.

#include "Main/ui/controls/SkinLayout.h"
#include "Platform/ui/windows/Wnd.h"

class CGraphPanel : public CWnd
{
public:
    // Opens the layout file of that name; EMyUIError when it cannot be read.
    CGraphPanel(const char* layoutName, const SkinControlDesc* table);
    // Builds on a file another window opened and keeps.
    CGraphPanel(CSkinLayoutFile* file, const SkinControlDesc* table);
    ~CGraphPanel() override;

    using CWnd::Create;
    // The rectangle defaults to where the layout file drew the panel. FALSE when the window could
    // not be made.
    BOOL Create(CWnd* parent, DWORD style, const RECT* rect = nullptr);
    // A negative left (top) takes the layout's width (height) back from right (bottom), or the
    // default edges when that is not above 0; a right (bottom) not above 0 takes the layout's size.
    BOOL CreateAt(CWnd* parent, DWORD style, int left, int top, int right, int bottom);

    CSkinLayout layout;

protected:
    int OnCreate() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    int m_sharesFile;
    RECT m_defaultRect{};
};
