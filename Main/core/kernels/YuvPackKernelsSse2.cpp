#include "Main/core/kernels/YuvPackKernels.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

// Sixteen pixels from 16 luma and 8 chroma samples of each plane (low halves of u8, v8).
void StorePairs16(__m128i y, __m128i u8, __m128i v8, uint8_t* out)
{
    __m128i uv = _mm_unpacklo_epi8(u8, v8); // U0 V0 U1 V1 ...
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(y, uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(y, uv));
}

// Rounded mean of each even and odd byte of 16: eight results in the low half.
__m128i PairMeans(__m128i c)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    __m128i mean = _mm_avg_epu8(_mm_and_si128(c, low), _mm_and_si128(_mm_srli_epi16(c, 8), low));
    return _mm_packus_epi16(mean, mean);
}

} // namespace

void PackYuy2RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* out)
{
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        __m128i uu = PairMeans(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x)));
        __m128i vv = PairMeans(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x)));
        StorePairs16(yy, uu, vv, out + 2 * x);
    }
    PackYuy2Row(y + x, u + x, v + x, count - x, out + 2 * x);
}

void Yuv420ToYuy2Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, uint8_t* out,
                      int outPitch)
{
    const ptrdiff_t chromaPitch = (width + 1) / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * width;
        const uint8_t* ur = u + (row / 2) * chromaPitch;
        const uint8_t* vr = v + (row / 2) * chromaPitch;
        uint8_t* o = out + static_cast<ptrdiff_t>(row) * outPitch;
        int x = 0;
        for (; x + 16 <= width; x += 16) {
            StorePairs16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + x)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ur + x / 2)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vr + x / 2)), o + 2 * x);
        }
        // The rest of the row as a picture of one row: its chroma starts at x / 2.
        if (x < width)
            Yuv420ToYuy2(yr + x, ur + x / 2, vr + x / 2, width - x, 1, o + 2 * x, outPitch);
    }
}
