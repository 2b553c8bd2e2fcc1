// Inverse DCTs of the MPEG video decoder: the integer Chen-Wang IDCT of the ISO/IEC 13818-2
// reference decoder, and libjpeg's reduced-size inverse DCTs for decoding at 1/2 and 1/4 scale.
// This file is compiled with -fwrapv: the arithmetic is the reference's 32-bit arithmetic, which
// crafted coefficients can make wrap, exactly as the SIMD lanes do.
#include "Main/media/video/MpegKernels.h"

#include "Main/media/video/MpegIdctWeights.h"

#include <algorithm>

namespace {

using namespace MpegIdctWeights;

// The reference stores the row pass in 16-bit values; saturating (rather than truncating) keeps
// out-of-range input monotonic and is what the SIMD pack instruction does.
int16_t Saturate16(int v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The reference clamps the column output through a table; comparisons cannot index out of range.
int16_t ClipSample(int v)
{
    return static_cast<int16_t>(std::clamp(v, -256, 255));
}

void IdctRow(int16_t* blk)
{
    int x1 = blk[4] * 2048;
    int x2 = blk[6];
    int x3 = blk[2];
    int x4 = blk[1];
    int x5 = blk[7];
    int x6 = blk[5];
    int x7 = blk[3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        int16_t dc = Saturate16(blk[0] * 8);
        std::fill(blk, blk + 8, dc);
        return;
    }
    int x0 = blk[0] * 2048 + 128;

    int x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = (181 * (x4 + x5) + 128) >> 8;
    x4 = (181 * (x4 - x5) + 128) >> 8;

    blk[0] = Saturate16((x7 + x1) >> 8);
    blk[1] = Saturate16((x3 + x2) >> 8);
    blk[2] = Saturate16((x0 + x4) >> 8);
    blk[3] = Saturate16((x8 + x6) >> 8);
    blk[4] = Saturate16((x8 - x6) >> 8);
    blk[5] = Saturate16((x0 - x4) >> 8);
    blk[6] = Saturate16((x3 - x2) >> 8);
    blk[7] = Saturate16((x7 - x1) >> 8);
}

void IdctColumn(int16_t* blk)
{
    int x1 = blk[8 * 4] * 256;
    int x2 = blk[8 * 6];
    int x3 = blk[8 * 2];
    int x4 = blk[8 * 1];
    int x5 = blk[8 * 7];
    int x6 = blk[8 * 5];
    int x7 = blk[8 * 3];
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        int16_t dc = ClipSample((blk[0] + 32) >> 6);
        for (int i = 0; i < 8; ++i)
            blk[8 * i] = dc;
        return;
    }
    int x0 = blk[0] * 256 + 8192;

    int x8 = W7 * (x4 + x5) + 4;
    x4 = (x8 + (W1 - W7) * x4) >> 3;
    x5 = (x8 - (W1 + W7) * x5) >> 3;
    x8 = W3 * (x6 + x7) + 4;
    x6 = (x8 - (W3 - W5) * x6) >> 3;
    x7 = (x8 - (W3 + W5) * x7) >> 3;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + 4;
    x2 = (x1 - (W2 + W6) * x2) >> 3;
    x3 = (x1 + (W2 - W6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = (181 * (x4 + x5) + 128) >> 8;
    x4 = (181 * (x4 - x5) + 128) >> 8;

    blk[8 * 0] = ClipSample((x7 + x1) >> 14);
    blk[8 * 1] = ClipSample((x3 + x2) >> 14);
    blk[8 * 2] = ClipSample((x0 + x4) >> 14);
    blk[8 * 3] = ClipSample((x8 + x6) >> 14);
    blk[8 * 4] = ClipSample((x8 - x6) >> 14);
    blk[8 * 5] = ClipSample((x0 - x4) >> 14);
    blk[8 * 6] = ClipSample((x3 - x2) >> 14);
    blk[8 * 7] = ClipSample((x7 - x1) >> 14);
}

// libjpeg's reduced IDCT constants, scaled by 2^13 (CONST_BITS).
constexpr int FIX_0_211164243 = 1730;
constexpr int FIX_0_509795579 = 4176;
constexpr int FIX_0_601344887 = 4926;
constexpr int FIX_0_720959822 = 5906;
constexpr int FIX_0_765366865 = 6270;
constexpr int FIX_0_850430095 = 6967;
constexpr int FIX_0_899976223 = 7373;
constexpr int FIX_1_061594337 = 8697;
constexpr int FIX_1_272758580 = 10426;
constexpr int FIX_1_451774981 = 11893;
constexpr int FIX_1_847759065 = 15137;
constexpr int FIX_2_172734803 = 17799;
constexpr int FIX_2_562915447 = 20995;
constexpr int FIX_3_624509785 = 29692;

// One 4-point output of the 4x4 reduced IDCT from an 8-point input line (element i at in[i * stride]).
template <typename T>
void Reduce4(const T* in, int stride, int* out, int shift)
{
    auto at = [&](int i) { return static_cast<int>(in[i * stride]); };
    int tmp0 = at(0) * (1 << 14);
    int tmp2 = at(2) * FIX_1_847759065 - at(6) * FIX_0_765366865;
    int tmp10 = tmp0 + tmp2;
    int tmp12 = tmp0 - tmp2;
    int z1 = at(7), z2 = at(5), z3 = at(3), z4 = at(1);
    int t0 = -z1 * FIX_0_211164243 + z2 * FIX_1_451774981 - z3 * FIX_2_172734803 + z4 * FIX_1_061594337;
    int t2 = -z1 * FIX_0_509795579 - z2 * FIX_0_601344887 + z3 * FIX_0_899976223 + z4 * FIX_2_562915447;
    // Rounded descale, as libjpeg's: truncation would bias every residual down by half a level,
    // and that bias accumulates along a chain of predicted pictures.
    const int round = 1 << (shift - 1);
    out[0] = (tmp10 + t2 + round) >> shift;
    out[1] = (tmp12 + t0 + round) >> shift;
    out[2] = (tmp12 - t0 + round) >> shift;
    out[3] = (tmp10 - t2 + round) >> shift;
}

template <typename T>
void Reduce2(const T* in, int stride, int* out, int shift, int dcShift)
{
    auto at = [&](int i) { return static_cast<int>(in[i * stride]); };
    int tmp10 = at(0) * (1 << dcShift);
    int tmp0 = -at(7) * FIX_0_720959822 + at(5) * FIX_0_850430095 - at(3) * FIX_1_272758580
               + at(1) * FIX_3_624509785;
    const int round = 1 << (shift - 1);
    out[0] = (tmp10 + tmp0 + round) >> shift;
    out[1] = (tmp10 - tmp0 + round) >> shift;
}

} // namespace

void IdctReference(int16_t* block)
{
    for (int i = 0; i < 8; ++i)
        IdctRow(block + 8 * i);
    for (int i = 0; i < 8; ++i)
        IdctColumn(block + i);
}

void Idct4x4(int16_t* block)
{
    int work[4][8] = {};
    for (int c = 0; c < 8; ++c) {
        if (c == 4)
            continue; // the second pass does not use column 4
        const int16_t* in = block + c;
        // The first pass is kept in 16 bits (saturated), as the SIMD form keeps it.
        if (!(in[8] | in[16] | in[24] | in[40] | in[48] | in[56])) {
            for (int r = 0; r < 4; ++r)
                work[r][c] = Saturate16(in[0] * 4);
            continue;
        }
        int out[4];
        Reduce4(in, 8, out, 12);
        for (int r = 0; r < 4; ++r)
            work[r][c] = Saturate16(out[r]);
    }
    for (int r = 0; r < 4; ++r) {
        int out[4];
        Reduce4(work[r], 1, out, 19);
        for (int c = 0; c < 4; ++c)
            block[4 * r + c] = Saturate16(out[c]);
    }
}

void Idct2x2(int16_t* block)
{
    // Columns 2, 4 and 6 are not used by the second pass and stay unset.
    int work[2][8];
    for (int c : {0, 1, 3, 5, 7}) {
        const int16_t* in = block + c;
        if (!(in[8] | in[24] | in[40] | in[56])) {
            work[0][c] = work[1][c] = in[0] * 4;
            continue;
        }
        int out[2];
        Reduce2(in, 8, out, 13, 15);
        work[0][c] = out[0];
        work[1][c] = out[1];
    }
    for (int r = 0; r < 2; ++r) {
        int out[2];
        Reduce2(work[r], 1, out, 20, 15);
        block[2 * r] = Saturate16(out[0]);
        block[2 * r + 1] = Saturate16(out[1]);
    }
}
