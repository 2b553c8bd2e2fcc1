#include "Main/effects/kernels/BlendKernels.h"

#include "Main/effects/kernels/LerpSse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The constant colour of a fade for byte i of a row: the fourth byte of a 4-byte pixel is 0.
inline int ConstantByte(int colour, std::size_t i, int bytesPerPixel)
{
    return bytesPerPixel == 4 && i % 4 == 3 ? 0 : colour;
}

// Blends the whole row as a byte stream, 16 bytes a step, between rows or constant colours.
// `a` and `b` give 16 bytes at an offset, `ab` and `bb` one byte.
template <class A, class B, class AB, class BB>
void LerpBytes(std::uint8_t* out, std::size_t n, std::uint32_t weight, A a, B b, AB ab, BB bb)
{
    const __m128i w = _mm_set1_epi16(static_cast<short>(weight));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Lerp8(a(i), b(i), w));
    for (; i < n; ++i)
        out[i] = BlendByte(ab(i), bb(i), weight);
}

inline __m128i Load(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 255 in every colour byte of 16 bytes, 0 in the fourth byte of each 4-byte pixel.
inline __m128i WhiteVector(int bytesPerPixel)
{
    return bytesPerPixel == 4 ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi8(static_cast<char>(0xFF));
}

// A weight of 65536 does not fit the 16-bit lanes; it means the second end exactly.
template <class Fill>
bool AtEnd(std::uint32_t weight, Fill fill)
{
    if (weight < 65536)
        return false;
    fill();
    return true;
}

void FadeConstantToRow(std::uint8_t* out, const std::uint8_t* source, std::size_t n, int bytesPerPixel,
                       std::uint32_t weight, int colour)
{
    const __m128i k = colour ? WhiteVector(bytesPerPixel) : _mm_setzero_si128();
    LerpBytes(
        out, n, weight, [&](std::size_t) { return k; }, [&](std::size_t i) { return Load(source + i); },
        [&](std::size_t i) { return ConstantByte(colour, i, bytesPerPixel); }, [&](std::size_t i) { return source[i]; });
}

void FadeRowToConstant(std::uint8_t* out, const std::uint8_t* source, std::size_t n, int bytesPerPixel,
                       std::uint32_t weight, int colour)
{
    const __m128i k = colour ? WhiteVector(bytesPerPixel) : _mm_setzero_si128();
    LerpBytes(
        out, n, weight, [&](std::size_t i) { return Load(source + i); }, [&](std::size_t) { return k; },
        [&](std::size_t i) { return source[i]; }, [&](std::size_t i) { return ConstantByte(colour, i, bytesPerPixel); });
}

// floor(source x scale / 65536) over every byte, scale below 65536: between black and a picture the
// blend a + ((b - a) x w >> 16) is one product, floor(s w / 65536) from black and, towards black,
// s + floor(-s w / 65536) = floor(s (65536 - w) / 65536), the same bytes in half the steps.
void ScaleBytes(std::uint8_t* out, const std::uint8_t* source, std::size_t n, std::uint32_t scale)
{
    const __m128i k = _mm_set1_epi16(static_cast<short>(scale));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(source + i);
        const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(v, zero), k);
        const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(v, zero), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((source[i] * scale) >> 16);
}

std::size_t RowBytes(int pixels, int bytesPerPixel)
{
    return static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bytesPerPixel);
}

} // namespace

void CrossFadeRowSse2(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, int pixels,
                      int bytesPerPixel, std::uint32_t weight)
{
    const std::size_t n = RowBytes(pixels, bytesPerPixel);
    if (weight >= 65536) {
        std::memcpy(out, to, n);
        return;
    }
    LerpBytes(
        out, n, weight, [&](std::size_t i) { return Load(from + i); }, [&](std::size_t i) { return Load(to + i); },
        [&](std::size_t i) { return from[i]; }, [&](std::size_t i) { return to[i]; });
}

void WeightedBlendRowSse2(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to,
                          const std::uint16_t* weights, int pixels, int bytesPerPixel)
{
    if (bytesPerPixel != 4) {
        WeightedBlendRow(out, from, to, weights, pixels, bytesPerPixel);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        // Each pixel's weight in the four lanes of its bytes.
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + x));
        const __m128i pairs = _mm_unpacklo_epi16(w, w);
        const __m128i a = Load(from + 4 * x), b = Load(to + 4 * x);
        const __m128i low = Lerp16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi32(pairs, pairs));
        const __m128i high = Lerp16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi32(pairs, pairs));
        const __m128i kept = _mm_andnot_si128(colour, Load(out + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_or_si128(_mm_and_si128(_mm_packus_epi16(low, high), colour), kept));
    }
    WeightedBlendRow(out + 4 * x, from + 4 * x, to + 4 * x, weights + x, pixels - x, bytesPerPixel);
}

void FadeFromBlackRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                          std::uint32_t progress)
{
    const std::size_t n = RowBytes(pixels, bytesPerPixel);
    if (progress >= 65536)
        std::memcpy(out, source, n);
    else
        ScaleBytes(out, source, n, progress);
}

void FadeFromWhiteRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                          std::uint32_t progress)
{
    const std::size_t n = RowBytes(pixels, bytesPerPixel);
    if (!AtEnd(progress, [&] { FadeRowToConstant(out, source, n, bytesPerPixel, 0, 255); }))
        FadeConstantToRow(out, source, n, bytesPerPixel, progress, 255);
}

void FadeToBlackRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                        std::uint32_t progress)
{
    const std::size_t n = RowBytes(pixels, bytesPerPixel);
    if (progress == 0)
        std::memcpy(out, source, n);
    else
        ScaleBytes(out, source, n, 65536 - std::min<std::uint32_t>(progress, 65536));
}

void FadeToWhiteRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                        std::uint32_t progress)
{
    const std::size_t n = RowBytes(pixels, bytesPerPixel);
    if (!AtEnd(progress, [&] { FadeConstantToRow(out, source, n, bytesPerPixel, 0, 255); }))
        FadeRowToConstant(out, source, n, bytesPerPixel, progress, 255);
}
