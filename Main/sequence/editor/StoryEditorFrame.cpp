/*
 * Builds the editor window from its panes and carries playback, snapshots and export between them.
 * OnCreate makes the panes, the command bar and the splitters; BorrowStoryboard then ties player,
 * tabs and command bar to one storyboard, and until that call Timeline() is null. The player calls
 * back into the frame through the functions set there: for its video size, for a snapshot and for
 * the music before playing. The settings' PlayerWidth and PlayerHeight close a loop: OnDestroy
 * writes them from the video window and the first OnSize after a borrow turns them into splitter
 * positions.
 */
#include "Main/sequence/editor/StoryEditorFrame.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/core/util/AppMessages.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/editor/EditorPanes.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/editor/StoryExport.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
#include "Main/sequence/storyboard/StoryCommandBar.h"
#include "Main/sequence/editor/StoryFrameRender.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/sequence/videotools/SnapshotSettingsDlg.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/base/SystemTime.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <algorithm>

namespace {

// OnCommand switches on these ids, which the layout buttons below send.
constexpr UINT kBackCommand = 101;
constexpr UINT kExportCommand = 102;

const SkinControlDesc kVideoEditControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Back", eLayoutButton, static_cast<int>(kBackCommand), 0},
    {"Export", eLayoutButton, static_cast<int>(kExportCommand), 0},
    {"StoryCommand", eLayoutGroup, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kTooLongText = 14088;
constexpr unsigned kMissingFilesText = 14089;

// The window is destroyed while the object is still whole, so the pane's own overrides still get
// the closing messages; in a base destructor they would no longer be reached. A pane whose window
// was never made is only deleted.
template <typename T> void DestroyAndDelete(std::unique_ptr<T>& pane)
{
    if (pane && pane->GetSafeHwnd())
        pane->DestroyWindow();
    pane.reset();
}

} // namespace

CStoryEditorFrame::CStoryEditorFrame(const char* layoutName) : CGraphPanel(layoutName, kVideoEditControls) {}

CStoryEditorFrame::~CStoryEditorFrame()
{
    // The player lets go of the storyboard's timeline before anything else goes.
    DestroyAndDelete(m_playerHost);
    // Both hosts are child windows of the upper pane and go before it. The vertical splitter was
    // given the upper pane and the command bar, so it goes before those two.
    DestroyAndDelete(m_tabHost);
    DestroyAndDelete(m_splitV);
    DestroyAndDelete(m_upperPane);
    DestroyAndDelete(m_commandBar);
}

CPlayerControlBar* CStoryEditorFrame::Player() const { return m_playerHost ? m_playerHost->Player() : nullptr; }

CStoryEditorTabs* CStoryEditorFrame::Tabs() const { return m_tabHost ? m_tabHost->Tabs() : nullptr; }

CStoryTimeline* CStoryEditorFrame::Timeline() const { return m_pane ? m_pane->GetTimeline() : nullptr; }

int CStoryEditorFrame::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    CSkinLayoutFile* file = layout.File();
    // An explicit settingsPath wins, then the file in the data folder; with no data folder the
    // path stays empty. It is read only here, so it has to be set before the window is created.
    const std::string settings =
        !settingsPath.empty() ? settingsPath
        : AppResources().GetDataFolder().empty() ? std::string() : AppResources().DataPath("SBProjSetting.cfg");
    m_upperPane = std::make_unique<CEditorUpperPane>(file);
    m_upperPane->Create(this, WS_CHILD | WS_VISIBLE);
    m_tabHost = std::make_unique<CTabHostPane>(file);
    m_playerHost = std::make_unique<CPlayerHostPane>(file, settings);
    RECT upper;
    GetChildRect(m_upperPane.get(), &upper);
    // The panes stand in the area at their places in the layout, from its top edge.
    auto createIn = [&](CGraphPanel* pane) {
        RECT r{};
        pane->Create(m_upperPane.get(), WS_CHILD | WS_VISIBLE);
        GetChildRect(pane, &r);
        // Subtracting the area's left edge turns the layout place into a position inside the upper
        // pane: a pane at 330 in an area starting at 10 lands at 320.
        pane->MoveWindow(r.left - upper.left, 0, r.right - r.left, r.bottom - r.top);
    };
    createIn(m_tabHost.get());
    createIn(m_playerHost.get());
    m_upperPane->CreateSplitter(m_tabHost.get(), m_playerHost.get());
    m_commandBar = std::make_unique<CStoryCommandBar>();
    RECT bar{0, 0, 0, 0};
    // Without the layout group the bar is created with an empty rectangle.
    if (const CLayoutGroup* group = layout.FindGroup("StoryCommand"))
        bar = RECT{group->x, group->y, group->x + group->width, group->y + group->height};
    m_commandBar->CreateAt(this, WS_CHILD | WS_VISIBLE, bar.left, bar.top, bar.right, bar.bottom);
    m_splitV = std::make_unique<CStorySplitWnd>(file);
    m_splitV->Create(this, 0, 0, m_upperPane.get(), m_commandBar.get(), -1, -1, 0, 0, 0);
    // The panes were constructed on this file, so it is released only after they and their windows
    // have been made.
    layout.FreeFile();
    // The parts stand at their places in the layout: the window's real size is shared out now.
    RECT client;
    GetClientRect(&client);
    m_splitV->OnParentResize(client.right, client.bottom);
    return 0;
}

void CStoryEditorFrame::BorrowStoryboard(CStoryboardPane* pane)
{
    // A storyboard is borrowed once: a second call finds m_pane set and changes nothing. A missing
    // command bar means that OnCreate has not got that far.
    if (!pane || !pane->View() || m_pane || !m_commandBar)
        return;
    m_pane = pane;
    CPlayerControlBar* player = Player();
    m_commandBar->Borrow(pane, player);
    if (player) {
        player->Open(pane->GetTimeline(), 320, 240, 1, pane->View()->GetSafeHwnd(), 1);
        player->sizeVideoArea = [this](int width, int height) { SetSplitterPositions(width, height); };
        player->takeSnapshot = [this] { TakeSnapshot(); };
        player->beforePlay = [this] { ApplyMusicBeforePlay(); };
    }
    if (CStoryEditorTabs* tabs = Tabs()) {
        // The handler is copied as it is now; one set on the frame later does not reach the tabs.
        tabs->showHelp = showHelp;
        tabs->SetStoryboard(pane->View(), player, [this](int width, int height) { SetSplitterPositions(width, height); });
    }
    RECT client;
    GetClientRect(&client);
    // Borrowing does not change the window's size, so no size message would follow. OnSize is
    // called by hand, with the flag set, to apply the stored player size.
    m_firstSize = 1;
    OnSize(0, client.right, client.bottom);
    pane->View()->SelectClip(0);
    pane->View()->SetFocus();
}

void CStoryEditorFrame::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_splitV && m_splitV->GetSafeHwnd())
        m_splitV->OnParentResize(cx, cy);
    // The stored size is applied once, when a storyboard is there. Later resizes leave the
    // splitters to OnParentResize, so a position the user dragged is not overwritten by the
    // settings.
    if (m_firstSize && m_pane && m_pane->View()) {
        const CStoryProjectSettings& s = m_pane->View()->settings;
        SetSplitterPositions(s.PlayerWidth, s.PlayerHeight);
        m_firstSize = 0;
    }
}

void CStoryEditorFrame::SetSplitterPositions(int width, int height)
{
    if (!m_upperPane || !m_playerHost || !m_splitV)
        return;
    if (CGraphSplitWnd* splitH = m_upperPane->SplitH())
        splitH->SetSplitPos(0, width, 0);
    int strip = 0;
    if (CPlayerControlBar* player = Player())
        if (const CLayoutGroup* group = player->layout.FindGroup("PlayerContr"))
            strip = group->height;
    // The splitter stands below the whole player, not just the video: a height of 240 with a
    // control strip of 60 and a top margin of 10 puts it at 310. Without the strip's layout group
    // the strip counts as 0.
    m_splitV->SetSplitPos(1, height + strip + m_playerHost->TopMargin(), 1);
    m_upperPane->Invalidate(FALSE);
    if (m_commandBar)
        m_commandBar->Invalidate(FALSE);
    if (CGraphSplitWnd* splitH = m_upperPane->SplitH())
        splitH->RedrawAll();
}

// Renders the current frame from the timeline if it can, otherwise captures the player's display,
// then writes the file and adds it to the library.
std::string CStoryEditorFrame::TakeSnapshot()
{
    if (backgroundBusy && backgroundBusy() != 0)
        return {};
    CPlayerControlBar* player = Player();
    CStoryTimeline* timeline = Timeline();
    if (!player || !timeline || !player->GetSource() || timeline->GetClipCount() == 0)
        return {};
    const std::string optionPath = SnapshotOptionsPath();
    SSnapshotSettings settings = LoadSnapshotSettings(optionPath);
    if (settings.showDialog) {
        CWnd* parent = player->GetDisplay() ? static_cast<CWnd*>(player->GetDisplay()) : this;
        int answer = IDCANCEL;
        if (askSnapshotSettings) {
            answer = askSnapshotSettings(parent);
        } else {
            CSnapshotSettingsDlg dialog(parent, optionPath);
            answer = dialog.DoModal();
        }
        if (answer != IDOK)
            return {};
        // The dialog was given the same options file, so reading it again picks up what was chosen
        // there.
        settings = LoadSnapshotSettings(optionPath);
    }
    CWaitCursor wait;
    // The frame with its transition, effect and caption, rendered at the project's size: the
    // player shows it small. The player lets go of the timeline meanwhile and shows it again after.
    std::unique_ptr<CRasterImage> frame;
    const CStoryProjectSettings* project = m_pane && m_pane->View() ? &m_pane->View()->settings : nullptr;
    // Rendering needs a valid project size and a player that is on this very timeline; otherwise
    // the position would not belong to the storyboard.
    if (project && project->Width > 0 && project->Height > 0 && player->GetSource() == timeline) {
        // Read before the stop and the reload, so that the seek below can return to the same
        // place.
        const std::uint32_t position = player->GetPosition();
        player->Stop(0);
        frame = RenderStoryFrame(*timeline, position, project->Width, project->Height);
        player->ReloadSource();
        player->SeekTo(position, 1);
    }
    // Reached when the conditions above failed or the renderer gave no frame.
    if (!frame)
        frame = player->CaptureDisplay();
    if (!frame)
        return {};
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&now, &utc);
    const std::string path = WriteSnapshot(frame.get(), settings, utc);
    // Without a library the written file still counts and its path is returned; an empty path
    // means there is nothing to add.
    if (path.empty() || !g_mediaLibrary)
        return path;
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
    g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
    g_mediaLibrary->EndImportSession();
    if (refreshViews)
        refreshViews();
    return path;
}

// Windows sends WM_DESTROY to a parent before its children are destroyed, so the display can still
// be measured. The window has to go before the object does: the destructor deletes the player
// first, and then there is no size left to store.
void CStoryEditorFrame::OnDestroy()
{
    // The player's video size is kept for the next opening.
    CPlayerControlBar* player = Player();
    if (m_pane && m_pane->View() && player && player->GetDisplay() && player->GetDisplay()->GetSafeHwnd()) {
        RECT video;
        player->GetDisplay()->GetClientRect(&video);
        m_pane->View()->settings.PlayerWidth = video.right - video.left;
        m_pane->View()->settings.PlayerHeight = video.bottom - video.top;
    }
}

BOOL CStoryEditorFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kBackCommand:
        if (CPlayerControlBar* player = Player())
            player->Stop(0);
        // Posted, not sent: the frame acts on it after this handler has returned, so the editor is
        // not taken down inside its own button command.
        if (CWnd* frame = GetParent())
            frame->PostMessage(UM_CLOSE_MODE, 0, 0);
        return TRUE;
    case kExportCommand: Export(); return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

void CStoryEditorFrame::ApplyMusicBeforePlay()
{
    CStoryTimeline* timeline = Timeline();
    CStoryEditorTabs* tabs = Tabs();
    CPlayerControlBar* player = Player();
    // ApplyMusicList returns 0 when it laid nothing, and then the player is not stopped or
    // reloaded.
    if (!timeline || !tabs || !tabs->ApplyMusicList(timeline))
        return;
    // The player reads the music track it opened: it takes the new one where it stands.
    if (player && player->GetSource() == timeline) {
        const std::uint32_t position = player->GetPosition();
        player->Stop(0);
        player->ReloadSource();
        player->SeekTo(position, 1);
    }
}

void CStoryEditorFrame::Export()
{
    const bool busy = backgroundBusy && backgroundBusy() != 0;
    // While busy the timeline counts as absent, so its length and files are not examined.
    CStoryTimeline* timeline = busy ? nullptr : Timeline();
    const std::uint32_t duration = timeline ? timeline->GetDuration() : 0;
    // The files are looked at only for a length that can be exported. An overlong storyboard
    // therefore also gives false here, which is why the message below is chosen by the duration.
    const bool filesThere = timeline && duration > 0 && duration <= kLongestExportMs && StoryVideoFilesAvailable(*timeline);
    switch (CheckStoryExport(busy, timeline != nullptr, duration, filesThere)) {
    case EStoryExportCheck::Nothing: return;
    case EStoryExportCheck::TooLong:
    case EStoryExportCheck::MissingFiles: {
        const bool tooLong = duration > kLongestExportMs;
        char text[512];
        AppResources().LoadUIString(tooLong ? kTooLongText : kMissingFilesText, text);
        MessageBoxA(m_hWnd, text, "Tavelor", MB_OK);
        return;
    }
    case EStoryExportCheck::Go: break;
    }
    if (CPlayerControlBar* player = Player())
        player->SeekTo(0, 2);
    CWaitCursor wait;
    CStoryEditorTabs* tabs = Tabs();
    // Playing lays changed music through beforePlay, but an export can come without any play, so
    // it is laid here too. The call does nothing when no refill is due.
    if (tabs)
        tabs->ApplyMusicList(timeline);
    RunMovieExport(this, timeline, Player(), tabs ? tabs->Link().Settings() : nullptr);
}
