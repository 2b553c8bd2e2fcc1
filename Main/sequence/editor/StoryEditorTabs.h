#pragma once

// The tab container on the left of the storyboard editor: five skinned tab buttons ("Functions")
// over the place of the shown pane ("VideoTabRect"): the project settings, the music, the picture
// effects, the texts and the transitions. Only the chosen pane has a window; choosing a tab
// destroys the others' windows and makes the chosen one anew, so it is built from the project as
// it is now. The effect and transition tabs share one pane in two modes. Until the panes are
// built their places show what comes there. UI thread only.

#include "Main/sequence/storyboard/StoryTimeline.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <vector>

class CHintPane;
class CRasterImage;
class CResourceAlbumView;
class CThumbnailStore;

constexpr UINT kTabProject = 101;
constexpr UINT kTabTransition = 102;
constexpr UINT kTabMusic = 103;
constexpr UINT kTabEffect = 104;
constexpr UINT kTabText = 105;

class CStoryEditorTabs : public CGraphPanel
{
public:
    explicit CStoryEditorTabs(CSkinLayoutFile* file);
    ~CStoryEditorTabs() override;

    void SelectTab(UINT id);
    UINT CurrentTab() const { return m_currentTab; }
    // The pane whose window is shown (null before the first tab).
    CWnd* ShownPane() const { return m_shownPane; }
    // 1 transitions, 2 picture effects: the mode the transition pane was last made in.
    int TransitionMode() const { return m_transitionMode; }
    // How many pane windows were made so far (a tab chosen again is not made again).
    int PaneWindowsMade() const { return m_windowsMade; }
    // The pane windows that exist now.
    int LivePanes() const;
    // The album the transition pane shows (transitions or effects by its mode); null while another
    // tab is chosen or when the program has no such album.
    CResourceAlbumView* AlbumView() const { return m_albumView.get(); }

    // Lays the music track again from the checked music when the timeline asks for it (its
    // music-changed flag); without music to lay the track and the flag stay. 1 when laid.
    int ApplyMusicList(CStoryTimeline* timeline);
    // The checked music of the audio album; the tests answer for it.
    std::function<std::vector<SMusicRecord>()> musicSource;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CHintPane* PaneOf(UINT tab) const;
    void DestroyPane(CHintPane* pane);

    int m_tabLeft = 0;
    int m_tabTop = 0;
    UINT m_currentTab = 0;
    std::unique_ptr<CRasterImage> m_background;
    CWnd* m_shownPane = nullptr;
    std::unique_ptr<CHintPane> m_musicPane;
    std::unique_ptr<CHintPane> m_projectPane;
    std::unique_ptr<CHintPane> m_textPane;
    std::unique_ptr<CHintPane> m_transitionPane;
    int m_transitionMode = 1;
    int m_windowsMade = 0;
    // The transition pane's album and its store; made with the pane, gone with it.
    void ShowAlbum();
    void DropAlbum();
    std::unique_ptr<CThumbnailStore> m_albumStore;
    std::unique_ptr<CResourceAlbumView> m_albumView;
};

// Lays the songs end to end on the music track from 0 up to the timeline's length (the track is
// emptied first). The number of songs laid.
int LayMusicTrack(CStoryTimeline& timeline, const std::vector<SMusicRecord>& songs);
