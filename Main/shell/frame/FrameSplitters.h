#pragma once

// The three splitters of the main window, each a skinned splitter with the look of one group of
// its owner's layout file and one button command: "Split1" between the left pane and the margin
// window (its button collapses the left pane), "StorySplit" between the right pane and the
// storyboard pane (its button closes the storyboard), "Split2" inside the left pane (its button
// hides the information panel). UI thread only.

#include "Main/ui/controls/GraphSplitWnd.h"

class CMainSplitter : public CGraphSplitWnd
{
public:
    // On the frame's layout file; the bar stands where the file puts "Split1".
    explicit CMainSplitter(CSkinLayoutFile* file);
    // Command 101: the left pane and the bar go, the margin window takes the whole width.
    void OnCollapseLeft();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CStorySplitter : public CGraphSplitWnd
{
public:
    // On the storyboard pane's layout file, for the margin window's client rectangle.
    CStorySplitter(CSkinLayoutFile* file, const RECT& rect);
    // Command 103: the storyboard pane closes unless its save question is cancelled.
    void OnCloseStoryboard();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CLeftSplitter : public CGraphSplitWnd
{
public:
    // On the left pane's layout file (the frame's), for the pane's client rectangle.
    CLeftSplitter(CSkinLayoutFile* file, const RECT& rect);
    // Command 102: the left pane's lower panel hides and the frame's "TagToggle2" can show it again.
    void OnHideInfoPanel();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
