/*
 * Cuts the visible top-left part out of larger decoded pictures by copying row by row; the plane
 * crop sizes its output vectors and hands each plane to the row copier, while the other crops
 * write into buffers the caller has already sized.
 */
#include "Main/media/video/MpegDisplayCrop.h"

#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>
#include <cstring>

SMpegDisplaySize MpegDisplaySize(const CMpegVideoDecoder& decoder, int shift)
{
    SMpegDisplaySize size;
    // The inner max keeps the upper bound at 1 or more, since std::clamp is undefined when its
    // bounds cross. A width of 5 at shift 3 gives 0 and is raised to 1.
    size.width = std::clamp(decoder.HorizontalSize() >> shift, 1, std::max(1, decoder.Width() >> shift));
    size.height = std::clamp(decoder.VerticalSize() >> shift, 1, std::max(1, decoder.Height() >> shift));
    return size;
}

void CropMpegPlanes(const uint8_t* const from[3], int lumaPitch, int chromaPitch, int width, int height,
                    int chromaWidth, int chromaHeight, std::vector<uint8_t> to[3])
{
    to[0].resize(static_cast<size_t>(width) * height);
    CropMpegRows(from[0], lumaPitch, to[0].data(), width, width, height);
    for (int c = 1; c < 3; ++c) {
        to[c].resize(static_cast<size_t>(chromaWidth) * chromaHeight);
        CropMpegRows(from[c], chromaPitch, to[c].data(), chromaWidth, chromaWidth, chromaHeight);
    }
}

void CropMpegRows(const uint8_t* from, int fromPitch, uint8_t* to, int toPitch, int rowBytes, int rows)
{
    for (int r = 0; r < rows; ++r)
        std::memcpy(to + static_cast<size_t>(r) * toPitch, from + static_cast<size_t>(r) * fromPitch,
                    static_cast<size_t>(rowBytes));
}

void CropMpegDcImage(const int16_t* const from[3], int columns, int keepColumns, int keepRows, int16_t* const to[3])
{
    for (int r = 0; r < keepRows; ++r) {
        // Offsets count macroblocks, so luma scales them by 4. With columns 10 and keepColumns 8,
        // row 1 copies 32 luma values from index 40 to 32, and 8 of each chroma from 10 to 8.
        const size_t source = static_cast<size_t>(r) * columns, target = static_cast<size_t>(r) * keepColumns;
        std::copy_n(from[0] + 4 * source, 4 * keepColumns, to[0] + 4 * target);
        for (int c = 1; c < 3; ++c)
            std::copy_n(from[c] + source, keepColumns, to[c] + target);
    }
}
