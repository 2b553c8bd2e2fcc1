#pragma once

// The full-window storyboard editor (skin layout "VideoEdit"), which the main frame opens over its
// client area: the top bar with "Back" and "Export", the upper area with the tab container on the
// left and the preview player on the right (splitter "SplitH" between them), the splitter "SplitV",
// and the storyboard bar along the bottom, which shows the storyboard pane's view while the editor
// is open. "Back" asks the frame to return (UM_CLOSE_MODE), which gives the view back to the pane.
// The player's video area keeps its size between openings (the project settings' PlayerWidth and
// PlayerHeight). UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <string>

class CEditorUpperPane;
class CPlayerControlBar;
class CPlayerHostPane;
class CStoryboardPane;
class CStoryCommandBar;
class CStoryEditorTabs;
class CStorySplitWnd;
class CStoryTimeline;

class CStoryEditorFrame : public CGraphPanel
{
public:
    explicit CStoryEditorFrame(const char* layoutName = "VideoEdit");
    ~CStoryEditorFrame() override;

    // Shows the pane's storyboard in the editor, with the player on its timeline.
    void BorrowStoryboard(CStoryboardPane* pane);
    // Gives the player a video area of width x height (the splitters clamp it by their minimums).
    void SetSplitterPositions(int width, int height);

    CStoryCommandBar* CommandBar() const { return m_commandBar.get(); }
    CPlayerControlBar* Player() const;
    CStoryEditorTabs* Tabs() const;
    CPlayerHostPane* PlayerHost() const { return m_playerHost.get(); }
    CEditorUpperPane* UpperPane() const { return m_upperPane.get(); }

    // Answers nonzero (after telling the user) while a folder scan or picture analysis runs.
    std::function<int()> backgroundBusy;
    // Opens the help at a topic (the panes' help buttons).
    std::function<void(int)> showHelp;
    // The snapshot settings dialog's answer before a snapshot (tests stand in for the dialog):
    // IDOK to go on. Unset, the dialog runs.
    std::function<int(CWnd* parent)> askSnapshotSettings;
    // The library views show the library again after a snapshot joined it.
    std::function<void()> refreshViews;

    // The video's right-click "Take a Snapshot": the storyboard's frame the player shows, as a JPEG
    // in the snapshot folder (the snapshot settings' size rule), added to the library.
    // The file's path; empty when nothing was written (busy, cancelled, nothing to show).
    std::string TakeSnapshot();
    // Where the player's volume is kept (SBProjSetting.cfg of the data folder when empty).
    std::string settingsPath;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Export();
    // The player's Play: the music list changed since the last play is laid first.
    void ApplyMusicBeforePlay();
    CStoryTimeline* Timeline() const;

    std::unique_ptr<CEditorUpperPane> m_upperPane;
    int m_firstSize = 1;
    std::unique_ptr<CStorySplitWnd> m_splitV;
    std::unique_ptr<CPlayerHostPane> m_playerHost;
    std::unique_ptr<class CTabHostPane> m_tabHost;
    std::unique_ptr<CStoryCommandBar> m_commandBar;
    CStoryboardPane* m_pane = nullptr;
};
