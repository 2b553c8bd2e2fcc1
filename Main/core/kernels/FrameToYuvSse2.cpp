// The movie encoder's frame conversion, 32-bit BGRX to 4:2:0 planes, sixteen pixels a step: the
// plain kernel's integer sums exactly (each product of a sample and a coefficient below 2^15
// fits pmaddwd, each sum a 32-bit lane), so the same bytes.
#include "Main/core/kernels/ColorKernels.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

// Four pixels' weighted sums b kb + g kg + r kr, one 32-bit lane each.
inline __m128i WeightedSums(__m128i pixels, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
    // Each pixel gave (b kb + g kg, r kr + x 0) in neighbouring lanes: add the pairs.
    const __m128 l = _mm_castsi128_ps(low), h = _mm_castsi128_ps(high);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1))));
}

inline __m128i Weights(int b, int g, int r)
{
    return _mm_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0,
                          static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0);
}

// Sixteen 32-bit sums, rounded and shifted, as bytes (saturation clamps as the plain kernel does).
template <int Shift>
inline __m128i Bytes(__m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128i round)
{
    s0 = _mm_srai_epi32(_mm_add_epi32(s0, round), Shift);
    s1 = _mm_srai_epi32(_mm_add_epi32(s1, round), Shift);
    s2 = _mm_srai_epi32(_mm_add_epi32(s2, round), Shift);
    s3 = _mm_srai_epi32(_mm_add_epi32(s3, round), Shift);
    return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

void FrameToYuv420Sse2(const uint8_t* frame, int framePitch, int width, int height, uint8_t* y, uint8_t* u,
                       uint8_t* v, int planePitch, int chromaPitch)
{
    const __m128i lumaWeights = Weights(3208, 16519, 8414);
    const __m128i uWeights = Weights(28784, -19071, -9715);
    const __m128i vWeights = Weights(-4681, -24103, 28784);
    const __m128i lumaRound = _mm_set1_epi32(524288);
    const __m128i chromaRound = _mm_set1_epi32(8388608);
    const int whole = width & ~15; // the rest, and an odd last column, as the plain kernel
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = frame + static_cast<ptrdiff_t>(row) * framePitch;
        uint8_t* yRow = y + static_cast<ptrdiff_t>(row) * planePitch;
        const ptrdiff_t c = static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        for (int x = 0; x < whole; x += 16) {
            const __m128i a = Load(p + 4 * x), b = Load(p + 4 * x + 16), cc = Load(p + 4 * x + 32),
                          d = Load(p + 4 * x + 48);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yRow + x),
                             Bytes<15>(WeightedSums(a, lumaWeights), WeightedSums(b, lumaWeights),
                                       WeightedSums(cc, lumaWeights), WeightedSums(d, lumaWeights), lumaRound));
            if (row % 2)
                continue;
            // Each pair of neighbours averaged, rounded up, as (p0 + p1 + 1) >> 1 per channel.
            auto pairs = [](__m128i first, __m128i second) {
                const __m128 f = _mm_castsi128_ps(first), s = _mm_castsi128_ps(second);
                return _mm_avg_epu8(_mm_castps_si128(_mm_shuffle_ps(f, s, _MM_SHUFFLE(2, 0, 2, 0))),
                                    _mm_castps_si128(_mm_shuffle_ps(f, s, _MM_SHUFFLE(3, 1, 3, 1))));
            };
            const __m128i m0 = pairs(a, b), m1 = pairs(cc, d);
            const __m128i us = Bytes<16>(WeightedSums(m0, uWeights), WeightedSums(m1, uWeights), _mm_setzero_si128(),
                                         _mm_setzero_si128(), chromaRound);
            const __m128i vs = Bytes<16>(WeightedSums(m0, vWeights), WeightedSums(m1, vWeights), _mm_setzero_si128(),
                                         _mm_setzero_si128(), chromaRound);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + c + x / 2), us);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + c + x / 2), vs);
        }
    }
    // The last columns by the plain kernel, over every row at once so its rows keep the frame's
    // parity; an even start keeps the chroma pairs.
    if (whole < width)
        FrameToYuv420(frame + 4 * whole, framePitch, width - whole, height, y + whole, u + whole / 2, v + whole / 2,
                      planePitch, chromaPitch);
}
