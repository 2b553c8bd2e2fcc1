#pragma once

// Row kernels of the picture filters, one table per role indexed by processor level. A row is a
// stream of `bytes` bytes per pixel (3 or 4); every level writes the same bytes as the plain one.
// Where a role has an AVX2 form, the SSE2 row holds it on processors that run it and the MMX-class
// row on x86-64 keeps the SSE2 form.

#include "Main/core/kernels/KernelTable.h"

#include <cstddef>
#include <cstdint>

// out[i] = in[i] as 16-bit values, i < n.
using WidenBytesKernel = void(std::int16_t* out, const std::uint8_t* in, std::size_t n);
extern const KernelTable<WidenBytesKernel> g_widenBytesKernels;

// The across pass of the binomial blur: out[i] = (sum over k of tap k x in[i + (k - reach) x bytes]
// + round) >> shift for i < n, with taps 1 2 1 and >> 2 (reach 1) or, wide, 1 4 6 4 1 and >> 4
// (reach 2); round is half the divisor. `in` (values 0 to 255) is readable `reach` pixels before
// its first and after its last value.
using SoftenAcrossKernel = void(std::int16_t* out, const std::int16_t* in, std::size_t n, int bytes, bool wide);
extern const KernelTable<SoftenAcrossKernel> g_softenAcrossKernels;

// The down pass: out[i] = (sum over k of tap k x rows[k][i] + round) >> shift over 3 rows, or 5
// rows when wide, with the taps of the across pass.
using SoftenDownKernel = void(std::uint8_t* out, const std::int16_t* const* rows, std::size_t n, bool wide);
extern const KernelTable<SoftenDownKernel> g_softenDownKernels;

// Sharpening of the inner bytes of a row in 16-bit arithmetic: with P = row[i] and N the sum of its
// eight neighbours (at i - bytes, i and i + bytes of the rows above and below, and i +- bytes of
// the row itself), out[i] = min(255, max(0, (P x d mod 65536) - (N x e mod 65536)) >> 6). The rows
// (values 0 to 255) are readable one pixel before and after the n values.
using SharpenRowKernel = void(std::uint8_t* out, const std::int16_t* above, const std::int16_t* row,
                              const std::int16_t* below, std::size_t n, int bytes, std::uint16_t d,
                              std::uint16_t e);
extern const KernelTable<SharpenRowKernel> g_sharpenRowKernels;

// Emboss of `pixels` pixels: with S the sum of a pixel's three colour bytes, the grey
// clamp((S(here) - S(there)) / 3 + 128, 0, 255), the division truncating toward zero, goes into
// the three colour bytes of out; a fourth byte keeps its value. `there` is the row of pixels the
// relief compares with, already moved to the first pixel's partner.
using EmbossRowKernel = void(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* there, int pixels,
                             int bytes);
extern const KernelTable<EmbossRowKernel> g_embossRowKernels;

// 255 - value in the three colour bytes of each pixel; a fourth byte keeps its value. `out` may be
// `in`.
using InvertRowKernel = void(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
extern const KernelTable<InvertRowKernel> g_invertRowKernels;

// The grey of each pixel, the sum of its three colour bytes divided by 3 (truncated), into the three
// colour bytes of out; a fourth byte keeps its value. `out` may be `in`.
using GreyRowKernel = void(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
extern const KernelTable<GreyRowKernel> g_greyRowKernels;

// Brightness and contrast on every byte: out[i] = clamp(offset + ((gain x in[i]) >> 16), 0, 255) for
// i < n, with 0 <= gain < 262144 and -1024 <= offset <= 1024. `out` may be `in`.
constexpr int kBrightnessGainLimit = 262144;
constexpr int kBrightnessOffsetLimit = 1024;
using BrightnessBytesKernel = void(std::uint8_t* out, const std::uint8_t* in, std::size_t n, int gain, int offset);
extern const KernelTable<BrightnessBytesKernel> g_brightnessBytesKernels;

// The oil paint's most common level along a row. `columns` holds for each of `width` columns 96
// byte counts: 32 levels (value >> 3) of blue, then green, then red, over the column's part of the
// window. The window of pixel x adds the columns clamp(x + d, 0, width - 1) for -reach <= d <=
// reach, no count above 255. Each colour byte of out's pixel x gets 8 x the lowest level with the
// highest count; a fourth byte keeps its value.
constexpr int kOilPaintLevels = 32;
using OilPaintRowKernel = void(std::uint8_t* out, const std::uint8_t* columns, int width, int reach, int bytes);
extern const KernelTable<OilPaintRowKernel> g_oilPaintRowKernels;

void WidenBytes(std::int16_t* out, const std::uint8_t* in, std::size_t n);
void SoftenAcross(std::int16_t* out, const std::int16_t* in, std::size_t n, int bytes, bool wide);
void SoftenDown(std::uint8_t* out, const std::int16_t* const* rows, std::size_t n, bool wide);
void SharpenRow(std::uint8_t* out, const std::int16_t* above, const std::int16_t* row, const std::int16_t* below,
                std::size_t n, int bytes, std::uint16_t d, std::uint16_t e);
void EmbossRow(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* there, int pixels, int bytes);
void InvertRow(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
void GreyRow(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
void BrightnessBytes(std::uint8_t* out, const std::uint8_t* in, std::size_t n, int gain, int offset);
void OilPaintRow(std::uint8_t* out, const std::uint8_t* columns, int width, int reach, int bytes);
#if TAVELOR_HAVE_SSE2_KERNELS
void OilPaintRowSse2(std::uint8_t* out, const std::uint8_t* columns, int width, int reach, int bytes);
void WidenBytesSse2(std::int16_t* out, const std::uint8_t* in, std::size_t n);
void SoftenAcrossSse2(std::int16_t* out, const std::int16_t* in, std::size_t n, int bytes, bool wide);
void SoftenDownSse2(std::uint8_t* out, const std::int16_t* const* rows, std::size_t n, bool wide);
void SharpenRowSse2(std::uint8_t* out, const std::int16_t* above, const std::int16_t* row, const std::int16_t* below,
                    std::size_t n, int bytes, std::uint16_t d, std::uint16_t e);
void EmbossRowSse2(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* there, int pixels, int bytes);
void InvertRowSse2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
void GreyRowSse2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
void BrightnessBytesSse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n, int gain, int offset);
// Compiled for AVX2 alone: call only where CpuRunsAvx2() says so.
void InvertRowAvx2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes);
#endif
