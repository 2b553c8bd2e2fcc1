#pragma once

// The floored blend a + ((b - a) x w >> 16) in SSE2 form, for the *Sse2.cpp files of the effects.

#include <emmintrin.h>

// a + floor((b - a) x w / 65536) on eight 16-bit lanes, w below 65536. The unsigned high product
// of a negative difference d read as d + 65536 comes out w too large; subtracting w where d is
// negative gives the floored signed product exactly, so this level matches the plain one.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w)
{
    const __m128i d = _mm_sub_epi16(b, a);
    const __m128i high = _mm_mulhi_epu16(d, w);
    const __m128i negative = _mm_and_si128(_mm_srai_epi16(d, 15), w);
    return _mm_add_epi16(a, _mm_sub_epi16(high, negative));
}

// The same on sixteen bytes.
inline __m128i Lerp8(__m128i a, __m128i b, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w);
    const __m128i high = Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w);
    return _mm_packus_epi16(low, high);
}
