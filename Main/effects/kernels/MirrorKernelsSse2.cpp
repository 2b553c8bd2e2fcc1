#include "Main/effects/kernels/MirrorKernels.h"

#include <immintrin.h>

#include <cstddef>

namespace {

// Keeps the destination's fourth byte of each pixel.
constexpr int kColourMask = 0x00FFFFFF;

// Pixels [x, x + 4) of the output from the source's pixels [n - x - 4, n - x), reversed as 32-bit
// lanes.
inline void ReverseFour(std::uint8_t* out, const std::uint8_t* source, std::ptrdiff_t x, std::ptrdiff_t n)
{
    const __m128i colour = _mm_set1_epi32(kColourMask);
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * (n - x - 4)));
    __m128i* to = reinterpret_cast<__m128i*>(out + 4 * x);
    const __m128i reversed = _mm_shuffle_epi32(from, _MM_SHUFFLE(0, 1, 2, 3));
    const __m128i kept = _mm_andnot_si128(colour, _mm_loadu_si128(to));
    _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(reversed, colour), kept));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels a step, the same bytes as four at a time: a row reversal reads one side backwards,
// which costs more than a copy, and the wider steps halve the accesses.
__attribute__((target("avx2"))) std::ptrdiff_t ReverseEights(std::uint8_t* out, const std::uint8_t* source,
                                                              std::ptrdiff_t n)
{
    const __m256i colour = _mm256_set1_epi32(kColourMask);
    const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    std::ptrdiff_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * (n - x - 8)));
        __m256i* to = reinterpret_cast<__m256i*>(out + 4 * x);
        const __m256i reversed = _mm256_permutevar8x32_epi32(from, backwards);
        const __m256i kept = _mm256_andnot_si256(colour, _mm256_loadu_si256(to));
        _mm256_storeu_si256(to, _mm256_or_si256(_mm256_and_si256(reversed, colour), kept));
    }
    return x;
}

const bool g_hasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

void MirrorRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel)
{
    if (bytesPerPixel != 4) {
        MirrorRow(out, source, pixels, bytesPerPixel);
        return;
    }
    const std::ptrdiff_t n = pixels;
    std::ptrdiff_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (g_hasAvx2)
        x = ReverseEights(out, source, n);
#endif
    for (; x + 8 <= n; x += 8) {
        ReverseFour(out, source, x, n);
        ReverseFour(out, source, x + 4, n);
    }
    for (; x + 4 <= n; x += 4)
        ReverseFour(out, source, x, n);
    // The last pixels of the output are the source's first.
    if (x < n)
        MirrorRow(out + 4 * x, source, static_cast<int>(n - x), 4);
}
