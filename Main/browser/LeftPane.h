#pragma once

// The navigation column at the left of the main frame: the skin layout "Left" of the frame's
// layout file with its two mode buttons, the upper view in "TreeRect", the splitter "Split2" and
// the lower information panel in "TagEditRect". The upper view shows the media tree ("Library")
// or the tag panel ("Tags"), with the search pane above either while it is open. FIXME: the
// calendar, tag edit window and tips panel are not built yet; the lower panel keeps its
// visibility the way the frame and the splitter ask for it. UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <functional>
#include <memory>

class CGraphSplitWnd;
class CLeftPane;
class CMediaTreeView;
class CSearchPane;
class CTagTreeView;
class CTreeArea;

// The application options the pane reads and keeps (Main.cfg [UIConfig]); the owner of the
// options hands them in, and they must outlive the pane.
struct SLeftPaneOptions
{
    int* infoWindow = nullptr;   // "InfoWnd": the lower panel shown
    int* showTagTips = nullptr;  // "ShowTagTips"
    int* infoViewMode = nullptr; // "InfoViewMode": the lower panel's mode
    int calendarType = 0;        // "CalendarType": 0 none, 1 year, 2 month calendar at start
};

// Makes the tips panel in the state (1 import progress, 3 indexing progress) as a child of the
// parent covering the rectangle (the application shell's class); null when it cannot be made.
using TipsPanelFactory = std::function<std::unique_ptr<CWnd>(CWnd* parent, const RECT& rect, int state)>;

// Makes the splitter "Split2" over the pane's layout file (the application shell's class).
using InfoSplitterFactory = std::function<std::unique_ptr<CGraphSplitWnd>(CSkinLayoutFile* file, CLeftPane* pane)>;

class CLeftPane : public CGraphPanel
{
public:
    CLeftPane(CSkinLayoutFile* file, const SLeftPaneOptions& options, InfoSplitterFactory makeSplitter);
    ~CLeftPane() override;

    // Shows (1) or hides (0) the lower panel; with store set, "InfoWnd" follows. tagTips -1 keeps
    // the tag-tips setting.
    void ShowInfoPanelArea(int show, int store, int tagTips);
    // 1 when the lower panel is shown.
    int GetInfoPanelState() const;
    // The lower panel's mode: 0 tips panel, 1-4 tag edit window.
    int GetLowerPanelMode() const { return m_lowerPanelMode; }
    void ShowInfoPanel(int mode, const RECT* rect, int tipsState, int visible);
    // 1 while the media tree (not the calendar) fills the upper view, which offers the tree's menu
    // commands; always so until the calendar is built.
    int IsTagTipsOff() const { return 1; }
    CGraphSplitWnd* Splitter() const { return m_splitter.get(); }
    CWnd* TreeArea() const { return m_tree.get(); }

    // Makes the media tree (and the tag panel's place) once the library exists.
    void EnsureViews();
    CMediaTreeView* MediaTree() const { return m_mediaTree.get(); }
    CTagTreeView* TagTree() const { return m_tagTree.get(); }
    CSearchPane* SearchPane() const { return m_searchPane.get(); }
    // 1 while the media tree shows, 0 while the tag panel does.
    int IsTreeMode() const { return m_treeMode; }
    // Shows the media tree (1) or the tag panel (0), as the two mode buttons do.
    void ShowTreeMode(int treeMode);
    // Opens the search pane above the upper view (mode 0 by text, 1 by picture; -1 the last used).
    void ShowSearchPane(int mode);
    void CloseSearchPane();
    CWnd* InfoPanel() const { return m_panel.get(); }

    // Progress in the lower panel while an import (kind 0) or picture indexing (kind 1) runs: the
    // tips panel in its progress state covers the lower panel, which is shown for the time.
    void ShowProgressTips(int kind);
    // The tips panel when it shows that state (1 or 3) and is visible; null otherwise.
    CWnd* GetVisibleTipsPanel(int state) const;
    // Ends the progress display: the tips panel goes and the lower panel is shown or hidden as
    // before it came.
    void RestoreInfoPanel();
    // How the tips panel is made; the shell sets it before the pane is created.
    static TipsPanelFactory tipsPanelFactory;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    SLeftPaneOptions m_options;
    InfoSplitterFactory m_makeSplitter;
    std::unique_ptr<CGraphSplitWnd> m_splitter;
    std::unique_ptr<CHintPane> m_tree;
    std::unique_ptr<CHintPane> m_panel;
    std::unique_ptr<CTreeArea> m_area;
    std::unique_ptr<CMediaTreeView> m_mediaTree;
    std::unique_ptr<CTagTreeView> m_tagTree;
    std::unique_ptr<CSearchPane> m_searchPane;
    int m_treeMode = 1;
    int m_searchType = 0;
    int m_lowerPanelMode = 1;
    int m_infoShown = 1;
    std::unique_ptr<CWnd> m_tips;
    int m_tipsState = -1;
    int m_shownBeforeTips = -1;
};
