#pragma once

// The command numbers of edit mode, each named once: the tool bar's buttons above the canvas, the
// canvas's own menu, and the fix pane's tools, buttons and the controls its tools make. The three
// are separate windows, so their numbers may meet.

#include "Platform/base/WinTypes.h"

// The tool bar (skin layout "ImageEdit"); the canvas's menu asks it for the same commands.
enum eEditBarCommand : UINT
{
    kEditRotateRight = 101,
    kEditRotateLeft = 102,
    kEditFix = 103,
    kEditFitIn = 105,
    kEditRealSize = 106,
    kEditZoomOut = 111,
    kEditZoomIn = 112,
};

// The canvas's context menu, its zoom steps following one another from the first, and its buttons.
enum eCanvasCommand : UINT
{
    kCanvasSlideshow = 101,
    kCanvasShowOnDisc = 102,
    kCanvasRotateLeft = 103,
    kCanvasRotateRight = 104,
    kCanvasWallpaper = 105,
    kCanvasRefreshThumbnail = 106,
    kCanvasZoomIn = 107,
    kCanvasZoomOut = 108,
    kCanvasFitIn = 109,
    kCanvasRealSize = 110,
    // The strip's arrows on the canvas.
    kCanvasNextButton = 501,
    kCanvasBackButton = 502,
    kCanvasFirstZoomStep = 1000,
};

// The fix pane (skin layout "Fix"): its seven tools, its four buttons, and the controls a tool
// makes in the "Func" area, numbered on from the first of each kind.
enum eFixPaneCommand : UINT
{
    kFixPaneRedEye = 103,
    kFixPaneFun = 104,
    kFixPaneBright = 105,
    kFixPaneSharpen = 106,
    kFixPaneSaturation = 107,
    kFixPaneResize = 108,
    kFixPaneCrop = 109,
    kFixPaneReset = 113,
    kFixPaneOk = 114,
    kFixPaneBack = 115,
    kFixPaneSave = 116,
    kFixPaneEffectList = 501,
    kFixPaneFirstSlider = 601,
    kFixPaneFirstRadio = 701,
    kFixPaneLastRadio = 708,
    kFixPaneFirstValue = 801,
    kFixPaneWidthEdit = 901,
    kFixPaneHeightEdit = 902,
};
