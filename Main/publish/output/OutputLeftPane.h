#pragma once

// The output workspace's left column (group "Margin1" of the main layout): the settings panel of
// the output kind (print or web album) at its top, the column's face around it. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

class COutputLeftPane : public CGraphPanel
{
public:
    // EMyUIError when the main layout cannot be read.
    COutputLeftPane();

    using CGraphPanel::Create;
    BOOL Create(CWnd* parent, const RECT& rect);
    // The column's width in the layout (230 when the layout has no "Margin1").
    int ColumnWidth() const;
    // The settings panel; it takes the column's width and its height up to maxHeight (0: all of
    // it); the column's face shows below.
    void SetPanel(CWnd* panel, int maxHeight);

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    void PlacePanel(int cx, int cy);

    CWnd* m_panel = nullptr;
    int m_maxHeight = 0;
};
