/*
 * Turns blocks of 64 coefficients into levels in place, and rebuilds coefficients from those
 * levels, again in place. The intra pair gives entry 0 a step of its own, set by intraDcPrecision,
 * while the non-intra pair runs all 64 entries through the matrix. Rebuilding needs the matrix, q,
 * precision and mpeg1 flag used for quantising. Parity is then corrected per coefficient for
 * MPEG-1 and once over the whole block for MPEG-2.
 */
#include "Main/movie/video/Quantiser.h"

#include <algorithm>
#include <cstdlib>

const uint8_t g_encoderNonIntraMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
    24, 25, 19, 20, 21, 22, 23, 24, 25, 27, 20, 21, 22, 23, 24, 25, 27, 28, 21, 22, 23, 24,
    25, 27, 28, 30, 22, 23, 24, 25, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33,
};

namespace {

// MPEG-2 mismatch control: an even sum of all coefficients toggles bit 0 of the last one.
void MismatchControl(int16_t* block)
{
    int sum = 0;
    for (int i = 0; i < 64; ++i)
        sum += block[i];
    // Flipping bit 0 moves the value by one and stays within -2048..2047: 2047 becomes 2046, -2048
    // becomes -2047.
    if ((sum & 1) == 0)
        block[63] = static_cast<int16_t>(block[63] ^ 1);
}

// MPEG-1 oddification: an even nonzero value moves one step toward zero.
int Oddify(int v)
{
    if (v != 0 && (v & 1) == 0)
        v += v > 0 ? -1 : 1;
    return v;
}

} // namespace

bool QuantiseIntra(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1)
{
    const int divisor = 8 >> intraDcPrecision;
    const int dc = block[0];
    // Halves round away from zero on both sides: with divisor 8, 20 gives 3 and -20 gives -3.
    block[0] = static_cast<int16_t>(dc >= 0 ? (dc + divisor / 2) / divisor : -((-dc + divisor / 2) / divisor));
    const int limit = mpeg1 ? 255 : 2047;
    bool unclipped = true;
    for (int i = 1; i < 64; ++i) {
        const int x = block[i];
        const int w = matrix[i];
        // The (3q+2)/4 term rounds up from about 5/8 of a step: x=100, w=16, q=8 gives (200+6)/16
        // = 12.
        int y = ((32 * std::abs(x) + w / 2) / w + (3 * q + 2) / 4) / (2 * q);
        if (y > limit) {
            y = limit;
            unclipped = false;
        }
        block[i] = static_cast<int16_t>(x < 0 ? -y : y);
    }
    return unclipped;
}

bool QuantiseNonIntra(int16_t* block, const uint8_t* matrix, int q, bool mpeg1)
{
    // Most predicted blocks quantise to nothing: with every |x| below q (and w >= 16) each level is 0.
    int largest = 0;
    for (int i = 0; i < 64; ++i)
        largest = std::max(largest, std::abs(static_cast<int>(block[i])));
    if (largest < q && *std::min_element(matrix, matrix + 64) >= 16) {
        std::fill(block, block + 64, int16_t(0));
        return false;
    }
    // Numerators stay below 2^17 and divisors below 2^13, so a 40-bit reciprocal rounded up gives
    // the exact quotient; the reciprocals of one matrix and quantiser are made once.
    static thread_local const uint8_t* cachedMatrix = nullptr;
    static thread_local int cachedQ = 0;
    static thread_local uint64_t reciprocal[64];
    // The key is the matrix's address, not its contents, so a matrix edited in place would keep
    // its old reciprocals.
    if (matrix != cachedMatrix || q != cachedQ) {
        for (int i = 0; i < 64; ++i) {
            const uint64_t d = 2ull * matrix[i] * static_cast<unsigned>(q);
            reciprocal[i] = ((1ull << 40) + d - 1) / d;
        }
        cachedMatrix = matrix;
        cachedQ = q;
    }
    const int limit = mpeg1 ? 255 : 2047;
    bool nonzero = false;
    for (int i = 0; i < 64; ++i) {
        const int x = block[i];
        const uint64_t n = static_cast<uint64_t>(32 * std::abs(x) + matrix[i] / 2);
        // Truncation leaves a dead zone around zero, which the inverse's half-step offset makes up
        // for.
        const int y = std::min(static_cast<int>((n * reciprocal[i]) >> 40), limit);
        block[i] = static_cast<int16_t>(x < 0 ? -y : y);
        nonzero |= y != 0;
    }
    return nonzero;
}

void InverseQuantiseIntra(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1)
{
    block[0] = static_cast<int16_t>(block[0] * (1 << (3 - intraDcPrecision)));
    for (int i = 1; i < 64; ++i) {
        int v = block[i] * matrix[i] * q / 16;
        if (mpeg1)
            v = Oddify(v);
        block[i] = static_cast<int16_t>(std::clamp(v, -2048, 2047));
    }
    // Runs after the clamp because the parity must be that of the final values.
    if (!mpeg1)
        MismatchControl(block);
}

void InverseQuantiseNonIntra(int16_t* block, const uint8_t* matrix, int q, bool mpeg1)
{
    for (int i = 0; i < 64; ++i) {
        const int x = block[i];
        // Without this skip a zero level would take the -1 branch below and could rebuild as a
        // negative coefficient.
        if (x == 0)
            continue;
        // Rebuilds at the middle of the step: level 12 with w=16, q=8 gives 25*128/32 = 100.
        int v = ((2 * x + (x > 0 ? 1 : -1)) * matrix[i] * q) / 32;
        if (mpeg1)
            v = Oddify(v);
        block[i] = static_cast<int16_t>(std::clamp(v, -2048, 2047));
    }
    if (!mpeg1)
        MismatchControl(block);
}
