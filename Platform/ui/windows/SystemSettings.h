#pragma once

// Values the desktop decides: taken from its settings where it has them, else the usual defaults
// of the system the program was written for. UI thread only.

#include "Platform/ui/drawing/GdiTypes.h"

// Lines scrolled per wheel notch; -1 means a page per notch. 3 without a desktop setting.
int GetWheelScrollLines();
// The most time between two clicks of a double click, in ms; 500 without a desktop setting.
UINT GetDoubleClickTime();
// The font of messages and dialogs (the desktop's general font), as a logical font with a negative
// (pixel) height. Without a desktop it is an 11-pixel Tahoma.
void GetMessageFont(LOGFONT* font);
