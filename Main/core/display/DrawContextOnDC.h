#pragma once

// The picture-drawing calls' view of a device context of the window layer.

#include "Main/core/imageops/ImageDC.h"

class CDC;

class CDrawContextOnDC : public IDrawContext
{
public:
    explicit CDrawContextOnDC(CDC* dc) : m_dc(dc) {}
    int BitsPerPixel() override { return 32; }
    int SetDIBitsToDevice(int x, int y, int width, int height, int srcX, int srcY, const SBitmapInfoHeader& header,
                          const uint8_t* bits) override;
    int StretchDIBits(const RECT& destination, const SBitmapInfoHeader& header, const uint8_t* bits) override;

private:
    CDC* m_dc;
};
