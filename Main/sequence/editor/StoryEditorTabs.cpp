/*
 * Switches the editor's tabs: the pane objects stay alive from OnCreate to the destructor, but
 * only the chosen one has a window. SelectTab destroys the old window and creates the new one, so
 * a pane starts from the project's present state. The panes share m_link by pointer; the
 * constructor gives it settings of its own and SetStoryboard later adds the view and player.
 * Checked songs travel from the album through musicSource to the timeline in ApplyMusicList.
 */
#include "Main/sequence/editor/StoryEditorTabs.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/editor/ClipInfoDialogs.h"
#include "Main/sequence/editor/MusicPane.h"
#include "Main/sequence/editor/ProjectSettingsPane.h"
#include "Main/sequence/editor/TextClipPane.h"
#include "Main/sequence/editor/TransitionPane.h"
#include "Main/ui/controls/GraphButton.h"

#include "Main/sequence/storyboard/StoryboardView.h"

#include <algorithm>

namespace {

// SelectTab and OnCommand treat the ids from kTabProject to kTabText as one unbroken range, so a
// new tab's id has to lie within it.
const SkinControlDesc kTabControls[] = {
    {"Functions", eLayoutGroup, 0, 0},
    {"Project", eLayoutButton, static_cast<int>(kTabProject), 14027},
    {"music", eLayoutButton, static_cast<int>(kTabMusic), 14028},
    {"effect", eLayoutButton, static_cast<int>(kTabEffect), 14030},
    {"text", eLayoutButton, static_cast<int>(kTabText), 14031},
    {"transition", eLayoutButton, static_cast<int>(kTabTransition), 14029},
    {"VideoTabRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

} // namespace

// Returns the number of clips on the music track afterwards, 0 when there is no such track.
int LayMusicTrack(CStoryTimeline& timeline, const std::vector<SMusicRecord>& songs)
{
    timeline.LayMusic(songs);
    CClipList* music = timeline.GetTrack(kMusicTrack);
    return music ? music->GetCount() : 0;
}

CStoryEditorTabs::CStoryEditorTabs(CSkinLayoutFile* file, std::string settingsPath, std::string albumPath)
    : CGraphPanel(file, kTabControls), m_settingsPath(std::move(settingsPath)), m_albumPath(std::move(albumPath))
{
    musicSource = [this] { return CheckedAlbumMusic(); };
    const bool data = !AppResources().GetDataFolder().empty();
    if (m_settingsPath.empty() && data)
        m_settingsPath = AppResources().DataPath("SBProjSetting.cfg");
    if (m_albumPath.empty() && data)
        m_albumPath = AppResources().DataPath("AudioAlbum.cfg");
    // Made even without a path, so that Settings() has something to return before a storyboard
    // arrives; then nothing is loaded into it.
    m_link.ownSettings = std::make_shared<CStoryProjectSettings>(m_settingsPath.c_str());
    if (!m_settingsPath.empty())
        m_link.ownSettings->LoadProjectSettings();
    m_link.hasCheckedMusic = [this] {
        // No album and an album with nothing checked both answer false.
        const std::optional<std::vector<SMusicRecord>> songs = CheckedAlbumMusic();
        return songs && !songs->empty();
    };
    // showHelp is looked up at each call, so it may be set after construction.
    m_link.showHelp = [this](int topic) {
        if (showHelp)
            showHelp(topic);
    };
}

CStoryEditorTabs::~CStoryEditorTabs()
{
    // These callbacks capture this container and the view is not owned here, so they are cleared
    // before the container goes.
    if (m_link.view) {
        m_link.view->showClipInfo = nullptr;
        m_link.view->showPart = nullptr;
        m_link.view->albumChanged = nullptr;
    }
    for (CGraphPanel* pane : Panes())
        DestroyPane(pane);
    m_musicPane.reset();
    m_projectPane.reset();
    m_textPane.reset();
    m_transitionPane.reset();
    m_background.reset();
}

// The entries are null until OnCreate has made the panes, so callers test each one.
std::vector<CGraphPanel*> CStoryEditorTabs::Panes() const
{
    return {m_musicPane.get(), m_projectPane.get(), m_textPane.get(), m_transitionPane.get()};
}

// An empty optional means that there is no album to ask, while an empty list means that nothing is
// checked. ApplyMusicList leaves the track alone for the first and lays the empty list for the
// second.
std::optional<std::vector<SMusicRecord>> CStoryEditorTabs::CheckedAlbumMusic() const
{
    if (m_musicPane)
        return m_musicPane->Album().CheckedMusic();
    if (m_albumPath.empty())
        return std::nullopt;
    return CAudioAlbum(m_albumPath, false).CheckedMusic();
}

int CStoryEditorTabs::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT place;
    if (!layout.GetRect("VideoTabRect", &place))
        throw EMyUIError();
    m_tabLeft = place.left;
    m_tabTop = place.top;
    m_background = AppResources().LoadSkinImage("video_background");
    if (!m_background)
        throw EMyUIError();
    // Only the objects are made here; SelectTab gives a pane its window.
    m_projectPane = std::make_unique<CProjectSettingsPane>(&m_link);
    m_musicPane = std::make_unique<CMusicPane>(&m_link, m_albumPath);
    m_textPane = std::make_unique<CTextClipPane>(&m_link, m_settingsPath);
    m_transitionPane = std::make_unique<CTransitionPane>(&m_link);
    // The field captions take the text pane's look.
    m_projectPane->captionLook = [this] {
        SFieldCaptionLook look;
        look.fontSize = static_cast<float>(m_textPane->fontSize);
        look.textColor = m_textPane->textColor;
        look.backColor = m_textPane->backColor;
        return look;
    };
    // SelectTab ignores the tab that is already current, so 0 makes sure the first selection goes
    // through.
    m_currentTab = 0;
    SelectTab(kTabProject);
    return 0;
}

void CStoryEditorTabs::SetStoryboard(CStoryboardView* view, CPlayerControlBar* player,
                                     std::function<void(int, int)> resizePlayer)
{
    m_link.view = view;
    m_link.player = player;
    if (view) {
        view->showClipInfo = [this] { return ShowClipInfo(&m_link, m_link.view); };
        view->showPart = [this](int part, int index) { ShowPart(part, index); };
        // A project opened here checks its music in the album the music pane holds.
        view->audioAlbumPath = m_albumPath;
        view->albumChanged = [this] {
            if (m_musicPane)
                m_musicPane->ReloadAlbum();
        };
    }
    m_link.resizePlayer = std::move(resizePlayer);
    // The shown pane is made again on the storyboard.
    const UINT tab = m_currentTab;
    m_currentTab = 0;
    SelectTab(tab ? tab : kTabProject);
}

void CStoryEditorTabs::ShowPart(int part, int index)
{
    CStoryTimeline* timeline = m_link.Timeline();
    const int clips = timeline ? timeline->GetClipCount() : 0;
    // With 3 clips, indexes 0 to 2 name clips. Index 3 passes only for kPartTransitionBefore,
    // where it means the transition after the last clip, the out transition of clip 2.
    if (!timeline || index < 0 || index > clips || (index == clips && part != kPartTransitionBefore))
        return;
    if (part == kPartText) {
        // The text pane is made anew on the focused clip and shows its caption.
        SelectTab(kTabText);
        return;
    }
    // Stays -1 when the place has no effect or transition; the tab then opens without an item
    // being selected.
    int type = -1;
    if (part == kPartEffect) {
        if (const CTransitionHolder* effect = timeline->GetClipPictureEffect(index))
            type = effect->GetType();
    } else {
        const int slot = index < clips ? timeline->GetInTransitionIndex(index) : timeline->GetOutTransitionIndex(clips - 1);
        if (const auto* transition = dynamic_cast<const CTransitionClip*>(timeline->GetClip(kTransitionTrack, slot)))
            type = transition->GetType();
    }
    SelectTab(part == kPartEffect ? kTabEffect : kTabTransition);
    // SelectTab may have failed to create the window, so it is tested before the album is used.
    if (type >= 0 && m_transitionPane && m_transitionPane->GetSafeHwnd())
        m_transitionPane->SelectAlbumItem(type);
}

// Transition and effect share one pane object, which SelectTab tells them apart for by setting its
// mode.
CGraphPanel* CStoryEditorTabs::PaneOf(UINT tab) const
{
    switch (tab) {
    case kTabProject: return m_projectPane.get();
    case kTabMusic: return m_musicPane.get();
    case kTabText: return m_textPane.get();
    case kTabTransition:
    case kTabEffect: return m_transitionPane.get();
    default: return nullptr;
    }
}

// Destroys the window and keeps the object for the next Create. Clearing m_shownPane stops OnSize
// from moving a window that is gone.
void CStoryEditorTabs::DestroyPane(CGraphPanel* pane)
{
    if (pane && pane->GetSafeHwnd())
        pane->DestroyWindow();
    if (pane && m_shownPane == pane)
        m_shownPane = nullptr;
}

int CStoryEditorTabs::LivePanes() const
{
    int live = 0;
    for (CGraphPanel* pane : Panes())
        if (pane && pane->GetSafeHwnd())
            ++live;
    return live;
}

void CStoryEditorTabs::SelectTab(UINT id)
{
    CGraphPanel* chosen = PaneOf(id);
    // To remake the pane of the current tab, m_currentTab has to be set to 0 first, as
    // SetStoryboard does.
    if (id == m_currentTab || !chosen || !GetSafeHwnd())
        return;
    for (UINT tab = kTabProject; tab <= kTabText; ++tab)
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(tab))))
            button->SetCheck(tab == id ? 1 : 0);
    m_currentTab = id;
    // Every pane's window goes: the chosen one is made anew from the project as it is now.
    for (CGraphPanel* pane : Panes())
        DestroyPane(pane);
    // The mode is set before Create, so the new window is made for the right album.
    if (id == kTabTransition || id == kTabEffect) {
        m_transitionMode = id == kTabTransition ? kTransitionAlbum : kEffectAlbum;
        m_transitionPane->SetMode(m_transitionMode);
    }
    RECT client;
    GetClientRect(&client);
    // The pane keeps at least one pixel each way: with m_tabLeft 320 and a client width of 300,
    // the right edge becomes 321.
    const RECT place{m_tabLeft, m_tabTop, std::max<LONG>(client.right, m_tabLeft + 1),
                     std::max<LONG>(client.bottom, m_tabTop + 1)};
    if (!chosen->Create(this, WS_CHILD | WS_CLIPCHILDREN, &place))
        return;
    ++m_windowsMade;
    m_shownPane = chosen;
    chosen->ShowWindow(SW_SHOW);
}

void CStoryEditorTabs::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_shownPane && m_shownPane->GetSafeHwnd())
        m_shownPane->MoveWindow(m_tabLeft, m_tabTop, std::max(cx - m_tabLeft, 1), std::max(cy - m_tabTop, 1));
}

BOOL CStoryEditorTabs::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= kTabProject && id <= kTabText) {
        SelectTab(id);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}

// Returns 1 only when the music was laid again; the frame reloads the player on that answer.
int CStoryEditorTabs::ApplyMusicList(CStoryTimeline* timeline)
{
    if (!timeline || !timeline->musicRefill)
        return 0;
    // Nothing checked is music too: the songs the user unticked leave the track.
    const std::optional<std::vector<SMusicRecord>> songs = musicSource ? musicSource() : std::nullopt;
    // musicRefill stays set here, so a later call tries again once there is an album.
    if (!songs)
        return 0;
    // The music laid again to the storyboard's length is its own rule, no edit of the user's: a
    // movie made (or only begun and cancelled) leaves the storyboard as changed as it was.
    const std::uint8_t modified = timeline->modified;
    LayMusicTrack(*timeline, *songs);
    timeline->modified = modified;
    timeline->musicRefill = 0;
    return 1;
}
