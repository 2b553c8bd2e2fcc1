/*
 * The pane searches the library by typed text or by the picture of a media dropped on it, and has
 * the answer shown as the search result in the tree. The mode (0 text, 1 picture) decides which
 * input is visible and which branch Search takes. The Search button, Enter in the text box and a
 * drop all end in Search, the drop by way of a posted command. For a picture the drop area only
 * holds the media id; Search makes the picture from it and hands it to FindByPicture. The tree
 * node current at creation is remembered, so that Clear and Close can leave the result and go back
 * to it.
 */
#include "Main/browser/search/SearchPane.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/search/PictureSearch.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/skin/DrawHelpers.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr UINT kByPicture = 101;
// Besides the button, the drop area posts this number to the pane after a drop.
constexpr UINT kSearch = 102;
constexpr UINT kClose = 103;
constexpr UINT kByText = 104;
constexpr UINT kClear = 105;
constexpr UINT kTextBoxId = 106;
// This one goes to the drop area, which owns the popup menu, and not to the pane.
constexpr UINT kRemoveQuery = 5127;
constexpr UINT kQueryMenu = 5105;
constexpr unsigned kHintText = 15083;
constexpr unsigned kByTextText = 16950;
constexpr unsigned kByPictureText = 16951;
constexpr unsigned kSearchText = 16952;
constexpr unsigned kClearText = 16953;
constexpr unsigned kCloseText = 16954;
constexpr unsigned kDropHintText = 16955;
constexpr int kResultLimit = 40;
constexpr COLORREF kPaneColour = RGB(211, 224, 234);
constexpr COLORREF kFieldColour = RGB(246, 243, 237);
// A COLORREF holds blue, green and red from the high byte down, so this is RGB(59, 104, 153).
constexpr COLORREF kTextColour = 0x99683B;
constexpr int kMargin = 6;
constexpr int kRow = 24;

// The drop area's drops: media dragged from the program's own browse views only.
class CSearchDropTarget : public COleDropTarget
{
public:
    // The view owns this target and is not owned by it.
    explicit CSearchDropTarget(CSearchDropView* view) : m_view(view) {}
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override { return Effect(data); }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, POINT) override { return Effect(data); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, POINT) override
    {
        if (Effect(data) != DROPEFFECT_NONE)
            m_view->Drop();
        // The source moves nothing.
        return FALSE;
    }

private:
    // Files dragged from other programs offer CF_HDROP as well, so the flag of the program's own
    // drag is what tells them apart. The media itself is never read from `data`: the view takes it
    // from the library's selection.
    DROPEFFECT Effect(COleDataObject* data) const
    {
        if (!g_mediaDragActive || !data || !data->IsDataAvailable(CF_HDROP))
            return DROPEFFECT_NONE;
        return m_view->DragEffect();
    }
    CSearchDropView* m_view;
};

} // namespace

// ---- text box

void CSearchEdit::OnChar(UINT character, UINT repeat, UINT flags)
{
    // Enter (13) starts the search and is not passed on to the edit control.
    if (character == 13) {
        m_owner->Search();
        return;
    }
    CEdit::OnChar(character, repeat, flags);
}

// ---- drop area

CSearchDropView::CSearchDropView(CSearchPane* owner) : m_owner(owner)
{
    try {
        m_hint = AppResources().LoadSkinImage("search_drag");
    } catch (const EMyError&) {
        // Without the skin's picture the area still works: OnPaint then draws the hint text alone.
        m_hint.reset();
    }
}

CSearchDropView::~CSearchDropView()
{
    // The window must be unregistered before the target object is freed, or the drag system would
    // keep a pointer to it. There is no target when Create failed or was not called.
    if (m_dropTarget)
        m_dropTarget->Revoke();
}

BOOL CSearchDropView::Create(CWnd* parent, const RECT& rect)
{
    if (!CWnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, 0))
        return FALSE;
    // Registering needs the window, so it follows CWnd::Create.
    m_dropTarget = std::make_unique<CSearchDropTarget>(this);
    m_dropTarget->Register(this);
    return TRUE;
}

// Only the first selected media counts, however many are dragged. No selection, music or kind 255
// refuses the drop.
DWORD CSearchDropView::DragEffect() const
{
    if (!g_mediaLibrary)
        return DROPEFFECT_NONE;
    int kind = -1;
    const MediaId first = g_mediaLibrary->GetSelectedMedia(0, nullptr, &kind);
    if (first < 0 || kind == eMediaMusic || kind == 255)
        return DROPEFFECT_NONE;
    // The views offer their media as a copy; the drop only reads which media it is.
    return DROPEFFECT_COPY;
}

void CSearchDropView::Drop()
{
    // With the focus here, the Delete key reaches OnKeyDown and can remove the query.
    SetFocus();
    if (!g_mediaLibrary)
        return;
    const MediaId first = g_mediaLibrary->GetSelectedMedia(0, nullptr, nullptr);
    if (first < 0)
        return;
    SetQuery(first);
    // Posted and not called, so the drop handler returns before the search begins. The area is
    // visible only in picture mode, so Search takes its picture branch.
    m_owner->PostMessage(WM_COMMAND, kSearch, 0);
}

// An id of -1 removes the query. The old picture goes first, so an id for which no item or
// thumbnail can be made shows the hint and not the previous picture.
void CSearchDropView::SetQuery(MediaId id)
{
    m_query = id;
    m_picture.reset();
    if (id >= 0 && g_mediaLibrary)
        if (std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(id)) {
            if (BrowserHost())
                BrowserHost()->PrepareItemPicture(item.get(), 0, 0);
            else
                PrepareItemPictureDirect(item.get(), 0, 0);
            // The item ends with this block, so its thumbnail is moved out and not pointed to.
            m_picture = std::move(item->thumbnail);
        }
    Invalidate();
}

void CSearchDropView::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, kFieldColour);
    if (m_picture) {
        // A margin of 4 pixels on each side: a client area of 200 by 100 leaves 192 by 92 for the
        // picture. `fit` is relative to this area, hence the offsets added when drawing.
        RECT area{client.left + 4, client.top + 4, client.right - 4, client.bottom - 4};
        RECT fit{};
        FitRectShrink(m_picture->width, m_picture->height, area.right - area.left, area.bottom - area.top, &fit);
        if (std::unique_ptr<CImageBase> shown =
                ScaleImageToFit(m_picture.get(), fit.right - fit.left, fit.bottom - fit.top, true))
            DrawPicture(&dc, shown.get(), area.left + fit.left, area.top + fit.top);
        return;
    }
    int textLeft = 8;
    if (m_hint) {
        // Centred, but never above the top edge: in an area 100 high a hint of 40 starts at 30,
        // while one of 120 would start at -10 and is put at 0.
        const int y = (client.bottom - m_hint->height) / 2;
        DrawPicture(&dc, m_hint.get(), 4, y > 0 ? y : 0);
        // The hint picture starts at 4, so the text begins 4 pixels after its right edge.
        textLeft = 8 + m_hint->width;
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kTextColour);
    RECT text{textLeft, client.top, client.right - 4, client.bottom};
    const std::string hint = UiText(kDropHintText);
    dc.DrawText(hint.c_str(), -1, &text, DT_NOPREFIX | DT_WORDBREAK | DT_VCENTER);
    dc.FrameRect(client, nullptr);
}

void CSearchDropView::OnRButtonDown(UINT, POINT point)
{
    // The menu acts on the query, so there is none without one.
    if (m_query < 0)
        return;
    HLANGMODULE module = AfxGetResourceHandle();
    CMenu menu;
    if (!module || !menu.LoadMenu(module, kQueryMenu))
        return;
    if (CMenu* popup = menu.GetSubMenu(0)) {
        // The point comes in client coordinates, and the menu wants screen coordinates. Passing
        // `this` as the owner brings the chosen command to OnCommand below.
        ClientToScreen(&point);
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
    }
}

BOOL CSearchDropView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kRemoveQuery) {
        SetQuery(-1);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// Removes the query only; a result already shown stays, unlike with the Clear button, which also
// returns to the node.
void CSearchDropView::OnKeyDown(UINT key, UINT, UINT)
{
    if (key == VK_DELETE)
        SetQuery(-1);
}

// ---- the pane

CSearchPane::CSearchPane(int mode, std::function<void(int)> onClose) : m_mode(mode ? 1 : 0), m_onClose(std::move(onClose))
{
}

CSearchPane::~CSearchPane() = default;

BOOL CSearchPane::Create(CWnd* parent, const RECT& rect)
{
    if (!CWnd::Create("", WS_CHILD | WS_VISIBLE, rect, parent, 0))
        return FALSE;
    // The size given here is provisional, as Arrange places every child at the end of Create.
    auto button = [this](std::unique_ptr<CGraphTextButton>& slot, unsigned text, UINT id, DWORD style) {
        slot = std::make_unique<CGraphTextButton>(static_cast<int>(id));
        slot->Create(UiText(text).c_str(), WS_CHILD | WS_VISIBLE | style, RECT{0, 0, 60, kRow}, this, id);
        slot->SetFaceColor(kPaneColour);
    };
    button(m_byText, kByTextText, kByText, BS_AUTORADIOBUTTON);
    button(m_byPicture, kByPictureText, kByPicture, BS_AUTORADIOBUTTON);
    button(m_search, kSearchText, kSearch, 0);
    button(m_clear, kClearText, kClear, 0);
    button(m_close, kCloseText, kClose, 0);
    m_textBox = std::make_unique<CSearchEdit>(this);
    // Created without WS_VISIBLE, since it shares its place with the drop area; SetMode shows the
    // one the mode needs.
    m_textBox->Create(WS_CHILD | WS_TABSTOP | WS_BORDER, RECT{0, 0, 100, kRow}, this, kTextBoxId);
    m_textBox->ApplyColors(kTextColour, kFieldColour);
    m_textBox->SetCueBanner(UiText(kHintText).c_str());
    m_dropView = std::make_unique<CSearchDropView>(this);
    m_dropView->Create(this, RECT{0, 0, 100, kRow});
    // Taken once, here: ReturnToNode goes back to this node.
    if (g_mediaLibrary && g_mediaLibrary->GetMediaTree())
        m_node = g_mediaLibrary->GetMediaTree()->GetCurrentNode();
    // A WM_SIZE sent while the window was being created found no children to place, so they are
    // arranged now. SetMode comes last because it shows, checks and focuses them.
    RECT client;
    GetClientRect(&client);
    Arrange(client.right, client.bottom);
    SetMode(m_mode);
    return TRUE;
}

void CSearchPane::Arrange(int cx, int cy)
{
    // No buttons exist until Create has made them, and a size message can come earlier.
    if (!m_close)
        return;
    // For a width of 200 each half is (200 - 12 - 4) / 2 = 92: the buttons span 6 to 98 and 102 to
    // 194, which leaves the margin of 6 on the right.
    const int half = (cx - 2 * kMargin - 4) / 2;
    m_byText->MoveWindow(kMargin, kMargin, half, kRow);
    m_byPicture->MoveWindow(kMargin + half + 4, kMargin, half, kRow);
    const int inputTop = kMargin + kRow + 4;
    const int buttonsTop = cy - kMargin - kRow;
    // The drop area fills the space between the two button rows, at a height of 160 from 34 to
    // 126, which is 92 pixels. In a low pane it keeps at least one row. The text box starts at the
    // same top but is always one row high.
    const int inputHeight = std::max(kRow, buttonsTop - 4 - inputTop);
    m_textBox->MoveWindow(kMargin, inputTop, cx - 2 * kMargin, kRow);
    m_dropView->MoveWindow(kMargin, inputTop, cx - 2 * kMargin, inputHeight);
    // For a width of 200 a third is (200 - 12 - 8) / 3 = 60, so the buttons start at 6, 70 and
    // 134.
    const int third = (cx - 2 * kMargin - 8) / 3;
    m_search->MoveWindow(kMargin, buttonsTop, third, kRow);
    m_clear->MoveWindow(kMargin + third + 4, buttonsTop, third, kRow);
    m_close->MoveWindow(kMargin + 2 * third + 8, buttonsTop, third, kRow);
}

void CSearchPane::OnSize(UINT, int cx, int cy) { Arrange(cx, cy); }

void CSearchPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, kPaneColour);
    dc.FillSolidRect(RECT{client.left, client.bottom - 1, client.right, client.bottom}, RGB(176, 194, 212));
}

// Any value but 0 means picture mode. Before Create the mode is only stored, and Create applies it
// when the children exist.
void CSearchPane::SetMode(int mode)
{
    m_mode = mode ? 1 : 0;
    if (!m_textBox)
        return;
    m_textBox->ShowWindow(m_mode == 0 ? SW_SHOW : SW_HIDE);
    m_dropView->ShowWindow(m_mode == 1 ? SW_SHOW : SW_HIDE);
    m_byText->SetCheck(m_mode == 0);
    m_byPicture->SetCheck(m_mode == 1);
    if (m_mode == 0) {
        m_textBox->SetFocus();
        // The old text is selected, so typing replaces it.
        m_textBox->SetSel(0, -1);
    }
    Invalidate();
}

// Returns an empty list when there is no library or no picture, when the search does not accept
// the picture, or when nothing is found; the caller cannot tell these apart.
std::vector<MediaId> CSearchPane::FindByPicture(CImageBase* query)
{
    if (!g_mediaLibrary || !query)
        return {};
    CPictureSearch search(g_mediaLibrary->GetMediaTable(), g_mediaLibrary->GetThumbnailStore(), kResultLimit);
    if (!search.SetQuery(query))
        return {};
    std::vector<MediaId> ids = search.GetResultIds(search.Run());
    // The list comes farthest first.
    std::reverse(ids.begin(), ids.end());
    return ids;
}

// With a count of 0 or null ids nothing is stored and the host is only asked to show the result,
// so Search must have dealt with the results before. With ids the library must exist, as it is not
// tested here.
void CSearchPane::ShowResult(int count, const MediaId* ids)
{
    if (count > 0 && ids)
        g_mediaLibrary->SetSearchResults(count, ids, {}, 0);
    if (BrowserHost())
        BrowserHost()->ShowSearchResultInTree();
}

// Returns 1 when a search was made, even one that found nothing, and 0 when it could not start: no
// library, empty text, no query, or no picture for the media.
int CSearchPane::Search()
{
    if (!g_mediaLibrary)
        return 0;
    CWaitCursor wait;
    if (m_mode == 0) {
        std::string text = m_textBox ? m_textBox->GetText() : std::string();
        // Works byte by byte, "Beach" becoming "beach". The cast to unsigned char is needed
        // because tolower is undefined for the negative values a plain char may hold.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (text.empty()) {
            // The hint is not a text: nothing to look for.
            MessageBeep(0);
            return 0;
        }
        g_mediaLibrary->SearchText(text.c_str());
        g_mediaLibrary->SetViewMode(-1);
        ShowResult(0, nullptr);
        return 1;
    }
    const MediaId query = m_dropView ? m_dropView->GetQuery() : -1;
    if (query < 0)
        return 0;
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(query);
    if (!item)
        return 0;
    // The thumbnail is looked at only after this call; if the item still has none, there is
    // nothing to compare and the search gives up.
    g_mediaLibrary->UpdateMedia(item.get(), 0);
    if (!item->thumbnail)
        return 0;
    // The pane takes the picture over from the item and keeps it after the search; FindByPicture
    // only borrows it.
    m_queryPicture = std::move(item->thumbnail);
    const std::vector<MediaId> ids = FindByPicture(m_queryPicture.get());
    if (ids.empty()) {
        // An empty result is still the answer: the result entry shows none.
        g_mediaLibrary->SetSearchResults(0, nullptr, {}, 0);
        g_mediaLibrary->SetViewMode(-1);
        ShowResult(0, nullptr);
        return 1;
    }
    g_mediaLibrary->SetViewMode(-1);
    ShowResult(static_cast<int>(ids.size()), ids.data());
    return 1;
}

// Acts only while the search result is shown, so a view chosen in the meantime is left alone.
void CSearchPane::ReturnToNode()
{
    if (!g_mediaLibrary)
        return;
    if (g_mediaLibrary->GetViewMode() == CMediaLibrary::eViewSearchResult) {
        if (BrowserHost())
            BrowserHost()->UncheckTagTree();
        // Without a remembered node (-1) the view mode falls back to 0, while the host still
        // receives -1 as the node to select.
        g_mediaLibrary->SetViewMode(m_node < 0 ? 0 : m_node);
        if (BrowserHost())
            BrowserHost()->SelectTreeNode(m_node);
    }
}

// Only the command number is compared. The text box's own notifications carry its number, 106, and
// so go to the base class.
BOOL CSearchPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kByPicture: SetMode(1); return TRUE;
    case kByText: SetMode(0); return TRUE;
    case kSearch: Search(); return TRUE;
    case kClose:
        // The pane leaves the result first and calls back last, passing the mode it was closed in.
        ReturnToNode();
        if (m_onClose)
            m_onClose(m_mode);
        return TRUE;
    case kClear:
        // Both inputs are emptied whatever the mode, so switching modes afterwards brings no old
        // query back.
        if (m_dropView)
            m_dropView->SetQuery(-1);
        if (m_textBox)
            m_textBox->SetText("");
        ReturnToNode();
        return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
    }
}
