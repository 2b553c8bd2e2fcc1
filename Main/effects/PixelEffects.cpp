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

void RotatePixelsRight(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                       int bytesPerPixel, int destinationPitch, int sourcePitch)
{
    for (int i = 0; i < sourceWidth; ++i) {
        std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(i) * destinationPitch;
        for (int j = 0; j < sourceHeight; ++j, d += bytesPerPixel)
            std::memcpy(d, source + static_cast<std::ptrdiff_t>(sourceHeight - 1 - j) * sourcePitch + i * bytesPerPixel,
                        bytesPerPixel);
    }
}

void RotatePixelsLeft(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int bytesPerPixel, int destinationPitch, int sourcePitch)
{
    for (int i = 0; i < sourceWidth; ++i) {
        std::uint8_t* d = destination + static_cast<std::ptrdiff_t>(i) * destinationPitch;
        const int column = sourceWidth - 1 - i;
        for (int j = 0; j < sourceHeight; ++j, d += bytesPerPixel)
            std::memcpy(d, source + static_cast<std::ptrdiff_t>(j) * sourcePitch + column * bytesPerPixel, bytesPerPixel);
    }
}
