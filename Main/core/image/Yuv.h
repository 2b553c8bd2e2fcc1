#pragma once

// A planar YUV picture in one 16-aligned block: the Y plane, then U, then V. The face-search and
// object-feature libraries read these fields directly, so their order and meaning are fixed.

#include "Main/core/image/ImageBase.h"

#include <cstdint>

enum eYuvFormat : std::int32_t
{
    eYuvGrey = 2,  // Y only; U and V are present and held at 128 (geometry of 4:2:0)
    eYuv420 = 3,
    eYuv422 = 5,
    eYuv444 = 6,
};

// Chroma planes are ChromaWidth × ChromaHeight bytes with rows ChromaWidth apart (`uPitch`):
// subsampled directions round up, so the last odd column and row have chroma of their own.
int YuvChromaWidth(eYuvFormat format, int width);
int YuvChromaHeight(eYuvFormat format, int height);

class CYUV : public CImageBase
{
public:
    // Lays out and allocates the block (not cleared; chroma at 128 for grey), then resets the row
    // cursor. An unknown format or a refused size, or a failed allocation, leaves `buffer` null and
    // the geometry zero: check `buffer` before use.
    CYUV(int width, int height, eYuvFormat yuvFormat);
    ~CYUV() override;

    // Puts the row cursor on row 0 of each plane.
    void ResetPlanes();
    // Moves the cursor one luma row down; the chroma rows move after every row, or after odd rows
    // when chroma is subsampled vertically. Answers whether the cursor is still inside the picture.
    bool NextRow();
    // Sets every U and V byte to 128.
    void FillChroma();

    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;
    // Zeroes the luma, and the chroma too except for grey pictures, whose chroma stays 128.
    void Clear() override;

    // Copies this picture's `size` bytes from the other picture (same format and size), and the
    // other's range when it is a CYUV. False, and nothing copied, when either has no pixels or the
    // other holds fewer bytes.
    bool CopyFrom(CImageBase* other);

    std::uint8_t* UPlane() const { return buffer ? buffer + ySize : nullptr; }
    std::uint8_t* VPlane() const { return buffer ? buffer + ySize + uSize : nullptr; }
    int ChromaWidth() const { return uPitch; }
    int ChromaHeight() const { return YuvChromaHeight(format, height); }

    std::uint8_t* buffer = nullptr;
    std::int32_t ySize = 0;
    std::int32_t uSize = 0;
    std::int32_t vSize = 0;
    std::int32_t yPitch = 0;
    std::int32_t uPitch = 0;
    std::int32_t vPitch = 0;
    std::int32_t row = 0;
    eYuvFormat format;
    std::uint8_t* yRow = nullptr;
    std::uint8_t* uRow = nullptr;
    std::uint8_t* vRow = nullptr;
    // The samples' range, set by whoever writes them: false for full-range JPEG YCbCr (0 ... 255),
    // true for BT.601 video range (Y 16 ... 235, chroma 16 ... 240) from MPEG and other video. Every
    // conversion to RGB reads it, so a picture shows the same whichever way it goes to the screen.
    bool videoRange = false;
};
