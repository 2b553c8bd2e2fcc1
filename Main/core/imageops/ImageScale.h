#pragma once

// Whole-picture scalers and the row-source scalers behind ConvertImage, picture loading and JPEG
// decoding, selected by processor level: nearest neighbour at the plain level, area averaging and
// linear interpolation at the others.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

class CImageBase;

// Makes rows[0] (rows[0..2] for planar sources: Y, U, V) point at source row `index`. On entry
// rows[0] points at a buffer of the scaler's that the source may fill instead. Indexes only grow;
// after the last output row the scaler asks once more for the last source row, so a decoder can
// consume what is left.
using ScaleRowSource = void (*)(void* user, uint8_t** rows, int index);

// Scales the whole source into the whole destination; both have the same depth. Answers 1, or 0
// when either picture cannot be locked (nothing written) or the depth is not handled.
using ScaleImageKernel = int(CImageBase* destination, CImageBase* source);
extern const KernelTable<ScaleImageKernel> g_scaleImageKernels;

// Scales a srcWidth x srcHeight source delivered row by row into the whole destination.
using ScaleRowsKernel = void(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user);
extern const KernelTable<ScaleRowsKernel> g_scaleRowsKernels;

// Nearest neighbour for 8, 16, 24 and 32 bits per pixel: output column x takes source column
// (srcW / 2 + x * srcW) / dstW, rows likewise; repeated rows are copied.
int ScaleImageNearest(CImageBase* destination, CImageBase* source);
void ScaleRowsNearest(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user);

// Area reduction and linear enlargement per axis on 32-bit work pixels. 32-bit pictures are
// scaled directly, 24- and 8-bit ones through 32-bit rows, 16-bit (YUY2) ones as 4-byte pairs.
// Uses the row kernels of the current processor level.
int ScaleImageAreaLinear(CImageBase* destination, CImageBase* source);
// The same from a row source, into a 32-bit destination or a 16-bit one (as pairs). Raises
// EMyInternalError when anything inside fails: an allocation or an exception of the row source.
void ScaleRowsAreaLinear(int srcWidth, int srcHeight, CImageBase* destination, ScaleRowSource source, void* user);

// Bilinear scaling of 8-bit single-channel pixels with 14-bit weights; a tap of weight 0 is not
// read, so nothing beyond the source is touched. A target 1 pixel wide or high takes the first
// column or row.
void ScaleGreyBilinear(uint8_t* dst, int dstWidth, int dstHeight, const uint8_t* src, int srcWidth, int srcHeight,
                       int dstPitch, int srcPitch);
