#pragma once

// The right pane's player for videos and music with the video tools, connected to the
// application: its background work, views, scene list and options.

#include "Main/browser/host/MediaEditSlot.h"

struct SVideoToolsHost;

// What the video tools ask of the program, answered by the frame and theApp (no player).
SVideoToolsHost MakeFrameVideoToolsHost();

std::unique_ptr<IMediaEditPane> MakeFrameMediaEditPane(CWnd* parent, const SMediaEditList& list);
