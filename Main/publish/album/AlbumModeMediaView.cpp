#include "Main/publish/album/AlbumModeMediaView.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/album/AlbumMenus.h"
#include "Main/publish/album/AlbumTemplatePanel.h"
#include "Main/publish/album/ArtAlbumTemplateDlg.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/ui/controls/DragSource.h"
#include "Main/ui/dialogs/DeleteConfirmDlg.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/Input.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDragThreshold = 4;
constexpr UINT kSelectAllCommand = 2042;
constexpr unsigned kSelectAllText = 15026;
constexpr unsigned kTemplateText = 15047;
constexpr unsigned kEdgeText = 15000;
constexpr unsigned kRemoveMediaText = 12069;
constexpr unsigned kRemoveOneMediaText = 12951;
constexpr unsigned kRemoveScenesText = 15051;

// Set while this view's own drag runs, so that its drop target knows the data is its own.
int g_albumDragActive = 0;

} // namespace

class CAlbumDropTarget : public COleDropTarget
{
public:
    explicit CAlbumDropTarget(CAlbumModeMediaView* owner) : view(owner) {}
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override
    {
        return OnDragOver(window, data, keyState, point);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT point) override
    {
        if (g_albumDragActive) {
            if (!view->m_dragAllowed)
                return DROPEFFECT_NONE;
            view->DrawInsertionBar(point);
            return DROPEFFECT_COPY;
        }
        return data && data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override
    {
        if (g_albumDragActive)
            view->Redraw();
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT point) override
    {
        if (g_albumDragActive) {
            view->DropOwnMedia(point);
            return TRUE;
        }
        std::string block;
        if (!data || !data->GetData(CF_HDROP, &block))
            return FALSE;
        HDROP drop = DragHandleFromBlock(block);
        if (!drop)
            return FALSE;
        // The frame imports files dropped here as files dropped on it; it frees the handle.
        IBrowserHost* host = BrowserHost();
        if (!host || !host->ImportDroppedFiles(drop))
            DragFinish(drop);
        return TRUE;
    }

private:
    CAlbumModeMediaView* view;
};

CAlbumModeMediaView::CAlbumModeMediaView(std::uint32_t background, std::function<void()> reload)
    : CAlbumThumbView(background), m_reload(std::move(reload)), m_dropTarget(std::make_unique<CAlbumDropTarget>(this))
{
    m_vMargin = m_hMargin = 0;
    m_args.hiddenTint = 1;
}

CAlbumModeMediaView::~CAlbumModeMediaView()
{
    m_preview.reset();
    m_panel.reset();
    m_presenter.reset();
    m_page.reset();
}

int CAlbumModeMediaView::OnCreate()
{
    if (CScrollBaseView::OnCreate() == -1)
        return -1;
    m_dropTarget->Register(this);
    // The template chooser stands above the page; a skin without it shows the page alone.
    try {
        auto panel = std::make_unique<CAlbumTemplatePanel>();
        if (panel->Create(this, WS_CHILD | WS_VISIBLE)) {
            RECT r{};
            panel->GetWindowRect(&r);
            m_topBand = r.bottom - r.top + 6;
            m_vMargin = m_topBand;
            m_panel = std::move(panel);
        }
    } catch (const EMyError&) {
        m_panel.reset();
    }
    return 0;
}

// ---- pages

int CAlbumModeMediaView::CreatePresenter(int page)
{
    ReleasePresenter();
    if (!List())
        return 0;
    m_page = List()->CreatePage(page);
    if (!m_page)
        return 0;
    m_presenter = std::make_unique<CPagePresenter>(m_page.get(), 0, List()->GetLibrary());
    int w = 0, h = 0;
    m_page->GetPageSize(&w, &h);
    if (m_keptBackground && m_keptBackgroundFile == m_page->background && m_keptBackgroundW == w && m_keptBackgroundH == h)
        m_presenter->SetBackground(std::move(m_keptBackground));
    m_keptBackground.reset();
    return 1;
}

void CAlbumModeMediaView::ReleasePresenter()
{
    if (m_presenter && m_page) {
        m_keptBackground = m_presenter->TakeBackground();
        m_keptBackgroundFile = m_page->background;
        m_page->GetPageSize(&m_keptBackgroundW, &m_keptBackgroundH);
    }
    m_presenter.reset();
    m_page.reset();
}

int CAlbumModeMediaView::GetPageCount() { return List() ? List()->GetPageCount() : 0; }

int CAlbumModeMediaView::GetPageSize(int* width, int* height)
{
    int size[2] = {0, 0};
    const int known = List() ? List()->GetTemplateSize(size) : 0;
    *width = size[0], *height = size[1];
    return known;
}

int CAlbumModeMediaView::GetScrollMax(int bar)
{
    if (bar == 1) {
        const int pages = GetPageCount();
        return pages >= 2 ? pages - 1 : 0;
    }
    int w = 0, h = 0;
    GetPageSize(&w, &h);
    m_hMargin = w < clientWidth ? (clientWidth - w) / 2 : 0;
    return 0;
}

RECT CAlbumModeMediaView::PageRect()
{
    int w = 0, h = 0;
    GetPageSize(&w, &h);
    GetScrollMax(0);
    const int left = m_hMargin + m_panX, top = m_topBand + m_panY;
    return RECT{left, top, left + w, top + h};
}

int CAlbumModeMediaView::ShowPage(int position, int code)
{
    if (ShowClampedPage(position) < 0)
        return 0;
    m_presenter->SetPageRect(PageRect());
    CopySelectionMarks();
    // The tree marks the node of the page's first media; a thumb release only redraws the page.
    const int first = ListPosition(0);
    if (code != static_cast<int>(SB_THUMBPOSITION) && first >= 0)
        List()->LocateInTree(List()->GetAt(first), 0);
    return 1;
}

void CAlbumModeMediaView::CopySelectionMarks()
{
    if (!m_presenter || !m_page || !List())
        return;
    for (int i = 0; i < static_cast<int>(m_page->items.size()); ++i)
        m_presenter->SetItemSelected(List()->IsSelectedAt(ListPosition(i)), i, 1);
}

void CAlbumModeMediaView::DrawPage(CImageBase* target)
{
    CAlbumThumbView::DrawPage(target);
    CImageBase* into = target ? target : frameBuffer.get();
    if (into && !m_pageCounter.empty())
        DrawCornerText(into, m_pageCounter, clientWidth, display.get());
}

int CAlbumModeMediaView::ListPosition(int item) const
{
    int first = -1, end = -1;
    if (!List() || item < 0 || !List()->GetPageItemRange(m_shownPage, &first, &end) || first < 0 || first + item >= end)
        return -1;
    return first + item;
}

// ---- hit testing and selection

int CAlbumModeMediaView::HitTest(int x, int y, int* page, int* item, int* kind)
{
    *page = m_shownPage, *item = -1, *kind = 1;
    if (!m_presenter)
        return 0;
    const RECT r = PageRect();
    int index = -1;
    if (m_presenter->HitTestPicture(x - r.left, y - r.top, &index))
        *item = index;
    return 1;
}

void CAlbumModeMediaView::ClearSelection()
{
    if (List())
        List()->ClearSelection();
}

void CAlbumModeMediaView::SelectOnly(int item)
{
    const int pos = ListPosition(item);
    if (!List() || pos < 0)
        return;
    List()->ClearSelection();
    List()->SetItemSelected(List()->GetAt(pos), 1);
    m_currentPage = m_shownPage, m_currentItem = item, m_currentKind = 1;
}

void CAlbumModeMediaView::ClickItem(int page, int item, int, int, int)
{
    if (item < 0) {
        ClearSelection();
        m_currentPage = page, m_currentItem = -1, m_currentKind = 0;
        Redraw();
        NotifySelection(1);
        return;
    }
    const int pos = ListPosition(item);
    if (pos < 0)
        return;
    m_dragAllowed = 1;
    const MediaId id = List()->GetAt(pos);
    if (!List()->IsSelectedAt(pos))
        SelectOnly(item);
    // A scene of a video has no file of its own to drag.
    if (id < 0)
        m_dragAllowed = 0;
    const bool changed = m_currentItem != item || m_currentPage != page;
    m_currentPage = page, m_currentItem = item, m_currentKind = 1;
    m_pressedItem = item;
    m_pendingClick = 1;
    Redraw();
    if (changed)
        NotifySelection(1);
}

void CAlbumModeMediaView::ToggleItem(int page, int item, int kind, int, int)
{
    const int pos = ListPosition(item);
    if (pos < 0 || kind != 1)
        return;
    List()->SetItemSelected(List()->GetAt(pos), List()->IsSelectedAt(pos) ? 0 : 1);
    m_currentPage = page, m_currentItem = item, m_currentKind = 1;
    Redraw();
    NotifySelection(1);
}

void CAlbumModeMediaView::SelectRange(int page, int item, int kind, int, int)
{
    const int pos = ListPosition(item);
    if (pos < 0 || kind != 1)
        return;
    if (m_currentItem >= 0 && m_currentPage == m_shownPage) {
        List()->ClearSelection();
        List()->SelectRange(ListPosition(m_currentItem), pos);
    } else {
        if (!List()->IsSelectedAt(pos))
            List()->SetItemSelected(List()->GetAt(pos), 1);
        m_currentPage = page, m_currentItem = item, m_currentKind = 1;
    }
    Redraw();
    NotifySelection(1);
}

void CAlbumModeMediaView::SelectInBand(int x, int y)
{
    if (!m_page || !List())
        return;
    const RECT band{std::min<LONG>(m_press.x, x), std::max<LONG>(0, std::min<LONG>(m_press.y, y)), std::max<LONG>(m_press.x, x),
                    std::max<LONG>(m_press.y, y)};
    const RECT page = PageRect();
    for (int i = 0; i < static_cast<int>(m_page->items.size()); ++i) {
        SPageRect r = m_page->items[static_cast<std::size_t>(i)]->GetPictureRect();
        r.Offset(page.left, page.top);
        if (r.left < band.right && r.right > band.left && r.top < band.bottom && r.bottom > band.top)
            List()->SetItemSelected(List()->GetAt(ListPosition(i)), 1);
    }
}

int CAlbumModeMediaView::NotifySelection(int)
{
    if (IBrowserHost* host = BrowserHost())
        host->ShowSelectionInPanes();
    return 1;
}

// ---- the mouse

void CAlbumModeMediaView::OnLButtonDown(UINT flags, POINT point)
{
    StopClickTimer();
    m_dragAllowed = m_pendingClick = m_ownDrag = 0;
    m_pressedItem = -1;
    SetFocus();
    PressDispatch(flags, point);
}

void CAlbumModeMediaView::OnMouseMove(UINT flags, POINT point)
{
    if ((flags & MK_LBUTTON) && m_pendingClick && m_dragAllowed && m_buttonDown) {
        if (std::abs(point.x - m_press.x) > kDragThreshold || std::abs(point.y - m_press.y) > kDragThreshold) {
            m_pendingClick = 0;
            StartItemDrag(m_press.x, m_press.y);
        }
        return;
    }
    CAlbumThumbView::OnMouseMove(flags, point);
}

void CAlbumModeMediaView::OnLButtonUp(UINT flags, POINT point)
{
    KillTimer(kPreviewTimer);
    if (m_pendingClick && m_pressedItem >= 0 && !(flags & (MK_SHIFT | MK_CONTROL))) {
        SelectOnly(m_pressedItem);
        Redraw();
        NotifySelection(1);
        // A video or music plays in its place after a moment; pictures get no player.
        const int pos = ListPosition(m_pressedItem);
        CMediaLibrary* library = List() ? List()->GetLibrary() : nullptr;
        const MediaId id = pos >= 0 && library ? List()->GetAt(pos) : -1;
        const int kind = id >= 0 ? library->GetMediaKind(id) : -1;
        IBrowserHost* host = BrowserHost();
        if (host && (kind == eMediaVideo || kind == eMediaVideoScene || kind == eMediaMusic))
            m_preview = host->MakeCellPreview(id, GetSafeHwnd());
        if (m_preview)
            SetTimer(kPreviewTimer, 300);
    }
    m_pendingClick = 0;
    CAlbumThumbView::OnLButtonUp(flags, point);
}

void CAlbumModeMediaView::StopClickTimer()
{
    if (!m_preview)
        return;
    KillTimer(kPreviewTimer);
    m_preview->Stop();
    m_preview.reset();
}

void CAlbumModeMediaView::DrawFocusCell(CImageBase* picture)
{
    if (!picture || !m_presenter || !frameBuffer)
        return;
    if (m_presenter->DrawVideoFrame(display.get(), frameBuffer.get(), picture, m_args))
        Invalidate(FALSE);
}

void CAlbumModeMediaView::OnTimer(UINT_PTR id)
{
    if (id != kPreviewTimer)
        return CAlbumThumbView::OnTimer(id);
    KillTimer(kPreviewTimer);
    if (m_preview && !m_preview->Play())
        StopClickTimer();
}

LRESULT CAlbumModeMediaView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_PLAYER_POSITION:
        // Reports of a preview already stopped may still be queued.
        if (m_preview)
            if (std::unique_ptr<CRasterImage> frame = m_preview->CopyFrame())
                DrawFocusCell(frame.get());
        return 0;
    case UM_PLAYER_FINISHED:
        if (m_preview) {
            StopClickTimer();
            Redraw();
        }
        return 0;
    default: return CAlbumThumbView::WindowProc(message, wParam, lParam);
    }
}

void CAlbumModeMediaView::OnLButtonDblClk(UINT, POINT point)
{
    StopClickTimer();
    int page = -1, item = -1, kind = 1;
    if (linkMode || !HitTest(point.x, point.y, &page, &item, &kind) || item < 0)
        return;
    if (IBrowserHost* host = BrowserHost())
        host->OpenInEditor();
}

void CAlbumModeMediaView::StartItemDrag(int x, int y)
{
    if (!List())
        return;
    if (IBrowserHost* host = BrowserHost())
        host->SetScanPaused(1);
    COleDataSource source;
    List()->CopySelectionToClipboard(&source, x, y);
    CDragSource dragSource;
    POINT screen{x, y};
    ClientToScreen(&screen);
    const RECT start{screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5};
    g_albumDragActive = 1;
    m_ownDrag = 1;
    DoDragDrop(source, DROPEFFECT_COPY, &start, &dragSource);
    g_albumDragActive = 0;
    m_ownDrag = 0;
    m_insertTarget = -1;
    // The drag took the button's release: the press ends here.
    ReleaseCapture();
    m_buttonDown = 0;
    if (IBrowserHost* host = BrowserHost())
        host->SetScanPaused(0);
}

int CAlbumModeMediaView::DropPosition(POINT point)
{
    if (!m_presenter || !m_page)
        return -1;
    const RECT r = PageRect();
    int target = -1;
    if (!m_presenter->HitTestPicture(point.x - r.left, point.y - r.top, &target))
        return -1;
    int first = -1, end = -1;
    List()->GetPageItemRange(m_shownPage, &first, &end);
    int pos = first + target;
    const int dragged = ListPosition(m_pressedItem);
    // Dropped after the dragged media, it goes behind the picture pointed at (unless that is the
    // page's last).
    if (dragged >= 0 && pos > dragged && pos != end - 1)
        ++pos;
    return pos;
}

int CAlbumModeMediaView::DropOwnMedia(POINT point)
{
    const int pos = DropPosition(point);
    if (pos < 0 || !List())
        return 0;
    if (!List()->MoveNodeMediaTo(pos, -1))
        return 0;
    ReleasePresenter();
    if (IBrowserHost* host = BrowserHost())
        host->RefreshViews(0);
    else if (m_reload)
        m_reload();
    return 1;
}

void CAlbumModeMediaView::DrawInsertionBar(POINT point)
{
    if (!m_presenter || !m_page)
        return;
    const RECT r = PageRect();
    int target = -1;
    if (!m_presenter->HitTestPicture(point.x - r.left, point.y - r.top, &target) || target == m_pressedItem) {
        if (m_insertTarget != -1) {
            m_insertTarget = -1;
            Redraw();
        }
        return;
    }
    if (target == m_insertTarget)
        return;
    m_insertTarget = target;
    Redraw();
    SPageRect p = m_page->items[static_cast<std::size_t>(target)]->GetPictureRect();
    p.Offset(r.left, r.top);
    if (frameBuffer)
        FillImageRect(frameBuffer.get(), p.left - 1, p.top, 4, p.Height(), 0);
    Invalidate(FALSE);
}

// ---- menus and commands

void CAlbumModeMediaView::OnRButtonDown(UINT, POINT point)
{
    StopClickTimer();
    int page = -1, item = -1, kind = 1;
    if (!HitTest(point.x, point.y, &page, &item, &kind))
        return;
    if (item >= 0) {
        const int pos = ListPosition(item);
        if (pos >= 0 && !List()->IsSelectedAt(pos)) {
            SelectOnly(item);
            NotifySelection(1);
            Redraw();
        }
        m_currentPage = page, m_currentItem = item, m_currentKind = 1;
        ShowMediaMenu(point);
        return;
    }
    ClearSelection();
    m_currentPage = page, m_currentItem = -1;
    Redraw();
    if (List() && List()->GetCount() > 0)
        ShowAlbumMenu(point);
}

// The media commands of the thumbnails for the selection: the scenes' menu for video scenes,
// otherwise the selection's menu; its commands come back here and go to the thumbnail view.
void CAlbumModeMediaView::ShowMediaMenu(POINT point)
{
    CMediaItemList* list = List();
    const MediaId first = list ? list->GetFirstSelected(0) : -1;
    if (!list || first == -1)
        return;
    if (first < -1) {
        const int count = list->GetSelectedCount();
        list->ShowVideoMenu(this, point.x, point.y, count < 2 ? 3 : (list->AreConsecutiveScenes() ? 2 : 4));
        return;
    }
    CMediaLibrary* library = list->GetLibrary();
    const int kind = library ? library->GetMediaKind(first) : eMediaUnknown;
    list->ShowContextMenu(this, point.x, point.y, kind != eMediaPicture ? 1 : 0);
}

CBrowseViewBase* CAlbumModeMediaView::ThumbnailView() const
{
    for (CWnd* up = GetParent(); up; up = up->GetParent())
        if (auto* pane = dynamic_cast<CRightPane*>(up))
            return pane->GetActiveView();
    return nullptr;
}

void CAlbumModeMediaView::ShowAlbumMenu(POINT point)
{
    ClientToScreen(&point);
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(kSelectAllCommand, AppResources().LoadUIString(kSelectAllText), nullptr, "Ctrl+A"));
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(2069, AppResources().LoadUIString(kTemplateText), nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(2070, AppResources().LoadUIString(kEdgeText), nullptr));
    const int chosen = TrackSkinPopupMenu(this, point.x, point.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
    // The template and edge choices open as their own popups at the same point.
    CMediaLibrary* library = List() ? List()->GetLibrary() : nullptr;
    const CMediaTree* tree = library ? library->GetMediaTree() : nullptr;
    if (chosen == 2069)
        ShowTemplateMenu(this, point.x, point.y, library ? library->GetAlbumTemplates() : nullptr,
                         tree ? tree->GetNodeAlbumTemplate() : -1);
    else if (chosen == 2070)
        ShowEdgeMenu(this, point.x, point.y, tree ? tree->GetNodeAlbumEdge() : -1);
}

BOOL CAlbumModeMediaView::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (id == static_cast<int>(kSelectAllCommand)) {
        OnChar(1, 1, 0);
        return TRUE;
    }
    if (id >= kEdgeCommandFirst && id <= kEdgeCommandLast) {
        ApplyEdge(id - kEdgeCommandFirst);
        return TRUE;
    }
    if (id == kTemplateCommandNew) {
        // A template made in the dialog becomes the node's.
        CArtAlbumTemplateDlg dialog(this, List() && List()->GetLibrary() ? List()->GetLibrary()->GetAlbumTemplates() : nullptr);
        if (dialog.DoModal() == IDOK && dialog.SavedIndex() >= 0)
            ApplyTemplate(dialog.SavedIndex());
        return TRUE;
    }
    if (id >= kTemplateCommandFirst && id < kTemplateCommandNew) {
        ApplyTemplate(id - kTemplateCommandFirst);
        return TRUE;
    }
    // The media menu's commands: the thumbnail view shares the list and its selection.
    CBrowseViewBase* view = ThumbnailView();
    if (!view || !view->GetSafeHwnd() || !view->ExecuteCommand(static_cast<unsigned>(id)))
        return FALSE;
    Redraw();
    return TRUE;
}

void CAlbumModeMediaView::ApplyEdge(int edge)
{
    if (CMediaLibrary* library = List() ? List()->GetLibrary() : nullptr)
        library->SetNodeAlbumEdge(edge);
    ReloadPages();
}

void CAlbumModeMediaView::ApplyTemplate(int index)
{
    if (CMediaLibrary* library = List() ? List()->GetLibrary() : nullptr)
        library->SetNodeAlbumTemplate(index);
    ReloadPages();
}

void CAlbumModeMediaView::ReloadPages()
{
    m_shownPage = -1;
    ReleasePresenter();
    if (m_reload)
        m_reload();
    SetFocus();
    Redraw();
}

// ---- keys

void CAlbumModeMediaView::OnChar(UINT character, UINT, UINT)
{
    if (!List())
        return;
    switch (character) {
    case 1:
        for (int i = 0; i < List()->GetCount(); ++i)
            List()->SetItemSelected(List()->GetAt(i), 1);
        break;
    case 4: List()->ClearSelection(); break;
    case 13:
        if (IBrowserHost* host = BrowserHost())
            host->OpenInEditor();
        return;
    default: return;
    }
    NotifySelection(1);
    Redraw();
}

void CAlbumModeMediaView::OnKeyDown(UINT key, UINT, UINT)
{
    StopClickTimer();
    switch (key) {
    case VK_PRIOR: SendMessage(WM_VSCROLL, SB_PAGEUP, 0); return;
    case VK_NEXT: SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); return;
    case VK_HOME: SendMessage(WM_VSCROLL, SB_TOP, 0); return;
    case VK_END: SendMessage(WM_VSCROLL, SB_BOTTOM, 0); return;
    case VK_DELETE:
    case VK_BACK: DeleteSelection(); return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
        if (!m_page || !List())
            return;
        int from = -1;
        for (int i = 0; i < static_cast<int>(m_page->items.size()) && from < 0; ++i)
            if (List()->IsSelectedAt(ListPosition(i)))
                from = i;
        if (from < 0)
            return;
        const int direction = key == VK_LEFT ? eDirLeft : key == VK_UP ? eDirUp : key == VK_RIGHT ? eDirRight : eDirDown;
        const int to = m_page->FindNeighbour(direction, from);
        SelectOnly(to);
        Redraw();
        if (const int pos = ListPosition(to); pos >= 0)
            List()->LocateInTree(List()->GetAt(pos), 0);
        NotifySelection(1);
        return;
    }
    default: return;
    }
}

void CAlbumModeMediaView::DeleteSelection()
{
    IBrowserHost* host = BrowserHost();
    if (!List() || !host || List()->GetSelectedCount() == 0)
        return;
    const CMediaIdList ids = List()->GetSelectedIds();
    int deleteFiles = 0;
    // Scenes of a video go without their files; media ask whether their files go too.
    if (ids.front() < -1) {
        if (MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kRemoveScenesText), "Tavelor", MB_OKCANCEL | MB_ICONQUESTION) ==
            IDCANCEL)
            return;
    } else {
        // One media is named in the singular, as the list names it.
        const std::string text = ids.size() == 1 ? AppResources().LoadUIString(kRemoveOneMediaText)
                                                 : FormatUiText(kRemoveMediaText, std::to_string(ids.size()));
        CDeleteConfirmDlg dialog(this);
        dialog.SetText(text.c_str(), nullptr);
        if (dialog.DoModal() != IDOK)
            return;
        deleteFiles = dialog.BoxState();
    }
    ReleasePresenter();
    host->RemoveMedia(ids, deleteFiles);
}

// ---- what the right pane drives

void CAlbumModeMediaView::UpdateAndScrollTo(int redraw, int mode)
{
    UpdateScrollRanges();
    ScrollToSelection(redraw, mode);
}

void CAlbumModeMediaView::ScrollToSelection(int redraw, int)
{
    if (!List())
        return;
    int page = m_shownPage;
    if (page < 0) {
        const int first = List()->GetFirstSelectedPos();
        page = first >= 0 ? List()->GetPageOfItem(first) : 0;
    }
    page = std::clamp(page, 0, std::max(GetPageCount() - 1, 0));
    SetScrollPos(SB_VERT, page, 1);
    m_lastScrollPos = -1;
    if (redraw)
        Redraw();
}

void CAlbumModeMediaView::Relayout(int paint) { ScrollToEnd(SB_BOTTOM, paint); }

int CAlbumModeMediaView::ResetCells()
{
    StopClickTimer();
    HidePagePopup();
    ReleasePresenter();
    // A reset may follow a new template or a changed background file: read it again.
    m_keptBackground.reset();
    m_shownPage = -1;
    m_lastScrollPos = -1;
    m_currentPage = m_currentItem = -1;
    return 1;
}

std::int32_t CAlbumModeMediaView::GetFirstSelected() { return List() ? List()->GetFirstSelected(0) : -1; }

void CAlbumModeMediaView::EnsureVisible(std::int32_t id, int notify)
{
    if (!List())
        return;
    const int page = List()->GetPageOfId(id);
    if (page >= 0) {
        SetScrollPos(SB_VERT, page, 1);
        Redraw();
    }
    if (notify)
        NotifySelection(1);
}

int CAlbumModeMediaView::SelectAndShow(std::int32_t id, int notify)
{
    if (!List() || List()->IndexOf(id) < 0)
        return 0;
    List()->ClearSelection();
    List()->SetItemSelected(id, 1);
    EnsureVisible(id, notify);
    return 1;
}

void CAlbumModeMediaView::SelectFirst()
{
    if (List() && List()->GetCount() > 0)
        SelectAndShow(List()->GetAt(0), 1);
}

void CAlbumModeMediaView::FocusFirstSelected()
{
    const std::int32_t id = GetFirstSelected();
    if (id != -1)
        EnsureVisible(id, 0);
}

void CAlbumModeMediaView::RefreshCellOfId(std::int32_t key)
{
    if (!m_page)
        return;
    for (const auto& item : m_page->items)
        if (item->mediaId == key) {
            m_shownPage = -1;
            Redraw();
            return;
        }
}

std::unique_ptr<CScrollBaseView> MakeAlbumModeView(std::uint32_t backgroundColour, std::function<void()> reload)
{
    return std::make_unique<CAlbumModeMediaView>(backgroundColour, std::move(reload));
}
