/*
 * Writes the turned row four pixels at a time: it computes the turned coordinates, tests them
 * against the frame, fetches the old pixels, blends them and picks old or new per lane by mask.
 * Coordinates go through doubles two at a time, with the plain kernel's multiply, add and
 * truncation in the same order. Other pixel sizes, large pictures and the last columns go to
 * TurnRow, so a change in arithmetic must be made in both.
 */
#include "Main/effects/kernels/RotateKernels.h"

#include "Main/effects/kernels/LerpSse2.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// trunc(dx x slope + base) of four columns, two doubles at a time.
inline __m128i Turned(__m128i dx, __m128d slope, __m128d base)
{
    // The conversion reads only the two low lanes, so the upper pair is shifted down for the
    // second half. Multiply and add stay separate steps, because a fused one would round
    // differently from the plain kernel.
    const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(dx), slope), base));
    const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(dx, 8)), slope), base));
    return _mm_unpacklo_epi64(low, high);
}

// min(limit, trunc(v x inverse)) of four values.
inline __m128i Scaled(__m128i v, __m128d inverse, __m128i limit)
{
    const __m128i low = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(v), inverse));
    const __m128i high = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), inverse));
    const __m128i scaled = _mm_unpacklo_epi64(low, high);
    // SSE2 has no 32-bit minimum, so a compare mask picks the limit or the value.
    const __m128i over = _mm_cmpgt_epi32(scaled, limit);
    return _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, scaled));
}

} // namespace

void TurnRowSse2(std::uint8_t* out, const std::uint8_t* fresh, const STurnRow& row, int from, int to)
{
    // The picture offsets are formed in 32-bit lanes from 16-bit factors.
    if (row.bytes != 4 || row.oldPitch <= 0 || row.oldPitch > 0xFFFF || row.height > 0xFFFF) {
        TurnRow(out, fresh, row, from, to);
        return;
    }
    const __m128d cosA = _mm_set1_pd(row.cosA), sinA = _mm_set1_pd(row.sinA);
    const __m128d baseX = _mm_set1_pd(row.baseX), baseY = _mm_set1_pd(row.baseY);
    const __m128d inverse = _mm_set1_pd(row.inverse);
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    const __m128i leftV = _mm_set1_epi32(row.left), topV = _mm_set1_epi32(row.top);
    // Only strict compares are used, so the lower edges are one less: X > left - 1 means X >=
    // left.
    const __m128i leftEdge = _mm_set1_epi32(row.left - 1), rightEdge = _mm_set1_epi32(row.left + row.frameWidth);
    const __m128i topEdge = _mm_set1_epi32(row.top - 1), bottomEdge = _mm_set1_epi32(row.top + row.frameHeight);
    const __m128i lastRow = _mm_set1_epi32(row.height - 1), lastColumn = _mm_set1_epi32(row.width - 1);
    const __m128i pitch = _mm_set1_epi32(static_cast<int>(row.oldPitch));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i weight = _mm_set1_epi16(static_cast<short>(row.weight));
    int c = from;
    for (; c + 4 <= to; c += 4, out += 16, fresh += 16) {
        const __m128i dx = _mm_add_epi32(_mm_set1_epi32(c - row.centre), lanes);
        const __m128i X = Turned(dx, cosA, baseX);
        const __m128i Y = Turned(dx, sinA, baseY);
        const __m128i inside = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(X, leftEdge), _mm_cmplt_epi32(X, rightEdge)),
                                             _mm_and_si128(_mm_cmpgt_epi32(Y, topEdge), _mm_cmplt_epi32(Y, bottomEdge)));
        const int mask = _mm_movemask_epi8(inside);
        const __m128i newPixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fresh));
        // All four pixels lie outside the frame: the new ones are copied with their fourth byte,
        // and the gather is skipped.
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), newPixels);
            continue;
        }
        // Lanes outside the frame read the old picture's first pixel, and do not use it.
        const __m128i line = _mm_and_si128(inside, Scaled(_mm_sub_epi32(Y, topV), inverse, lastRow));
        // Without the mask a lane left of the frame would give a negative column and an offset
        // outside the picture.
        const __m128i column = _mm_and_si128(inside, Scaled(_mm_sub_epi32(X, leftV), inverse, lastColumn));
        // line x pitch, both below 2^16: the low and high halves of the 16-bit products.
        const __m128i product = _mm_or_si128(_mm_mullo_epi16(line, pitch), _mm_slli_epi32(_mm_mulhi_epu16(line, pitch), 16));
        alignas(16) std::uint32_t offsets[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_add_epi32(product, _mm_slli_epi32(column, 2)));
        std::uint32_t gathered[4];
        for (int k = 0; k < 4; ++k)
            std::memcpy(&gathered[k], row.old + offsets[k], 4);
        __m128i oldPixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gathered));
        if (row.fading)
            oldPixels = Lerp8(oldPixels, newPixels, weight);
        // Lanes inside the frame keep the output's own fourth byte, so the output is read before
        // it is written.
        const __m128i kept = _mm_andnot_si128(colour, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
        const __m128i turned = _mm_or_si128(_mm_and_si128(oldPixels, colour), kept);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_and_si128(inside, turned), _mm_andnot_si128(inside, newPixels)));
    }
    // At most three columns remain; out and fresh have already moved on to column c.
    TurnRow(out, fresh, row, c, to);
}
