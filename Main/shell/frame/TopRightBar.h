#pragma once

// The bar at the top right corner of the main window: the button that attaches or removes the menu
// bar and the product logo, which keeps its distance to the right edge. Its left edge only moves
// left: after the window was narrow the bar stays wider when it grows again. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <memory>

class CMenu;

class CTopRightBar : public CGraphPanel
{
public:
    // On the frame's layout file ("TopRight" with its button and "RECT_ProdName").
    explicit CTopRightBar(CSkinLayoutFile* file);
    ~CTopRightBar() override;

    // Command 101: removes the frame's menu bar, or attaches a fresh main menu and refreshes its
    // marks; "MenuOn" follows.
    void OnToggleMenuBar();
    // Keeps the bar at the top right of its parent's client area.
    void PlaceAtTopRight();
    // Where the logo stands for the bar's current width; its picture may be missing.
    POINT LogoPosition() const;
    bool HasLogo() const { return m_logo != nullptr; }

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CMenu> m_menu;
    std::unique_ptr<CRasterImage> m_logo;
    bool m_logoLoaded = false;
    int m_leftEdge = 0;
};
