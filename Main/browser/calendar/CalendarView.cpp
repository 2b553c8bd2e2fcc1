/*
 * Shows the media tree's dates as a scrolling column of blocks and turns mouse, keyboard and menu
 * input into a change of the current node. Scrolls, resizes and redraws all end in Scroll, which
 * clamps the block index, has RebuildBlocks create the page from the model and DrawAll paint it on
 * the back buffer. The block index lives in the model's position, with the scroll bar as a copy.
 * The layout has to be computed before the scroll range, and the range before a page is built.
 */
#include "Main/browser/calendar/CalendarView.h"

#include "Main/browser/cells/IconOverlayCache.h"

#include "Main/browser/calendar/CalendarModel.h"
#include "Main/browser/dialogs/DontShowAgainDlg.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/ui/controls/GraphMenu.h"

#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>

namespace {

constexpr int kYearCalendar = 103;
constexpr int kMonthCalendar = 104;

IBrowserHost* Host() { return BrowserHost(); }

int ShowHidden() { return Host() ? Host()->ShowAllHideItem() : 0; }

void PauseScan(int pause)
{
    if (Host())
        Host()->SetScanPaused(pause);
}

// The thumbnail of the media filling the cell; the "Miss" picture centred when it has none.
std::unique_ptr<CImageBase> MakeCellPicture(MediaId media, int width, int height, COLORREF fill)
{
    if (media < 0 || !g_mediaLibrary || width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(media);
    if (!item)
        return nullptr;
    if (Host())
        Host()->PrepareItemPicture(item.get(), 0, 0);
    else
        PrepareItemPictureDirect(item.get(), 0, 0);
    // The item is freed on return, so the cell gets its own copy of the thumbnail.
    if (item->thumbnail)
        return CloneImage(item->thumbnail.get());
    std::unique_ptr<CImageBase> miss = AppResources().LoadSkinImage("Miss");
    if (!miss)
        return nullptr;
    const SRgbColor colour{GetRValue(fill), GetGValue(fill), GetBValue(fill)};
    std::unique_ptr<CRasterImage> picture = CRasterImage::CreateFilled(width, height, 32, &colour);
    if (!picture)
        return nullptr;
    // The smaller of cell and picture is used, so a large picture is cropped about its middle: for
    // a cell 40 wide, a picture 64 wide is read from 12 to 52.
    const int w = std::min(width, miss->width), h = std::min(height, miss->height);
    RECT dst{(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
    RECT src{(miss->width - w) / 2, (miss->height - h) / 2, (miss->width - w) / 2 + w, (miss->height - h) / 2 + h};
    ConvertImage(picture.get(), &dst, miss.get(), &src);
    return picture;
}

} // namespace

CCalendarView::CCalendarView(std::uint32_t backColour, CCalendarModel* model)
    : CScrollBaseView(backColour, false), m_model(model)
{
    SetModel(model);
}

CCalendarView::~CCalendarView() = default;

BOOL CCalendarView::Create(CWnd* parent, const RECT& rect, UINT id)
{
    // The program's overlay cache holds the birthday picture; a calendar without one loads its own.
    if (!OverlayCache())
        m_birthday = AppResources().LoadSkinImage("birthday");
    return CreateView(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, rect, parent, id);
}

void CCalendarView::OnSize(UINT type, int cx, int cy)
{
    CScrollBaseView::OnSize(type, cx, cy);
    if (!m_model)
        return;
    // The layout is computed only here, so another mode changes it with the next OnSize; it
    // precedes UpdateScrollRanges, which takes the page size from it.
    m_layout = ComputeCalendarLayout(cx, cy, m_model->mode);
    UpdateScrollRanges();
    SetScrollPos(SB_VERT, std::max(0, m_model->position), TRUE);
    Redraw();
}

// Reads the date range anew, then puts the thumb at the model's position, which Redraw clamps to
// the new range.
void CCalendarView::RefreshScroll(int redraw)
{
    UpdateScrollRanges();
    if (m_model)
        SetScrollPos(SB_VERT, std::max(0, m_model->position), TRUE);
    if (redraw)
        Redraw();
}

void CCalendarView::UpdateScrollRanges()
{
    // While ready is 0, a Scroll call still builds the blocks but does not draw them.
    ready = 0;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // Without dated nodes the range is 0 to 0, whatever range the model still holds.
    info.nMax = m_model && m_model->ComputeDateRange() ? m_model->LastIndex() : 0;
    info.nPage = static_cast<UINT>(std::max(0, m_layout.blocksPerPage));
    SetScrollInfo(GetSafeHwnd(), SB_VERT, &info, TRUE);
    ready = 1;
}

// SB_THUMBPOSITION keeps the position, so this clamps it again and rebuilds the page from the
// tree.
void CCalendarView::Redraw() { Scroll(SB_THUMBPOSITION, 0); }

void CCalendarView::Scroll(int code, int trackPosition)
{
    // The scan is paused while the page is built and resumed at the end, so an early return
    // between the two calls would leave it paused.
    PauseScan(1);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
    const int page = std::max(1, m_layout.blocksPerPage);
    // Steps count from the model's position, not from the thumb; -1, its value before one is set,
    // counts as 0.
    int position = m_model ? std::max(0, m_model->position) : 0;
    bool known = true;
    switch (code) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBPOSITION: break;
    case SB_THUMBTRACK: position = trackPosition; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: known = false; break;
    }
    if (known) {
        // A range shorter than a page never scrolls past its start.
        position = ClampCalendarScroll(position, info.nMin, info.nMax, page);
        const int built = RebuildBlocks(position);
        if (ready) {
            // With nothing built, the bare background replaces the blocks of an earlier page.
            if (built)
                DrawAll();
            else if (frameBuffer && backgroundBuffer)
                frameBuffer->Blit(backgroundBuffer.get(), nullptr, nullptr);
        }
        Invalidate();
    }
    PauseScan(0);
}

// Blocks are cleared first, so after a return of 0 hit tests find nothing; the scroll bar is moved
// to the new index even then.
int CCalendarView::RebuildBlocks(int position)
{
    m_blocks.clear();
    SetScrollPos(SB_VERT, position, TRUE);
    if (!m_model)
        return 0;
    m_model->position = position;
    if (!m_model->rangeValid || m_layout.blocksPerPage <= 0)
        return 0;
    CWnd* parent = GetParent();
    RECT parentRect{};
    if (parent)
        parent->GetClientRect(&parentRect);
    // The parent's width decides, not the view's; without a parent the rectangle stays empty.
    const int large = parentRect.right >= m_largeFontWidth ? 1 : 0;
    const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    const int current = tree ? tree->GetCurrentNode() : -1;
    const CAgeList* ages = g_mediaLibrary ? g_mediaLibrary->GetAgeList() : nullptr;
    for (int t = 0; t < m_layout.blocksPerPage; ++t) {
        int year = 0, month = 0;
        m_model->PeriodOfBlock(t + position, &year, &month);
        // Periods before the oldest date still get blocks, with empty entries, to fill the page
        // down to 1601, where FILETIME begins.
        if (year < 1601)
            break;
        CCalendarBlock block;
        block.entries = m_model->BuildEntries(year, month, ShowHidden(), &block.holdsCurrent);
        std::vector<int> birthdays;
        // Birthdays need a day, which the entries of year mode lack.
        if (!m_model->mode && ages)
            for (const SCalendarEntry& e : block.entries) {
                SYSTEMTIME date{};
                date.wYear = static_cast<WORD>(e.year);
                date.wMonth = static_cast<WORD>(e.month);
                date.wDay = static_cast<WORD>(e.day);
                if (ages->IsBirthday(date))
                    birthdays.push_back(e.day);
            }
        // BuildCells gets a borrowed pointer: the cache or this view keeps the picture.
        CImageBase* birthday = OverlayCache() ? OverlayCache()->GetBirthdayPicture() : m_birthday.get();
        block.BuildCells(m_model->mode, CalendarBlockRect(m_layout, t), large, current, birthdays, &MakeCellPicture,
                         birthday);
        m_blocks.push_back(std::move(block));
    }
    return 1;
}

void CCalendarView::DrawAll()
{
    // Lost surfaces are replaced first, and both buffers are tested afterwards as they may be
    // null.
    if (frameBuffer && frameBuffer->IsLost())
        RecreateBackBuffers();
    if (!frameBuffer || !backgroundBuffer)
        return;
    frameBuffer->Blit(backgroundBuffer.get(), nullptr, nullptr);
    // A context obtained here needs the ReleaseDC below, so the drawing loop must not return
    // early.
    CDC* dc = frameBuffer->GetDC();
    if (!dc)
        return;
    for (const CCalendarBlock& block : m_blocks)
        block.Draw(*dc, frameBuffer.get());
    frameBuffer->ReleaseDC(dc);
}

LRESULT CCalendarView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        SCROLLINFO info;
        // The tracking position comes from the scroll bar, as the message itself carries only 16
        // bits of it.
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(GetSafeHwnd(), SB_VERT, &info);
        Scroll(LOWORD(wParam), info.nTrackPos);
        return 0;
    }
    return CScrollBaseView::WindowProc(message, wParam, lParam);
}

int CCalendarView::HitNode(POINT point, bool withMedia) const
{
    for (const CCalendarBlock& block : m_blocks)
        if (const int node = block.HitNode(point, withMedia); node >= 0)
            return node;
    return -1;
}

// The position is not set here, unlike in MoveDate, so the clicked page stays in place.
void CCalendarView::ShowNode(int node)
{
    if (!g_mediaLibrary)
        return;
    g_mediaLibrary->GetMediaTree()->ClearSelection();
    g_mediaLibrary->SetViewMode(node);
    if (Host())
        Host()->RefreshAfterLibraryChange();
    Redraw();
}

int CCalendarView::ClickAt(POINT point)
{
    const int node = HitNode(point, false);
    if (node < 0)
        return 0;
    ShowNode(node);
    return 1;
}

void CCalendarView::OnLButtonDown(UINT, POINT point)
{
    SetFocus();
    ClickAt(point);
}

void CCalendarView::OnLButtonDblClk(UINT, POINT point)
{
    if (HitNode(point, true) < 0 || !m_model || !switchMode)
        return;
    // switchMode gets the mode to change to, not the present one.
    switchMode(m_model->mode ? kMonthCalendar : kYearCalendar);
}

void CCalendarView::OnRButtonDown(UINT, POINT point)
{
    const int node = HitNode(point, false);
    if (node < 0 || !g_mediaLibrary)
        return;
    CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    // The node becomes current before the menu opens, because the menu's commands name no node and
    // act on what the library then shows.
    tree->SetCurrentNode(node);
    g_mediaLibrary->SetViewMode(node);
    if (Host())
        Host()->RefreshViews(1);
    // Looked up by index after the refresh, so no node pointer is held across it.
    const CMediaTreeNode* n = tree->GetNode(node);
    CGraphMenuItemList items;
    auto add = [&items](int id, unsigned text, bool enabled) {
        items.push_back(std::make_unique<CGraphMenuItem>(id, UiText(text).c_str(), nullptr));
        items.back()->SetEnabled(enabled ? 1 : 0);
    };
    add(kCalendarDelete, 12016, !(Host() && Host()->IsScanRunning()));
    // A node with both shown and hidden media offers both commands.
    if (n && tree->CountShown(n) > 0)
        add(kCalendarHide, 12047, true);
    if (n && tree->CountHidden(n) > 0)
        add(kCalendarShow, 12048, true);
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    if (m_model && m_model->mode)
        add(kCalendarToMonth, 12068, true);
    else
        add(kCalendarToYear, 12067, true);
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    add(kCalendarHelp, 15054, true);
    POINT screen = point;
    ClientToScreen(&screen);
    TrackSkinPopupMenu(this, screen.x, screen.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

BOOL CCalendarView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kCalendarDelete:
        if (deleteNodeMedia)
            deleteNodeMedia();
        return TRUE;
    case kCalendarHide:
    case kCalendarShow: SetNodeHidden(LOWORD(wParam) == kCalendarHide); return TRUE;
    case kCalendarToMonth:
        if (switchMode)
            switchMode(kMonthCalendar);
        return TRUE;
    case kCalendarToYear:
        if (switchMode)
            switchMode(kYearCalendar);
        return TRUE;
    case kCalendarHelp:
        if (Host())
            Host()->ShowHelp(2000);
        return TRUE;
    default: return CScrollBaseView::OnCommand(wParam, lParam);
    }
}

void CCalendarView::SetNodeHidden(int hide)
{
    IBrowserHost* host = Host();
    // The notice matters only when hidden items drop out of sight; its answer does not stop the
    // hiding, and only OK stores the choice.
    if (hide && host && host->ShowHideNotice() && !host->ShowAllHideItem()) {
        CDontShowAgainDlg notice(this);
        if (notice.DoModal() == IDOK && notice.ShowAgain() >= 0)
            host->SetShowHideNotice(notice.ShowAgain());
    }
    if (!g_mediaLibrary)
        return;
    std::vector<MediaId> ids;
    // The list is taken whole before the change, as hiding alters what is visible.
    g_mediaLibrary->GetVisibleList(&ids, 1, 1);
    g_mediaLibrary->HideMediaList(ids.data(), static_cast<int>(ids.size()), hide);
    if (host)
        host->RefreshViews(0);
    RefreshScroll(1);
}

void CCalendarView::OnKeyDown(UINT key, UINT, UINT)
{
    // The page keys, Home and End only scroll; Up and Down also change the current node.
    switch (key) {
    case 0x21: Scroll(SB_PAGEUP, 0); break;   // Page Up
    case 0x22: Scroll(SB_PAGEDOWN, 0); break; // Page Down
    case 0x23: Scroll(SB_BOTTOM, 0); break;   // End
    case 0x24: Scroll(SB_TOP, 0); break;      // Home
    case 0x26: MoveDate(-1); break;           // Up
    case 0x28: MoveDate(1); break;            // Down
    default: break;
    }
}

void CCalendarView::MoveDate(int direction)
{
    if (!m_model || !g_mediaLibrary)
        return;
    const int node = direction < 0 ? m_model->PrevDatedNode() : m_model->NextDatedNode();
    if (node < 0)
        return;
    g_mediaLibrary->GetMediaTree()->SetCurrentNode(node);
    const int index = m_model->IndexOfNode(node);
    if (index == -1)
        return;
    // The node's block is put at the top, but Redraw clamps it near the end: with last index 10
    // and 3 blocks a page, 10 becomes 8, and the block is still on the page.
    m_model->position = index;
    SetScrollPos(SB_VERT, index, TRUE);
    g_mediaLibrary->SetViewMode(node);
    if (Host())
        Host()->RefreshAfterLibraryChange();
    Redraw();
}
