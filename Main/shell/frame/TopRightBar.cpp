/*
 * Runs the skinned bar at the frame's top right corner, which switches the menu bar on and off and
 * draws the product logo. Creation records the left edge and applies the saved menu option; after
 * that PlaceAtTopRight lowers the edge as the parent narrows. Painting draws the skin layout first
 * and the logo over it.
 */
#include "Main/shell/frame/TopRightBar.h"

#include "Main/core/io/Trace.h"
#include "Main/core/util/MyError.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

constexpr UINT kToggleMenuCommand = 101;

const SkinControlDesc kTopRightControls[] = {
    {"TopRight", eLayoutGroup, 0, 0},
    {"MenuOnOff", eLayoutButton, kToggleMenuCommand, 17014},
    {"RECT_ProdName", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

} // namespace

CTopRightBar::CTopRightBar(CSkinLayoutFile* file) : CGraphPanel(file, kTopRightControls) {}

CTopRightBar::~CTopRightBar() = default;

int CTopRightBar::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT own, parent{};
    GetClientRect(&own);
    if (CWnd* frame = GetParent())
        frame->GetClientRect(&parent);
    m_leftEdge = parent.right - own.right;
    // The toggle takes its direction from the window, so a saved 0 removes the menu only if the
    // frame already carries it here.
    if (theApp.appOptions && theApp.appOptions->menuOn == 0)
        OnToggleMenuBar();
    return 0;
}

BOOL CTopRightBar::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kToggleMenuCommand)
        return FALSE;
    OnToggleMenuBar();
    return TRUE;
}

void CTopRightBar::OnToggleMenuBar()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->GetSafeHwnd())
        return;
    const HWND window = frame->GetSafeHwnd();
    if (GetMenu(window)) {
        SetMenu(window, nullptr);
        if (theApp.appOptions)
            theApp.appOptions->menuOn = 0;
        return;
    }
    // Reached only with no menu attached, so replacing the previous object cannot pull a menu from
    // under the window.
    m_menu = std::make_unique<CMenu>();
    if (!m_menu->LoadMenu(theApp.languageModule, kMainMenuId)) {
        m_menu.reset();
        return;
    }
    SetMenu(window, m_menu.get());
    if (theApp.appOptions)
        theApp.appOptions->menuOn = 1;
    frame->UpdateAllMenus();
}

POINT CTopRightBar::LogoPosition() const
{
    RECT product{}, client{};
    layout.GetRect("RECT_ProdName", &product);
    GetClientRect(&client);
    // The logo moves by the width the bar has beyond its layout: with left 40, layout width 300
    // and client width 500 it stands at 240.
    return POINT{product.left + (client.right - layout.width), product.top};
}

void CTopRightBar::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    layout.Paint(&dc, client.right, client.bottom);
    // The picture is read once: skins do not change while the program runs. A missing picture
    // leaves the bar without a logo rather than failing inside a paint.
    if (!m_logoLoaded) {
        // Set before the attempt, so a failed load is not repeated at every paint.
        m_logoLoaded = true;
        try {
            m_logo = theApp.LoadSkinImage("Logo");
        } catch (const EMyError&) {
            TraceMessage(0, "TopRight: the skin picture \"Logo\" is missing\n");
        }
    }
    if (m_logo) {
        const POINT at = LogoPosition();
        DrawPicture(&dc, m_logo.get(), at.x, at.y);
    }
}

void CTopRightBar::PlaceAtTopRight()
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    RECT client;
    parent->GetClientRect(&client);
    // An empty client area would push the left edge below zero for good, as it never moves back
    // right.
    if (client.right <= 0)
        return;
    // With layout width 300, a parent shrinking from 1000 to 800 moves the edge from 700 to 500;
    // back at 1000 the bar is 500 wide.
    m_leftEdge = std::min<int>(m_leftEdge, client.right - layout.width);
    MoveWindow(m_leftEdge, 0, client.right - m_leftEdge, layout.height);
}
