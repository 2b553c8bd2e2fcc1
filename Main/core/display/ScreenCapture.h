#pragma once

// Copies of what the screen or a window shows, as pictures at the screen's depth.

#include "Platform/base/WinTypes.h"

struct HWND__;
class CImageBase;

class CScreenCapture
{
public:
    CScreenCapture();
    // An area of the screen (null: all), as a new surface picture or, with `inMemory`, a new
    // in-memory picture; null for an empty area or a screen that cannot be read. The caller owns it.
    CImageBase* CaptureArea(const RECT* screenRect, int inMemory);
    // A rectangle of the window (window coordinates; null: the whole window), read from the window's
    // own pixels, so windows in front of it do not matter.
    CImageBase* CaptureWindow(HWND__* window, const RECT* rect, int inMemory);
    void Release() {}

    int screenWidth = 0;
    int screenHeight = 0;
    int screenBpp = 32;
};
