#include "Main/effects/PixelEffects.h"

#include "Main/effects/EffectFrame.h"

#include <cstddef>
#include <cstring>

void MakeGreyImage(CImageBase* source, CImageBase* destination)
{
    CFrameLock frame(source, destination);
    if (!frame.ok)
        return;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* s = frame.Row(0, y);
        std::uint8_t* d = frame.Row(1, y);
        for (int x = 0; x < frame.width; ++x, s += frame.bytes, d += frame.bytes) {
            const auto grey = static_cast<std::uint8_t>((s[0] + s[1] + s[2]) / 3);
            d[0] = d[1] = d[2] = grey;
        }
    }
}

namespace {

// A quarter turn; `columnOf(i)` is the source column of destination row i and `down` whether it is
// read from the top row down. Fixed pixel sizes let the copies compile to single moves.
template <int Bytes>
void Turn(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight, int destinationPitch,
          int sourcePitch, bool clockwise)
{
    for (int i = 0; i < sourceWidth; ++i) {
        std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(i) * destinationPitch;
        const int column = clockwise ? i : sourceWidth - 1 - i;
        const std::ptrdiff_t step = clockwise ? -static_cast<std::ptrdiff_t>(sourcePitch) : sourcePitch;
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(column) * Bytes +
                                (clockwise ? static_cast<std::ptrdiff_t>(sourceHeight - 1) * sourcePitch : 0);
        for (int j = 0; j < sourceHeight; ++j, d += Bytes, s += step)
            std::memcpy(d, s, Bytes);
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
