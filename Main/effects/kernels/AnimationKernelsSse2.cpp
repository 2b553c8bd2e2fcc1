/*
 * Computes the spread sixteen cells at a time and the palette blend four pixels at a time. Bytes
 * are widened to 16-bit lanes, summed or weighted there and packed back to bytes. Whatever does
 * not fill a whole step goes to the plain kernels, as do pixels that are not four bytes wide.
 */
#include "Main/effects/kernels/AnimationKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// x / 7 for 0 <= x <= 7 x 255 on 16-bit lanes: the high half of x x 9363 (65541 / 7) is floor(x / 7)
// there, the excess x x 5 / 458752 staying below the gap to the next whole number.
inline __m128i DivideBy7(__m128i x)
{
    // At the top of the range 1785 x 9363 >> 16 is 255, and 1784 gives 254, as true division does.
    return _mm_mulhi_epu16(x, _mm_set1_epi16(9363));
}

// The sum of seven rows of eight bytes each, widened.
inline __m128i Spread8(const std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row,
                       const std::uint8_t* old, int half)
{
    const __m128i zero = _mm_setzero_si128();
    // Sixteen bytes are loaded for either half; `half` picks the upper or lower eight.
    auto widen = [&](const std::uint8_t* p) {
        const __m128i v = Load(p);
        return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
    };
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(widen(above), widen(row - 2)),
                                                    _mm_add_epi16(widen(row - 1), widen(old + 1))),
                                      _mm_add_epi16(_mm_add_epi16(widen(old + 2), widen(row)), widen(next)));
    return DivideBy7(sum);
}

} // namespace

void SpreadRowSse2(std::uint8_t* next, const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* old,
                   int count)
{
    int i = 0;
    // Both halves are computed before the store because `next` is also an input. `next` must not
    // overlap `row`: the plain loop would then read cells it had just written, and this one would
    // not.
    for (; i + 16 <= count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + i),
                         _mm_packus_epi16(Spread8(next + i, above + i, row + i, old + i, 0),
                                          Spread8(next + i, above + i, row + i, old + i, 1)));
    // At most 15 cells are left; a count of 0 does nothing.
    SpreadRow(next + i, above + i, row + i, old + i, count - i);
}

void PaletteBlendRowSse2(std::uint8_t* out, const std::uint8_t* source, const std::uint8_t* indices,
                         const std::uint8_t* palette, int pixels, int bytes)
{
    if (bytes != 4) {
        PaletteBlendRow(out, source, indices, palette, pixels, bytes);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourWeight = _mm_set1_epi16(100), sourceWeight = _mm_set1_epi16(156);
    const __m128i colourBytes = _mm_set1_epi32(0x00FFFFFF);
    // (colour x 100 + source x 156) >> 8 fits 16 bits: at most 255 x 256.
    auto blend = [&](__m128i colours, __m128i sources) {
        // Sums above 32767 set a lane's top bit, so the shift must be the logical one.
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(colours, colourWeight), _mm_mullo_epi16(sources, sourceWeight)),
                              8);
    };
    int x = 0;
    for (; x + 4 <= pixels; x += 4, out += 16, source += 16) {
        std::uint32_t entries[4];
        // The indices are scattered over the palette, so the four entries are gathered one by one.
        for (int k = 0; k < 4; ++k)
            std::memcpy(&entries[k], palette + static_cast<int>(indices[x + k]) * 4, 4);
        const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries));
        const __m128i sources = Load(source);
        const __m128i blended = _mm_packus_epi16(blend(_mm_unpacklo_epi8(colours, zero), _mm_unpacklo_epi8(sources, zero)),
                                                 blend(_mm_unpackhi_epi8(colours, zero), _mm_unpackhi_epi8(sources, zero)));
        // The fourth byte of each pixel comes from `out`, so it must be loaded before the store.
        const __m128i kept = _mm_andnot_si128(colourBytes, Load(out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(blended, colourBytes), kept));
    }
    // The loop has already advanced `out` and `source`, but not `indices`, so only the latter
    // takes the offset.
    PaletteBlendRow(out, source, indices + x, palette, pixels - x, bytes);
}
