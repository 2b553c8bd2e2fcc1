#pragma once

// The tab container on the left of the storyboard editor: five skinned tab buttons ("Functions")
// over the place of the shown pane ("VideoTabRect"): the project settings, the music, the picture
// effects, the texts and the transitions. Only the chosen pane has a window; choosing a tab
// destroys the others' windows and makes the chosen one anew, so it is built from the project as
// it is now. The effect and transition tabs share one pane in two modes. The panes act on the
// storyboard the editor borrowed (SetStoryboard). UI thread only.

#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMusicPane;
class CProjectSettingsPane;
class CRasterImage;
class CTextClipPane;
class CTransitionPane;

constexpr UINT kTabProject = 101;
constexpr UINT kTabTransition = 102;
constexpr UINT kTabMusic = 103;
constexpr UINT kTabEffect = 104;
constexpr UINT kTabText = 105;

class CStoryEditorTabs : public CGraphPanel
{
public:
    // settingsPath: SBProjSetting.cfg; albumPath: AudioAlbum.cfg (both of the data folder when empty).
    explicit CStoryEditorTabs(CSkinLayoutFile* file, std::string settingsPath = std::string(),
                              std::string albumPath = std::string());
    ~CStoryEditorTabs() override;

    // The storyboard and the player the panes act on; the shown pane is made again for them.
    void SetStoryboard(CStoryboardView* view, CPlayerControlBar* player, std::function<void(int, int)> resizePlayer);
    SStoryEditorLink& Link() { return m_link; }
    CProjectSettingsPane* ProjectPane() const { return m_projectPane.get(); }
    CMusicPane* MusicPane() const { return m_musicPane.get(); }
    CTextClipPane* TextPane() const { return m_textPane.get(); }
    CTransitionPane* TransitionPane() const { return m_transitionPane.get(); }

    void SelectTab(UINT id);
    // A double click on the storyboard: the transition at a slot or a clip's picture effect chosen
    // in its album, or a clip's caption in the text tab (parts as the view's showPart names them).
    void ShowPart(int part, int index);
    UINT CurrentTab() const { return m_currentTab; }
    // The pane whose window is shown (null before the first tab).
    CWnd* ShownPane() const { return m_shownPane; }
    // 1 transitions, 2 picture effects: the mode the transition pane was last made in.
    int TransitionMode() const { return m_transitionMode; }
    // How many pane windows were made so far (a tab chosen again is not made again).
    int PaneWindowsMade() const { return m_windowsMade; }
    // The pane windows that exist now.
    int LivePanes() const;

    // Lays the music track again from the checked music when the timeline asks for it (its
    // music-changed flag): with nothing checked the track is emptied. Without an audio album to
    // ask, the track and the flag stay. 1 when laid.
    int ApplyMusicList(CStoryTimeline* timeline);
    // The checked music of the audio album (the music pane's), none when there is no album; the
    // tests answer for it.
    std::function<std::optional<std::vector<SMusicRecord>>()> musicSource;
    // Opens the help at a topic.
    std::function<void(int)> showHelp;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGraphPanel* PaneOf(UINT tab) const;
    void DestroyPane(CGraphPanel* pane);
    std::vector<CGraphPanel*> Panes() const;
    std::optional<std::vector<SMusicRecord>> CheckedAlbumMusic() const;

    int m_tabLeft = 0;
    int m_tabTop = 0;
    UINT m_currentTab = 0;
    std::unique_ptr<CRasterImage> m_background;
    CWnd* m_shownPane = nullptr;
    SStoryEditorLink m_link;
    std::string m_settingsPath;
    std::string m_albumPath;
    std::unique_ptr<CMusicPane> m_musicPane;
    std::unique_ptr<CProjectSettingsPane> m_projectPane;
    std::unique_ptr<CTextClipPane> m_textPane;
    std::unique_ptr<CTransitionPane> m_transitionPane;
    int m_transitionMode = 1;
    int m_windowsMade = 0;
};

// Lays the songs end to end on the music track from 0 up to the timeline's length (the track is
// emptied first). The number of songs laid.
int LayMusicTrack(CStoryTimeline& timeline, const std::vector<SMusicRecord>& songs);
