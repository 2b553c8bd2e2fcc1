#pragma once

// The eight ways a picture can be turned or mirrored (the values of the EXIF Orientation tag), how
// two of them combine, and copying a picture's pixels turned one of these ways.

#include <cstddef>
#include <cstdint>

class CImageBase;

// Read as: transpose first (when `swap`), then mirror the result's columns, then its rows.
struct SPictureTurn
{
    bool swap = false;
    bool mirrorX = false;
    bool mirrorY = false;

    // What the stored pixels need to stand as the EXIF Orientation value (1 ... 8) says; other
    // values are taken as upright.
    static SPictureTurn FromExifOrientation(int orientation);
    // The turn that does `first` and then `then`.
    static SPictureTurn Combine(SPictureTurn first, SPictureTurn then);

    bool IsNone() const { return !swap && !mirrorX && !mirrorY; }
    bool operator==(const SPictureTurn&) const = default;
};

// One plane of samples of `bytes` each turned: the target is `width` x `height` after the turn.
void TurnPlane(std::uint8_t* target, std::ptrdiff_t targetPitch, int width, int height, const std::uint8_t* source,
               std::ptrdiff_t sourcePitch, int bytes, SPictureTurn turn);

// Writes the source turned into the target, which must have the turned size: RGB pictures of the
// same depth, or planar YUV pictures (grey, 4:2:0, 4:4:4) of the same format. 1 on success.
int TurnPicture(CImageBase* target, CImageBase* source, SPictureTurn turn);

// The Orientation value (1 ... 8) of the EXIF data ("Exif", two zero bytes and the TIFF block, as
// an APP1 segment holds it); 1 when it has none or cannot be read.
int ReadExifOrientation(const unsigned char* data, unsigned long size);
// The same from the first `size` bytes of such data, 0 when they end before the answer: the rest
// of the block may still hold it.
int ReadExifOrientationFrom(const unsigned char* data, unsigned long size);
