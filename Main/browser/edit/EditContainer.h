#pragma once

// Fix mode's place in the right pane: the fix pane on the left, the image canvas (taken over from
// the right pane, which keeps owning it) on the right, and the back pane over the main window's
// top left corner for as long as the container lives. UI thread only.

#include "Platform/ui/windows/Wnd.h"

#include <memory>

class CFixBackPane;
class CFixPane;
class CImageCanvas;

class CEditContainer : public CWnd
{
public:
    CEditContainer();
    ~CEditContainer() override;
    BOOL Create(CWnd* parent, DWORD style, const RECT& rect, CImageCanvas* canvas);
    using CWnd::Create;
    CFixPane* FixPane() const { return m_fixPane.get(); }
    // Null when there is no main window or the skin has no back pane.
    CFixBackPane* BackPane() const { return m_backPane.get(); }
    int FixPaneHeight() const;
    int IsTrackerToolActive() const;
    // After another picture was shown: sliders back to 0, size edits refilled, no effect checked.
    void ResetFixPane();
    // The tool remembered in the option FixIndex.
    void SelectFixTool();

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    // Escape on the picture or the tools (it comes up from them) is the fix pane's Back.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void CreateBackPane();

    CImageCanvas* m_canvas = nullptr;
    std::unique_ptr<CFixPane> m_fixPane;
    std::unique_ptr<CFixBackPane> m_backPane;
};
