// The 4:2:0 to 32-bit kernels at AVX2 width, the same arithmetic as ColorKernelsMath.h and so the
// same bytes as the plain kernels. Compiled for AVX2 function by function (the rest of the program
// stays SSE2) and chosen at run time by the SSE2 row of the kernel tables on processors that have it.

#include "Main/core/kernels/ColorKernels.h"

#include "Main/core/kernels/ColorKernelsMath.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

using namespace colormath;

void Ycc420ToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);
void Yuv420ToBgrx32Sse2(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t*, int);

namespace {

struct Terms16 {
    __m256i b, g, r; // chroma terms plus the rounding 16 (less the video luma offset)
};

// Terms of sixteen chroma samples; mulhi(c << 8, k) = (2c x k) >> 9 as in TermsOf.
TAVELOR_AVX2_INLINE Terms16 ChromaTerms16(const uint8_t* u, const uint8_t* v, const YuvToRgbCoefficients& k)
{
    const __m256i centre = _mm256_set1_epi16(128);
    const __m256i round = _mm256_set1_epi16(static_cast<short>(16 - (k.videoRange ? kVideoLumaOffset : 0)));
    const __m256i cb = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), centre), 8);
    const __m256i cr = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), centre), 8);
    Terms16 t;
    t.b = _mm256_add_epi16(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(k.cbB)), round);
    t.g = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epi16(cb, _mm256_set1_epi16(k.cbG)), _mm256_mulhi_epi16(cr, _mm256_set1_epi16(k.crG))),
        round);
    t.r = _mm256_add_epi16(_mm256_mulhi_epi16(cr, _mm256_set1_epi16(k.crR)), round);
    return t;
}

TAVELOR_AVX2_INLINE __m256i Luma16(__m256i y, bool videoRange)
{
    if (!videoRange)
        return _mm256_slli_epi16(y, 5);
    // The luma offset is folded into the chroma terms.
    return _mm256_mulhi_epi16(_mm256_slli_epi16(y, 7), _mm256_set1_epi16(kVideoLuma));
}

// Thirty-two pixels of one row. The unpacks work within 128-bit lanes, so `lo` holds the terms of
// pixels 0-7 and 16-23, `hi` those of 8-15 and 24-31, matching the luma's unpacked halves; the
// four lane swaps at the end put the pixels back in order.
TAVELOR_AVX2_INLINE void Store32(const uint8_t* y, const Terms16& lo, const Terms16& hi, bool videoRange, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i l0 = Luma16(_mm256_unpacklo_epi8(yy, zero), videoRange);
    const __m256i l1 = Luma16(_mm256_unpackhi_epi8(yy, zero), videoRange);
    const __m256i b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(l0, lo.b), 5),
                                          _mm256_srai_epi16(_mm256_add_epi16(l1, hi.b), 5));
    const __m256i g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(l0, lo.g), 5),
                                          _mm256_srai_epi16(_mm256_add_epi16(l1, hi.g), 5));
    const __m256i r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(l0, lo.r), 5),
                                          _mm256_srai_epi16(_mm256_add_epi16(l1, hi.r), 5));
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i rxLo = _mm256_unpacklo_epi8(r, zero), rxHi = _mm256_unpackhi_epi8(r, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, rxLo); // pixels 0-3 and 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLo, rxLo); // 4-7 and 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, rxHi); // 8-11 and 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHi, rxHi); // 12-15 and 28-31
    const __m256i o[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
                          _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), o[i]);
}

// Pixels [x, x + 32) of `rows` rows (1 or 2) sharing the chroma row u, v.
TAVELOR_AVX2_INLINE void Block32(const uint8_t* const* y, int rows, const uint8_t* u, const uint8_t* v, int x,
                                 uint8_t* const* out, const YuvToRgbCoefficients& k)
{
    const Terms16 t = ChromaTerms16(u + x / 2, v + x / 2, k);
    const Terms16 lo{_mm256_unpacklo_epi16(t.b, t.b), _mm256_unpacklo_epi16(t.g, t.g), _mm256_unpacklo_epi16(t.r, t.r)};
    const Terms16 hi{_mm256_unpackhi_epi16(t.b, t.b), _mm256_unpackhi_epi16(t.g, t.g), _mm256_unpackhi_epi16(t.r, t.r)};
    for (int r = 0; r < rows; ++r)
        Store32(y[r] + x, lo, hi, k.videoRange, out[r] + 4 * x);
}

template <const YuvToRgbCoefficients& K>
TAVELOR_AVX2 void Planar420ToBgrx32Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height,
                                        uint8_t* out, int outPitch)
{
    const ptrdiff_t chromaPitch = (width + 1) / 2;
    // Ordinary stores: streaming the rows past the cache made a 720x576 frame five times slower
    // whenever the picture happened to start on a 32-byte boundary, and gained nothing at 1080p.
    for (int row = 0; row < height; row += 2) {
        const int rows = height - row < 2 ? 1 : 2;
        const uint8_t* yRows[2] = {y + static_cast<ptrdiff_t>(row) * width, y + static_cast<ptrdiff_t>(row + 1) * width};
        uint8_t* outRows[2] = {out + static_cast<ptrdiff_t>(row) * outPitch, out + static_cast<ptrdiff_t>(row + 1) * outPitch};
        const uint8_t* cu = u + (row / 2) * chromaPitch;
        const uint8_t* cv = v + (row / 2) * chromaPitch;
        int x = 0;
        for (; x + 32 <= width; x += 32)
            Block32(yRows, rows, cu, cv, x, outRows, K);
        if (x < width) {
            // The rest of the row as one more block ending at the last even column, overlapping
            // pixels already written with the same values; an odd last column takes the plain path.
            const int last = (width - 32) & ~1;
            Block32(yRows, rows, cu, cv, last, outRows, K);
            for (int r = 0; r < rows && last + 32 < width; ++r)
                PlanarRowTail(yRows[r], cu, cv, last + 32, width, outRows[r], 4, true, K);
        }
    }
}

} // namespace

// Rows narrower than one block go to the SSE2 kernels.
void Ycc420ToBgrx32Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    if (w < 32)
        Ycc420ToBgrx32Sse2(y, u, v, w, h, out, pitch);
    else
        Planar420ToBgrx32Avx2<kFullRange>(y, u, v, w, h, out, pitch);
}

void Yuv420ToBgrx32Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    if (w < 32)
        Yuv420ToBgrx32Sse2(y, u, v, w, h, out, pitch);
    else
        Planar420ToBgrx32Avx2<kVideoRange>(y, u, v, w, h, out, pitch);
}
