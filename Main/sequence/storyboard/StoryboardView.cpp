/*
 * Sets up the storyboard view and its timeline, turns a mode into grid sizes, scrolls, and follows
 * the player. SetMode takes the sizes from the skin pictures and gives them to m_geometry, from
 * which the scroll range and the cell places are worked out; m_scroll is the position held within
 * that range. News of the clip playing comes on the render thread in PlayingClipChanged, is posted
 * as UM_CLIP_SELECTED, and reaches OnClipSelected through WindowProc on the view's own thread.
 * There followFlag tells the player's moves from those the view caused itself.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/storyboard/StoryboardDropTarget.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>

CStoryboardView::CStoryboardView() : settings("") {}

// Defined here and not in the header, where the picture, surface, drop target and thumbnail store
// types are only declared: the unique_ptr members need the whole types to delete them.
CStoryboardView::~CStoryboardView() = default;

BOOL CStoryboardView::CreateView(CWnd* parent, const RECT& rect)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, 0);
}

CImageBase* CStoryboardView::Surface() const { return m_surface.get(); }

int CStoryboardView::OnCreate()
{
    // The timeline comes before SetMode, which hands it the mode; the drop target is registered
    // here because the window exists now.
    m_timeline = std::make_unique<CStoryTimeline>(kMaxTracks);
    m_timeline->watcher = this;
    const std::string ui = AppResources().GetUIFolder();
    m_timeline->textClipBackground = ui.empty() ? "" : ui + "/textclip.UI";
    settings.path = AppResources().GetDataFolder() + "/SBProjSetting.cfg";
    settings.LoadProjectSettings();
    m_dropTarget = std::make_unique<CStoryboardDropTarget>(this);
    m_dropTarget->Register(this);
    SetMode(1);
    return 0;
}

void CStoryboardView::OnDestroy()
{
    KillTimer(kLassoTimer);
    if (m_dropTarget)
        m_dropTarget->Revoke();
    settings.SaveProjectSettings();
    // The timeline outlives the window, so it must stop reporting to a view that has none.
    if (m_timeline)
        m_timeline->watcher = nullptr;
}

// ---- mode and pictures

void CStoryboardView::LoadPictures()
{
    auto load = [&](const char* name) -> CImageBase* {
        auto& slot = m_pictures[name];
        // A picture is loaded once. One that fails stays null and is tried again at the next
        // SetMode, which uses a default size for a missing picture it has to measure.
        if (!slot) {
            try {
                slot = AppResources().LoadSkinImage(name);
            } catch (...) {
                slot.reset();
            }
        }
        return slot.get();
    };
    for (const char* name : {"Miss", "video_type", "video_clip", "storyrectback1", "storyrectback2", "storyfilm",
                             "storytrans", "effect_normal", "effect_highlight", "text_normal", "text_highlight"})
        load(name);
}

void CStoryboardView::SetMode(int mode)
{
    LoadPictures();
    SStoryMetrics m;
    m.mode = mode;
    auto size = [&](const char* name, int* w, int* h, int dw, int dh) {
        CImageBase* p = m_pictures[name].get();
        *w = p ? p->width : dw;
        *h = p ? p->height : dh;
    };
    if (mode == 2) {
        size("storyrectback2", &m.cellWidth, &m.cellHeight, 104, 80);
        size("storytrans", &m.transitionWidth, &m.transitionHeight, kTransitionPictureWidth, kTransitionPictureHeight);
        int filmWidth = 0;
        size("storyfilm", &filmWidth, &m.filmHeight, 24, 12);
        size("effect_normal", &m.effectWidth, &m.effectHeight, 18, 14);
        size("text_normal", &m.textWidth, &m.textHeight, 18, 14);
        m.gapY = 3;
        m_background = 0xEAEAEA;
    } else {
        size("storyrectback1", &m.cellWidth, &m.cellHeight, 104, 80);
        m.gapY = 10;
        m_background = 0xE2E8ED;
    }
    m_geometry.SetMetrics(m);
    if (m_timeline) {
        m_timeline->SetMode(mode);
        m_timeline->EnableCommand("Combine", false);
    }
    // The strip starts with clip 0 selected, the editor with what ResetSelection leaves.
    // SelectClip is told not to redraw, since Invalidate follows below.
    if (GetClipCount() > 0) {
        ResetSelection();
        if (mode == 1)
            SelectClip(0, false);
    }
    if (GetSafeHwnd()) {
        UpdateScrollRange();
        Invalidate();
    }
}

// ---- sizes and scrolling

void CStoryboardView::OnSize(UINT, int cx, int cy)
{
    // A minimised window reports size 0; the last layout is then kept.
    if (cx <= 0 || cy <= 0)
        return;
    m_clientWidth = cx;
    m_clientHeight = cy;
    m_geometry.Resize(cx, cy);
    UpdateScrollRange();
    ResyncScroll();
}

int CStoryboardView::PageSize() const { return std::max(m_clientHeight, 1); }

void CStoryboardView::UpdateScrollRange()
{
    if (!GetSafeHwnd())
        return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // Windows lets the thumb go as far as nMax - nPage + 1, and m_scroll is held to the same
    // limit: with nMax 999 and a page of 300 that is 700. Content shorter than the page gives 0.
    info.nMax = m_geometry.ScrollMax(GetClipCount());
    info.nPage = static_cast<UINT>(PageSize());
    m_scroll = std::clamp(m_scroll, 0, std::max(0, info.nMax - PageSize() + 1));
    info.nPos = m_scroll;
    SetScrollInfo(GetSafeHwnd(), SB_VERT, &info, TRUE);
}

void CStoryboardView::ResyncScroll()
{
    ScrollTo(m_scroll);
}

void CStoryboardView::ScrollTo(int position)
{
    // Callers may pass a position out of range; it is cut to the limit here. The scroll bar's
    // range is left alone, so a changed clip count needs UpdateScrollRange first.
    const int max = std::max(0, m_geometry.ScrollMax(GetClipCount()) - PageSize() + 1);
    m_scroll = std::clamp(position, 0, max);
    if (GetSafeHwnd()) {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        info.nPos = m_scroll;
        SetScrollInfo(GetSafeHwnd(), SB_VERT, &info, TRUE);
        Invalidate();
    }
}

void CStoryboardView::EnsureVisible(int i)
{
    if (i < 0 || i >= GetClipCount())
        return;
    const RECT cell = m_geometry.ClipCell(i);
    if (cell.top - m_geometry.m.filmHeight >= m_scroll && cell.bottom + m_geometry.m.filmHeight <= m_scroll + m_clientHeight)
        return;
    // For a cell whose top is RowTop(row) this leaves row * RowPitch(), which puts the gap above
    // the row at the window's top: with a pitch of 107, row 2 gives 214.
    ScrollTo(cell.top - m_geometry.m.filmHeight - m_geometry.m.gapY);
}

LRESULT CStoryboardView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        const int r = m_geometry.RowPitch();
        switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTo(m_scroll - r); break;
        case SB_LINEDOWN: ScrollTo(m_scroll + r); break;
        case SB_PAGEUP: ScrollTo(m_scroll - PageSize()); break;
        case SB_PAGEDOWN: ScrollTo(m_scroll + PageSize()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: ScrollTo(static_cast<short>(HIWORD(wParam))); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(m_geometry.ScrollMax(GetClipCount())); break;
        default: break;
        }
        return 0;
    }
    if (message == UM_CLIP_SELECTED) {
        OnClipSelected(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CStoryboardView::OnMouseWheel(UINT, short delta, POINT)
{
    if (m_lassoActive)
        return TRUE;
    // One notch of the wheel is 120 and moves one row: 240 gives two rows up, -120 one row down.
    const int steps = delta / 120;
    for (int k = 0; k < std::abs(steps); ++k)
        SendMessage(WM_VSCROLL, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}


// ---- following the player

void CStoryboardView::OnClipSelected(int index, int part)
{
    const int clips = GetClipCount();
    // There is nothing to follow in the strip, without clips, or when the same news comes again.
    // The flag is set here too, so that the next news counts as the player's.
    if (GetMode() != 2 || clips == 0 || (index == m_lastClip && part == m_lastPart)) {
        m_timeline->followFlag = 1;
        return;
    }
    // The index can equal the clip count, for the transition behind the last clip; the last clip's
    // row is shown then.
    EnsureVisible(std::min(index, clips - 1));
    if (!m_timeline->followFlag.load()) {
        // The view moved the player itself: its own selection stays.
        m_lastPart = m_focusOnTransition ? 2 : 1;
        m_lastClip = m_focus;
        m_timeline->followFlag = 1;
        return;
    }
    if (m_lassoSelected)
        ClearSelection();
    if (m_selectionCount > 0 && m_lastClip >= 0) {
        if (m_lastPart == 1)
            m_timeline->SelectCell(m_lastClip, 0, kPartClip);
        else if (m_lastClip >= clips)
            m_timeline->SelectCell(clips - 1, 0, kPartTransitionAfter);
        else
            m_timeline->SelectCell(m_lastClip, 0, kPartTransitionBefore);
    }
    m_lastClip = index;
    m_lastPart = part;
    m_timeline->ClearSelection();
    if (part == 1) {
        m_timeline->SelectCell(index, 1, kPartClip);
        m_focus = index;
        m_focusOnTransition = 0;
    } else if (index >= clips || index < 0) {
        // The slot behind the last clip is selected as that clip's after part, while the focus
        // counts it as one more slot: with 5 clips, cell 4 is selected and m_focus is 5.
        m_timeline->SelectCell(clips - 1, 1, kPartTransitionAfter);
        m_focus = clips;
        m_focusOnTransition = 1;
    } else {
        m_timeline->SelectCell(index, 1, kPartTransitionBefore);
        m_focus = index;
        m_focusOnTransition = 1;
    }
    m_selectionCount = 1;
    Invalidate();
}


// The news is posted and not sent, so the render thread does not wait for the view; without a
// window it is dropped.
void CStoryboardView::PlayingClipChanged(int index, int part)
{
    // The render thread: the view takes the news on its own thread.
    if (HWND window = m_hWnd; window && ::IsWindow(window))
        ::PostMessage(window, UM_CLIP_SELECTED, static_cast<WPARAM>(index), static_cast<LPARAM>(part));
}
