#pragma once

// The right half of the main window: the tool bars "Right1" (the browse and edit mode buttons) and
// "Right2" (sort, select all, search, delete, thumbnail layout, zoom) above the list area
// "ListRect" of the frame's layout file. FIXME: the browse views and the edit windows are not
// built yet and the thumbnail layouts are not used here yet; the pane shows its layout, and the
// list area says that the library holds nothing to show. UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <memory>

class CRightPane : public CGraphPanel
{
public:
    explicit CRightPane(CSkinLayoutFile* file);
    ~CRightPane() override;

    // The top of the list area, below the tool bars.
    int ListTop() const { return m_listTop; }

    // Picture-edit mode: the first selected media shown large, the list a strip beside it.
    int IsEditMode() const { return m_editMode; }
    void EnterPictureEdit();
    void LeaveFullEdit();
    // The combine bar of the edit windows is open (the full edit state the frame returns from).
    int HasCombineBar() const { return m_editMode; }
    // Enables (1) or disables (0) the pane's tool bar buttons.
    void SetButtonState(int flag);
    void ResetActiveView() {}
    void ReloadItems(int scrollMode);
    void OnEditMode(UINT id);
    void EnsureFirstSelectedVisible() {}
    void FocusActiveView();
    void StopPreview() {}
    // The first selected media's position in the list, -1 when nothing is selected.
    int GetFirstSelectedIndex() const { return -1; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CHintPane> m_list;
    int m_listTop = 0;
    COLORREF m_listColour = RGB(255, 255, 255);
    int m_editMode = 0;
};
