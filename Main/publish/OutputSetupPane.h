#pragma once

// The output workspace (skin layout "output": the bar "Upper" with the buttons "Setup", "Preview"
// and "Close"), which the main frame opens over its client area for printing, web albums and
// batch output. FIXME: the settings panels and the page view are not built yet; the window shows
// its layout and keeps the kind and option it was given; "Close" asks the frame to return
// (UM_CLOSE_MODE). UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <memory>

class COutputSetupPane : public CGraphPanel
{
public:
    COutputSetupPane();
    ~COutputSetupPane() override;

    // 0 print, 1 and 3 web album, 2 batch.
    void SetOutputKind(int kind) { m_kind = kind; }
    int GetOutputKind() const { return m_kind; }
    void SetOutputOption(int option) { m_option = option; }
    int GetOutputOption() const { return m_option; }
    void SetPrintSizeKey(int key) { m_printSizeKey = key; }
    int GetPrintSizeKey() const { return m_printSizeKey; }
    void LayoutMedia(int, int) {}

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CHintPane> m_page;
    int m_kind = 0;
    int m_option = 0;
    int m_printSizeKey = -1;
};
