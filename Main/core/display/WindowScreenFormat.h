#pragma once

// The window layer's answer to the screen format that the rooms below it ask for.

#include "Main/core/util/ScreenFormat.h"

// The primary screen's size and depth, for SetScreenFormatSource: the program registers it at
// start-up so that the rooms below the window layer make their pictures for the screen.
SScreenFormat WindowScreenFormat();
