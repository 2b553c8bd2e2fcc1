#pragma once

// Packing planar YUV into YUY2 (Y0 U Y1 V per pair of pixels) and halving 4:4:4 chroma.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// One 4:4:4 row of `count` pixels into YUY2; each pair's chroma is the rounded mean of its two
// samples. An odd last pixel is written as a whole pair with its own luma twice.
using PackYuy2RowKernel = void(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* out);
extern const KernelTable<PackYuy2RowKernel> g_packYuy2RowKernels;
void PackYuy2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* out);

// A planar 4:2:0 picture into YUY2 rows `outPitch` bytes apart. The Y pitch is the width, the
// chroma pitch (width + 1) / 2, one chroma row for each pair of rows (the last row of an odd
// height uses the last chroma row). An odd last pixel is written as a whole pair.
using Yuv420ToYuy2Kernel = void(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                                uint8_t* out, int outPitch);
extern const KernelTable<Yuv420ToYuy2Kernel> g_yuv420ToYuy2Kernels;
void Yuv420ToYuy2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, uint8_t* out,
                  int outPitch);

// Halves both chroma planes of a 4:4:4 picture (rows `width` apart) into planes of (width + 1) / 2
// samples per row and (height + 1) / 2 rows: (a + b + c + d) >> 2 over each 2 x 2 block, an odd
// last column or row pairing with itself.
void DecimateChroma444To420(const uint8_t* uIn, const uint8_t* vIn, uint8_t* uOut, uint8_t* vOut, int width,
                            int height);
