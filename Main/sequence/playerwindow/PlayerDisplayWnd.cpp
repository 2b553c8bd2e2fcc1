/*
 * Paints the frame the engine shows into the window and passes clicks and menu choices on to the
 * control bar. Each paint takes a fresh copy of the frame from the engine, so the window keeps no
 * picture, just the rectangle the last one filled. A right click opens the video menu, whose
 * choice comes back as a WM_COMMAND for OnCommand. The bar may be null, as may its engine, so the
 * handlers that use them check first.
 */
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/core/resources/AppResources.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/WindowDc.h"

namespace {

constexpr int kDisplayMenu = 4108;
constexpr UINT kVideoAtItsSize = 14023;
constexpr UINT kVideoAtTwiceItsSize = 14024;
constexpr UINT kSnapshotCommand = 14025;
// What the size rows take when the engine gives no output size.
constexpr int kDefaultVideoWidth = 320;
constexpr int kDefaultVideoHeight = 240;

} // namespace

CPlayerDisplayWnd::CPlayerDisplayWnd(CPlayerControlBar* bar) : m_bar(bar) {}

CPlayerDisplayWnd::~CPlayerDisplayWnd()
{
    // The display was made for m_hWnd, so it goes while that window still exists.
    m_display.reset();
    if (GetSafeHwnd())
        DestroyWindow();
}

void CPlayerDisplayWnd::OnPaint()
{
    OnDraw();
}

void CPlayerDisplayWnd::OnDraw()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // Cleared first, so a paint without a frame leaves GetFrameRect empty instead of giving the
    // last picture's place.
    m_frameRect = RECT{0, 0, 0, 0};
    CSequencePlayer* engine = m_bar ? m_bar->GetEngine() : nullptr;
    std::unique_ptr<CRasterImage> frame = engine ? engine->CopyShownFrame() : nullptr;
    if (frame && client.right > 0 && client.bottom > 0) {
        if (!m_display)
            m_display = std::make_unique<CDDrawDisplay>(m_hWnd, 8);
        RECT placed{};
        m_display->BlitImageFitted(frame.get(), 0, 0, client.right, client.bottom, 0, 0, &placed);
        m_frameRect = placed;
    }
    const RECT& f = m_frameRect;
    if (f.right <= f.left || f.bottom <= f.top) {
        dc.FillSolidRect(client, 0);
        return;
    }
    // The four margins around the frame.
    dc.FillSolidRect(0, 0, client.right, f.top, 0);
    // The arguments are x, y, width and height, not edges. OnEraseBkgnd paints nothing, so these
    // strips must cover all that the picture leaves free: a frame from (50, 0) to (350, 300) in a
    // 400 x 300 area gives left and right strips 50 wide and no height above or below.
    dc.FillSolidRect(0, f.bottom, client.right, client.bottom - f.bottom, 0);
    dc.FillSolidRect(0, f.top, f.left, f.bottom - f.top, 0);
    dc.FillSolidRect(f.right, f.top, client.right - f.right, f.bottom - f.top, 0);
}

void CPlayerDisplayWnd::OnSize(UINT, int, int)
{
    if (CSequencePlayer* engine = m_bar ? m_bar->GetEngine() : nullptr)
        engine->WindowSized();
    Invalidate(FALSE);
}

void CPlayerDisplayWnd::OnLButtonDown(UINT flags, POINT point)
{
    if (m_bar)
        m_bar->TakeFocus();
    CWnd::OnLButtonDown(flags, point);
}

void CPlayerDisplayWnd::OnLButtonDblClk(UINT flags, POINT point)
{
    // Back to browsing comes with the right pane's player; until then a double click does nothing.
    CWnd::OnLButtonDblClk(flags, point);
}

void CPlayerDisplayWnd::OnRButtonDown(UINT flags, POINT point)
{
    LanguageModule* module = AppResources().GetLanguageModule();
    if (!m_bar || !m_bar->GetEngine() || m_bar->GetEngineKind() == CPlayerControlBar::eEngineMusic || !module) {
        CWnd::OnRButtonDown(flags, point);
        return;
    }
    CMenu menu;
    if (!menu.LoadMenu(module, kDisplayMenu))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // A row is grey while the bar has no callback for it, the same condition OnCommand checks
    // before calling.
    const UINT sizing = MF_BYCOMMAND | (m_bar->sizeVideoArea ? MF_ENABLED : MF_GRAYED);
    popup->EnableMenuItem(kVideoAtItsSize, sizing);
    popup->EnableMenuItem(kVideoAtTwiceItsSize, sizing);
    popup->EnableMenuItem(kSnapshotCommand, MF_BYCOMMAND | (m_bar->takeSnapshot ? MF_ENABLED : MF_GRAYED));
    POINT screen = point;
    // The click comes in client coordinates, but the menu is placed in screen coordinates.
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CPlayerDisplayWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if ((id == kVideoAtItsSize || id == kVideoAtTwiceItsSize) && m_bar && m_bar->sizeVideoArea) {
        CWaitCursor wait;
        int width = 0, height = 0;
        if (CSequencePlayer* engine = m_bar->GetEngine())
            engine->GetOutputSize(&width, &height);
        // One bad side replaces both: 0 x 480 becomes 320 x 240, or 640 x 480 at twice the size.
        if (width <= 0 || height <= 0) {
            width = kDefaultVideoWidth;
            height = kDefaultVideoHeight;
        }
        const int times = id == kVideoAtTwiceItsSize ? 2 : 1;
        m_bar->sizeVideoArea(width * times, height * times);
        return TRUE;
    }
    if (LOWORD(wParam) == kSnapshotCommand && m_bar && m_bar->takeSnapshot) {
        m_bar->takeSnapshot();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}
