#include "Main/core/kernels/SadKernels.h"

#include <emmintrin.h>

namespace {

uint64_t AddLanes64(__m128i v)
{
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[0] + lanes[1];
}

} // namespace

uint64_t SadBytesSse2(const uint8_t* a, const uint8_t* b, int n)
{
    __m128i sums = _mm_setzero_si128();
    int i = 0;
    // psadbw leaves two 64-bit partial sums that cannot overflow for any int count.
    for (; i + 16 <= n; i += 16) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(va, vb));
    }
    return AddLanes64(sums) + SadBytes(a + i, b + i, n - i);
}

uint64_t SadWordsSse2(const uint16_t* a, const uint16_t* b, int n)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i total = _mm_setzero_si128(); // two 64-bit lanes
    int i = 0;
    while (i + 8 <= n) {
        // Each 32-bit lane gains at most 2 x 65535 per step, so 16384 steps cannot overflow it.
        __m128i lanes = _mm_setzero_si128();
        for (int steps = 0; steps < 16384 && i + 8 <= n; ++steps, i += 8) {
            __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            __m128i diff = _mm_or_si128(_mm_subs_epu16(va, vb), _mm_subs_epu16(vb, va));
            lanes = _mm_add_epi32(lanes, _mm_add_epi32(_mm_unpacklo_epi16(diff, zero), _mm_unpackhi_epi16(diff, zero)));
        }
        total = _mm_add_epi64(total, _mm_add_epi64(_mm_unpacklo_epi32(lanes, zero), _mm_unpackhi_epi32(lanes, zero)));
    }
    return AddLanes64(total) + SadWords(a + i, b + i, n - i);
}

uint64_t SadDwordsSse2(const uint32_t* a, const uint32_t* b, int n)
{
    const __m128i zero = _mm_setzero_si128();
    // SSE2 compares only signed lanes: flipping the top bit orders unsigned values the same way.
    const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000u));
    __m128i total = _mm_setzero_si128(); // two 64-bit lanes
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i bAbove = _mm_cmpgt_epi32(_mm_xor_si128(vb, top), _mm_xor_si128(va, top));
        // a - b where a >= b; where b is above, (d ^ -1) - (-1) = -d = b - a.
        __m128i diff = _mm_sub_epi32(va, vb);
        diff = _mm_sub_epi32(_mm_xor_si128(diff, bAbove), bAbove);
        total = _mm_add_epi64(total, _mm_add_epi64(_mm_unpacklo_epi32(diff, zero), _mm_unpackhi_epi32(diff, zero)));
    }
    return AddLanes64(total) + SadDwords(a + i, b + i, n - i);
}

int SadBoundScanSse2(const uint16_t* query, const uint16_t* words, const uint8_t* present, int count, uint32_t limit,
                     int32_t* slots)
{
    if (limit == 0)
        return 0;
    const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(query));
    const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(query + 8));
    // Saturating adds keep every partial sum at or below the true one, and a sum that reaches
    // 65535 is at or beyond any limit, so the cut sum decides as the plain one does.
    const __m128i highest = _mm_set1_epi16(static_cast<short>(limit - 1));
    int found = 0;
    for (int slot = 0; slot < count; ++slot, words += 16) {
        if (!present[slot])
            continue;
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 8));
        __m128i sum = _mm_adds_epu16(_mm_or_si128(_mm_subs_epu16(q0, w0), _mm_subs_epu16(w0, q0)),
                                     _mm_or_si128(_mm_subs_epu16(q1, w1), _mm_subs_epu16(w1, q1)));
        sum = _mm_adds_epu16(sum, _mm_srli_si128(sum, 8));
        sum = _mm_adds_epu16(sum, _mm_srli_si128(sum, 4));
        sum = _mm_adds_epu16(sum, _mm_srli_si128(sum, 2));
        // Lane 0 at or below limit - 1 leaves nothing after the saturating subtraction.
        if ((_mm_cvtsi128_si32(_mm_subs_epu16(sum, highest)) & 0xFFFF) == 0)
            slots[found++] = slot;
    }
    return found;
}
