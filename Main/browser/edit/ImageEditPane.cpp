/*
 * Passes tool bar clicks on to the picture canvas and keeps the buttons in step with what the
 * canvas allows. OnCommand sends the six turn, zoom and fit commands to ExecuteCommand, which
 * calls the canvas and then refreshes the buttons through UpdateButtons. Fix goes to the toggleFix
 * callback instead, and other ids go to the base panel. Until SetCanvas has given a canvas,
 * ExecuteCommand and UpdateButtons do nothing.
 */
#include "Main/browser/edit/ImageEditPane.h"

#include "Main/browser/edit/EditCommands.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/core/resources/AppResources.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/ui/windows/Cursor.h"

#include <cstdio>

namespace {

const SkinControlDesc kImageEditControls[] = {
    {"Imageedit", eLayoutGroup, 0, 0},
    {"RotateR", eLayoutButton, kEditRotateRight, 13002},
    {"RotateL", eLayoutButton, kEditRotateLeft, 13001},
    {"ZoomOut", eLayoutButton, kEditZoomOut, 13004},
    {"ZoomIn", eLayoutButton, kEditZoomIn, 13003},
    {"FitIn", eLayoutButton, kEditFitIn, 13013},
    {"RealSize", eLayoutButton, kEditRealSize, 13006},
    {"Fix", eLayoutButton, kEditFix, 13000},
    {"", 0, 0, 0},
};

} // namespace

CImageEditPane::CImageEditPane() : CGraphPanel("ImageEdit", kImageEditControls) {}

int CImageEditPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    // The lookup needs the base class's OnCreate to have succeeded; an id that yields no
    // CGraphButton is passed over.
    for (int id : {kEditZoomOut, kEditZoomIn})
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
    // Both callbacks must be set and return true. The early return also leaves the zoom tooltips
    // with their last text.
    if (isFixMode && isFixMode() && isTrackerTool && isTrackerTool()) {
        for (int id : {kEditRotateRight, kEditRotateLeft, kEditFitIn, kEditRealSize, kEditZoomOut, kEditZoomIn})
            enable(id, 0);
        return;
    }
    int zoomOut = 0, zoomIn = 0, fitIn = 0, realSize = 0, rotateL = 0, rotateR = 0;
    m_canvas->GetCommandStates(&zoomOut, &zoomIn, &fitIn, &realSize, &rotateL, &rotateR);
    enable(kEditZoomOut, zoomOut);
    enable(kEditFitIn, fitIn);
    enable(kEditRealSize, realSize);
    enable(kEditZoomIn, zoomIn);
    enable(kEditRotateRight, rotateR);
    enable(kEditRotateLeft, rotateL);
    // The zoom tooltips say the scale of the picture shown.
    using SZoomTip = std::pair<int, unsigned>;
    // Two decimals are kept, so a scale of 0.5 ends the tip in "1: 0.50]"; snprintf cuts a longer
    // text at 299 characters.
    for (auto [id, text] : {SZoomTip{kEditZoomIn, 13031u}, SZoomTip{kEditZoomOut, 13032u}}) {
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
    // Must come before the switch, so that the canvas doesn't act while a preview is pending.
    if (fix && discardFix)
        discardFix();
    switch (id) {
    case kEditRotateRight:
    // The comparison yields 1 for a left turn, the canvas's counterClockwise argument. Outside fix
    // mode the picture's file is turned, not just the working copy.
    case kEditRotateLeft: {
        CWaitCursor wait;
        if (fix)
            m_canvas->RotateWorking(id == kEditRotateLeft);
        else
            m_canvas->RotateFile(id == kEditRotateLeft);
        break;
    }
    case kEditFitIn:
    case kEditRealSize: m_canvas->SetFitMode(id == kEditFitIn); break;
    case kEditZoomOut:
    case kEditZoomIn: m_canvas->Zoom(id == kEditZoomIn); break;
    // An unknown id skips the button refresh.
    default: return;
    }
    UpdateButtons();
}

BOOL CImageEditPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == kEditFix) {
        if (toggleFix)
            toggleFix();
        return TRUE;
    }
    if (id == kEditRotateRight || id == kEditRotateLeft || id == kEditFitIn || id == kEditRealSize ||
        id == kEditZoomOut || id == kEditZoomIn) {
        ExecuteCommand(id);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}
