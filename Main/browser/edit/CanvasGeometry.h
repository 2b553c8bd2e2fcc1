#pragma once

// Where the picture canvas of edit mode puts a picture: the area it fits pictures into, the nine
// zoom steps, the view rectangle of a zoomed picture and the visible part of it while panning.
// Plain arithmetic on client and picture sizes, so that it can be checked without a window.

#include "Platform/base/WinTypes.h"

// Zoom steps in eighths of the picture's size: 12.5% ... 200%; step 6 is the actual size.
constexpr int kCanvasZoomSteps = 9;
constexpr int kCanvasZoomFactors[kCanvasZoomSteps] = {1, 2, 3, 4, 5, 6, 8, 12, 16};
constexpr const char* kCanvasZoomLabels[kCanvasZoomSteps] = {"12.5%", "25%", "37.5%", "50%", "62.5%",
                                                             "75%",   "100%", "150%", "200%"};
constexpr int kCanvasActualSizeStep = 6;
// The strip of buttons along the canvas's bottom edge.
constexpr int kCanvasStripHeight = 23;

// The box pictures are fitted into: the client less margins for the frame and the button strip.
SIZE CanvasPictureArea(int clientWidth, int clientHeight);
// The picture's size at a zoom step (0-8, clamped).
SIZE CanvasZoomedSize(int width, int height, int step);
// The picture fitted into the area (never enlarged), centred, moved 8 right and 12 down.
RECT CanvasFitView(int width, int height, int clientWidth, int clientHeight);
// The fitted size against the size at the step: 0 equal, -1 the step is smaller in either
// direction, else 1.
int CanvasZoomCompare(int width, int height, int clientWidth, int clientHeight, int step);
// The step a zoom in (or out) from the fitted picture goes to: steps of the fitted size are skipped.
int CanvasZoomStepFromFit(int width, int height, int clientWidth, int clientHeight, bool zoomIn);
// Where a picture of the displayed size is drawn: centred when it is smaller than the area in a
// direction, else across the area.
RECT CanvasZoomView(int displayedWidth, int displayedHeight, int clientWidth, int clientHeight);
// The view-sized part of the displayed picture centred on (cx, cy) (fractions of its size), kept
// inside the picture.
RECT CanvasSourceAt(double cx, double cy, int displayedWidth, int displayedHeight, const RECT& view);
// The rectangle moved back inside the displayed picture (left and top never below 0).
RECT CanvasClampSource(RECT source, int displayedWidth, int displayedHeight);
// The middle of the visible part as fractions of the displayed picture; (0.5, 0.5) without one.
void CanvasCentreOf(const RECT& source, int displayedWidth, int displayedHeight, double* cx, double* cy);
// A zoomed picture larger than the area in either direction can be panned.
bool CanvasCanPan(int width, int height, int clientWidth, int clientHeight, bool fitMode, int step);
