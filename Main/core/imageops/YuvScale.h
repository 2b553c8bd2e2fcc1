#pragma once

// Area reduction of planar YUV pictures (CYUV): every plane is shrunk by an exact box filter in
// double precision, at its own (chroma) geometry. One member serves every processor level, so a
// thumbnail does not change with the processor.

#include "Main/core/imageops/ImageScale.h"
#include "Main/core/kernels/KernelTable.h"

class CYUV;

// Shrinks the source into the destination (same format, each side at most the source's).
// Answers 1, or 0 for an enlargement, a format mismatch or a picture without pixels.
using ScaleYuvImageKernel = int(CYUV* destination, CYUV* source);
extern const KernelTable<ScaleYuvImageKernel> g_scaleYuvImageKernels;
int ScaleYuvImageArea(CYUV* destination, CYUV* source);

// The same from a row source that sets rows[0], rows[1], rows[2] to the Y, U and V rows of source
// row `index` (chroma rows of the destination's format at the source width; where chroma is
// halved vertically, the chroma of even rows is used).
using ScaleYuvRowsKernel = void(int srcWidth, int srcHeight, CYUV* destination, ScaleRowSource source, void* user);
extern const KernelTable<ScaleYuvRowsKernel> g_scaleYuvRowsKernels;
void ScaleYuvRowsArea(int srcWidth, int srcHeight, CYUV* destination, ScaleRowSource source, void* user);
