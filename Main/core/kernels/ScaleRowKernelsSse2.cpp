/*
 * Computes the scalers' row steps several values at a time with SSE2, with the same integer
 * results as the plain kernels. A source row is first resampled to 16-bit work values; for an area
 * reduction these rows are then summed into 32-bit accumulators and emitted as weighted averages,
 * while the linear scaler blends two work rows by a weight. Widening, adding, emitting and
 * blending hand the pixels left after their vector loop to the plain kernels. The table at the end
 * is how the rest of the program reaches these functions.
 */
#include "Main/core/kernels/ScaleRowKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// b + ((((a - b) x w15) >> 9) + 32) >> 6 in 16-bit lanes: mulhi((a - b) << 7, w15).
__m128i Blend16(__m128i a, __m128i b, __m128i w15)
{
    // The difference of two byte values times 128 is within -32640 ... 32640, so it fits a signed
    // lane, and the high product's >> 16 undoes the << 7 to leave >> 9. With a = 200, b = 100, w15
    // = 16384: 12800 x 16384 >> 16 = 3200, (3200 + 32) >> 6 = 50, result 150.
    __m128i d = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(a, b), 7), w15);
    return _mm_add_epi16(b, _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(32)), 6));
}

// Four pixel channels (bytes) to four 32-bit lanes.
__m128i PixelTo32(const uint8_t* p)
{
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), zero), zero);
}

// The low 32 bits of v x k in each lane (k in every lane); the products must fit 32 bits.
__m128i Mul32(__m128i v, __m128i k)
{
    // _mm_mul_epu32 multiplies only lanes 0 and 2, so lanes 1 and 3 are shifted down for a second
    // product and put back above the first. A product beyond 32 bits would spill into its
    // neighbour through the OR.
    __m128i even = _mm_mul_epu32(v, k);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), k);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// DivideArea in each 32-bit lane.
struct CDivisor4 {
    explicit CDivisor4(const CAreaDivisor& d)
        : half(_mm_set1_epi32(static_cast<int>(d.half))), multiplier(_mm_set1_epi32(static_cast<int>(d.multiplier))),
          shift(_mm_cvtsi32_si128(d.shift))
    {
    }
    __m128i Divide(__m128i sum) const
    {
        // The plain code adds half in 64 bits; 32 are enough here, since 255 x (2^23 - 1) + 2^22 -
        // 1 is below 2^31.
        __m128i n = _mm_add_epi32(sum, half);
        __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, multiplier), shift);
        __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), multiplier), shift);
        // Quotients are below 256, so the even ones leave their upper halves clear.
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }
    __m128i half, multiplier, shift;
};

void WidenRowSse2(uint16_t* work, const uint8_t* s, int groups)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= 4 * groups; i += 16) {
        __m128i v = Load(s + i);
        Store(work + i, _mm_unpacklo_epi8(v, zero));
        Store(work + i + 8, _mm_unpackhi_epi8(v, zero));
    }
    WidenRowTo16(work + i, s + i, groups - i / 4);
}

void ResampleRowLinearSse2(uint16_t* work, const uint8_t* s, int srcWidth, int dstWidth)
{
    const __m128i zero = _mm_setzero_si128();
    const uint32_t step = static_cast<uint32_t>((uint64_t(srcWidth) << 16) / dstWidth);
    uint32_t x = 0;
    for (int j = 0; j < dstWidth; ++j, x += step) {
        const int k = srcWidth < 2 ? 0 : std::min<int>(x >> 16, srcWidth - 2);
        const int k1 = srcWidth < 2 ? 0 : k + 1;
        const short w15 = static_cast<short>((x & 0xFFFF) >> 1);
        uint32_t pa, pb;
        std::memcpy(&pa, s + 4 * k, 4);
        std::memcpy(&pb, s + 4 * k1, 4);
        // Pixel k + 1 goes first because Blend16 moves from its second argument towards its first:
        // weight 0 gives pixel k.
        __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pb)), zero);
        __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pa)), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(work + 4 * j), Blend16(a, b, _mm_set1_epi16(w15)));
    }
}

// Walks the row with end and cut as the whole part and remainder of (j + 1) x srcWidth / dstWidth.
// For 5 pixels to 2, output 0 takes pixels 0 and 1 at weight 2 and pixel 2 at weight 1; output 1
// takes the other 1 of pixel 2 from carry, then pixels 3 and 4 at weight 2. Both weights sum to 5,
// the divisor.
void ResampleRowAreaSse2(uint16_t* work, const uint8_t* s, int srcWidth, int dstWidth)
{
    const __m128i zero = _mm_setzero_si128();
    const uint32_t dw = static_cast<uint32_t>(dstWidth);
    const __m128i dw4 = _mm_set1_epi32(dstWidth);
    const CDivisor4 divisor(MakeAreaDivisor(static_cast<uint32_t>(srcWidth)));
    const int whole = srcWidth / dstWidth;
    const uint32_t rest = static_cast<uint32_t>(srcWidth % dstWidth);
    __m128i carry = zero;
    int next = 0, end = 0;
    uint32_t cut = 0;
    for (int j = 0; j < dstWidth; ++j) {
        end += whole;
        cut += rest;
        if (cut >= dw) {
            cut -= dw;
            ++end;
        }
        __m128i sum = zero;
        // Whole pixels two at a time in 16-bit lanes, folded into 32 bits before they could wrap.
        while (next + 2 <= end) {
            __m128i pairs = zero;
            // A run of 512 pixels adds 256 bytes to each 16-bit lane, at most 256 x 255 = 65280.
            // The mask keeps the run even, as each load takes two pixels; an odd last one is added
            // after the loop.
            const int run = std::min(end - next, 2 * 256) & ~1;
            for (int i = 0; i < run; i += 2)
                pairs = _mm_add_epi16(pairs, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4 * (next + i))), zero));
            // The lower four lanes hold the first pixel of each pair and the upper four the
            // second, so adding the halves gives one sum per channel.
            pairs = _mm_add_epi32(_mm_unpacklo_epi16(pairs, zero), _mm_unpackhi_epi16(pairs, zero));
            sum = _mm_add_epi32(sum, pairs);
            next += run;
        }
        if (next < end) {
            sum = _mm_add_epi32(sum, PixelTo32(s + 4 * next));
            ++next;
        }
        __m128i total;
        // The last output ends exactly at srcWidth with cut 0, so pixel `end` is not read past the
        // row.
        if (cut) {
            // carry + sum x dw + p x cut as carry + (sum + p) x dw - p x (dw - cut): one product less.
            __m128i p = PixelTo32(s + 4 * end);
            __m128i rest4 = Mul32(p, _mm_set1_epi32(static_cast<int>(dw - cut)));
            total = _mm_sub_epi32(_mm_add_epi32(carry, Mul32(_mm_add_epi32(sum, p), dw4)), rest4);
            carry = rest4;
            // The cut pixel is now fully shared out between this total and carry, so the next
            // output must not count it again.
            next = end + 1;
        }
        else {
            total = _mm_add_epi32(carry, Mul32(sum, dw4));
            carry = zero;
        }
        __m128i out = divisor.Divide(total);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(work + 4 * j), _mm_packs_epi32(out, zero));
    }
}

void ResampleRowSse2(uint16_t* work, const uint8_t* source, int srcWidth, int dstWidth)
{
    if (srcWidth == dstWidth)
        WidenRowSse2(work, source, dstWidth);
    else if (srcWidth < dstWidth)
        ResampleRowLinearSse2(work, source, srcWidth, dstWidth);
    else
        ResampleRowAreaSse2(work, source, srcWidth, dstWidth);
}

void AddRowSse2(uint32_t* acc, const uint16_t* row, int groups)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= 4 * groups; i += 8) {
        __m128i r = Load(row + i);
        Store(acc + i, _mm_add_epi32(Load(acc + i), _mm_unpacklo_epi16(r, zero)));
        Store(acc + i + 4, _mm_add_epi32(Load(acc + i + 4), _mm_unpackhi_epi16(r, zero)));
    }
    AreaScaleAddRowMmx(acc + i, row + i, groups - i / 4);
}

void EmitRowSse2(uint8_t* out, int groups, const CAreaRowStep& step, uint32_t* acc, uint32_t* carry,
                 const uint16_t* next)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i whole = _mm_set1_epi32(static_cast<int>(step.whole));
    const __m128i cut = _mm_set1_epi32(static_cast<int>(step.cut));
    const __m128i rest = _mm_set1_epi32(static_cast<int>(step.whole - step.cut));
    const CDivisor4 divisor(step.divisor);
    auto total = [&](__m128i c, __m128i a, __m128i n) {
        // Same sum as in AreaScaleEmitRowExact. Each product has to fit 32 bits for Mul32, which
        // holds while the total stays within 255 x count.
        return divisor.Divide(_mm_add_epi32(_mm_add_epi32(c, Mul32(a, whole)), Mul32(n, cut)));
    };
    int i = 0;
    for (; i + 8 <= 4 * groups; i += 8) {
        __m128i n = Load(next + i);
        __m128i nLo = _mm_unpacklo_epi16(n, zero), nHi = _mm_unpackhi_epi16(n, zero);
        __m128i lo = total(Load(carry + i), Load(acc + i), nLo);
        __m128i hi = total(Load(carry + i + 4), Load(acc + i + 4), nHi);
        // The two saturating packs take the place of the plain code's clamp to 255.
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
        // The old carry went into lo and hi above, so it may be replaced only now, by what the cut
        // row owes the next output row.
        Store(carry + i, Mul32(nLo, rest));
        Store(carry + i + 4, Mul32(nHi, rest));
        Store(acc + i, zero);
        Store(acc + i + 4, zero);
    }
    AreaScaleEmitRowExact(out + i, groups - i / 4, step, acc + i, carry + i, next + i);
}

void BlendRowsSse2(uint8_t* out, const uint16_t* a, const uint16_t* b, uint16_t weight, int groups)
{
    // Halving keeps the weight at 32767 or less; a larger one would turn negative in the signed
    // high product.
    const __m128i w15 = _mm_set1_epi16(static_cast<short>(weight >> 1));
    int i = 0;
    for (; i + 16 <= 4 * groups; i += 16) {
        __m128i lo = Blend16(Load(a + i), Load(b + i), w15);
        __m128i hi = Blend16(Load(a + i + 8), Load(b + i + 8), w15);
        Store(out + i, _mm_packus_epi16(lo, hi));
    }
    // The tail gets the full weight, because the plain kernel halves it itself.
    LinearScaleBlendRowsRounded(out + i, a + i, b + i, weight, groups - i / 4);
}

} // namespace

// A const object at namespace scope is local to its source file unless declared extern, and
// ScaleRowKernels.cpp refers to this one by name.
extern const CScaleRowKernels g_scaleRowKernelsSse2{ResampleRowSse2, AddRowSse2, EmitRowSse2, BlendRowsSse2};
