// AVX2 form of the reference 8x8 IDCT, bit-exact with IdctReference and IdctSse2: the same 32-bit
// integer arithmetic, eight rows (or columns) per register, so each pass is one run of products and
// butterflies. Compiled for AVX2 function by function (the rest of the program stays SSE2), and
// chosen at run time by the SSE2 row of the kernel table on processors that have it.
#include "Main/media/video/MpegKernels.h"

#include "Main/media/video/MpegIdctWeights.h"

#include <immintrin.h>

#define TAVELOR_AVX2 __attribute__((target("avx2")))
#define TAVELOR_AVX2_INLINE [[gnu::always_inline]] inline __attribute__((target("avx2")))

namespace {

using namespace MpegIdctWeights;

// a in the low and b in the high 16 bits of every 32-bit lane: the multipliers of one pmaddwd.
TAVELOR_AVX2_INLINE __m256i Pair(int a, int b)
{
    return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFFu)));
}

// A product pair of the column pass, rounded and shifted down as the reference's; the row pass
// takes it as it is.
template <int productRound, int productShift>
TAVELOR_AVX2_INLINE __m256i Product(__m256i pair, __m256i k)
{
    const __m256i v = _mm256_madd_epi16(pair, k);
    if constexpr (productShift == 0)
        return v;
    else
        return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(productRound)), productShift);
}

// The reference's products of one pass over eight lines: p17 holds coefficients 1 and 7 of each
// line as a 16-bit pair in its 32-bit lane, p53, p26 and p04 likewise; out[k] receives output k of
// every line as 32-bit lanes. The row pass (dcScale 2048) and the column pass (256, with its
// rounded products shifted down by 3) differ only in their constants.
template <int dcScale, int dcRound, int productRound, int productShift, int outShift>
TAVELOR_AVX2_INLINE void Pass(__m256i p17, __m256i p53, __m256i p26, __m256i p04, __m256i out[8])
{
    __m256i x4 = Product<productRound, productShift>(p17, Pair(W1, W7));
    __m256i x5 = Product<productRound, productShift>(p17, Pair(W7, -W1));
    __m256i x6 = Product<productRound, productShift>(p53, Pair(W5, W3));
    __m256i x7 = Product<productRound, productShift>(p53, Pair(W3, -W5));
    const __m256i dc = _mm256_set1_epi32(dcRound);
    __m256i x8 = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair(dcScale, dcScale)), dc);
    __m256i x0 = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair(dcScale, -dcScale)), dc);
    __m256i x2 = Product<productRound, productShift>(p26, Pair(W6, -W2));
    __m256i x3 = Product<productRound, productShift>(p26, Pair(W2, W6));

    __m256i x1 = _mm256_add_epi32(x4, x6);
    x4 = _mm256_sub_epi32(x4, x6);
    x6 = _mm256_add_epi32(x5, x7);
    x5 = _mm256_sub_epi32(x5, x7);
    x7 = _mm256_add_epi32(x8, x3);
    x8 = _mm256_sub_epi32(x8, x3);
    x3 = _mm256_add_epi32(x0, x2);
    x0 = _mm256_sub_epi32(x0, x2);
    // 181 v modulo 2^32, as the reference's wrapping int product.
    const __m256i k181 = _mm256_set1_epi32(181);
    const __m256i r128 = _mm256_set1_epi32(128);
    x2 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(x4, x5), k181), r128), 8);
    x4 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(x4, x5), k181), r128), 8);
    out[0] = _mm256_srai_epi32(_mm256_add_epi32(x7, x1), outShift);
    out[1] = _mm256_srai_epi32(_mm256_add_epi32(x3, x2), outShift);
    out[2] = _mm256_srai_epi32(_mm256_add_epi32(x0, x4), outShift);
    out[3] = _mm256_srai_epi32(_mm256_add_epi32(x8, x6), outShift);
    out[4] = _mm256_srai_epi32(_mm256_sub_epi32(x8, x6), outShift);
    out[5] = _mm256_srai_epi32(_mm256_sub_epi32(x0, x4), outShift);
    out[6] = _mm256_srai_epi32(_mm256_sub_epi32(x3, x2), outShift);
    out[7] = _mm256_srai_epi32(_mm256_sub_epi32(x7, x1), outShift);
}

TAVELOR_AVX2_INLINE __m256i TwoRows(const int16_t* block, int low, int high)
{
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * low));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 8 * high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Both passes; rows[k] receives output rows 2k and 2k + 1 (saturated to 16 bits, not yet clipped).
// The row pass takes rows 1, 7, 5, 3 in the low halves of its registers and rows 2, 6, 0, 4 in the
// high ones, so that its outputs pack into the row pairs the column pass multiplies with in-lane
// shuffles and one exchange of halves, with no full transposition between the passes.
TAVELOR_AVX2_INLINE void Transform(const int16_t* block, __m256i rows[4])
{
    const __m256i a = TwoRows(block, 1, 2), b = TwoRows(block, 7, 6), c = TwoRows(block, 5, 0),
                  d = TwoRows(block, 3, 4);
    const __m256i a0 = _mm256_unpacklo_epi16(a, b), a1 = _mm256_unpackhi_epi16(a, b);
    const __m256i a2 = _mm256_unpacklo_epi16(c, d), a3 = _mm256_unpackhi_epi16(c, d);
    // Per half: column 0 of the half's four rows, then column 1; and so on.
    const __m256i c01 = _mm256_unpacklo_epi32(a0, a2), c23 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i c45 = _mm256_unpacklo_epi32(a1, a3), c67 = _mm256_unpackhi_epi32(a1, a3);
    __m256i out[8];
    Pass<2048, 128, 0, 0, 8>(_mm256_unpackhi_epi16(c01, c67), _mm256_unpackhi_epi16(c45, c23),
                             _mm256_unpacklo_epi16(c23, c67), _mm256_unpacklo_epi16(c01, c45), out);
    // out[k]: column k of rows 1, 7, 5, 3 | 2, 6, 0, 4. Packed two columns at a time, the 32-bit
    // lanes hold the pairs (1, 7), (5, 3) | (2, 6), (0, 4) of each column.
    __m256i pairsA[2], pairsB[2];
    for (int h = 0; h < 2; ++h) {
        const __m256 first = _mm256_castsi256_ps(_mm256_packs_epi32(out[4 * h], out[4 * h + 1]));
        const __m256 second = _mm256_castsi256_ps(_mm256_packs_epi32(out[4 * h + 2], out[4 * h + 3]));
        pairsA[h] = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        pairsB[h] = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    Pass<256, 8192, 4, 3, 14>(_mm256_permute2x128_si256(pairsA[0], pairsA[1], 0x20),
                              _mm256_permute2x128_si256(pairsB[0], pairsB[1], 0x20),
                              _mm256_permute2x128_si256(pairsA[0], pairsA[1], 0x31),
                              _mm256_permute2x128_si256(pairsB[0], pairsB[1], 0x31), out);
    // out[k]: row k, one column a lane; packing interleaves the halves of two rows, which the
    // permutation puts back in order.
    for (int k = 0; k < 4; ++k)
        rows[k] = _mm256_permute4x64_epi64(_mm256_packs_epi32(out[2 * k], out[2 * k + 1]), _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

// Blocks are 16-byte aligned, not always 32: the wide stores are unaligned ones.
TAVELOR_AVX2 void IdctAvx2(int16_t* block)
{
    __m256i rows[4];
    Transform(block, rows);
    const __m256i lo = _mm256_set1_epi16(-256);
    const __m256i hi = _mm256_set1_epi16(255);
    for (int k = 0; k < 4; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * k), _mm256_min_epi16(_mm256_max_epi16(rows[k], lo), hi));
}

TAVELOR_AVX2 void IdctStoreAvx2(uint8_t* dst, int step, int16_t* block, int add)
{
    __m256i rows[4];
    Transform(block, rows);
    const __m256i zero = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 16 * k), zero);
    // The transform's clip to -256..255 cannot change a sum that is clamped to 0..255 afterwards.
    const __m256i offset = _mm256_set1_epi16(128);
    for (int k = 0; k < 4; ++k, dst += 2 * step) {
        __m256i base = offset;
        if (add) {
            const __m128i two = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + step)));
            base = _mm256_cvtepu8_epi16(two);
        }
        const __m256i sum = _mm256_adds_epi16(base, rows[k]);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + step), _mm_unpackhi_epi64(bytes, bytes));
    }
}

bool MpegAvx2Supported()
{
    return __builtin_cpu_supports("avx2");
}
