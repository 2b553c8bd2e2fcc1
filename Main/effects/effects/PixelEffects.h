#pragma once

// Pixel functions of the picture effects that other parts of the program call on their own.

#include <cstdint>

class CImageBase;

// Writes (blue + green + red) / 3 into the three colour bytes of each destination pixel; the fourth
// byte of a 32-bit pixel keeps its value. The pictures must match in size and depth (24 or 32
// bits); nothing is drawn when they do not, or when either is null or does not lock.
void MakeGreyImage(CImageBase* source, CImageBase* destination);

// Quarter turns of a source of sourceWidth x sourceHeight pixels into a destination of
// sourceHeight x sourceWidth. Every byte of a pixel is copied.
// Right (clockwise): destination row i is source column i read from the bottom row up.
void RotatePixelsRight(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                       int bytesPerPixel, int destinationPitch, int sourcePitch);
// Left (counter-clockwise): destination row i is source column sourceWidth - 1 - i read from the top.
void RotatePixelsLeft(std::uint8_t* destination, const std::uint8_t* source, int sourceWidth, int sourceHeight,
                      int bytesPerPixel, int destinationPitch, int sourcePitch);
