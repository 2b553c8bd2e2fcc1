#pragma once

// Row kernels of the area and linear scalers and of the picture effects. A group is four 16-bit
// values or four bytes (one 32-bit pixel). Work rows hold one 16-bit value (0 ... 255) per byte of
// a pixel row; accumulator rows hold 32-bit sums, so any number of source rows can be averaged
// into one output row without wrapping. A product "x" below is unsigned and ">> 16" keeps its
// upper half; sat() clamps to 0 ... 255.

#include "Main/core/KernelTable.h"

#include <cstdint>

// Each byte becomes one 16-bit value.
void WidenRowTo16(uint16_t* row16, const uint8_t* bytes, int groups);
// acc += row.
void AreaScaleAddRowMmx(uint32_t* acc, const uint16_t* row, int groups);
// acc += (row x weight) >> 16.
void AreaScaleAddPartialRowMmx(uint32_t* acc, const uint16_t* row, int groups, uint16_t weight);
// part = (next x weight) >> 16; out = sat(ScaleAverage(acc + part, scale)); acc = next - part.
// scale is a 32-bit fraction (AverageScale); the product is rounded so flat areas keep their value.
void AreaScaleEmitRowMmx(uint8_t* out, int groups, uint16_t weight, uint32_t scale, uint32_t* acc,
                         const uint16_t* next);
// out = sat(acc).
void AreaScaleEmitRowSaturate(uint8_t* out, const uint32_t* acc, int groups);
// out = sat(((a x w) >> 16) + ((b x (65535 - w)) >> 16)) for all four bytes of a group.
void LinearScaleBlendRowsMmx(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups);
// out = (a x w + b x (65536 - w)) >> 16 for the first three bytes of each group (w at most 65536);
// the fourth byte is left unchanged.
void LinearScaleBlendRows(uint8_t* out, const uint16_t* a, const uint16_t* b, uint32_t weight, int groups);

// The scalers' blend, which keeps flat areas exact: out = sat(b + round((a - b) x w / 65536)),
// with w taken to 15 bits: b + ((((a - b) x (w >> 1)) >> 9) + 32) >> 6.
void LinearScaleBlendRowsRounded(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups);
// The final step of an area average: sum x scale / 2^32, rounded to the nearest. A 32-bit
// fraction keeps the average exact to the last level even when thousands of pixels are summed.
inline uint32_t ScaleAverage(uint32_t sum, uint32_t scale)
{
    return static_cast<uint32_t>((uint64_t(sum) * scale + 0x80000000u) >> 32);
}
// The scale of an average over `source` units into `dest` units (dest <= source): dest / source
// as a 32-bit fraction; equal counts give 2^32 - 1, which still reproduces every sum below 2^31.
inline uint32_t AverageScale(int dest, int source)
{
    uint64_t scale = (uint64_t(dest) << 32) / uint64_t(source);
    return scale > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(scale);
}

// One row of 4-byte pixels resampled to dstWidth pixels of work values: widened when the widths
// are equal, interpolated linearly when enlarging, area-averaged when reducing (16.16 steps).
void ResampleRow(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth);

// The kernels a scaler runs, one set per processor level; every set gives the same values.
struct CScaleRowKernels {
    void (*resampleRow)(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth);
    void (*addRow)(uint32_t* acc, const uint16_t* row, int groups);
    void (*emitRow)(uint8_t* out, int groups, uint16_t weight, uint32_t scale, uint32_t* acc, const uint16_t* next);
    void (*blendRows)(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups);
};
extern const KernelTable<const CScaleRowKernels> g_scaleRowKernels;
