#pragma once

#include <cstdint>
#include <vector>

class CMpegVideoDecoder;

// The decoder keeps whole macroblocks (a 160x120 picture is coded 160x128); what is handed out is
// the picture's display size (the sequence header's horizontal and vertical size). These copy the
// display part out of the decoder's coded frames.

struct SMpegDisplaySize
{
    int width = 0, height = 0;
};

// The display size at a reduction shift (each side >> shift, at least 1), never beyond the
// decoder's coded size at that shift.
SMpegDisplaySize MpegDisplaySize(const CMpegVideoDecoder& decoder, int shift);

// The top-left width x height of three planes (luma rows lumaPitch apart, chroma rows chromaPitch
// apart) as contiguous planes: luma width x height, chroma chromaWidth x chromaHeight.
void CropMpegPlanes(const uint8_t* const from[3], int lumaPitch, int chromaPitch, int width, int height,
                    int chromaWidth, int chromaHeight, std::vector<uint8_t> to[3]);

// The top-left rows x rowBytes of a packed picture.
void CropMpegRows(const uint8_t* from, int fromPitch, uint8_t* to, int toPitch, int rowBytes, int rows);

// A DC image (four luma values and one of each chroma per macroblock, macroblocks in raster order
// of `columns` per row) cut to the first keepRows x keepColumns macroblocks, in the same layout.
void CropMpegDcImage(const int16_t* const from[3], int columns, int keepColumns, int keepRows, int16_t* const to[3]);
