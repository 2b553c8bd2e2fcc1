#pragma once

// The right pane's player for videos and music with the video tools, connected to the
// application: its background work, views, scene list and options.

#include "Main/browser/MediaEditSlot.h"

std::unique_ptr<IMediaEditPane> MakeFrameMediaEditPane(CWnd* parent, const SMediaEditList& list);
