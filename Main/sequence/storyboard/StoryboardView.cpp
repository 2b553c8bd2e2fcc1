#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/codecs/ImageFile.h"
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
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Main/sequence/clips/ClipList.h"
#include "Main/sequence/clips/ImageClip.h"
#include "Main/sequence/clips/ItemClip.h"
#include "Main/sequence/clips/TextClip.h"
#include "Main/sequence/clips/TransitionClip.h"
#include "Main/sequence/storyboard/CaptionCopy.h"
#include "Main/sequence/storyboard/StoryProjectFile.h"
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
#include <filesystem>

namespace {

constexpr UINT_PTR kLassoTimer = 100;
constexpr int kMenuId = 4110;
constexpr std::uint32_t kSelectionColour = 0x3474C4;
constexpr std::uint32_t kLassoColour = 0x7B7B7B;
constexpr std::uint32_t kTransitionFrame = 0xF6BE3C;
constexpr std::uint32_t kAlbumTargetColour = 0x0000FF;

std::string ThumbnailKey(CClip* c)
{
    if (c->kind == eClipVideo) {
        int in = 0, length = 0;
        auto* v = static_cast<CItemClip*>(c);
        if (v->GetItem())
            v->GetItem()->GetRange(&in, &length);
        return std::string(v->GetPath()) + "#" + std::to_string(in);
    }
    if (c->kind == eClipPicture)
        return static_cast<CImageClip*>(c)->fileInfo.path;
    return "#title";
}

void FrameRect(CImageBase* s, const RECT& r, std::uint32_t colour, int thickness)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    for (int k = 0; k < thickness; ++k) {
        DrawHorizontalLine(s, r.left - k, r.top - k, w + 2 * k, colour);
        DrawHorizontalLine(s, r.left - k, r.bottom - 1 + k, w + 2 * k, colour);
        DrawVerticalLine(s, r.left - k, r.top - k, h + 2 * k, colour);
        DrawVerticalLine(s, r.right - 1 + k, r.top - k, h + 2 * k, colour);
    }
}

void Blit(CImageBase* s, CImageBase* picture, int x, int y)
{
    if (picture)
        DrawImageFitted(s, picture, RECT{x, y, x + picture->width, y + picture->height}, -1, false);
}

} // namespace

CStoryboardView::CStoryboardView() : settings("") {}

CStoryboardView::~CStoryboardView() = default;

BOOL CStoryboardView::CreateView(CWnd* parent, const RECT& rect)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, 0);
}

CImageBase* CStoryboardView::Surface() const { return m_surface.get(); }

int CStoryboardView::OnCreate()
{
    m_timeline = std::make_unique<CStoryTimeline>(kMaxTracks);
    m_timeline->viewWindow = GetSafeHwnd();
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
    if (m_timeline)
        m_timeline->viewWindow = nullptr;
}

// ---- mode and pictures

void CStoryboardView::LoadPictures()
{
    auto load = [&](const char* name) -> CImageBase* {
        auto& slot = m_pictures[name];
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
        size("storytrans", &m.transitionWidth, &m.transitionHeight, 34, 40);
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
    const int steps = delta / 120;
    for (int k = 0; k < std::abs(steps); ++k)
        SendMessage(WM_VSCROLL, steps > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

// ---- drawing

CImageBase* CStoryboardView::ClipPicture(int i)
{
    CClip* c = m_timeline->GetClip(kMainTrack, i);
    if (!c)
        return nullptr;
    const std::string key = ThumbnailKey(c);
    auto found = m_thumbnails.find(key);
    if (found != m_thumbnails.end())
        return found->second.get();
    const int w = m_geometry.m.cellWidth - 8, h = m_geometry.m.cellHeight - 8;
    std::unique_ptr<CImageBase> picture;
    try {
        if (c->kind == eClipPicture) {
            auto* p = static_cast<CImageClip*>(c);
            picture = LoadMediaPicture(p->fileInfo.path.c_str(), p->mediaId, w, h);
        } else if (c->kind == eClipVideo) {
            auto* v = static_cast<CItemClip*>(c);
            auto frame = std::make_unique<CRasterImage>(w, h, 32);
            RECT placed{};
            FillImageRect(frame.get(), 0, 0, w, h, 0);
            if (v->GetItem() && v->GetItem()->DrawStartFrame(frame.get(), &placed, 0)) {
                auto fitted = std::make_unique<CRasterImage>(w, h, 32);
                FillImageRect(fitted.get(), 0, 0, w, h, 0);
                const int pw = placed.right - placed.left, ph = placed.bottom - placed.top;
                CRasterImage part(std::max(pw, 1), std::max(ph, 1), 32);
                DrawImageFitted(&part, frame.get(), RECT{-placed.left, -placed.top, w - placed.left, h - placed.top}, -1, false);
                DrawImageFitted(fitted.get(), &part, RECT{(w - pw) / 2, (h - ph) / 2, (w + pw) / 2, (h + ph) / 2}, -1, false);
                picture = std::move(fitted);
            }
        } else if (c->kind == eClipText) {
            auto* t = static_cast<CTextClip*>(c);
            const std::string path = t->backgroundPath.empty() ? m_timeline->textClipBackground : t->backgroundPath;
            auto card = LoadBmpImage(path.c_str(), 32);
            if (card)
                picture = ScaleImageToFit(card.get(), w, h, true);
        }
    } catch (...) {
        picture.reset();
    }
    c->blank = picture ? 0 : c->blank;
    CImageBase* result = picture.get();
    m_thumbnails[key] = std::move(picture);
    return result;
}

CImageBase* CStoryboardView::TransitionPicture(int type)
{
    if (const auto found = m_transitionPictures.find(type); found != m_transitionPictures.end())
        return found->second.get();
    if (!m_transitionStoreOpened) {
        m_transitionStoreOpened = true;
        const std::string folder = AppResources().LocalizedPath("AlbumRes", nullptr);
        if (!folder.empty()) {
            const std::string path = folder + "/" + kTransitionStoreName;
            m_transitionStore = std::make_unique<CThumbnailStore>(path.c_str(), true, true, kAlbumStorePageBits, true);
            if (m_transitionStore->GetCount() == 0)
                m_transitionStore.reset();
        }
    }
    std::unique_ptr<CImageBase>& picture = m_transitionPictures[type];
    auto read = [&](int slot) {
        CResourceAlbumItem entry;
        if (m_transitionStore->Get(slot, &entry) > 0 && entry.storedIndex == type)
            picture = std::move(entry.picture);
    };
    // The album keeps its entries in type order; a store made otherwise is searched.
    const int count = m_transitionStore ? m_transitionStore->GetCount() : 0;
    if (type >= 0 && type < count)
        read(type);
    for (int slot = 0; !picture && slot < count; ++slot)
        if (slot != type)
            read(slot);
    return picture.get();
}

void CStoryboardView::DrawCell(CImageBase* s, int i, int scroll)
{
    const SStoryMetrics& m = m_geometry.m;
    CClip* c = m_timeline->GetClip(kMainTrack, i);
    SClipAttachments* a = c ? c->GetAttachments() : nullptr;
    if (!a)
        return;
    const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(i), scroll);
    a->cellRect = cell;
    Blit(s, m_pictures[m.mode == 2 ? "storyrectback2" : "storyrectback1"].get(), cell.left, cell.top);
    const RECT inner{cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4};
    CImageBase* picture = ClipPicture(i);
    const bool available = m_timeline->IsClipFileAvailable(i);
    if (picture) {
        const int x = inner.left + (inner.right - inner.left - picture->width) / 2;
        const int y = inner.top + (inner.bottom - inner.top - picture->height) / 2;
        Blit(s, picture, x, y);
    }
    if (!picture || !available) {
        if (CImageBase* miss = m_pictures["Miss"].get())
            BlitColorKeyed(s, cell.left + (m.cellWidth - miss->width) / 2, cell.top + (m.cellHeight - miss->height) / 2,
                           miss, -1, 0);
    }
    if (c->kind == eClipVideo) {
        const bool inLibrary = m_timeline->GetClipMediaId(i) >= 0;
        if (CImageBase* mark = m_pictures[inLibrary ? "video_type" : "video_clip"].get())
            BlitColorKeyed(s, cell.left + 2, cell.top + 2, mark, -1, 0);
    }
    if (a->cellSelected)
        FrameRect(s, RECT{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1}, kSelectionColour, 3);
    else
        FrameRect(s, cell, 0xFFFFFF, 1);
    if (m.mode != 2)
        return;
    auto drawTransition = [&](int index, int slot) {
        auto* t = static_cast<CTransitionClip*>(m_timeline->GetClip(kTransitionTrack, index));
        if (!t)
            return;
        const RECT r = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(slot, GetClipCount()), scroll);
        t->cellRect = r;
        FillImageRect(s, r.left + 2, r.top + 2, r.right - r.left - 4, r.bottom - r.top - 4, 0x5A7FB8);
        if (CImageBase* picture = TransitionPicture(t->GetType())) {
            DrawImageFitted(s, picture, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}, -1, false);
        } else {
            // Without the album's picture the type's mark: its number in dots, so neighbouring
            // types differ at a glance.
            const int dots = t->GetType() % 5 + 1;
            for (int k = 0; k < dots; ++k)
                FillImageRect(s, r.left + 5 + k * 5, r.bottom - 9, 3, 3, 0xFFFFFF);
            DrawHorizontalLine(s, r.left + 6, (r.top + r.bottom) / 2, r.right - r.left - 12, 0xFFFFFF);
        }
        FrameRect(s, r, t->selected ? kSelectionColour : kTransitionFrame, t->selected ? 3 : 2);
    };
    drawTransition(a->inTransition, i);
    if (i == GetClipCount() - 1)
        drawTransition(a->outTransition, GetClipCount());
    const RECT effect = CStoryboardGeometry::ToWindow(m_geometry.EffectMarker(i), scroll);
    Blit(s, m_pictures[a->effectFlag == 1 ? "effect_highlight" : "effect_normal"].get(), effect.left, effect.top);
    if (a->effectSelected)
        FrameRect(s, effect, kSelectionColour, 2);
    if (a->captionFlag == 1) {
        const RECT text = CStoryboardGeometry::ToWindow(m_geometry.TextMarker(i), scroll);
        Blit(s, m_pictures["text_highlight"].get(), text.left, text.top);
        if (a->textSelected)
            FrameRect(s, text, kSelectionColour, 2);
    }
}

void CStoryboardView::Compose()
{
    const int w = std::max(m_clientWidth, 1), h = std::max(m_clientHeight, 1);
    if (!m_surface || m_surface->width != w || m_surface->height != h)
        m_surface = std::make_unique<CRasterImage>(w, h, 32);
    CImageBase* s = m_surface.get();
    FillImageRect(s, 0, 0, w, h, m_background);
    const SStoryMetrics& m = m_geometry.m;
    const int clips = GetClipCount();
    int first = 0, count = 0;
    m_geometry.VisibleRange(m_scroll, clips, &first, &count);
    m_timeline->firstVisible = first;
    m_timeline->visibleCount = count;
    const int perRow = m_geometry.ClipsPerRow();
    // The rows' background: in the editor film strips around every row with an empty cell and slot
    // in every free place, in the strip an empty card where the next clip goes.
    const int firstRow = std::max(0, m_scroll / m_geometry.RowPitch());
    const int lastRow = (m_scroll + h) / m_geometry.RowPitch() + 1;
    const int usedRows = m_geometry.Rows(clips) + 1;
    if (m.mode == 2) {
        CImageBase* film = m_pictures["storyfilm"].get();
        for (int row = firstRow; row <= std::min(lastRow, usedRows - 1); ++row) {
            const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(row * perRow), m_scroll);
            for (int x = 0; film && x < w; x += film->width) {
                Blit(s, film, x, cell.top - m.filmHeight);
                Blit(s, film, x, cell.bottom);
            }
            FillImageRect(s, 0, cell.top, w, m.cellHeight, 0x282C34);
            for (int k = 0; k < perRow; ++k) {
                const int i = row * perRow + k;
                if (i < clips)
                    continue;
                const RECT empty = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(i), m_scroll);
                Blit(s, m_pictures["storyrectback2"].get(), empty.left, empty.top);
                const RECT slot = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(i, i + 1), m_scroll);
                Blit(s, m_pictures["storytrans"].get(), slot.left, slot.top);
            }
        }
        for (int i = first; i < first + count; ++i) {
            const RECT slot = CStoryboardGeometry::ToWindow(m_geometry.TransitionSlot(i, clips), m_scroll);
            Blit(s, m_pictures["storytrans"].get(), slot.left, slot.top);
        }
    } else if (clips > 0) {
        const RECT free = CStoryboardGeometry::ToWindow(m_geometry.FreeCell(clips), m_scroll);
        FrameRect(s, free, 0xB6C4D4, 1);
    }
    for (int i = first; i < first + count; ++i)
        DrawCell(s, i, m_scroll);
    if (m_dropIndex >= 0) {
        // Where a drop would insert: a line down the gap in front of the cell, or the free cell.
        if (m_dropIndex < clips) {
            const RECT cell = CStoryboardGeometry::ToWindow(m_geometry.ClipCell(m_dropIndex), m_scroll);
            const int x = cell.left - (m.mode == 2 ? m.transitionWidth + m_geometry.GapX() : m_geometry.GapX()) - 2;
            FillImageRect(s, x, cell.top, 3, m.cellHeight, 0x007D7D);
        } else {
            FrameRect(s, CStoryboardGeometry::ToWindow(m_geometry.FreeCell(clips), m_scroll), kLassoColour, 2);
        }
    }
    if (m.mode == 2 && m_albumMarkPart && m_albumMarkIndex >= 0 && m_albumMarkIndex <= clips) {
        // Where dragged album entries would go.
        const int i = m_albumMarkIndex;
        RECT r{};
        if (m_albumMarkPart == kPartTransitionBefore) {
            r = m_geometry.TransitionSlot(i, clips);
        } else if (i < clips && m_albumMarkPart == kPartEffect) {
            r = m_geometry.EffectMarker(i);
        } else if (i < clips) {
            r = m_geometry.TextMarker(i);
            const SClipAttachments* a = m_timeline->GetClip(kMainTrack, i)->GetAttachments();
            if (!a || a->captionFlag != 1)
                Blit(s, m_pictures["text_normal"].get(), r.left, r.top - m_scroll);
        }
        if (r.right > r.left)
            FrameRect(s, CStoryboardGeometry::ToWindow(r, m_scroll), kAlbumTargetColour, 2);
    }
    if (m_lassoActive) {
        const RECT r{std::min(m_anchor.x, m_pointer.x), std::min(m_anchor.y, m_pointer.y) - m_scroll,
                     std::max(m_anchor.x, m_pointer.x) + 1, std::max(m_anchor.y, m_pointer.y) - m_scroll + 1};
        TintRect(s, r.left, r.top, r.right - r.left, r.bottom - r.top, kSelectionColour, 40);
        FrameRect(s, r, kLassoColour, 1);
    }
}

void CStoryboardView::OnPaint()
{
    CPaintDC dc(this);
    if (!m_timeline)
        return;
    Compose();
    DrawPicture(&dc, m_surface.get(), 0, 0);
    if (GetClipCount() == 0) {
        char hint[260] = "";
        LoadString(AppResources().GetLanguageModule(), 16984, hint, sizeof hint);
        RECT r{10, 0, m_clientWidth - 10, m_clientHeight};
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(98, 114, 136));
        dc.DrawText(hint, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

// ---- selection

void CStoryboardView::Notify()
{
    if (m_timeline)
        m_timeline->EnableCommand("Combine", m_timeline->CanCombine(m_timeline->GetSelectedClipIndices()));
    if (stateChanged)
        stateChanged();
}

void CStoryboardView::ClearSelection()
{
    if (m_timeline)
        m_timeline->ClearSelection();
    m_selectionCount = 0;
    m_focus = -1;
    m_focusOnTransition = 0;
    m_lassoSelected = false;
}

void CStoryboardView::ResetSelection()
{
    m_lastPart = m_lastClip = -1;
    if (m_timeline) {
        m_timeline->lastPostedPart = m_timeline->lastPostedClip = -1;
        m_timeline->followFlag = 1;
    }
    ClearSelection();
}

void CStoryboardView::SelectClip(int n, bool redraw)
{
    ClearSelection();
    if (n >= 0 && n < GetClipCount()) {
        if (GetMode() == 2 && m_timeline->TestCellFlag(n, kPartTransitionBefore) != 2) {
            m_timeline->SelectCell(n, 1, kPartTransitionBefore);
            m_focusOnTransition = 1;
        } else {
            m_timeline->SelectCell(n, 1, kPartClip);
        }
        m_selectionCount = 1;
        m_focus = n;
        m_timeline->followFlag = 0;
    }
    Notify();
    if (redraw && GetSafeHwnd())
        Invalidate();
}

void CStoryboardView::SelectAll()
{
    ClearSelection();
    for (int i = 0; i < GetClipCount(); ++i)
        m_timeline->SelectCell(i, 1, kPartClip);
    m_selectionCount = GetClipCount();
    m_focus = GetClipCount() > 0 ? 0 : -1;
    m_lassoSelected = true;
    Notify();
    Invalidate();
}

int CStoryboardView::GetFocus(int* onTransition) const
{
    if (onTransition)
        *onTransition = m_focusOnTransition;
    return m_focus;
}

void CStoryboardView::SelectRangeTo(int target, bool onTransition)
{
    if (m_focus < 0) {
        ClearSelection();
        m_timeline->SelectCell(target, 1, onTransition ? kPartTransitionBefore : kPartClip);
    } else {
        const int a = std::min(m_focus, target), b = std::max(m_focus, target);
        for (int i = a; i <= b && i < GetClipCount(); ++i) {
            m_timeline->SelectCell(i, 1, kPartClip);
            if (GetMode() == 2 && i > a)
                m_timeline->SelectCell(i, 1, kPartTransitionBefore);
        }
    }
    m_focus = std::min(target, GetClipCount() - 1);
    m_focusOnTransition = onTransition;
    m_selectionCount = static_cast<int>(m_timeline->GetSelectedClipIndices().size());
    m_lassoSelected = true;
}

void CStoryboardView::ToggleCell(int target, bool onTransition)
{
    const int part = onTransition ? (target >= GetClipCount() ? kPartTransitionAfter : kPartTransitionBefore) : kPartClip;
    const int index = std::min(target, GetClipCount() - 1);
    const int state = m_timeline->TestCellFlag(index, part);
    if (state == 2)
        return;
    m_timeline->SelectCell(index, state ? 0 : 1, part);
    m_selectionCount += state ? -1 : 1;
    if (!state) {
        m_focus = target;
        m_focusOnTransition = onTransition;
    }
    m_lassoSelected = true;
}

void CStoryboardView::SeekToFocus()
{
    if (GetMode() != 2 || !seekPlayer || m_focus < 0)
        return;
    m_timeline->followFlag = 0;
    const int clips = GetClipCount();
    if (m_focusOnTransition) {
        int index = -1;
        if (m_focus >= clips)
            m_timeline->GetCellParts(clips - 1, nullptr, &index, nullptr, nullptr);
        else
            m_timeline->GetCellParts(m_focus, &index, nullptr, nullptr, nullptr);
        if (CClip* t = m_timeline->GetClip(kTransitionTrack, index)) {
            seekPlayer(t->start);
            return;
        }
    }
    CClip* c = m_timeline->GetClip(kMainTrack, std::min(m_focus, clips - 1));
    if (!c)
        return;
    std::uint32_t at = c->start;
    int in = -1;
    m_timeline->GetCellParts(m_focus, &in, nullptr, nullptr, nullptr);
    if (CClip* t = m_timeline->GetClip(kTransitionTrack, in); t && !static_cast<CTransitionClip*>(t)->selected)
        at = t->End();
    seekPlayer(at);
}

int CStoryboardView::ClickMarker(UINT flags, POINT point)
{
    const int clips = GetClipCount();
    const int i = m_geometry.HitClipCell(point, m_scroll, clips);
    int part = 0;
    if (i >= 0) {
        const SClipAttachments* a = m_timeline->GetClip(kMainTrack, i)->GetAttachments();
        if (a && a->effectFlag == 1 && CStoryboardGeometry::Contains(CStoryboardGeometry::ToWindow(m_geometry.EffectMarker(i), m_scroll), point))
            part = kPartEffect;
        else if (a && a->captionFlag == 1 && CStoryboardGeometry::Contains(CStoryboardGeometry::ToWindow(m_geometry.TextMarker(i), m_scroll), point))
            part = kPartText;
    }
    if (!part) {
        if (!(flags & (MK_SHIFT | MK_CONTROL)) && m_timeline->markerSelectionCount > 0)
            m_timeline->ClearMarkerSelection();
        return 0;
    }
    if ((flags & MK_CONTROL) && m_timeline->markerSelectionCount > 0) {
        m_timeline->SelectCell(i, m_timeline->TestCellFlag(i, part) ? 0 : 1, part);
    } else if ((flags & MK_SHIFT) && m_timeline->markerSelectionCount > 0 && m_timeline->lastMarker >= 0) {
        const int a = std::min(m_timeline->lastMarker, i), b = std::max(m_timeline->lastMarker, i);
        for (int k = a; k <= b; ++k)
            m_timeline->SelectCell(k, 1, kPartText | kPartEffect);
    } else {
        ClearSelection();
        m_timeline->SelectCell(i, 1, part);
        m_focus = i;
        SeekToFocus();
    }
    m_timeline->lastMarker = i;
    Invalidate();
    return 1;
}

void CStoryboardView::OnLButtonDown(UINT flags, POINT point)
{
    SetFocus();
    SetCapture();
    m_lassoActive = false;
    m_buttonDown = false;
    const int clips = GetClipCount();
    if (clips == 0)
        return;
    if (GetMode() == 2 && ClickMarker(flags, point))
        return;
    int target = m_geometry.HitClipCell(point, m_scroll, clips);
    bool onTransition = false;
    if (target < 0 && GetMode() == 2) {
        const int slot = m_geometry.HitTransitionSlot(point, m_scroll, clips);
        const int part = slot >= clips ? kPartTransitionAfter : kPartTransitionBefore;
        if (slot >= 0 && m_timeline->TestCellFlag(std::min(slot, clips - 1), part) != 2) {
            target = slot;
            onTransition = true;
        }
    }
    if (target < 0) {
        m_anchor = POINT{point.x, point.y + m_scroll};
        m_pointer = m_anchor;
        m_buttonDown = true;
        ClearSelection();
        Notify();
        Invalidate();
        return;
    }
    if (flags & MK_SHIFT) {
        SelectRangeTo(target, onTransition);
    } else if (flags & MK_CONTROL) {
        ToggleCell(target, onTransition);
    } else {
        const int index = std::min(target, clips - 1);
        const int part = onTransition ? (target >= clips ? kPartTransitionAfter : kPartTransitionBefore) : kPartClip;
        if (m_timeline->TestCellFlag(index, part) != 1) {
            ClearSelection();
            m_timeline->SelectCell(index, 1, part);
            m_selectionCount = 1;
        }
        m_focus = target;
        m_focusOnTransition = onTransition;
        Invalidate();
        UpdateWindow();
        ReleaseCapture();
        const int before = GetClipCount();
        StartClipDrag(point);
        if (m_dropIndex == -2) {
            m_dropIndex = -1;
            (void)before;
            Notify();
            Invalidate();
            return;
        }
        if (m_selectionCount > 1) {
            ClearSelection();
            m_timeline->SelectCell(index, 1, part);
            m_selectionCount = 1;
            m_focus = target;
            m_focusOnTransition = onTransition;
        }
    }
    SeekToFocus();
    if (m_selectionCount == 0)
        m_focus = -1;
    Notify();
    Invalidate();
}

void CStoryboardView::OnMouseMove(UINT flags, POINT point)
{
    if (!m_buttonDown || !(flags & MK_LBUTTON))
        return;
    m_lassoActive = true;
    m_pointer = POINT{std::clamp<LONG>(point.x, 0, m_clientWidth), std::clamp<LONG>(point.y, 0, m_clientHeight) + m_scroll};
    // Above or below the window the view scrolls a row per tick while the button is held.
    const bool scrollUp = point.y < 0 && m_scroll > 0;
    const bool scrollDown = point.y > m_clientHeight &&
                            m_scroll < m_geometry.ScrollMax(GetClipCount()) - PageSize() + 1;
    if (scrollUp || scrollDown) {
        if (!m_timerOn) {
            SetTimer(kLassoTimer, 10);
            m_timerOn = true;
        } else {
            ScrollTo(m_scroll + (scrollUp ? -m_geometry.RowPitch() : m_geometry.RowPitch()));
            m_pointer.y = std::clamp<LONG>(point.y, 0, m_clientHeight) + m_scroll;
        }
    } else if (m_timerOn) {
        KillTimer(kLassoTimer);
        m_timerOn = false;
    }
    SelectInLasso();
    Invalidate();
}

void CStoryboardView::OnTimer(UINT_PTR id)
{
    if (id != kLassoTimer)
        return;
    POINT p{};
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    OnMouseMove(MK_LBUTTON, p);
}

void CStoryboardView::SelectInLasso()
{
    const RECT lasso{std::min(m_anchor.x, m_pointer.x), std::min(m_anchor.y, m_pointer.y),
                     std::max(m_anchor.x, m_pointer.x) + 1, std::max(m_anchor.y, m_pointer.y) + 1};
    auto meets = [&](const RECT& r) {
        return r.left < lasso.right && lasso.left < r.right && r.top < lasso.bottom && lasso.top < r.bottom;
    };
    const int clips = GetClipCount();
    m_timeline->ClearSelection();
    m_selectionCount = 0;
    m_focus = -1;
    m_focusOnTransition = 0;
    for (int i = 0; i < clips; ++i) {
        if (meets(m_geometry.ClipCell(i))) {
            m_timeline->SelectCell(i, 1, kPartClip);
            ++m_selectionCount;
            if (m_focus < 0)
                m_focus = i;
        }
        if (GetMode() == 2) {
            if (m_timeline->TestCellFlag(i, kPartTransitionBefore) != 2 && meets(m_geometry.TransitionSlot(i, clips))) {
                m_timeline->SelectCell(i, 1, kPartTransitionBefore);
                ++m_selectionCount;
            }
            if (i == clips - 1 && m_timeline->TestCellFlag(i, kPartTransitionAfter) != 2 &&
                meets(m_geometry.TransitionSlot(clips, clips))) {
                m_timeline->SelectCell(i, 1, kPartTransitionAfter);
                ++m_selectionCount;
            }
        }
    }
    m_lassoSelected = true;
}

void CStoryboardView::OnLButtonUp(UINT, POINT)
{
    ReleaseCapture();
    if (m_timerOn) {
        KillTimer(kLassoTimer);
        m_timerOn = false;
    }
    if (m_lassoActive) {
        SelectInLasso();
        SeekToFocus();
    }
    m_lassoActive = false;
    m_buttonDown = false;
    Notify();
    Invalidate();
}

void CStoryboardView::StartClipDrag(POINT point)
{
    static const UINT format = RegisterClipboardFormat("TavelorStory");
    COleDataSource source;
    source.CacheGlobalData(format, "story");
    POINT screen = point;
    ClientToScreen(&screen);
    const RECT start{screen.x - 10, screen.y - 10, screen.x + 10, screen.y + 10};
    DoDragDrop(source, DROPEFFECT_MOVE, &start);
}

// ---- following the player

void CStoryboardView::OnClipSelected(int index, int part)
{
    const int clips = GetClipCount();
    if (GetMode() != 2 || clips == 0 || (index == m_lastClip && part == m_lastPart)) {
        m_timeline->followFlag = 1;
        return;
    }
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

// ---- keys

void CStoryboardView::OnKeyDown(UINT key, UINT, UINT)
{
    if (m_lassoActive)
        return;
    const int clips = GetClipCount();
    auto select = [&](int n) {
        if (n < 0 || n >= clips)
            return;
        if (GetMode() == 2 && stopPlayer)
            stopPlayer();
        SelectClip(n);
        EnsureVisible(n);
        SeekToFocus();
    };
    const int focus = std::min(m_focus, clips - 1);
    switch (key) {
    case VK_BACK:
    case VK_DELETE: DeleteSelection(); break;
    case VK_PRIOR: SendMessage(WM_VSCROLL, SB_PAGEUP, 0); break;
    case VK_NEXT: SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); break;
    case VK_HOME:
        if (focus != 0 || m_selectionCount != 1) {
            select(0);
            ScrollTo(0);
        }
        break;
    case VK_END:
        if (focus != clips - 1 || m_selectionCount != 1) {
            select(clips - 1);
            ScrollTo(m_geometry.ScrollMax(clips));
        }
        break;
    case VK_LEFT:
    case VK_UP:
        if (m_focus < 0) {
            select(m_timeline->firstVisible);
        } else if (focus > 0) {
            select(focus - 1);
        }
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (m_focus < 0)
            select(m_timeline->firstVisible);
        else if (focus + 1 < clips)
            select(focus + 1);
        break;
    default: break;
    }
}

void CStoryboardView::OnChar(UINT character, UINT, UINT)
{
    if (character == 1 && !m_lassoActive) // Ctrl+A
        SelectAll();
}

// ---- editing

std::vector<int> CStoryboardView::GetClipMediaIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < GetClipCount(); ++i) {
        CClip* c = m_timeline->GetClip(kMainTrack, i);
        if (c->kind == eClipVideo || c->kind == eClipPicture)
            ids.push_back(m_timeline->GetClipMediaId(i));
    }
    return ids;
}

void CStoryboardView::AfterEdit(bool lengthChanged)
{
    m_timeline->modified = 1;
    UpdateScrollRange();
    if (lengthChanged && durationChanged)
        durationChanged();
    Notify();
    Invalidate();
}

int CStoryboardView::InsertMediaIds(const std::vector<int>& input, int index)
{
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    IShellLibrary* library = ShellLibrary();
    if (!library)
        return 0;
    std::vector<int> ids, missing;
    for (int id : input) {
        const CMediaFileInfo* info = library->GetFileInfo(id);
        std::error_code error;
        if (info && std::filesystem::is_regular_file(info->path, error))
            ids.push_back(id);
        else
            missing.push_back(id);
    }
    if (!missing.empty() && host.findMissingFiles)
        host.findMissingFiles(missing);
    ClearSelection();
    const int clips = GetClipCount();
    int at = index < 0 || index > clips ? clips : index;
    const int first = at;
    int inserted = 0;
    bool sounds = false, badVideos = false;
    for (int id : ids) {
        const CMediaFileInfo* info = library->GetFileInfo(id);
        const int kind = library->GetMediaKind(id);
        std::unique_ptr<CClip> clip;
        if (kind == eMediaPicture) {
            auto picture = std::make_unique<CImageClip>(info->path.c_str());
            picture->mediaId = id;
            picture->length = static_cast<std::uint32_t>(std::max(settings.ImgDuration, 120));
            clip = std::move(picture);
        } else if (kind == eMediaVideo || kind == eMediaVideoScene) {
            auto video = std::make_unique<CItemClip>(info->path.c_str(), info->rangeStart,
                                                     info->rangeLength > 0 ? info->rangeLength : -1);
            if (!video->IsValid()) {
                badVideos = true;
                continue;
            }
            video->GetItem()->mediaId = id;
            std::uint32_t length = info->rangeLength > 0 ? static_cast<std::uint32_t>(info->rangeLength)
                                                         : static_cast<std::uint32_t>(std::max(info->fileLength, 0));
            if (length == 0)
                length = video->GetDuration();
            if (length == 0 || length > 0x7FFFFFFFu) {
                badVideos = true;
                continue;
            }
            if (length < video->GetFrameInterval())
                continue;
            video->length = length;
            clip = std::move(video);
        } else if (kind == eMediaMusic) {
            sounds = true;
            continue;
        } else {
            continue;
        }
        if (m_timeline->InsertClip(std::move(clip), at) >= 0) {
            ++at;
            ++inserted;
        }
    }
    if (sounds || badVideos) {
        char a[260] = "", b[260] = "";
        if (sounds)
            LoadString(AppResources().GetLanguageModule(), 14174, a, sizeof a);
        if (badVideos)
            LoadString(AppResources().GetLanguageModule(), 14048, b, sizeof b);
        const std::string text = std::string(a) + (sounds && badVideos ? "\n" : "") + b;
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
    }
    if (inserted > 0) {
        for (int i = first; i < first + inserted; ++i)
            m_timeline->SelectCell(i, 1, kPartClip);
        m_selectionCount = inserted;
        m_focus = first;
        m_timeline->UpdateLength();
        AfterEdit(true);
    }
    return inserted;
}

int CStoryboardView::AppendMediaIds(const std::vector<int>& ids)
{
    if (ids.empty())
        return 0;
    const int n = InsertMediaIds(ids, -1);
    UpdateScrollRange();
    EnsureVisible(m_focus);
    Invalidate();
    return n;
}

void CStoryboardView::DeleteSelection()
{
    int first = -1;
    if (m_timeline->GetSelection(&first) == 0) {
        ClearSelection();
        MessageBeep(0);
        return;
    }
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    const bool onlyMarkers = m_selectionCount == 0 && m_timeline->markerSelectionCount > 0;
    if (GetMode() == 2 && GetClipCount() <= 1 && !onlyMarkers)
        m_timeline->ClearTrack(kMusicTrack);
    bool failed = false;
    m_timeline->DeleteSelected(&failed);
    if (failed) {
        char text[260];
        LoadString(AppResources().GetLanguageModule(), 16972, text, sizeof text);
        MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_OK | MB_ICONWARNING);
    }
    const int focus = onlyMarkers ? m_timeline->lastMarker : std::min(m_focus, GetClipCount() - 1);
    SelectClip(focus >= 0 && focus < GetClipCount() ? focus : -1, false);
    if (GetMode() == 2 && seekPlayer) {
        if (m_focus >= 0)
            SeekToFocus();
        else
            seekPlayer(0);
    }
    AfterEdit(true);
}

void CStoryboardView::CopySelection()
{
    int first = -1;
    if (m_timeline->GetSelection(&first) == 0) {
        ClearSelection();
        return;
    }
    m_clipboard.clear();
    for (int i : m_timeline->GetSelectedClipIndices()) {
        CClip* c = m_timeline->GetClip(kMainTrack, i);
        SStoryClipRecord r;
        r.kind = c->kind;
        r.length = c->length;
        if (c->kind == eClipVideo) {
            auto* v = static_cast<CItemClip*>(c);
            int in = 0, played = 0;
            v->GetItem()->GetRange(&in, &played);
            r.path = v->GetPath();
            r.inPoint = static_cast<std::uint32_t>(in);
            r.mediaId = v->GetItem()->mediaId;
            r.cutPiece = c->GetAttachments()->cutPiece;
        } else if (c->kind == eClipPicture) {
            auto* p = static_cast<CImageClip*>(c);
            r.path = p->fileInfo.path;
            r.mediaId = p->mediaId;
        } else {
            r.frameInterval = c->GetFrameInterval();
        }
        if (CTransitionHolder* effect = c->GetPictureEffect())
            r.effectId = effect->GetType();
        if (CEffectHandle* caption = c->GetCaption()) {
            r.captionId = caption->GetEffect();
            r.caption = CloneCaption(*caption);
        }
        m_clipboard.push_back(std::move(r));
    }
    m_timeline->EnableCommand("Paste", !m_clipboard.empty());
    Notify();
}

std::unique_ptr<CClip> CStoryboardView::MakeClip(const SStoryClipRecord& r)
{
    if (r.kind == eClipVideo) {
        auto v = std::make_unique<CItemClip>(r.path.c_str(), static_cast<int>(r.inPoint), static_cast<int>(r.length));
        if (!v->IsValid())
            return nullptr;
        v->GetItem()->mediaId = r.mediaId;
        v->length = r.length;
        v->GetAttachments()->cutPiece = static_cast<std::uint8_t>(r.cutPiece);
        return v;
    }
    if (r.kind == eClipPicture) {
        auto p = std::make_unique<CImageClip>(r.path.c_str());
        p->mediaId = r.mediaId;
        p->length = r.length;
        return p;
    }
    auto t = std::make_unique<CTextClip>();
    t->backgroundPath = m_timeline->textClipBackground;
    t->length = r.length;
    if (!t->backgroundPath.empty())
        t->LoadBackground();
    return t;
}

void CStoryboardView::PasteClipboard()
{
    if (m_clipboard.empty())
        return;
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    const int focus = m_focus;
    ClearSelection();
    const int clips = GetClipCount();
    const int start = focus >= 0 && focus <= clips ? focus : clips;
    int at = start, pasted = 0;
    for (const SStoryClipRecord& r : m_clipboard) {
        std::unique_ptr<CClip> clip = MakeClip(r);
        if (!clip)
            continue;
        const int placed = m_timeline->InsertClip(std::move(clip), at);
        if (placed < 0)
            continue;
        if (r.effectId >= 0)
            m_timeline->AttachTransition(placed, r.effectId);
        if (r.caption)
            m_timeline->AttachText(placed, CloneCaption(*r.caption));
        ++at;
        ++pasted;
    }
    for (int i = start; i < start + pasted; ++i)
        m_timeline->SelectCell(i, 1, kPartClip);
    m_selectionCount = pasted;
    m_focus = pasted ? std::min(start, GetClipCount() - 1) : -1;
    m_timeline->musicRefill = 1;
    AfterEdit(true);
    SeekToFocus();
}

void CStoryboardView::SplitOrCombine(bool split)
{
    if (stopPlayer)
        stopPlayer();
    if (split) {
        ClearSelection();
        Invalidate();
    }
    const std::uint32_t position = m_timeline->GetPosition();
    const int result = split ? m_timeline->SplitCurrentClip() : m_timeline->CombineSelectedClips();
    if (result < 0) {
        MessageBeep(0);
        return;
    }
    ResetSelection();
    AfterEdit(false);
    if (seekPlayer) {
        const std::uint32_t f = m_timeline->GetFrameInterval() ? m_timeline->GetFrameInterval() : 40;
        seekPlayer(split && position >= f ? position - f : position);
    }
}

void CStoryboardView::MoveSelectedClips(int target)
{
    const int clips = GetClipCount();
    if (target < 0 || target > clips)
        target = clips;
    const std::vector<int> chosen = m_timeline->GetSelectedClipIndices();
    if (chosen.empty())
        return;
    const bool block = chosen.back() - chosen.front() + 1 == static_cast<int>(chosen.size());
    if (block && target >= chosen.front() && target <= chosen.back() + 1)
        return;
    if (stopPlayer)
        stopPlayer();
    int moved = -1;
    if (m_timeline->MoveClips(chosen, target, &moved) < 0)
        return;
    m_selectionCount = static_cast<int>(chosen.size());
    m_focus = moved;
    m_focusOnTransition = 0;
    AfterEdit(true);
    EnsureVisible(moved);
    SeekToFocus();
}

void CStoryboardView::ClearAll()
{
    if (stopPlayer)
        stopPlayer();
    m_timeline->ClearStoryboard();
    ClearSelection();
    m_thumbnails.clear();
    if (seekPlayer && GetMode() == 2)
        seekPlayer(0);
    m_timeline->modified = 0;
    UpdateScrollRange();
    ScrollTo(0);
    if (durationChanged)
        durationChanged();
    Notify();
    Invalidate();
}

std::uint32_t CStoryboardView::TransitionLength() const
{
    return static_cast<std::uint32_t>(std::max(settings.TransDuration, 40));
}

void CStoryboardView::ShowCannotPlaceTransition()
{
    char text[260];
    LoadString(AppResources().GetLanguageModule(), 14132, text, sizeof text);
    MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_OK | MB_ICONWARNING);
}

int CStoryboardView::ApplyTransitionsInTurn()
{
    std::vector<int> types;
    for (int type = 1; type <= 12; ++type)
        types.push_back(type);
    if (GetClipCount() < 2)
        return 0;
    m_timeline->ApplyTransitionsToAll(types, TransitionLength(), true);
    if (!m_timeline->HasTransitions()) {
        ShowCannotPlaceTransition();
        return 0;
    }
    SelectClip(0, false);
    AfterEdit(true);
    if (seekPlayer)
        seekPlayer(0);
    return 1;
}

// ---- album entries

bool CStoryboardView::AlbumAppliesToAll(int kind) const
{
    return (kind == kAlbumEffects ? settings.EffectRepeat : settings.TransitionRepeat) == 1;
}

int CStoryboardView::InsertTransitionAt(int s, int type)
{
    const int clips = GetClipCount();
    if (clips == 0)
        return 0;
    if (s < 0 || s > clips)
        s = clips;
    if (stopPlayer)
        stopPlayer();
    if (m_timeline->InsertTransitionClip(type, s, TransitionLength()) < 0) {
        ShowCannotPlaceTransition();
        return 0;
    }
    ClearSelection();
    m_timeline->SelectCell(std::min(s, clips - 1), 1, s == clips ? kPartTransitionAfter : kPartTransitionBefore);
    m_selectionCount = 1;
    m_focus = s;
    m_focusOnTransition = 1;
    AfterEdit(true);
    SeekToFocus();
    return 1;
}

int CStoryboardView::DropTransitionOnSlot(int s, const std::vector<int>& types)
{
    const int clips = GetClipCount();
    if (clips == 0 || types.empty())
        return 0;
    if (s < 0 || s >= clips)
        return InsertTransitionAt(clips, types.front());
    if (stopPlayer)
        stopPlayer();
    if (m_timeline->InsertTransitionsFrom(types, s, TransitionLength()) == 0) {
        ShowCannotPlaceTransition();
        return 0;
    }
    ClearSelection();
    // The first may have been refused where a later one was placed: then the clip is selected.
    const bool placed = m_timeline->TestCellFlag(s, kPartTransitionBefore) != 2;
    m_timeline->SelectCell(s, 1, placed ? kPartTransitionBefore : kPartClip);
    m_selectionCount = 1;
    m_focus = s;
    m_focusOnTransition = placed ? 1 : 0;
    AfterEdit(true);
    SeekToFocus();
    return 1;
}

int CStoryboardView::ApplyEffectAlbumItem(int n, const std::vector<int>& types)
{
    if (n < 0 || n >= GetClipCount() || types.empty())
        return 0;
    if (stopPlayer)
        stopPlayer();
    const int result = m_timeline->ApplyPictureEffects(types, n, false);
    ClearSelection();
    m_timeline->SelectCell(n, 1, kPartClip);
    m_selectionCount = 1;
    m_focus = n;
    AfterEdit(false);
    SeekToFocus();
    return result > 0 ? 1 : 0;
}

int CStoryboardView::AddCaptionToClip(int n, int effect, bool quiet)
{
    if (n < 0 || n >= GetClipCount())
        return 0;
    if (!quiet && stopPlayer)
        stopPlayer();
    auto caption = std::make_unique<CEffectHandle>(effect);
    caption->SetText("Dravisk", 0);
    const int result = m_timeline->AttachText(n, std::move(caption));
    if (!quiet) {
        ClearSelection();
        m_timeline->SelectCell(n, 1, kPartClip);
        m_selectionCount = 1;
        m_focus = n;
        AfterEdit(false);
        SeekToFocus();
    }
    return result == 1 ? 1 : 0;
}

int CStoryboardView::ApplyAlbumToAll(int kind, const std::vector<int>& ids)
{
    const int clips = GetClipCount();
    if (clips == 0 || ids.empty())
        return 0;
    if (stopPlayer)
        stopPlayer();
    int result = 1;
    if (kind == kAlbumTransitions) {
        m_timeline->ApplyTransitionsToAll(ids, TransitionLength(), true);
        if (!m_timeline->HasTransitions()) {
            ShowCannotPlaceTransition();
            result = 0;
        }
    } else if (kind == kAlbumEffects) {
        result = m_timeline->ApplyPictureEffects(ids, 0, true) > 0 ? 1 : 0;
    } else if (kind == kAlbumCaptions) {
        result = 0;
        for (int i = 0; i < clips; ++i)
            result |= AddCaptionToClip(i, ids[static_cast<std::size_t>(i) % ids.size()], true);
    } else {
        return 0;
    }
    SelectClip(0, false);
    AfterEdit(true);
    SeekToFocus();
    return result;
}

int CStoryboardView::SetMusicList(const std::vector<SMusicRecord>& songs)
{
    if (stopPlayer)
        stopPlayer();
    const std::uint32_t position = m_timeline->GetPosition();
    const int result = m_timeline->LayMusic(songs);
    m_timeline->musicRefill = 0;
    m_timeline->modified = 1;
    if (m_timeline->GetDuration() > 0 && m_timeline->GetMusicLength() >= m_timeline->GetDuration()) {
        if (seekPlayer)
            seekPlayer(position);
        else
            m_timeline->Seek(position);
    }
    Notify();
    Invalidate();
    return result;
}

void CStoryboardView::MarkAlbumTarget(int part, int index)
{
    if (m_albumMarkPart == part && m_albumMarkIndex == index)
        return;
    m_albumMarkPart = part;
    m_albumMarkIndex = index;
    Invalidate();
}

int CStoryboardView::LoadProject(const char* path, std::string* error)
{
    if (stopPlayer)
        stopPlayer();
    CWaitCursor wait;
    SProjectLoadResult result;
    const int ok = LoadStoryProject(*m_timeline, path, &result);
    if (ok) {
        m_clipboard.clear();
        m_thumbnails.clear();
        if (result.skipped > 0) {
            char text[260];
            LoadString(AppResources().GetLanguageModule(), 14048, text, sizeof text);
            MessageBoxA(GetSafeHwnd(), text, "Tavelor", MB_OK | MB_ICONWARNING);
        }
        m_timeline->EnableCommand("Copy", true);
        m_timeline->EnableCommand("Save", true);
        m_timeline->EnableCommand("Del", true);
        m_timeline->EnableCommand("Combine", false);
        m_timeline->EnableCommand("Paste", false);
        m_timeline->EnableCommand("Split", false);
    } else if (error) {
        *error = result.error;
    }
    UpdateScrollRange();
    ScrollTo(0);
    SelectClip(-1, true);
    if (durationChanged)
        durationChanged();
    if (seekPlayer)
        seekPlayer(0);
    return ok;
}

int CStoryboardView::SaveProject(const char* path, std::string* error)
{
    if (stopPlayer)
        stopPlayer();
    return SaveStoryProject(*m_timeline, path, error);
}

// ---- context menu and commands

bool CStoryboardView::IsCommandEnabled(UINT id) const
{
    switch (id) {
    case 14000: return !m_clipboard.empty();
    case 14002:
    case 14013: return m_timeline->HasTransitions();
    case 14003:
    case 14014: return m_timeline->HasPictureEffects();
    case 14004:
    case 14015: return m_timeline->HasCaptions();
    case 14005:
    case 14016: return m_timeline->HasMusic();
    case 14008:
    case 14019: return m_timeline->HasMusic() && !m_timeline->IsMusicLongEnough() && !m_timeline->musicList.empty();
    // The effect album and the clip dialogs come later.
    case 14007:
    case 14018: return false;
    case 14011: return showClipInfo && m_focus >= 0 && m_focus <= GetClipCount();
    case 14006:
    case 14017: return GetClipCount() > 1;
    case 14009: return m_timeline->GetSelection(nullptr) > 0;
    default: return true;
    }
}

void CStoryboardView::OnRButtonDown(UINT, POINT point)
{
    const int clips = GetClipCount();
    if (clips == 0)
        return;
    LanguageModule* module = AppResources().GetLanguageModule();
    int target = m_geometry.HitClipCell(point, m_scroll, clips);
    bool onTransition = false;
    if (target < 0 && GetMode() == 2) {
        const int slot = m_geometry.HitTransitionSlot(point, m_scroll, clips);
        const int part = slot >= clips ? kPartTransitionAfter : kPartTransitionBefore;
        if (slot >= 0 && m_timeline->TestCellFlag(std::min(slot, clips - 1), part) != 2) {
            target = slot;
            onTransition = true;
        }
    }
    const int submenu = GetMode() == 2 ? (target >= 0 ? 1 : 0) : (target >= 0 ? 3 : 2);
    if (target >= 0) {
        const int index = std::min(target, clips - 1);
        const int part = onTransition ? (target >= clips ? kPartTransitionAfter : kPartTransitionBefore) : kPartClip;
        if (m_timeline->TestCellFlag(index, part) != 1) {
            ClearSelection();
            m_timeline->SelectCell(index, 1, part);
            m_selectionCount = 1;
        }
        m_focus = target;
        m_focusOnTransition = onTransition;
        SeekToFocus();
    } else {
        ClearSelection();
    }
    Notify();
    Invalidate();
    CMenu menu;
    if (!module || !menu.LoadMenu(module, kMenuId))
        return;
    CMenu* popup = menu.GetSubMenu(submenu);
    if (!popup)
        return;
    for (UINT id = 14000; id <= 14022; ++id)
        popup->EnableMenuItem(id, MF_BYCOMMAND | (IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
    POINT screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CStoryboardView::OnCommand(WPARAM wParam, LPARAM)
{
    return RunCommand(LOWORD(wParam));
}

BOOL CStoryboardView::RunCommand(UINT id)
{
    if (id < 14000 || id > 14022)
        return FALSE;
    if (!IsCommandEnabled(id))
        return TRUE;
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    switch (id) {
    case 14000: PasteClipboard(); break;
    case 14001:
    case 14012:
    case 14020:
    case 14022: ClearAll(); break;
    case 14002:
    case 14013: m_timeline->RemoveAllTransitionClips(); break;
    case 14003:
    case 14014: m_timeline->RemoveAllPictureEffects(); break;
    case 14004:
    case 14015: m_timeline->RemoveAllCaptions(); break;
    case 14005:
    case 14016:
        m_timeline->ClearTrack(kMusicTrack);
        m_timeline->musicRefill = 1;
        break;
    case 14006:
    case 14017:
        // The built-in transitions in turn, one per seam.
        ApplyTransitionsInTurn();
        break;
    case 14008:
    case 14019: m_timeline->ExtendMusic(); break;
    case 14009: CopySelection(); break;
    case 14010:
    case 14021: DeleteSelection(); break;
    case 14011: showClipInfo(); return TRUE;
    default: break;
    }
    if ((id >= 14002 && id <= 14005) || (id >= 14013 && id <= 14016)) {
        m_timeline->UpdateLength();
        SelectClip(0, false);
        AfterEdit(true);
        SeekToFocus();
    }
    return TRUE;
}
