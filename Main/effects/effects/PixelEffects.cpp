#include "Main/effects/effects/PixelEffects.h"

#include "Main/core/kernels/FilterKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/FrameLock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void MakeGreyImage(CImageBase* source, CImageBase* destination)
{
    CFrameLock frame(source, destination);
    if (!frame.ok)
        return;
    GreyRowKernel* grey = g_greyRowKernels[CCpuInfo().level];
    for (int y = 0; y < frame.height; ++y)
        grey(frame.Row(1, y), frame.Row(0, y), frame.width, frame.bytes);
}

namespace {

// A quarter turn. Destination row i is source column i (clockwise, read from the bottom row up)
// or source column sourceWidth - 1 - i (counter-clockwise, read from the top row down). A column
// read straight down touches a new cache line at every pixel, so the turn goes tile by tile: the
// source rows of a tile stay in the cache while its columns are read. Fixed pixel sizes let the
// copies compile to single moves.
template <int Bytes>
void Turn(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight, int destinationPitch,
          int sourcePitch, bool clockwise)
{
    constexpr int kTile = 16;
    for (int i0 = 0; i0 < sourceWidth; i0 += kTile) {
        const int i1 = std::min(i0 + kTile, sourceWidth);
        for (int j0 = 0; j0 < sourceHeight; j0 += kTile) {
            const int j1 = std::min(j0 + kTile, sourceHeight);
            for (int i = i0; i < i1; ++i) {
                const int column = clockwise ? i : sourceWidth - 1 - i;
                std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(i) * destinationPitch +
                                  static_cast<std::ptrdiff_t>(j0) * Bytes;
                for (int j = j0; j < j1; ++j, d += Bytes) {
                    const int row = clockwise ? sourceHeight - 1 - j : j;
                    std::memcpy(d, source + static_cast<std::ptrdiff_t>(row) * sourcePitch +
                                       static_cast<std::ptrdiff_t>(column) * Bytes, Bytes);
                }
            }
        }
    }
}

void TurnAny(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
             int bytesPerPixel, int destinationPitch, int sourcePitch, bool clockwise)
{
    switch (bytesPerPixel) {
    case 4:
        Turn<4>(destination, source, sourceWidth, sourceHeight, destinationPitch, sourcePitch, clockwise);
        break;
    case 3:
        Turn<3>(destination, source, sourceWidth, sourceHeight, destinationPitch, sourcePitch, clockwise);
        break;
    default:
        for (int i = 0; i < sourceWidth; ++i) {
            std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(i) * destinationPitch;
            const int column = clockwise ? i : sourceWidth - 1 - i;
            for (int j = 0; j < sourceHeight; ++j, d += bytesPerPixel) {
                const int row = clockwise ? sourceHeight - 1 - j : j;
                std::memcpy(d, source + static_cast<std::ptrdiff_t>(row) * sourcePitch + column * bytesPerPixel,
                            bytesPerPixel);
            }
        }
    }
}

} // namespace

void RotatePixelsRight(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                       int bytesPerPixel, int destinationPitch, int sourcePitch)
{
    TurnAny(destination, source, sourceWidth, sourceHeight, bytesPerPixel, destinationPitch, sourcePitch, true);
}

void RotatePixelsLeft(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int bytesPerPixel, int destinationPitch, int sourcePitch)
{
    TurnAny(destination, source, sourceWidth, sourceHeight, bytesPerPixel, destinationPitch, sourcePitch, false);
}
