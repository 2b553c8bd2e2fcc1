/*
 * Converts planar YUV rows to blue-green-red pixels in blocks of sixteen, with 16-bit SSE2
 * products in place of the plain 32-bit ones. The exported converters fix chroma layout, pixel
 * size and coefficients as template arguments; PlanarToRgbSse2 then walks the picture, RowsSse2
 * works out the chroma terms of a block, and Store16 adds the luma and packs the pixels. Columns
 * past the last whole block go through the shared scalar tail. Because 32-bit output may be
 * streamed, both routes into RowsSse2 end with a store fence. Chroma doubling stands apart and
 * only repeats bytes.
 */
#include "Main/core/kernels/ColorKernels.h"

#include "Main/core/kernels/ColorKernelsMath.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace colormath;

namespace {

// Values are in 1/32 units. Rounding and offset sit here rather than in the luma because one set
// of terms can serve two rows, so they are added once.
struct Terms8 {
    __m128i b, g, r; // chroma terms plus the rounding 16 (less the video luma offset), 8 lanes
};

// Chroma terms of eight centred samples; mulhi(c << 8, k) = (2c x k) >> 9 as in TermsOf.
[[gnu::always_inline]] inline Terms8 ChromaTerms8(__m128i cb, __m128i cr, const YuvToRgbCoefficients& k)
{
    // For video range this is 16 - 596 = -580, which Store16 adds to the luma together with the
    // chroma.
    const __m128i round = _mm_set1_epi16(static_cast<short>(16 - (k.videoRange ? kVideoLumaOffset : 0)));
    // Centred samples of -128 ... 127 become -32768 ... 32512, which just fits a signed lane.
    // Sample 156 is 28 centred, and its full-range blue term is (56 x 14516) >> 9 = 1587, about
    // 49.6 in 1/32 units.
    cb = _mm_slli_epi16(cb, 8);
    cr = _mm_slli_epi16(cr, 8);
    Terms8 t;
    t.b = _mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(k.cbB)), round);
    // The two green products are rounded down separately and then added, as in TermsOf; one shift
    // of their sum could differ by one unit and break the match with the plain kernels.
    t.g = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb, _mm_set1_epi16(k.cbG)), _mm_mulhi_epi16(cr, _mm_set1_epi16(k.crG))),
                        round);
    t.r = _mm_add_epi16(_mm_mulhi_epi16(cr, _mm_set1_epi16(k.crR)), round);
    return t;
}

// Takes luma widened to 16 bits. The shift by 7 keeps 255 at 32640, inside a signed lane, where a
// shift by 8 would overflow. Video Y = 235 gives 8756; with the -580 and neutral chroma that is
// 8176, and 8176 >> 5 = 255.
__m128i Luma8(__m128i y, bool videoRange)
{
    if (!videoRange)
        return _mm_slli_epi16(y, 5);
    // The luma offset is folded into the chroma terms.
    return _mm_mulhi_epi16(_mm_slli_epi16(y, 7), _mm_set1_epi16(kVideoLuma));
}

// Uses only the low eight bytes, so a caller wanting the upper eight must shift them down first.
__m128i Centred(__m128i bytesInLowHalf)
{
    return _mm_sub_epi16(_mm_unpacklo_epi8(bytesInLowHalf, _mm_setzero_si128()), _mm_set1_epi16(128));
}

// Sixteen pixels of one row from their luma and the terms of pixels 0-7 (lo) and 8-15 (hi).
// Inlined by force: a call would pass the chroma terms through memory on every 16 pixels.
template <int BytesPerPixel>
[[gnu::always_inline]] inline void Store16(const uint8_t* y, const Terms8& lo, const Terms8& hi, bool videoRange, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    __m128i l0 = Luma8(_mm_unpacklo_epi8(yy, zero), videoRange);
    __m128i l1 = Luma8(_mm_unpackhi_epi8(yy, zero), videoRange);
    // The arithmetic shift keeps negative sums negative, and the unsigned saturating pack then
    // does the clamp to 0 ... 255 that Channel does in the plain path.
    __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(l0, lo.b), 5), _mm_srai_epi16(_mm_add_epi16(l1, hi.b), 5));
    __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(l0, lo.g), 5), _mm_srai_epi16(_mm_add_epi16(l1, hi.g), 5));
    __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(l0, lo.r), 5), _mm_srai_epi16(_mm_add_epi16(l1, hi.r), 5));
    // Interleaving bytes gives b g pairs and r 0 pairs; interleaving those as 16-bit units gives b
    // g r 0 for each pixel, which is where the zero fourth byte comes from.
    __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    __m128i rxLo = _mm_unpacklo_epi8(r, zero), rxHi = _mm_unpackhi_epi8(r, zero);
    __m128i p[4] = {_mm_unpacklo_epi16(bgLo, rxLo), _mm_unpackhi_epi16(bgLo, rxLo), _mm_unpacklo_epi16(bgHi, rxHi),
                    _mm_unpackhi_epi16(bgHi, rxHi)};
    if constexpr (BytesPerPixel == 4) {
        // Whole frames are written once and not read back soon: stream them past the cache.
        if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
            // The streaming store requires a 16-byte aligned address. Blocks are 64 bytes apart,
            // so the test comes out the same for each block of a row.
            for (int i = 0; i < 4; ++i)
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16 * i), p[i]);
        }
        else {
            for (int i = 0; i < 4; ++i)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), p[i]);
        }
    }
    else {
        // The pixels are built as 32-bit ones first, then three bytes of each are copied, so
        // exactly 48 bytes of the output are written.
        alignas(16) uint8_t bgrx[64];
        for (int i = 0; i < 4; ++i)
            _mm_store_si128(reinterpret_cast<__m128i*>(bgrx + 16 * i), p[i]);
        for (int i = 0; i < 16; ++i)
            std::memcpy(out + 3 * i, bgrx + 4 * i, 3);
    }
}

// `rows` rows (1, or 2 sharing one 4:2:0 chroma row) of `width` pixels. The coefficients are a
// template argument so that their registers are made once, outside the loop.
template <bool Is420, int BytesPerPixel, const YuvToRgbCoefficients& K>
void RowsSse2(const uint8_t* const* y, int rows, const uint8_t* u, const uint8_t* v, int width, uint8_t* const* out)
{
    const YuvToRgbCoefficients& k = K;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Terms8 lo, hi;
        if constexpr (Is420) {
            // Loads exactly eight chroma bytes for sixteen pixels, so the read does not pass the
            // end of the chroma row.
            Terms8 t = ChromaTerms8(Centred(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2))),
                                    Centred(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2))), k);
            // Doubles each term (t0 t0 t1 t1 ...), since pixels 2n and 2n + 1 share chroma sample
            // n.
            lo = {_mm_unpacklo_epi16(t.b, t.b), _mm_unpacklo_epi16(t.g, t.g), _mm_unpacklo_epi16(t.r, t.r)};
            hi = {_mm_unpackhi_epi16(t.b, t.b), _mm_unpackhi_epi16(t.g, t.g), _mm_unpackhi_epi16(t.r, t.r)};
        }
        else {
            __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
            lo = ChromaTerms8(Centred(uu), Centred(vv), k);
            hi = ChromaTerms8(Centred(_mm_srli_si128(uu, 8)), Centred(_mm_srli_si128(vv, 8)), k);
        }
        for (int r = 0; r < rows; ++r)
            Store16<BytesPerPixel>(y[r] + x, lo, hi, k.videoRange, out[r] + x * BytesPerPixel);
    }
    // x is now the largest multiple of 16 not above width. A row narrower than 16 pixels is
    // converted wholly here.
    for (int r = 0; r < rows; ++r)
        PlanarRowTail(y[r], u, v, x, width, out[r], BytesPerPixel, Is420, k);
}

// Planes are read without padding between rows. outPitch is signed, so a negative one writes the
// rows upwards from out.
template <bool Is420, int BytesPerPixel, const YuvToRgbCoefficients& K>
void PlanarToRgbSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height, uint8_t* out,
                     int outPitch)
{
    const ptrdiff_t chromaPitch = Is420 ? (width + 1) / 2 : width;
    const int rowsPerChroma = Is420 ? 2 : 1;
    for (int row = 0; row < height; row += rowsPerChroma) {
        // An odd height leaves one row for the last chroma row: height 5 runs as 2, 2 and 1. The
        // second pointers below are used only when rows is 2.
        const int rows = std::min(rowsPerChroma, height - row);
        const uint8_t* yRows[2] = {y + static_cast<ptrdiff_t>(row) * width, y + static_cast<ptrdiff_t>(row + 1) * width};
        uint8_t* outRows[2] = {out + static_cast<ptrdiff_t>(row) * outPitch, out + static_cast<ptrdiff_t>(row + 1) * outPitch};
        // In 4:2:0, rows 6 and 7 both take chroma row 3.
        const ptrdiff_t c = (row / rowsPerChroma) * chromaPitch;
        RowsSse2<Is420, BytesPerPixel, K>(yRows, rows, u + c, v + c, width, outRows);
    }
    _mm_sfence(); // order the streamed stores before the caller reads the picture
}

} // namespace

void Yuv444ToBgr24Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<false, 3, kFullRange>(y, u, v, w, h, out, pitch);
}

void Yuv444ToBgrx32Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<false, 4, kFullRange>(y, u, v, w, h, out, pitch);
}

// Full range, unlike the Yuv420 pair below: with neutral chroma, Y = 16 gives grey 16 here and 0
// there.
void Ycc420ToBgr24Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<true, 3, kFullRange>(y, u, v, w, h, out, pitch);
}

// Also takes over from the AVX2 kernel for pictures narrower than 32 pixels, as does
// Yuv420ToBgrx32Sse2.
void Ycc420ToBgrx32Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<true, 4, kFullRange>(y, u, v, w, h, out, pitch);
}

void Yuv420ToBgr24Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<true, 3, kVideoRange>(y, u, v, w, h, out, pitch);
}

void Yuv420ToBgrx32Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<true, 4, kVideoRange>(y, u, v, w, h, out, pitch);
}

void Yuv444VideoToBgr24Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<false, 3, kVideoRange>(y, u, v, w, h, out, pitch);
}

void Yuv444VideoToBgrx32Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* out, int pitch)
{
    PlanarToRgbSse2<false, 4, kVideoRange>(y, u, v, w, h, out, pitch);
}

// Passes the addresses of y and out as one-entry row arrays. It bypasses PlanarToRgbSse2, so it
// needs its own fence after the row.
void YccRowToBgrx32Sse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out)
{
    RowsSse2<false, 4, kFullRange>(&y, 1, cb, cr, count, &out);
    _mm_sfence();
}

void DoubleChromaRowsSse2(const uint8_t* in0, const uint8_t* in1, uint8_t* out0, uint8_t* out1, int outWidth)
{
    int x = 0;
    // Sixteen input bytes fill 32 output bytes, so the load stays within the first outWidth / 2
    // input samples.
    for (; x + 32 <= outWidth; x += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + x / 2));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + x / 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + x), _mm_unpacklo_epi8(a, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + x + 16), _mm_unpackhi_epi8(a, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + x), _mm_unpacklo_epi8(b, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + x + 16), _mm_unpackhi_epi8(b, b));
    }
    // With outWidth 37, columns 32 ... 36 read samples 16, 16, 17, 17, 18, so the last sample is
    // written once.
    for (; x < outWidth; ++x) {
        out0[x] = in0[x / 2];
        out1[x] = in1[x / 2];
    }
}
