#pragma once

// Row kernels of the area and linear scalers and of the picture effects. A group is four 16-bit
// values or four bytes (one 32-bit pixel). Work rows hold one 16-bit value (0 ... 255) per byte of
// a pixel row; accumulator rows hold 32-bit sums, so any number of source rows can be averaged
// into one output row without wrapping. A product "x" below is unsigned and ">> 16" keeps its
// upper half; sat() clamps to 0 ... 255.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// Each byte becomes one 16-bit value.
void WidenRowTo16(uint16_t* row16, const uint8_t* bytes, int groups);
// acc += row. Plain code; the name is that of the processor-level kernel family it belongs to.
void AreaScaleAddRowMmx(uint32_t* acc, const uint16_t* row, int groups);

// The scalers' blend, which keeps flat areas exact: out = sat(b + round((a - b) x w / 65536)),
// with w taken to 15 bits: b + ((((a - b) x (w >> 1)) >> 9) + 32) >> 6.
void LinearScaleBlendRowsRounded(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups);

// The final step of an area average: the division of a weighted sum by the total weight it was
// taken over, rounded to the nearest (halves up), as one multiply and shift. `count` is 1 ... 2^23 - 1;
// the quotient is exact for every sum of at most 255 x count, the sums of bytes weighted that far.
struct CAreaDivisor {
    uint32_t half;       // count / 2
    uint32_t multiplier; // 2^shift / count, rounded up; below 2^32
    int shift;           // the least with 2^shift >= 256 x count^2, so the rounding up never shows
};
CAreaDivisor MakeAreaDivisor(uint32_t count);
inline uint32_t DivideArea(uint32_t sum, const CAreaDivisor& d)
{
    return static_cast<uint32_t>(((uint64_t(sum) + d.half) * d.multiplier) >> d.shift);
}
constexpr int kAreaMaxCount = (1 << 23) - 1;

// One output row of a vertical area reduction. Source row i covers [i x whole, (i + 1) x whole) and
// the output rows [y x count, (y + 1) x count) of one integer grid (whole = the output height,
// count = the source height), so every weight is an exact overlap and the weights of each output
// row sum to count: whole rows count `whole`, the row cut by the output's end counts `cut` here
// (0 ... whole - 1) and whole - cut in the next output row.
struct CAreaRowStep {
    uint32_t whole;
    uint32_t cut;
    CAreaDivisor divisor; // of count
};
// total = carry + acc x whole + next x cut; out = sat(DivideArea(total)); carry = next x (whole - cut);
// acc = 0. acc holds unweighted sums of whole rows (AreaScaleAddRowMmx), carry the weighted part of
// the previous cut row; the totals stay within 255 x count, so a flat area keeps its value exactly.
void AreaScaleEmitRowExact(uint8_t* out, int groups, const CAreaRowStep& step, uint32_t* acc, uint32_t* carry,
                           const uint16_t* next);

// One row of 4-byte pixels resampled to dstWidth pixels of work values (0 ... 255): widened when
// the widths are equal, interpolated linearly when enlarging (16.16 steps), area-averaged when
// reducing, with exact weights on the grid of CAreaRowStep and one rounding per output pixel.
void ResampleRow(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth);

// The kernels a scaler runs, one set per processor level; every set gives the same values.
struct CScaleRowKernels {
    void (*resampleRow)(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth);
    void (*addRow)(uint32_t* acc, const uint16_t* row, int groups);
    void (*emitRow)(uint8_t* out, int groups, const CAreaRowStep& step, uint32_t* acc, uint32_t* carry,
                    const uint16_t* next);
    void (*blendRows)(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups);
};
extern const KernelTable<const CScaleRowKernels> g_scaleRowKernels;
