// The right pane's edit mode for videos and music: the preview player with the video tools takes
// the list area, and the list becomes a strip of thumbnails on its right, where another media is
// chosen.

#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/ThumbnailView.h"
#include "Main/library/manager/MediaLibrary.h"

#include <algorithm>

namespace {

// The list strip beside the player: one column of thumbnails with its scroll bar.
constexpr int kStripWidth = 196;
// The narrowest strip that still shows a column of thumbnails.
constexpr int kNarrowestStrip = 120;

MediaEditFactory g_mediaEditFactory = nullptr;

bool IsPlayable(MediaId id)
{
    if (!g_mediaLibrary || id == -1)
        return false;
    const int kind = g_mediaLibrary->GetMediaKind(id);
    return kind == eMediaVideo || kind == eMediaMusic || kind == eMediaVideoScene;
}

} // namespace

void CRightPane::SetMediaEditFactory(MediaEditFactory factory) { g_mediaEditFactory = factory; }

IMediaEditPane* CRightPane::MediaEditPane() const { return m_mediaEditShown ? m_mediaEdit.get() : nullptr; }

void CRightPane::SetMediaEditWidth(int width)
{
    m_mediaEditWidth = std::max(width, 0);
    PlaceMediaEdit();
}

void CRightPane::TogglePlayInEditor()
{
    if (IMediaEditPane* pane = MediaEditPane())
        pane->TogglePlay();
}

void CRightPane::OnSelectionChanged()
{
    if (!m_editMode)
        return;
    // Another media chosen in the strip while the fixed picture is unsaved: the fix mode's question
    // first. Cancel keeps the picture, and the strip shows it selected again.
    const MediaId shown = m_canvas ? m_canvas->GetMediaId() : -1;
    if (m_fixContainer && shown >= 0 && GetFirstSelected() != shown && !FixesMayGo()) {
        if (Active() && Active()->GetSafeHwnd())
            Active()->SelectAndShow(shown, 1);
        return;
    }
    // Edit mode follows the first selected media: the player for a video or music, else the canvas.
    if (IsPlayable(GetFirstSelected())) {
        DestroyPictureEditWindows();
        ShowMediaEdit();
    } else {
        CloseMediaEdit();
        CreatePictureEditWindows();
        ShowCurrentInEditor();
    }
    UpdateListVisibility();
}

bool CRightPane::ShowMediaEdit()
{
    const MediaId id = GetFirstSelected();
    if (!IsPlayable(id) || !g_mediaEditFactory) {
        CloseMediaEdit();
        return false;
    }
    if (!m_mediaEdit) {
        SMediaEditList list;
        list.nextId = [this](MediaId current) { return m_itemList ? m_itemList->GetNextId(current) : MediaId{-1}; };
        list.previewNext = [this](MediaId next) {
            if (Active() && Active()->GetSafeHwnd())
                Active()->SelectAndShow(next, 0);
        };
        list.thumbnailChanged = [this](MediaId) {
            ResetActiveView();
            RedrawActiveView();
        };
        m_mediaEdit = g_mediaEditFactory(this, list);
        if (!m_mediaEdit)
            return false;
    }
    m_mediaEditShown = true;
    PlaceMediaEdit();
    m_mediaEdit->Window()->ShowWindow(SW_SHOW);
    m_mediaEdit->ShowMedia(id);
    return true;
}

void CRightPane::CloseMediaEdit()
{
    if (!m_mediaEdit)
        return;
    m_mediaEdit->Close();
    if (m_mediaEdit->Window()->GetSafeHwnd())
        m_mediaEdit->Window()->ShowWindow(SW_HIDE);
    const bool wasShown = m_mediaEditShown;
    m_mediaEditShown = false;
    if (wasShown)
        PlaceMediaEdit();
}

void CRightPane::PlaceMediaEdit()
{
    if (!m_list || !m_list->GetSafeHwnd() || !GetSafeHwnd())
        return;
    // The list's whole place first, as the pane's size gives it; the player then takes its left part.
    RECT client{};
    GetClientRect(&client);
    m_list->FollowPane(client.right - client.left, client.bottom - client.top);
    CWnd* pane = m_mediaEdit ? m_mediaEdit->Window() : nullptr;
    if (!m_mediaEditShown || !pane || !pane->GetSafeHwnd())
        return;
    RECT area{};
    m_list->GetWindowRect(&area);
    ScreenToClient(&area);
    const int w = area.right - area.left, h = area.bottom - area.top;
    int strip = std::min(kStripWidth, w / 3);
    if (m_mediaEditWidth > 0)
        strip = std::max(std::min(w - m_mediaEditWidth, w - w / 4), std::min(kNarrowestStrip, w / 3));
    pane->MoveWindow(area.left, area.top, w - strip, h, TRUE);
    m_list->MoveWindow(area.right - strip, area.top, strip, h, TRUE);
}
