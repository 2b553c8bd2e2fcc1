#pragma once

// The navigation column at the left of the main frame: the skin layout "Left" of the frame's
// layout file with its two mode buttons, the upper view in "TreeRect", the splitter "Split2" and
// the lower information panel in "TagEditRect". In collection mode the upper view is the media
// tree (or the calendar laid over its place) under the collection bar; in tag mode the tag tree
// under the tag bar; the search pane opens above either. The lower panel is the tag edit window
// (modes 1-4) or the tips panel (mode 0), and shows import progress while an import runs. Its
// mode, visibility and height and the calendar's kind are kept in the application options.
// UI thread only.

#include "Main/browser/tree/CalendarPlace.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <functional>
#include <memory>
#include <vector>

class CCalendarModel;
class CCalendarView;
class CCollectionContainer;
class CGraphSplitWnd;
class CLeftPane;
class CMediaTreeView;
class CSearchPane;
class CTagContainer;
class CTagEditWnd;
class CTagTreeView;
class CTreeArea;
class CTreeLayoutSnapshot;

// The application options the pane reads and keeps (Main.cfg [UIConfig]); the owner of the
// options hands them in, and they must outlive the pane.
struct SLeftPaneOptions
{
    int* infoWindow = nullptr;    // "InfoWnd": the lower panel shown
    int* showTagTips = nullptr;   // "ShowTagTips"
    int* infoViewMode = nullptr;  // "InfoViewMode": the lower panel's mode
    int calendarType = 0;         // "CalendarType": 0 none, 1 year, 2 month calendar at start
    int* calendarTypeOut = nullptr; // where "CalendarType" is written back when the pane closes
    int* tagEditHeight = nullptr; // "TagEditH": the lower panel's height, applied once
    int usedCdLabel = 0;          // "UsedCDLabel"
};

// Makes the tips panel in the state (0 tips, 1 import progress, 2 tag legend, 3 indexing
// progress, 4 a tip) as a child of the parent covering the rectangle (the application shell's
// class); null when it cannot be made.
using TipsPanelFactory = std::function<std::unique_ptr<CWnd>(CWnd* parent, const RECT& rect, int state)>;

// Makes the splitter "Split2" over the pane's layout file (the application shell's class).
using InfoSplitterFactory = std::function<std::unique_ptr<CGraphSplitWnd>(CSkinLayoutFile* file, CLeftPane* pane)>;

class CLeftPane : public CGraphPanel, public ICalendarPlace
{
public:
    CLeftPane(CSkinLayoutFile* file, const SLeftPaneOptions& options, InfoSplitterFactory makeSplitter);
    ~CLeftPane() override;

    // ---- the lower panel
    // Shows (1) or hides (0) the lower panel; with store set, "InfoWnd" follows. tagTips -1 keeps
    // the tag-tips setting.
    void ShowInfoPanelArea(int show, int store, int tagTips);
    // 1 when the lower panel is shown.
    int GetInfoPanelState() const;
    // The lower panel's mode: 0 tips panel, 1-4 tag edit window.
    int GetLowerPanelMode() const { return m_lowerPanelMode; }
    // The lower panel becomes the tips panel (mode 0, in tipsState) or the tag edit window with
    // layout mode - 1. While an import shows its progress only the progress states (1, 3) pass;
    // other requests beep.
    void ShowInfoPanel(int mode, const RECT* rect, int tipsState, int visible);
    // The tips panel (toTips) or back to the mode it replaced.
    void ToggleInfoPanel(int toTips, int tipsState, int visible);
    // The tag height "TagEditH" once the pane has grown taller than its layout.
    void ApplyStoredSplit();
    // The lower panel grows (the tree giving way) until the tips panel shows its last row.
    void FitLowerPanelToTips();
    CWnd* InfoPanel() const { return m_panel.get(); }
    CTagEditWnd* TagEdit() const { return m_tagEdit.get(); }
    // The selection changed: the tag edit window shows the selected media's values.
    void ShowSelectionTags();

    // 1 while the media tree (not the calendar or the tag tree) fills the upper view and offers
    // the tree's menu commands.
    int IsTagTipsOff() const { return IsTreeMode() && !IsCalendarShown(); }
    CGraphSplitWnd* Splitter() const { return m_splitter.get(); }
    CWnd* TreeArea() const { return m_tree.get(); }

    // ---- the upper view
    // Makes the media tree (and the tag panel's place) once the library exists.
    void EnsureViews();
    CMediaTreeView* MediaTree() const { return m_mediaTree.get(); }
    CTagTreeView* TagTree() const { return m_tagTree.get(); }
    CSearchPane* SearchPane() const { return m_searchPane.get(); }
    CCollectionContainer* CollectionBar() const { return m_collectionBar.get(); }
    CTagContainer* TagBar() const { return m_tagBar.get(); }
    // 1 in collection mode (no tag bar), 0 in tag mode.
    int IsTreeMode() const { return m_treeMode; }
    // Collection mode (1, button 101) or tag mode (0, button 102).
    void ShowTreeMode(int treeMode);
    // Opens the search pane above the upper view (mode 0 by text, 1 by picture; -1 the last used).
    void ShowSearchPane(int mode);
    void CloseSearchPane();
    // The node's item is marked in the media tree; with a calendar shown, the calendar shows it.
    void SelectEntry(int index);
    // The collection bar's delete: the current date's media with the calendar, else the node's.
    void DeleteCurrentMedia();

    // ---- the calendar (year 103, month 104)
    void ShowCalendar(int mode, int media) override;
    void CloseCalendar() override;
    int RefreshCalendar();
    int IsCalendarShown() const override { return m_calendarView != nullptr; }
    // 1 year, 0 month; -1 without a calendar.
    int CalendarMode() const;
    CCalendarView* Calendar() const { return m_calendarView.get(); }
    // The first visible media of the current node while a calendar shows; -1 otherwise.
    int GetCalendarStartMedia() const override;
    // 1 year, 2 month, 0 none into "CalendarType".
    void SaveCalendarType();
    // The month calendar widens a pane of its design width to 320 pixels; the normal view gives
    // the design width back.
    int IsAtDesignWidth() const override;
    void WidenForMonthCalendar() override;
    void NarrowToDesignWidth() override;
    int IsCalendarWidened() const override;

    // ---- imports
    // Progress in the lower panel while an import (kind 0) or picture indexing (kind 1) runs: the
    // tips panel in its progress state covers the lower panel, which is shown for the time.
    void ShowProgressTips(int kind);
    // The tips panel when it shows that state (1 or 3) and is visible; null otherwise.
    CWnd* GetVisibleTipsPanel(int state) const;
    // Ends the progress display: the lower panel's mode and visibility come back.
    void RestoreInfoPanel();
    int IsBusy() const { return m_busy; }
    // How the tips panel is made; the shell sets it before the pane is created.
    static TipsPanelFactory tipsPanelFactory;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PauseScan(int pause);
    void MakeLowerPanel(int mode, int tipsState);
    void DropLowerPanel();
    void SetBar(CGraphPanel* bar);
    // The collection bar over the media tree, when the skin has its layout.
    void MakeCollectionBar();
    void SwitchToTags();
    void SwitchToCollections();
    void ShowUpperFill(CWnd* fill);
    int TagTipsOn() const;

    SLeftPaneOptions m_options;
    InfoSplitterFactory m_makeSplitter;
    std::unique_ptr<CGraphSplitWnd> m_splitter;
    std::unique_ptr<CHintPane> m_tree;
    std::unique_ptr<CHintPane> m_panel;
    std::unique_ptr<CTreeArea> m_area;
    std::unique_ptr<CMediaTreeView> m_mediaTree;
    std::unique_ptr<CTagTreeView> m_tagTree;
    std::unique_ptr<CSearchPane> m_searchPane;
    std::unique_ptr<CCollectionContainer> m_collectionBar;
    std::unique_ptr<CTagContainer> m_tagBar;
    // The media tree's shape when the pane switched to the tags, handed to the tag tree.
    std::unique_ptr<CTreeLayoutSnapshot> m_layoutSnapshot;
    std::unique_ptr<CCalendarModel> m_calendarModel;
    std::unique_ptr<CCalendarView> m_calendarView;
    std::unique_ptr<CTagEditWnd> m_tagEdit;
    std::unique_ptr<CWnd> m_tips;
    int m_treeMode = 1;
    int m_searchType = 0;
    int m_lowerPanelMode = 1;
    int m_storedPanelMode = 1;
    int m_infoShown = 1;
    int m_tipsState = -1;
    int m_busy = 0;
    int m_wasTagMode = 0;
    int m_savedInfoState = -1;
    int m_olderInfoState = -1;
    int m_savedNodeIndex = 0;
    int m_splitApplied = 0;
    int m_calendarBeforeTags = 0;
    int m_calendarWideWidth = 320;
    int m_designWidth = 0;
};
