#pragma once

// The font chooser, in the shape of the system's call: a logical font and a text colour in, the
// chosen face, height (in screen pixels at 96 per inch), weight, italic, underline and strike-out
// and the colour out. The colour and the two lines are offered only with CF_EFFECTS.

#include "Platform/base/WinTypes.h"
#include "Platform/ui/drawing/GdiTypes.h"

struct HWND__;

constexpr DWORD CF_SCREENFONTS = 0x0001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x0040; // the dialog starts on *lpLogFont
constexpr DWORD CF_EFFECTS = 0x0100;             // colour, underline and strike-out offered
constexpr DWORD CF_FORCEFONTEXIST = 0x10000;

struct CHOOSEFONTA
{
    HWND__* hwndOwner = nullptr;
    LOGFONT* lpLogFont = nullptr;
    COLORREF rgbColors = 0; // 0x00BBGGRR
    DWORD Flags = 0;
};

// Shows the chooser modally on the UI thread: TRUE with *lpLogFont and rgbColors set on OK; FALSE
// when cancelled, without a font record or when no dialog can be shown.
BOOL ChooseFontA(CHOOSEFONTA* request);

// For runs without anyone to answer (tests): the hook stands for the dialog.
using ChooseFontHook = BOOL (*)(CHOOSEFONTA* request);
ChooseFontHook SetChooseFontHook(ChooseFontHook hook);
