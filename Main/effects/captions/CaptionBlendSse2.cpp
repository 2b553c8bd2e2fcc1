#include "Main/effects/captions/CaptionBlendSse2.h"

#include <emmintrin.h>

// Four 32-bit pixels at a time, all four bytes, on 16-bit intermediates with unsigned saturation.
void BlendRunSse2(std::uint8_t* d, const std::uint8_t* s, int pixels, int weight)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ws = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i wd = _mm_set1_epi16(static_cast<short>(0xFFFF - weight));
    for (int i = 0; i < pixels; i += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
        __m128i lo = _mm_adds_epu16(_mm_mulhi_epu16(_mm_unpacklo_epi8(sv, zero), ws),
                                    _mm_mulhi_epu16(_mm_unpacklo_epi8(dv, zero), wd));
        __m128i hi = _mm_adds_epu16(_mm_mulhi_epu16(_mm_unpackhi_epi8(sv, zero), ws),
                                    _mm_mulhi_epu16(_mm_unpackhi_epi8(dv, zero), wd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(lo, hi));
    }
}
