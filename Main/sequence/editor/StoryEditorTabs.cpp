#include "Main/sequence/editor/StoryEditorTabs.h"

#include "Main/core/util/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/ResourceAlbumView.h"
#include "Main/sequence/clips/AudioFileClip.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/HintPane.h"

#include <algorithm>

namespace {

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

constexpr COLORREF kPaneColour = RGB(246, 249, 252);
// The places of the panes to come: their titles and what they will hold.
constexpr unsigned kProjectTitle = 17310;
constexpr unsigned kProjectHint = 17311;
constexpr unsigned kMusicTitle = 17312;
constexpr unsigned kMusicHint = 17313;
constexpr unsigned kTextTitle = 17314;
constexpr unsigned kTextHint = 17315;
constexpr unsigned kTransitionTitle = 17316;
constexpr unsigned kTransitionHint = 17317;
constexpr unsigned kEffectTitle = 17318;
constexpr unsigned kEffectHint = 17319;

std::vector<SMusicRecord> CheckedAlbumMusic()
{
    std::vector<SMusicRecord> songs;
    if (AppResources().GetDataFolder().empty())
        return songs;
    const CAudioAlbum album(AppResources().DataPath("AudioAlbum.cfg"), false);
    for (const SAlbumEntry& entry : album.Entries())
        if (entry.checked)
            songs.push_back(SMusicRecord{entry.path, entry.duration});
    return songs;
}

} // namespace

int LayMusicTrack(CStoryTimeline& timeline, const std::vector<SMusicRecord>& songs)
{
    timeline.ClearTrack(kMusicTrack);
    timeline.musicList = songs;
    const std::uint32_t end = timeline.GetDuration();
    std::uint32_t m = 0;
    int laid = 0;
    while (m < end) {
        const std::uint32_t before = m;
        for (const SMusicRecord& song : songs) {
            if (m >= end)
                break;
            if (song.length == 0)
                continue;
            auto clip = std::make_unique<CAudioFileClip>(song.path.c_str());
            clip->start = m;
            clip->length = std::min(song.length, end - m);
            m += clip->length;
            if (timeline.AppendMusicClip(std::move(clip)) >= 0)
                ++laid;
        }
        // Songs all of length 0 lay nothing.
        if (m == before)
            break;
    }
    return laid;
}

CStoryEditorTabs::CStoryEditorTabs(CSkinLayoutFile* file) : CGraphPanel(file, kTabControls), musicSource(CheckedAlbumMusic)
{
}

CStoryEditorTabs::~CStoryEditorTabs()
{
    DropAlbum();
    for (CHintPane* pane : {m_musicPane.get(), m_projectPane.get(), m_textPane.get(), m_transitionPane.get()})
        DestroyPane(pane);
    m_musicPane.reset();
    m_projectPane.reset();
    m_textPane.reset();
    m_transitionPane.reset();
    m_background.reset();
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
    m_projectPane = std::make_unique<CHintPane>();
    m_musicPane = std::make_unique<CHintPane>();
    m_textPane = std::make_unique<CHintPane>();
    m_transitionPane = std::make_unique<CHintPane>();
    m_currentTab = 0;
    SelectTab(kTabProject);
    return 0;
}

CHintPane* CStoryEditorTabs::PaneOf(UINT tab) const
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

void CStoryEditorTabs::DropAlbum()
{
    if (m_transitionPane)
        m_transitionPane->SetContent(nullptr);
    m_albumView.reset();
    m_albumStore.reset();
}

void CStoryEditorTabs::ShowAlbum()
{
    DropAlbum();
    const std::string folder = AppResources().LocalizedPath("AlbumRes", nullptr);
    if (folder.empty() || !m_transitionPane || !m_transitionPane->GetSafeHwnd())
        return;
    const std::string path = folder + "/" + (m_transitionMode == 2 ? kEffectStoreName : kTransitionStoreName);
    m_albumStore = std::make_unique<CThumbnailStore>(path.c_str(), true, true, kAlbumStorePageBits, true);
    if (m_albumStore->GetCount() == 0) {
        // Without the album the pane keeps saying what it holds.
        m_albumStore.reset();
        return;
    }
    m_albumView = std::make_unique<CResourceAlbumView>(m_albumStore.get(), m_transitionMode == 2 ? kAlbumEffects : kAlbumTransitions);
    m_albumView->Album().Load(true);
    RECT place;
    m_transitionPane->GetClientRect(&place);
    if (!m_albumView->Create(m_transitionPane.get(), place)) {
        DropAlbum();
        return;
    }
    m_transitionPane->SetContent(m_albumView.get());
}

void CStoryEditorTabs::DestroyPane(CHintPane* pane)
{
    if (pane && pane == m_transitionPane.get())
        DropAlbum();
    if (pane && pane->GetSafeHwnd())
        pane->DestroyWindow();
    if (pane && m_shownPane == pane)
        m_shownPane = nullptr;
}

int CStoryEditorTabs::LivePanes() const
{
    int live = 0;
    for (CHintPane* pane : {m_musicPane.get(), m_projectPane.get(), m_textPane.get(), m_transitionPane.get()})
        if (pane && pane->GetSafeHwnd())
            ++live;
    return live;
}

void CStoryEditorTabs::SelectTab(UINT id)
{
    CHintPane* chosen = PaneOf(id);
    if (id == m_currentTab || !chosen || !GetSafeHwnd())
        return;
    if (auto* previous = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(m_currentTab))))
        previous->SetCheck(0);
    if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(id))))
        button->SetCheck(1);
    m_currentTab = id;
    // Every other pane's window goes; the transition pane's goes too when it changes its mode.
    for (CHintPane* pane : {m_musicPane.get(), m_projectPane.get(), m_textPane.get(), m_transitionPane.get()})
        if (pane != chosen || pane == m_transitionPane.get())
            DestroyPane(pane);
    unsigned title = kProjectTitle;
    unsigned hint = kProjectHint;
    switch (id) {
    case kTabMusic: title = kMusicTitle, hint = kMusicHint; break;
    case kTabText: title = kTextTitle, hint = kTextHint; break;
    case kTabTransition:
        m_transitionMode = 1;
        title = kTransitionTitle, hint = kTransitionHint;
        break;
    case kTabEffect:
        m_transitionMode = 2;
        title = kEffectTitle, hint = kEffectHint;
        break;
    default: break;
    }
    RECT client;
    GetClientRect(&client);
    const RECT place{m_tabLeft, m_tabTop, std::max<LONG>(client.right, m_tabLeft + 1),
                     std::max<LONG>(client.bottom, m_tabTop + 1)};
    if (!chosen->Create(this, place, kPaneColour))
        return;
    ++m_windowsMade;
    chosen->SetBorder(static_cast<int>(RGB(200, 211, 224)));
    chosen->SetTexts(AppResources().GetLanguageModule(), title, hint);
    m_shownPane = chosen;
    if (chosen == m_transitionPane.get())
        ShowAlbum();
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

int CStoryEditorTabs::ApplyMusicList(CStoryTimeline* timeline)
{
    if (!timeline || !timeline->musicRefill)
        return 0;
    const std::vector<SMusicRecord> songs = musicSource ? musicSource() : std::vector<SMusicRecord>();
    if (songs.empty())
        return 0;
    LayMusicTrack(*timeline, songs);
    timeline->musicRefill = 0;
    return 1;
}
