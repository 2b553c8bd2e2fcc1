/*
 * Carries the two bitmap calls over to the device context's DrawPixels, accepting top-down bitmaps
 * only and answering 0 when nothing was drawn.
 */
#include "Main/core/display/DrawContextOnDC.h"

#include "Platform/ui/drawing/Dc.h"

#include <cstdlib>

namespace {

// Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
int BitmapPitch(const SBitmapInfoHeader& h) { return ((h.biWidth * h.biBitCount + 31) / 32) * 4; }

} // namespace

int CDrawContextOnDC::SetDIBitsToDevice(int x, int y, int width, int height, int srcX, int srcY,
                                        const SBitmapInfoHeader& header, const uint8_t* bits)
{
    // Only top-down bitmaps are made here; srcY counts from the bitmap's bottom edge.
    int rows = std::abs(header.biHeight);
    if (!m_dc || !bits || header.biHeight > 0)
        return 0;
    // Turns the bottom-based srcY into a row from the top: of 100 rows, srcY 0 and height 10 start
    // at row 90.
    int top = rows - srcY - height;
    return m_dc->DrawPixels(x, y, width, height, bits, header.biWidth, rows, BitmapPitch(header), header.biBitCount,
                            srcX, top, width, height)
               ? height
               : 0;
}

int CDrawContextOnDC::StretchDIBits(const RECT& destination, const SBitmapInfoHeader& header, const uint8_t* bits)
{
    int rows = std::abs(header.biHeight);
    if (!m_dc || !bits || header.biHeight > 0)
        return 0;
    // The answer counts the bitmap's rows, not those of the destination.
    return m_dc->DrawPixels(destination.left, destination.top, destination.right - destination.left,
                            destination.bottom - destination.top, bits, header.biWidth, rows, BitmapPitch(header),
                            header.biBitCount, 0, 0, header.biWidth, rows)
               ? rows
               : 0;
}
