#pragma once

// The colour chooser, in the shape of the system's call: a start colour and 16 custom colours in,
// the chosen colour out (colours as COLORREF, 0x00BBGGRR). The custom colours the user set in the
// dialog come back in the same array.

#include "Platform/base/WinTypes.h"

struct HWND__;

constexpr DWORD CC_RGBINIT = 0x0001;  // the dialog starts on rgbResult
constexpr DWORD CC_FULLOPEN = 0x0002; // the full colour choice is shown at once

struct CHOOSECOLORA
{
    HWND__* hwndOwner = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr; // 16 entries
    DWORD Flags = 0;
    // Where the dialog's top-left corner goes (screen coordinates); negative: centred on the owner.
    int x = -1;
    int y = -1;
};

// Shows the chooser modally on the UI thread: TRUE with rgbResult set on OK; FALSE when cancelled
// or when no dialog can be shown.
BOOL ChooseColorA(CHOOSECOLORA* request);

// For runs without anyone to answer (tests): the hook stands for the dialog.
using ChooseColorHook = BOOL (*)(CHOOSECOLORA* request);
ChooseColorHook SetChooseColorHook(ChooseColorHook hook);
