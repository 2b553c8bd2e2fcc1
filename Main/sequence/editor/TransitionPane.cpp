/*
 * Fills an album with picture effects or transitions, depending on the mode, and places the chosen
 * types on the main track. List rows run parallel to m_types, which turns a row into its type.
 * When a thumbnail store has entries, a picture view covers the list and copies its selection into
 * the hidden rows, so Add reads one selection in both cases. Add and a double click each stop the
 * player, go through PlaceAlbumEntries and finish with AfterPlacing. SetMode has to run before the
 * window is created, because OnCreate takes the title, rows and repeat state from it, and
 * OnDestroy sets the mode back to 0.
 */
#include "Main/sequence/editor/TransitionPane.h"

#include "Main/core/image/RasterImage.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/ResourceAlbumView.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/project/StoryProjectSettings.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphList.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

constexpr UINT kRepeat = 101, kAdd = 102, kHelp = 103;
constexpr UINT kAlbumId = 1;
constexpr COLORREF kControlText = 0xA37A56;
constexpr COLORREF kPaneGround = RGB(246, 249, 252);
constexpr int kEffectHelpTopic = 3700;
constexpr int kTransitionHelpTopic = 3720;
// The picture effects' names, by type.
constexpr unsigned kFirstEffectName = 17830;
// Width kept free for the vertical scroll bar, both when the column is made and when the pane is
// resized.
constexpr int kScrollBar = 17;

const SkinControlDesc kTransitionControls[] = {
    {"TopPane", eLayoutGroup, 0, 0},
    {"AlbumPane", eLayoutGroup, 0, 0},
    {"SetBtnPane", eLayoutGroup, 0, 0},
    {"Repeat", eLayoutButton, static_cast<int>(kRepeat), 0},
    {"Add", eLayoutButton, static_cast<int>(kAdd), 14115},
    {"Help", eLayoutButton, static_cast<int>(kHelp), 14128},
    {"", 0, 0, 0},
};

} // namespace

// Returns 0 when nothing was placed. With repeat on, the index is ignored and success returns the
// clip count; otherwise effects return the number of types and transitions return what the
// sequence reports. An index equal to the clip count is accepted: with 5 clips, index 5 stays 5
// for a transition.
int PlaceAlbumEntries(CMediaSequence& sequence, int kind, const std::vector<int>& types, int index, bool repeat,
                      std::uint32_t transitionMs)
{
    CClipList* track = sequence.GetTrack(kMainTrack);
    const int count = track ? track->GetCount() : 0;
    // A clip index outside the storyboard places nothing (a double click with nothing current).
    if (types.empty() || count == 0 || (!repeat && (index < 0 || index > count)))
        return 0;
    if (kind == kEffectAlbum) {
        if (repeat)
            return sequence.ApplyPictureEffects(types, 0, true) > 0 ? count : 0;
        // An effect needs a clip to sit on, so an index one past the end falls back to the last
        // clip: with 5 clips, 5 becomes 4.
        const int at = std::clamp(index, 0, count - 1);
        return sequence.ApplyPictureEffects(types, at, false) > 0 ? static_cast<int>(types.size()) : 0;
    }
    // A result of 0 from the sequence does not count as failure here; what decides is that it is
    // not negative and that the sequence holds transitions afterwards.
    if (repeat)
        return sequence.ApplyTransitionsToAll(types, transitionMs, true) >= 0 && sequence.HasTransitions() ? count : 0;
    // Transitions go to the seams in front of the clips from the index on, one type each.
    return sequence.InsertTransitionsFrom(types, std::clamp(index, 0, count), transitionMs);
}

CTransitionPane::CTransitionPane(SStoryEditorLink* link) : CGraphPanel("transitionSetting", kTransitionControls), m_link(link)
{
}

CTransitionPane::~CTransitionPane()
{
    // Destroying the window here, while the object is still a CTransitionPane, lets this class's
    // OnDestroy run; from the base destructor the virtual call would no longer reach it.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CTransitionPane::SetMode(int mode)
{
    m_mode = mode;
    const CStoryProjectSettings* settings = m_link ? m_link->Settings() : nullptr;
    // Each mode has its own repeat setting in the project; without a link or settings, repeat
    // starts off.
    m_repeat = !settings ? 0 : mode == kEffectAlbum ? settings->EffectRepeat : settings->TransitionRepeat;
}

int CTransitionPane::OnCreate()
{
    // The title strip shows the album of the mode.
    if (CLayoutGroup* top = layout.FindGroup("TopPane"))
        top->background = AppResources().LoadSkinImage(m_mode == kEffectAlbum ? "effects_title" : "transitions_title");
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    layout.FreeFile();
    const CLayoutGroup* albumPane = layout.FindGroup("AlbumPane");
    if (!albumPane)
        return -1;
    const RECT place{albumPane->x, albumPane->y, albumPane->x + albumPane->width, albumPane->y + albumPane->height};
    // The list is made and filled even when pictures end up covering it, because its selected rows
    // are what SelectedTypes reads.
    m_album = std::make_unique<CGraphList>();
    if (!m_album->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, place,
                         this, kAlbumId)) {
        m_album.reset();
        return -1;
    }
    m_album->InsertColumn("Album", 0, albumPane->width - kScrollBar);
    m_album->SetTextColor(kControlText);
    // Each row added below pushes its type at the same position, so m_types[row] belongs to that
    // row. Adding, removing or sorting rows without changing m_types alike would place the wrong
    // type.
    m_types.clear();
    int row = 0;
    if (m_mode == kEffectAlbum) {
        for (int type = 0; type < kPictureEffectTypeCount; ++type) {
            m_album->SetCellText(row++, 0, AppResources().LoadUIString(kFirstEffectName + static_cast<unsigned>(type)), nullptr);
            m_types.push_back(type);
        }
    } else {
        const CTransitionAlbum transitions;
        for (const SAlbumEntry& entry : transitions.Entries()) {
            m_album->SetCellText(row++, 0, entry.name.c_str(), nullptr);
            m_types.push_back(entry.id);
        }
    }
    if (auto* repeat = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kRepeat))))
        repeat->SetCheck(m_repeat == 1 ? 1 : 0);
    if (ShowPictures(place))
        m_album->ShowWindow(SW_HIDE);
    UpdateAddButton();
    if (m_pictures)
        m_pictures->SetFocus();
    else
        m_album->SetFocus();
    return 0;
}

// Returns false when there is no album folder, the store is empty or the view cannot be created;
// the plain list then stays visible. On success OnCreate hides the list.
bool CTransitionPane::ShowPictures(const RECT& place)
{
    const std::string folder = AppResources().LocalizedPath("AlbumRes", nullptr);
    if (folder.empty())
        return false;
    const bool effects = m_mode == kEffectAlbum;
    const std::string path = folder + "/" + (effects ? kEffectStoreName : kTransitionStoreName);
    // The view below gets a bare pointer to this store, so the store has to outlive it.
    m_store = std::make_unique<CThumbnailStore>(path.c_str(), true, true, kAlbumStorePageBits, true);
    if (m_store->GetCount() == 0) {
        m_store.reset();
        return false;
    }
    m_pictures = std::make_unique<CResourceAlbumView>(m_store.get(), effects ? kAlbumEffects : kAlbumTransitions);
    m_pictures->Album().Load(true);
    // The pictures' selection is the hidden list's, which Add and the buttons read.
    m_pictures->onSelection = [this](bool) {
        std::vector<int> chosen;
        for (const CResourceAlbumItem* entry : m_pictures->Album().GetSelectedItems())
            chosen.push_back(entry->storedIndex);
        // Every row is set on or off, so pictures no longer chosen lose their row selection too.
        // Matching goes by type, which lets the pictures stand in another order than the rows.
        for (std::size_t row = 0; m_album && row < m_types.size(); ++row) {
            const bool on = std::find(chosen.begin(), chosen.end(), m_types[row]) != chosen.end();
            m_album->SetItemState(static_cast<int>(row), on ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        UpdateAddButton();
    };
    m_pictures->onActivate = [this](CResourceAlbumItem* entry) {
        for (std::size_t row = 0; entry && row < m_types.size(); ++row)
            if (m_types[row] == entry->storedIndex)
                Activate(static_cast<int>(row));
    };
    if (!m_pictures->Create(this, place)) {
        // The view goes before the store it points to, as in OnDestroy.
        m_pictures.reset();
        m_store.reset();
        return false;
    }
    return true;
}

// Types come in row order, not in the order they were clicked: choosing row 7 and then row 2 gives
// row 2's type first, and they are placed in that order.
std::vector<int> CTransitionPane::SelectedTypes() const
{
    std::vector<int> types;
    for (int row = m_album ? m_album->GetNextItem(-1, LVNI_SELECTED) : -1; row >= 0;
         row = m_album->GetNextItem(row, LVNI_SELECTED))
        if (static_cast<std::size_t>(row) < m_types.size())
            types.push_back(m_types[static_cast<std::size_t>(row)]);
    return types;
}

void CTransitionPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    const CLayoutGroup* top = layout.FindGroup("TopPane");
    const CLayoutGroup* buttons = layout.FindGroup("SetBtnPane");
    if (m_album && m_album->GetSafeHwnd() && top && buttons) {
        RECT r;
        GetChildRect(m_album.get(), &r);
        // The album takes the height left between the two strips, at least 1: a pane 500 high with
        // strips of 40 and 60 gives 400. The pictures get the same rectangle.
        m_album->MoveWindow(r.left, r.top, cx, std::max(cy - buttons->height - top->height, 1));
        m_album->SetColumnWidth(0, std::max(cx - kScrollBar, 40));
        if (m_pictures && m_pictures->GetSafeHwnd())
            m_pictures->MoveWindow(r.left, r.top, cx, std::max(cy - buttons->height - top->height, 1));
    }
}

void CTransitionPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // The strips are as wide as their pictures; the rest of a wider pane takes the strips' colour.
    dc.FillSolidRect(client, kPaneGround);
    // Drawn after the fill, which covers the whole client area and would otherwise wipe out the
    // strips.
    layout.Paint(&dc, client.right, client.bottom);
}

void CTransitionPane::OnDestroy()
{
    CGraphPanel::OnDestroy();
    if (m_pictures && m_pictures->GetSafeHwnd())
        m_pictures->DestroyWindow();
    // The view is released before the store it reads from.
    m_pictures.reset();
    m_store.reset();
    if (m_album && m_album->GetSafeHwnd())
        m_album->DestroyWindow();
    m_album.reset();
    m_mode = 0;
}

void CTransitionPane::UpdateAddButton()
{
    const bool any = !SelectedTypes().empty();
    if (auto* add = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAdd))))
        add->Enable(any ? 1 : 0, 1);
}

// Selects the type in the pictures, if shown, and in the list. A type the album does not hold
// leaves both selections as they were.
void CTransitionPane::SelectAlbumItem(int type)
{
    if (m_pictures) {
        CResourceAlbum& album = m_pictures->Album();
        for (int i = 0; i < album.GetCount(); ++i)
            if (album.GetItem(i) && album.GetItem(i)->storedIndex == type)
                m_pictures->SelectOnly(i);
    }
    if (!m_album)
        return;
    for (std::size_t row = 0; row < m_types.size(); ++row)
        if (m_types[row] == type) {
            m_album->SelectItem(static_cast<int>(row));
            m_album->EnsureVisible(static_cast<int>(row), FALSE);
        }
    UpdateAddButton();
}

void CTransitionPane::ToggleRepeat()
{
    m_repeat = m_repeat ? 0 : 1;
    if (auto* repeat = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kRepeat))))
        repeat->SetCheck(m_repeat);
    // Written to the field of the current mode, from which SetMode reads it again.
    if (CStoryProjectSettings* settings = m_link ? m_link->Settings() : nullptr)
        (m_mode == kEffectAlbum ? settings->EffectRepeat : settings->TransitionRepeat) = m_repeat;
}

// Gives -1 without a storyboard view. Activate passes that on, so nothing is placed, while
// AddSelected turns it into 0.
int CTransitionPane::CurrentClip() const { return m_link && m_link->view ? m_link->view->GetFocus() : -1; }

// Uses m_link without testing it, so callers must have one; both callers get their timeline
// through it first. It runs whatever PlaceAlbumEntries returned.
void CTransitionPane::AfterPlacing()
{
    if (CStoryTimeline* timeline = m_link->Timeline())
        timeline->musicRefill = 1;
    if (m_link->view)
        m_link->view->ResyncScroll();
    if (m_link->player && m_link->player->GetSource())
        m_link->player->UpdateRange(0);
}

void CTransitionPane::AddSelected()
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!m_album || !timeline)
        return;
    const std::vector<int> types = SelectedTypes();
    if (types.empty())
        return;
    m_link->StopPlayer();
    const CStoryProjectSettings* settings = m_link->Settings();
    // The length is 1000 without settings and never below 40. The maximum is taken before the
    // cast, so a negative setting such as -5 becomes 40 instead of a huge unsigned number.
    const auto length = static_cast<std::uint32_t>(std::max(settings ? settings->TransDuration : 1000, 40));
    // With no current clip, Add starts at the first one: -1 becomes 0.
    PlaceAlbumEntries(*timeline, m_mode, types, std::max(CurrentClip(), 0), m_repeat == 1, length);
    AfterPlacing();
}

// Places the type of one row at the current clip, with repeat off whatever the button shows. The
// result 1 means the row was valid and a timeline existed, not that something was placed.
int CTransitionPane::Activate(int row)
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || row < 0 || static_cast<std::size_t>(row) >= m_types.size())
        return 0;
    m_link->StopPlayer();
    const CStoryProjectSettings* settings = m_link->Settings();
    const auto length = static_cast<std::uint32_t>(std::max(settings ? settings->TransDuration : 1000, 40));
    PlaceAlbumEntries(*timeline, m_mode, {m_types[static_cast<std::size_t>(row)]}, CurrentClip(), false, length);
    AfterPlacing();
    return 1;
}

BOOL CTransitionPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kRepeat: ToggleRepeat(); return TRUE;
    case kAdd: AddSelected(); return TRUE;
    case kHelp:
        if (m_link && m_link->showHelp)
            m_link->showHelp(m_mode == kEffectAlbum ? kEffectHelpTopic : kTransitionHelpTopic);
        return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

BOOL CTransitionPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kAlbumId && header->code == LVN_ITEMCHANGED) {
        // Covers selection changes that do not come through a cell click, such as those made with
        // the arrow keys.
        UpdateAddButton();
        *result = 0;
        return TRUE;
    }
    return CGraphPanel::OnNotify(wParam, lParam, result);
}

LRESULT CTransitionPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_LIST_DBLCLK) {
        Activate(static_cast<int>(wParam));
        return 0;
    }
    if (message == UM_LIST_CELL_CLICK) {
        // A click selects the row (Ctrl adds it to the selection).
        const int row = static_cast<int>(wParam);
        // The high bit of GetKeyState is set while the key is down. Without Ctrl the other rows
        // are cleared first, which leaves just the clicked one selected.
        if (m_album && (GetKeyState(VK_CONTROL) & 0x8000) == 0) {
            for (int other = 0; other < m_album->GetItemCount(); ++other)
                if (other != row)
                    m_album->SetItemState(other, 0, LVIS_SELECTED);
            m_album->SelectItem(row);
        } else if (m_album) {
            // With Ctrl the clicked row is toggled, so a second click takes it out again, and the
            // other rows keep their state.
            const bool selected = (m_album->GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
            m_album->SetItemState(row, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        }
        UpdateAddButton();
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}
