#include "Main/browser/edit/ImageEditPane.h"

#include "Main/browser/edit/ImageCanvas.h"
#include "Main/core/resources/AppResources.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/ui/windows/Cursor.h"

#include <cstdio>

namespace {

const SkinControlDesc kImageEditControls[] = {
    {"Imageedit", eLayoutGroup, 0, 0},
    {"RotateR", eLayoutButton, 101, 13002},
    {"RotateL", eLayoutButton, 102, 13001},
    {"ZoomOut", eLayoutButton, 111, 13004},
    {"ZoomIn", eLayoutButton, 112, 13003},
    {"FitIn", eLayoutButton, 105, 13013},
    {"RealSize", eLayoutButton, 106, 13006},
    {"Fix", eLayoutButton, 103, 13000},
    {"", 0, 0, 0},
};

} // namespace

CImageEditPane::CImageEditPane() : CGraphPanel("ImageEdit", kImageEditControls) {}

int CImageEditPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    for (int id : {111, 112})
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(id)))
            button->SetAutoRepeat(1);
    return 0;
}

void CImageEditPane::UpdateButtons()
{
    if (!m_canvas)
        return;
    auto enable = [&](int id, int on) {
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(id)))
            button->Enable(on ? 1 : 0, 1);
    };
    if (isFixMode && isFixMode() && isTrackerTool && isTrackerTool()) {
        for (int id : {101, 102, 105, 106, 111, 112})
            enable(id, 0);
        return;
    }
    int zoomOut = 0, zoomIn = 0, fitIn = 0, realSize = 0, rotateL = 0, rotateR = 0;
    m_canvas->GetCommandStates(&zoomOut, &zoomIn, &fitIn, &realSize, &rotateL, &rotateR);
    enable(111, zoomOut);
    enable(105, fitIn);
    enable(106, realSize);
    enable(112, zoomIn);
    enable(101, rotateR);
    enable(102, rotateL);
    // The zoom tooltips say the scale of the picture shown.
    for (auto [id, text] : {std::pair{112, 13031u}, std::pair{111, 13032u}}) {
        char tip[300];
        std::snprintf(tip, sizeof tip, "%s 1: %.2f]", AppResources().LoadUIString(text), m_canvas->GetScale());
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(id)))
            UpdateSkinToolTipText(button, tip);
    }
}

void CImageEditPane::ExecuteCommand(UINT id)
{
    if (!m_canvas)
        return;
    const bool fix = isFixMode && isFixMode();
    if (fix && discardFix)
        discardFix();
    switch (id) {
    case 101:
    case 102: {
        CWaitCursor wait;
        if (fix)
            m_canvas->RotateWorking(id == 102);
        else
            m_canvas->RotateFile(id == 102);
        break;
    }
    case 105:
    case 106: m_canvas->SetFitMode(id == 105); break;
    case 111:
    case 112: m_canvas->Zoom(id == 112); break;
    default: return;
    }
    UpdateButtons();
}

BOOL CImageEditPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == 103) {
        if (toggleFix)
            toggleFix();
        return TRUE;
    }
    if (id == 101 || id == 102 || id == 105 || id == 106 || id == 111 || id == 112) {
        ExecuteCommand(id);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}
