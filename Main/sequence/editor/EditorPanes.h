#pragma once

// The skinned panes of the storyboard editor's upper area, all built on the editor's "VideoEdit"
// layout file: the area itself ("MarginL1" ... "MarginR1") with the splitter "SplitH" between the
// tab pane ("LeftTop", holding the tab container) and the player pane ("RightTop", holding the
// preview player), and the splitter "SplitV" under the area. UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/GraphSplitWnd.h"

#include <memory>
#include <string>

class CPlayerControlBar;
class CStoryEditorTabs;

class CStorySplitWnd : public CGraphSplitWnd
{
public:
    explicit CStorySplitWnd(CSkinLayoutFile* file);
};

class CEditorUpperPane : public CGraphPanel
{
public:
    explicit CEditorUpperPane(CSkinLayoutFile* file);
    ~CEditorUpperPane() override;
    // The splitter "SplitH" between the two panes (side by side; the tab pane takes up changes).
    BOOL CreateSplitter(CWnd* tabPane, CWnd* playerPane);
    CGraphSplitWnd* SplitH() const { return m_splitH.get(); }

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    std::unique_ptr<CGraphSplitWnd> m_splitH;
};

class CTabHostPane : public CGraphPanel
{
public:
    explicit CTabHostPane(CSkinLayoutFile* file);
    ~CTabHostPane() override;
    CStoryEditorTabs* Tabs() const { return m_tabs.get(); }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    int GroupHeight() const;
    std::unique_ptr<CStoryEditorTabs> m_tabs;
};

class CPlayerHostPane : public CGraphPanel
{
public:
    // settingsPath: SBProjSetting.cfg, for the player's volume.
    CPlayerHostPane(CSkinLayoutFile* file, std::string settingsPath);
    ~CPlayerHostPane() override;
    CPlayerControlBar* Player() const { return m_player.get(); }
    int TopMargin() const { return m_topMargin; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    std::string m_settingsPath;
    int m_topMargin = 0;
    std::unique_ptr<CPlayerControlBar> m_player;
};
