/*
 * Keeps a list window and an audio album in step, with row n of the list standing for entry n of
 * the album. The album is the master copy: a click, the Del key or a button ends in a method that
 * changes the album's entries, saves them and then corrects or refills the rows. Changes to
 * checked songs also pass through MarkMusicChanged, which tells the timeline through the shared
 * link. Files chosen in the dialog take a longer path, in which each one is checked, offered to
 * the album and, if refused, reported with its reason. The album exists before and after the
 * window, so the methods test for the list before using it.
 */
#include "Main/sequence/editor/MusicPane.h"

#include "Main/core/display/FileDialogs.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/sequence/albums/AlbumDrag.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/slideshow/MusicImport.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr UINT kImport = 101, kDelete = 102, kSelectNone = 103;
constexpr UINT kListId = 1;
constexpr COLORREF kControlText = 0xA37A56;
constexpr COLORREF kPaneGround = RGB(246, 249, 252);
constexpr COLORREF kFrameColour = 0xC3A88E;
constexpr unsigned kHintText = 14197;
constexpr unsigned kSongUnreadableText = 17522;
constexpr unsigned kFilesRefusedText = 17525;
constexpr unsigned kMissingSongText = 17527;
constexpr int kScrollArrow = 17;
// Private: Del in the list.
constexpr UINT UM_MUSIC_DELETE = WM_USER + 463;

// The button ids come back in OnCommand. RECT_AudioList is just a place in the skin, which
// OnCreate reads to position the list window.
const SkinControlDesc kMusicControls[] = {
    {"Musicpane", eLayoutGroup, 0, 0},
    {"Import", eLayoutButton, static_cast<int>(kImport), 14125},
    {"Delete", eLayoutButton, static_cast<int>(kDelete), 14126},
    {"SelectNone", eLayoutButton, static_cast<int>(kSelectNone), 14127},
    {"RECT_AudioList", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The list passes Del to the pane.
class CAudioRows : public CGraphList
{
protected:
    // Del is posted, not sent, so the list is done with the key message before the pane starts
    // deleting its rows.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN && wParam == VK_DELETE) {
            if (CWnd* parent = GetParent())
                parent->PostMessage(UM_MUSIC_DELETE);
            return 0;
        }
        return CGraphList::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// The album is made here and not in OnCreate, so it can be read and changed while no window
// exists. The link is a plain pointer that this class does not free.
CMusicPane::CMusicPane(SStoryEditorLink* link, std::string albumPath)
    : CGraphPanel("musicSetting", kMusicControls), m_link(link), m_album(std::make_unique<CAudioAlbum>(std::move(albumPath)))
{
}

CMusicPane::~CMusicPane()
{
    // The window has to go while the object is still a CMusicPane. Left to the base destructor,
    // the WM_DESTROY message would no longer reach this class's OnDestroy.
    if (GetSafeHwnd())
        DestroyWindow();
    // The album writes its file as it goes.
    m_album.reset();
}

int CMusicPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    layout.FreeFile();
    m_audioPicture = AppResources().LoadSkinImage("audio");
    // A skin without this rectangle throws, while a list window that cannot be created makes
    // OnCreate return -1.
    if (!layout.GetRect("RECT_AudioList", &m_listRect))
        throw EMyUIError();
    m_list = std::make_unique<CAudioRows>();
    if (!m_list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER,
                        m_listRect, this, kListId)) {
        // FillRows and the other methods take a non-null m_list to mean a usable list, so a failed
        // one is dropped at once.
        m_list.reset();
        return -1;
    }
    // The single column stops 17 pixels short of the list's width, leaving room for the vertical
    // scroll bar: a list 300 wide gets a column of 283.
    m_list->InsertColumn("Audio", 0, m_listRect.right - m_listRect.left - kScrollArrow);
    m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_CHECKBOXES);
    m_list->SetTextColor(kControlText);
    // A row dragged onto the storyboard lays that music under it.
    m_list->dragOut = [this](int row, POINT pressed) { DragAlbumEntries(m_list.get(), DragBlockOfRow(row), pressed); };
    FillRows();
    return 0;
}

// A row that is negative or past the last entry gives a block of the music kind with no entries.
// The sign is tested before the cast, since -1 as an unsigned number would be huge.
SAlbumDragBlock CMusicPane::DragBlockOfRow(int row) const
{
    SAlbumDragBlock block;
    block.kind = kAlbumMusic;
    const auto& entries = m_album->Entries();
    if (row >= 0 && static_cast<std::size_t>(row) < entries.size()) {
        const SAlbumEntry& entry = entries[static_cast<std::size_t>(row)];
        block.entries.push_back(SAlbumDragEntry{row, entry.duration, entry.path});
    }
    return block;
}

// Reading the file again does not set the timeline's music flag.
void CMusicPane::ReloadAlbum()
{
    m_album->Reload();
    FillRows();
}

// Rebuilds all rows from the album, in album order, which is what lets other methods use a row
// number as an entry index. Without a list it does nothing, and OnCreate fills the rows later.
void CMusicPane::FillRows()
{
    if (!m_list)
        return;
    m_list->DeleteAllItems();
    int row = 0;
    for (const SAlbumEntry& entry : m_album->Entries()) {
        // A song whose file is missing keeps its row, with its name set into a notice text, so
        // rows and entries still match one to one.
        const std::string name = IsAlbumFileMissing(entry) ? FormatUiText(kMissingSongText, entry.name) : entry.name;
        m_list->SetCellText(row, 0, name.c_str(), m_audioPicture.get());
        m_list->SetCheck(row++, entry.checked ? TRUE : FALSE);
    }
}

// A nonzero change stops the player if its play state is 0, before the flag is set. Passing 0
// clears the flag and leaves the player alone. Just the low eight bits are kept, so callers should
// stay with 0 and 1.
void CMusicPane::MarkMusicChanged(int changed)
{
    if (!m_link)
        return;
    if (changed && m_link->player && m_link->player->GetPlayState() == 0)
        m_link->player->Stop(0);
    if (CStoryTimeline* timeline = m_link->Timeline())
        timeline->musicRefill = static_cast<std::uint8_t>(changed);
}

// The new check is worked out from the album entry, not from what the list shows, and then written
// to the list. Rows outside the album are ignored.
void CMusicPane::ToggleRow(int row)
{
    auto& entries = m_album->Entries();
    if (!m_list || row < 0 || static_cast<std::size_t>(row) >= entries.size())
        return;
    // The clicked row becomes the only selected one.
    for (int other = 0; other < m_list->GetItemCount(); ++other)
        if (other != row)
            m_list->SetItemState(other, 0, LVIS_SELECTED);
    m_list->SelectItem(row);
    SAlbumEntry& entry = entries[static_cast<std::size_t>(row)];
    entry.checked = !entry.checked;
    m_list->SetCheck(row, entry.checked ? TRUE : FALSE);
    m_album->Save();
    MarkMusicChanged(1);
}

// The rows are all set, but the album is saved once and the music marked once, and just when an
// entry really differed. With checks on, off, on, CheckAll changes the second entry and saves; a
// second CheckAll saves nothing.
void CMusicPane::SetAllChecks(bool checked)
{
    if (!m_list || m_list->GetItemCount() == 0)
        return;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetCheck(row, checked ? TRUE : FALSE);
    bool changed = false;
    for (SAlbumEntry& entry : m_album->Entries())
        if (entry.checked != checked) {
            entry.checked = checked;
            changed = true;
        }
    if (changed) {
        m_album->Save();
        MarkMusicChanged(1);
    }
}

void CMusicPane::CheckAll() { SetAllChecks(true); }

void CMusicPane::UncheckAll() { SetAllChecks(false); }

void CMusicPane::DeleteSelected()
{
    if (!m_list)
        return;
    // The selection is collected before anything is deleted, because each deletion moves the rows
    // that the search would go on from.
    std::vector<int> rows;
    for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list->GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    bool marked = false;
    // From the last row up, so the rows still to go keep their positions.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // The check is read before Remove, when the index still names this entry. One checked song
        // among the deleted ones is enough to mark the music, and deleting unchecked songs leaves
        // the flag alone.
        const auto& entries = m_album->Entries();
        if (!marked && static_cast<std::size_t>(*it) < entries.size() && entries[static_cast<std::size_t>(*it)].checked) {
            MarkMusicChanged(1);
            marked = true;
        }
        m_album->Remove(*it);
        m_list->DeleteItem(*it);
    }
    m_album->Save();
    FillRows();
}

// Paths the album refuses are skipped without a reason; AddChosenFiles finds the reason. The album
// is saved once after the whole batch, and not at all if nothing was added.
int CMusicPane::AddFiles(const std::vector<std::string>& paths)
{
    int added = 0;
    for (const std::string& path : paths)
        if (m_album->AddFile(path))
            ++added;
    if (added) {
        m_album->Save();
        FillRows();
        Invalidate(FALSE);
    }
    return added;
}

std::string CMusicPane::AddChosenFiles(const std::vector<std::string>& paths)
{
    std::string refused;
    for (const std::string& path : paths) {
        // The movie's own check names the fault; a file it passes that the album cannot measure
        // has no sound to read.
        std::string reason = SongFaultText(CAudioFileClip::CheckFile(path));
        // The order of the tests matters: a faulty file is not offered to the album, and HoldsFile
        // is asked only after the album took nothing. A song already listed therefore ends with an
        // empty reason and gives no line.
        if (reason.empty() && AddFiles({path}) == 0 && !HoldsFile(path))
            reason = UiText(kSongUnreadableText);
        if (!reason.empty())
            refused += "\n" + path + ": " + reason;
    }
    return refused;
}

// Equal text is the quick test; equivalent then finds the same file under another spelling of its
// path. With the error code passed in, a missing file counts as no match instead of throwing.
bool CMusicPane::HoldsFile(const std::string& path) const
{
    const auto& entries = m_album->Entries();
    return std::any_of(entries.begin(), entries.end(), [&](const SAlbumEntry& e) {
        std::error_code error;
        return e.path == path || std::filesystem::equivalent(e.path, path, error);
    });
}

void CMusicPane::Import()
{
    static const char kExtensions[][kExtensionEntry] = {"mp3", "wav", "wma", ""};
    std::unique_ptr<CStringArray> files = ChooseOpenFiles(m_hWnd, nullptr, "Audio files", kExtensions, 1000);
    if (!files)
        return;
    // Each path is added by a call of its own, and the refusals gather here so that one message
    // can show them together.
    std::string refused;
    ImportMusicFiles(m_hWnd, *files, [this, &refused](const std::string& path) { refused += AddChosenFiles({path}); });
    // Files that were not added are named with the reason, rather than left out without a word.
    if (!refused.empty())
        MessageBoxA(m_hWnd, FormatUiText(kFilesRefusedText, refused).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

BOOL CMusicPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kImport: Import(); return TRUE;
    case kDelete: DeleteSelected(); return TRUE;
    case kSelectNone: UncheckAll(); return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

// Item changes end here, including those caused by the pane's own SetCheck and SelectItem calls.
// The album is changed by ToggleRow and its like, not from this notification.
BOOL CMusicPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kListId && header->code == LVN_ITEMCHANGED) {
        *result = 0;
        return TRUE;
    }
    return CGraphPanel::OnNotify(wParam, lParam, result);
}

LRESULT CMusicPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_LIST_CELL_CLICK: ToggleRow(static_cast<int>(wParam)); return 0;
    case UM_LIST_DBLCLK: return 0;
    case UM_MUSIC_DELETE: DeleteSelected(); return 0;
    default: return CGraphPanel::WindowProc(message, wParam, lParam);
    }
}

// The list keeps its width and follows the pane's height, with 40 pixels left below it and a least
// height of 20. With its top at 30, a pane 300 high gives 230, and one 60 high gives 20 instead of
// -10. A size message can come before the list exists, hence the test.
void CMusicPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_list && m_list->GetSafeHwnd())
        m_list->MoveWindow(m_listRect.left, m_listRect.top, m_listRect.right - m_listRect.left,
                           std::max(cy - static_cast<int>(m_listRect.top) - 40, 20));
}

void CMusicPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // The layout's ground is as wide as its picture; the rest of a wider pane takes its colour.
    dc.FillSolidRect(client, kPaneGround);
    layout.Paint(&dc, client.right, client.bottom);
    if (!m_list || !m_list->GetSafeHwnd())
        return;
    RECT list;
    GetChildRect(m_list.get(), &list);
    // The frame is one pixel larger than the list on each side, so the child window does not cover
    // it.
    RECT frame{list.left - 1, list.top - 1, list.right + 1, list.bottom + 1};
    const CBrush edge(kFrameColour);
    dc.FrameRect(frame, &edge);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kControlText);
    RECT hint{list.right + 5, list.top, client.right - 5, list.bottom - 5};
    dc.DrawText(AppResources().LoadUIString(kHintText), -1, &hint, DT_WORDBREAK);
}

// Just the window's own parts are released here; the album stays for the next time the window is
// created.
void CMusicPane::OnDestroy()
{
    CGraphPanel::OnDestroy();
    m_list.reset();
    m_audioPicture.reset();
}
