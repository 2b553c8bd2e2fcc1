#pragma once

// The tool bar of edit mode (skin layout "ImageEdit"): turn right and left, zoom out and in, fit,
// actual size and Fix, each enabled as the canvas allows, with the zoom tooltips giving the scale.

#include "Main/ui/controls/GraphPanel.h"

#include <functional>

class CImageCanvas;

class CImageEditPane : public CGraphPanel
{
public:
    CImageEditPane();
    void SetCanvas(CImageCanvas* canvas) { m_canvas = canvas; }
    // Before a command in fix mode the fix pane drops its pending preview; true while the tracker
    // tools (crop, red-eye) hold the canvas.
    std::function<void()> discardFix;
    std::function<bool()> isTrackerTool;
    std::function<bool()> isFixMode;
    std::function<void()> toggleFix;
    void UpdateButtons();
    void ExecuteCommand(UINT id);

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CImageCanvas* m_canvas = nullptr;
};
