#pragma once

// What picture conversion, copying and the picture operations need of display-surface pictures
// (kinds 1, 3, 4 and 5), which only the display layer can do. The display layer registers its
// implementation when the first display is made; until then (and in programs without a display)
// those calls do nothing and answer 0 or null.

#include "Platform/base/WinTypes.h"

#include <cstdint>

class CDDrawDisplay;
class CImageBase;

// The pixel formats of YUV surfaces, as FOURCC codes.
constexpr std::uint32_t kFourCCYuy2 = 0x32595559; // "YUY2"
constexpr std::uint32_t kFourCCYv12 = 0x32315659; // "YV12"

// The row pitch of a display surface. RGB rows are DIB-like (4-byte multiples) so that a surface
// can stand in for an ordinary picture of the same layout; rows of a YUV surface (fourCC not 0)
// hold whole YUY2 pixel pairs. A decoder writing straight into a surface lays its rows out so.
int SurfacePitch(int width, int bitsPerPixel, std::uint32_t fourCC);

class ISurfaceOps
{
public:
    // Copies srcRect of the source into dstRect of the destination, two surface pictures of one
    // kind and depth, stretching as the rectangles differ; null rectangles are whole pictures.
    virtual int Blit(CImageBase* destination, const RECT* dstRect, CImageBase* source, const RECT* srcRect) = 0;
    // Fills a rectangle of a YUY2 surface picture with `value` as the surface's own fill value.
    virtual void FillRect(CImageBase* surface, const RECT& rect, std::uint32_t value) = 0;
    // A new surface picture of the kind on the display (CDDrawDisplay::CreateSurfaceImage); null
    // when the surface cannot be made. The caller owns it.
    virtual CImageBase* CreateSurfaceImage(CDDrawDisplay* display, int width, int height, int bits, int systemMemory,
                                           int kind) = 0;
    // A new surface picture of the same kind, size and depth holding a copy of the pixels; null
    // when it cannot be made. The caller owns it.
    virtual CImageBase* CloneSurface(CImageBase* surface) = 0;

protected:
    ~ISurfaceOps() = default;
};

// Registers (or with null removes) the display layer's operations; call before any other thread
// converts pictures. The object must outlive its registration.
void SetSurfaceOps(ISurfaceOps* ops);
ISurfaceOps* GetSurfaceOps();
