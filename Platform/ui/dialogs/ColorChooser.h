#pragma once

// The colour dialog, in the shape of the system's call: the current colour and 16 custom colours
// in, the chosen colour out; the custom colours the user kept come back too. Colours are COLORREF
// values (red in the lowest byte).

#include "Platform/base/WinTypes.h"

struct HWND__;

constexpr UINT CC_RGBINIT = 0x0001;  // open on the given colour
constexpr UINT CC_ANYCOLOR = 0x0100; // every colour may be chosen (always so here)

struct ChooseColorRequest
{
    HWND__* owner = nullptr;
    COLORREF result = 0;           // in: the current colour; out: the chosen one
    COLORREF* customColors = nullptr; // 16 entries, read and written; may be null
    UINT flags = CC_RGBINIT | CC_ANYCOLOR;
};

// Shows the dialog modally on the UI thread: true when a colour was chosen; false when cancelled
// or when no dialog can be shown (the request is then left alone).
bool ChooseColor(ChooseColorRequest& request);

// For runs without anyone to answer (tests): the hook stands for the dialog.
using ChooseColorHook = bool (*)(ChooseColorRequest& request);
ChooseColorHook SetChooseColorHook(ChooseColorHook hook);
