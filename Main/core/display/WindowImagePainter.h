#pragma once

// Draws pictures into a window's client area. UI thread only.

#include "Platform/base/WinTypes.h"

struct HWND__;
class CImageBase;

class CWindowImagePainter
{
public:
    explicit CWindowImagePainter(HWND__* window) : window(window) {}
    virtual ~CWindowImagePainter() = default;
    // The picture centred in the client area, the margins in the colour (0x00RRGGBB, -1 for none).
    void PaintImage(CImageBase* picture, int colour);
    // The picture (or its rectangle) with its top-left at (x, y); planar and YUV surface pictures
    // are converted to 32 bits first.
    virtual void PaintImageAt(CImageBase* picture, int x, int y, const RECT* sourceRect);

    HWND__* window;
};
