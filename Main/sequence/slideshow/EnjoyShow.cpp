/*
 * Runs the full-screen show window: it paints, forwards input to its owner and ties music and
 * screen saver to the window's life. For a paint the owner redraws the frame, black fills in when
 * there is none, and the counter goes on top. A right click loads a menu, PrepareShowMenu adapts
 * it to the owner's state, and the choice comes back through OnCommand to the owner. OnDestroy
 * stops the music and releases the screen saver, and the destructor destroys a window that still
 * exists.
 */
#include "Main/sequence/slideshow/EnjoyShow.h"

#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/ScreenSaver.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WindowShape.h"

#include <cstdlib>

namespace {
constexpr int kPictureSource = 4;
constexpr int kTransitionSource = 5;
} // namespace

std::vector<UINT> GreyedShowCommands(bool playing, int sourceKind, int displaySize, bool importShow)
{
    std::vector<UINT> greyed;
    greyed.push_back(playing ? kShowPause : kShowPlay);
    if (sourceKind == kPictureSource || sourceKind == kTransitionSource) {
        greyed.insert(greyed.end(), {kShowFitSize, kShowOriginalSize});
    } else {
        greyed.push_back(displaySize == 1 ? kShowFitSize : kShowOriginalSize);
        greyed.insert(greyed.end(), {kShowTurnRight, kShowTurnLeft, kShowLonger, kShowShorter});
    }
    if (importShow)
        greyed.insert(greyed.end(), {kShowPlain, kShowOptions});
    return greyed;
}

// Both loops only grey items and nothing here enables one again, so the popup should be freshly
// loaded, as OnRButtonDown does each time.
void PrepareShowMenu(CMenu* popup, const IEnjoyShowOwner& owner)
{
    for (UINT id : GreyedShowCommands(owner.IsPlaying(), owner.CurrentSourceKind(), owner.GetDisplaySize(),
                                      owner.IsImportShow()))
        popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    // Relies on the command ids being consecutive, 1801 to 1811.
    for (UINT id = kShowPause; id <= kShowExit; ++id)
        if (!owner.OffersShowCommand(id))
            popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    popup->CheckMenuItem(kShowPlain, MF_BYCOMMAND | (owner.IsPlainShow() ? MF_CHECKED : MF_UNCHECKED));
}

CEnjoyShow::CEnjoyShow(IEnjoyShowOwner* owner, std::string screenSaverBus)
    : m_owner(owner), m_screenSaverBus(std::move(screenSaverBus))
{
}

CEnjoyShow::~CEnjoyShow()
{
    m_music.Stop();
    // Destroyed here, while the object is still a CEnjoyShow: from the base destructor a virtual
    // call would no longer reach this class's OnDestroy.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CEnjoyShow::CreateShow(CWnd* parent, int screenWidth, int screenHeight)
{
    if (!Create("", WS_POPUP, RECT{0, 0, screenWidth, screenHeight}, parent))
        return FALSE;
    SetWindowFullScreen(m_hWnd, true);
    return TRUE;
}

int CEnjoyShow::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    // Reached only after the base succeeded, so a window that fails there does not hold the screen
    // saver off.
    m_screenSaver = std::make_unique<CScreenSaverInhibit>(m_screenSaverBus);
    m_screenSaver->Inhibit("Tavelor", "Slideshow");
    return 0;
}

void CEnjoyShow::OnDestroy()
{
    // The thread ends before the window it belongs to.
    m_music.Stop();
    if (m_screenSaver)
        m_screenSaver->UnInhibit();
    m_screenSaver.reset();
}

void CEnjoyShow::OnPaint()
{
    {
        // Creating and closing the paint DC marks the window as painted; without it WM_PAINT would
        // keep coming. The block closes it before the player draws.
        CPaintDC dc(this);
    }
    // The frame covers the window (its bars are black): painting black first would only flash,
    // and while the show plays nothing would draw a still picture again over that black.
    if (!m_owner || !m_owner->RedrawFrame()) {
        CClientDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, 0);
    }
    DrawSlideCounter();
}

void CEnjoyShow::DrawSlideCounter()
{
    if (m_counter.empty() || !GetSafeHwnd())
        return;
    CClientDC dc(this);
    dc.SetTextColor(0xFFFFFF);
    dc.SetBkColor(0);
    dc.TextOut(10, 5, m_counter.c_str(), static_cast<int>(m_counter.size()));
}

void CEnjoyShow::OnKeyDown(UINT key, UINT, UINT)
{
    if (m_owner && m_owner->GetKeyWindow())
        ::SendMessage(m_owner->GetKeyWindow(), WM_KEYDOWN, key, 0);
}

void CEnjoyShow::OnLButtonDown(UINT, POINT)
{
    if (!m_owner)
        return;
    m_owner->SetUserActive();
    if (m_owner->IsBarVisible()) {
        // With the bar shown a click means "next".
        if (m_owner->GetKeyWindow())
            ::SendMessage(m_owner->GetKeyWindow(), WM_KEYDOWN, VK_DOWN, 0);
    } else {
        m_owner->ShowControlPane();
    }
}

void CEnjoyShow::OnMouseMove(UINT, POINT point)
{
    // The jitter of a resting hand never brings the bar back.
    if (std::abs(point.x - m_lastMove.x) <= 5 && std::abs(point.y - m_lastMove.y) < 6)
        return;
    // Updated only for accepted moves, so slow drift adds up: from x = 100, a move to 104 is
    // ignored and a further one to 106 counts.
    m_lastMove = point;
    if (!m_owner)
        return;
    m_owner->SetUserActive();
    // Asked after the jitter test, so a tiny movement does not use up the one ignored move.
    if (m_owner->TakeFirstMoveIgnored())
        return;
    m_owner->ShowControlPane();
}

void CEnjoyShow::OnRButtonDown(UINT, POINT point)
{
    if (!m_owner)
        return;
    m_owner->SetUserActive();
    m_owner->ShowControlPane();
    HLANGMODULE module = AfxGetResourceHandle();
    if (!module)
        return;
    CMenu menu;
    if (!menu.LoadMenu(module, kShowMenuId))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    PrepareShowMenu(popup, *m_owner);
    ClientToScreen(&point);
    // TrackPopupMenu returns when the menu closes, so the bar does not hide itself meanwhile. The
    // early returns come before this line and cannot leave auto-hide off.
    m_owner->SetAutoHide(false);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
    m_owner->SetAutoHide(true);
}

BOOL CEnjoyShow::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id < kShowPause || id > kShowExit || !m_owner)
        return FALSE;
    // UpdateWindow paints at once, so the area the menu covered is redrawn before the owner acts
    // on the command.
    Invalidate(FALSE);
    UpdateWindow();
    m_owner->OnShowCommand(id);
    return TRUE;
}
