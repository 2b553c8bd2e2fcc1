#pragma once

// Colour conversion kernels between planar YUV, YUY2 and blue-green-red pixels.
//
// Two conventions, one per kind of source, the same at every processor level:
// - full range (JPEG/JFIF YCbCr: Y, Cb, Cr in 0 ... 255), for pictures decoded from JPEG files;
// - video range (ITU-R BT.601: Y in 16 ... 235, U and V in 16 ... 240), for MPEG video, YUY2
//   surfaces and the frames of the movie encoder.
// Every member of a table gives the same bytes as its plain member.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// Planar YUV to RGB: y, u, v planes, width, height, output, output pitch in bytes. The Y plane
// pitch is the width; the chroma pitch is the width (4:4:4) or (width + 1) / 2 (4:2:0, one chroma
// row for each pair of rows). 32-bit output writes 0 in the fourth byte.
using YuvPlanesToRgbKernel = void(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                                  uint8_t* out, int outPitch);

extern const KernelTable<YuvPlanesToRgbKernel> g_yuv444ToBgr24Kernels;  // full range
extern const KernelTable<YuvPlanesToRgbKernel> g_yuv444ToBgrx32Kernels; // full range
extern const KernelTable<YuvPlanesToRgbKernel> g_ycc420ToBgr24Kernels;  // full range (JPEG 4:2:0)
extern const KernelTable<YuvPlanesToRgbKernel> g_ycc420ToBgrx32Kernels; // full range (JPEG 4:2:0)
extern const KernelTable<YuvPlanesToRgbKernel> g_yuv420ToBgr24Kernels;  // video range (MPEG output)
extern const KernelTable<YuvPlanesToRgbKernel> g_yuv420ToBgrx32Kernels; // video range (MPEG output)
extern const KernelTable<YuvPlanesToRgbKernel> g_yuv444VideoToBgr24Kernels;  // video range (video frames)
extern const KernelTable<YuvPlanesToRgbKernel> g_yuv444VideoToBgrx32Kernels; // video range (video frames)

// The SSE2 rows of the two 4:2:0 to 32-bit tables hold AVX2 forms where the processor runs them
// (the same bytes); the MMX-class row on x86-64 keeps the SSE2 forms.

// One full-range row: writes blue, green, red per pixel; with is32 it skips the fourth byte of
// each pixel (leaves it unchanged). Chroma advances every pixel with is444, every second one else.
void YuvRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out, bool is32,
                 bool is444);

// JPEG colour hook: one full-range 4:4:4 row to 32-bit pixels, fourth byte 0. Every level has a
// member, so decoded pictures do not change with the processor.
using YccRowToBgrxKernel = void(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out);
extern const KernelTable<YccRowToBgrxKernel> g_jpegYccToBgrx32Kernels;

// Two chroma rows doubled horizontally: every input sample written twice side by side into
// outWidth output samples (the last input sample once when outWidth is odd).
using DoubleChromaKernel = void(const uint8_t* in0, const uint8_t* in1, uint8_t* out0, uint8_t* out1, int outWidth);
extern const KernelTable<DoubleChromaKernel> g_doubleChromaKernels;
void DoubleChromaRows(const uint8_t* in0, const uint8_t* in1, uint8_t* out0, uint8_t* out1, int outWidth);

// YUY2 (Y0 U Y1 V per pair, video range) to 32-bit (fourth byte 0) or 24-bit pixels. Every column
// is converted; the odd pixel of a pair takes the mean of its pair's chroma and the next pair's.
void Yuy2RowsToBgrx32(const uint8_t* yuy2, int yuy2Pitch, int width, int height, uint8_t* out, int outPitch);
void Yuy2RowsToBgr24(const uint8_t* yuy2, int yuy2Pitch, int width, int height, uint8_t* out, int outPitch);

// 24- or 32-bit pixels to YUY2, video range. Y of each pixel; U and V from the sum of the pair
// (an odd last pixel pairs with itself).
void BgrRowsToYuy2(const uint8_t* bgr, int bgrPitch, int bytesPerPixel, int width, int height, uint8_t* yuy2,
                   int yuy2Pitch);

// Movie encoder frames: 32-bit pixels to planes. planePitch is the pitch of the Y plane and, for
// 4:4:4, of the chroma planes; 4:2:0 chroma rows are chromaPitch apart, one for each pair of rows.
using FrameToYuvKernel = void(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u,
                              uint8_t* v, int planePitch, int chromaPitch);
extern const KernelTable<FrameToYuvKernel> g_frameToYuv444Kernels;
extern const KernelTable<FrameToYuvKernel> g_frameToYuv420Kernels;
void FrameToYuv444(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                   int planePitch, int chromaPitch);
void FrameToYuv420(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                   int planePitch, int chromaPitch);

// One YUY2 row of `count` pixels to three 4:4:4 rows.
void Yuy2RowToPlanes(const uint8_t* yuy2, int count, uint8_t* y, uint8_t* u, uint8_t* v);
// Grey samples into blue, green and red of pixels `step` (3 or 4) bytes apart; a fourth byte is
// not written.
void GreyRowToRgb(const uint8_t* grey, int count, uint8_t* out, int step);
// The three component rows copied unchanged.
void CopyPlaneRows(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* yOut, uint8_t* uOut,
                   uint8_t* vOut);
