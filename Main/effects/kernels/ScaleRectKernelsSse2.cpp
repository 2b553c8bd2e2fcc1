/*
 * Scales images of four-byte pixels in two stages with SSE2. The first stage interleaves
 * neighbouring pixels, or neighbouring rows, into 16-bit pairs, so that one multiply-add covers
 * two taps, and leaves 16-bit work values that keep seven extra bits of precision. The second
 * stage weighs two or more rows of work values and narrows them to bytes. The functions share no
 * state. Each public one handles the full vector blocks and hands the leftovers, or a tap count it
 * has no vector path for, to its namesake without the Sse2 suffix.
 */
#include "Main/effects/kernels/ScaleRectKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// Two 16-bit weights as the pair repeated in every 32-bit lane.
inline __m128i WeightPair(const std::int16_t* w)
{
    std::int32_t pair;
    // Both weights are copied as one 32-bit value, w[0] in the low half, so w[0] meets the first
    // value of each interleaved pair and w[1] the second.
    std::memcpy(&pair, w, 4);
    return _mm_shuffle_epi32(_mm_cvtsi32_si128(pair), 0);
}

inline __m128i Load(const std::int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The four channel sums of one output: the pairs at `pair`, `pair` + 2 ... times the weight pairs.
template <int Taps>
inline __m128i PairSums(const std::int16_t* pair, const std::int16_t* w, int taps)
{
    // Taps of 2 and 4 are unrolled at compile time; any other value, such as 0, falls through to
    // the loop, which relies on the runtime count being even.
    if constexpr (Taps == 2)
        return _mm_madd_epi16(Load(pair), WeightPair(w));
    if constexpr (Taps == 4)
        return _mm_add_epi32(_mm_madd_epi16(Load(pair), WeightPair(w)), _mm_madd_epi16(Load(pair + 16), WeightPair(w + 2)));
    __m128i sum = _mm_setzero_si128();
    // An entry holds 8 values and already covers two pixels, so two taps on means two entries on:
    // k = 2 reads at pair + 16.
    for (int k = 0; k < taps; k += 2)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(Load(pair + 8 * k), WeightPair(w + k)));
    return sum;
}

template <int Taps>
void ScalePairs(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights, int taps,
                int outputs)
{
    // Adding 64 before the shift by 7 rounds to nearest. With weights summing to 16384, a byte of
    // 255 gives 4177920, then 32640, which still fits 16 bits.
    const __m128i round = _mm_set1_epi32(64);
    auto pixel = [&](int i) {
        const __m128i sum = PairSums<Taps>(pairs + static_cast<std::ptrdiff_t>(first[i]) * 8,
                                           weights + static_cast<std::ptrdiff_t>(i) * taps, taps);
        return _mm_srai_epi32(_mm_add_epi32(sum, round), 7);
    };
    int i = 0;
    for (; i + 2 <= outputs; i += 2, work += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work), _mm_packs_epi32(pixel(i), pixel(i + 1)));
    // The loop has already moved work on, while first and weights are still at their start and
    // must be advanced by i here.
    if (i < outputs)
        ScaleRowPairs(work, pairs, first + i, weights + static_cast<std::ptrdiff_t>(i) * taps, taps, outputs - i);
}

} // namespace

// Making count pairs takes count + 1 source pixels, as the last pair reaches one pixel past its
// own. The vector loop keeps to that limit: its second load ends with pixel j + 4, which is at
// most pixel count.
void PairPixelsSse2(std::int16_t* pairs, const std::uint8_t* source, int count)
{
    const __m128i zero = _mm_setzero_si128();
    int j = 0;
    // Pixels j ... j + 3 and, one pixel on, j + 1 ... j + 4: byte by byte they give four pairs.
    for (; j + 4 <= count; j += 4, pairs += 32, source += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4));
        const __m128i low = _mm_unpacklo_epi8(here, next);
        const __m128i high = _mm_unpackhi_epi8(here, next);
        // Unpacking against zero widens the bytes to 16 bits, giving p0 q0 p1 q1 p2 q2 p3 q3 for
        // each pair, the order the multiply-add needs.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi8(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 8), _mm_unpackhi_epi8(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 16), _mm_unpacklo_epi8(high, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 24), _mm_unpackhi_epi8(high, zero));
    }
    PairPixels(pairs, source, count - j);
}

// Pairs row j with row j + 1 for each of the entries. Column k of entry j lands at pairs + k *
// stride + 8 * j, so one column's entries lie side by side and can be read like a row of pixel
// pairs. The stride counts 16-bit values, step counts bytes.
void PairColumnsSse2(std::int16_t* pairs, std::ptrdiff_t stride, const std::uint8_t* first, std::ptrdiff_t step,
                     int entries, int count)
{
    // Each entry reads a short run of two new rows, pages apart: the processor does not see that
    // coming, so the rows a few entries ahead are asked for.
    constexpr int kAhead = 8;
    const __m128i zero = _mm_setzero_si128();
    const int whole = count - count % 4;
    for (int j = 0; j < entries; ++j, pairs += 8, first += step) {
        // Entry j + 8 uses rows j + 8 and j + 9. The entry before it already shares the first, so
        // only row j + 9 is requested, and the test keeps the address within the rows that will be
        // read.
        if (j + kAhead < entries)
            _mm_prefetch(reinterpret_cast<const char*>(first + (kAhead + 1) * step), _MM_HINT_T0);
        const std::uint8_t* p = first;
        const std::uint8_t* q = first + step;
        std::int16_t* entry = pairs;
        for (int k = 0; k < whole; k += 4, p += 16, q += 16, entry += 4 * stride) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), _mm_unpacklo_epi8(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + stride), _mm_unpackhi_epi8(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + 2 * stride), _mm_unpacklo_epi8(high, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(entry + 3 * stride), _mm_unpackhi_epi8(high, zero));
        }
        // Here entry and p already stand at column whole; with count 7 the loop did four columns
        // and three remain for this single entry.
        if (whole < count)
            PairColumns(entry, stride, p, step, 1, count - whole);
    }
}

void ScaleRowPairsSse2(std::int16_t* work, const std::int16_t* pairs, const int* first, const std::int16_t* weights,
                       int taps, int outputs)
{
    // The common tap counts get unrolled code. An odd count cannot use the vector path, which
    // takes weights two at a time and would read one too many.
    if (taps == 2)
        ScalePairs<2>(work, pairs, first, weights, taps, outputs);
    else if (taps == 4)
        ScalePairs<4>(work, pairs, first, weights, taps, outputs);
    else if (taps % 2 == 0)
        ScalePairs<0>(work, pairs, first, weights, taps, outputs);
    else
        ScaleRowPairs(work, pairs, first, weights, taps, outputs);
}

void ScaleRowTwoTapsSse2(std::int16_t* work, const std::uint8_t* source, const int* first, const std::int16_t* weights,
                         int outputs)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(64);
    // Output i's two pixels, channel by channel as a pair (p0 q0 p1 q1 ...), times its weight pair.
    auto pixel = [&](int i) {
        const std::uint8_t* p = source + static_cast<std::ptrdiff_t>(first[i]) * 4;
        // Loads exactly 8 bytes, the two pixels needed, so nothing past the second pixel is
        // touched.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4)), zero);
        const __m128i sum = _mm_madd_epi16(pairs, WeightPair(weights + 2 * static_cast<std::ptrdiff_t>(i)));
        return _mm_srai_epi32(_mm_add_epi32(sum, round), 7);
    };
    int i = 0;
    for (; i + 2 <= outputs; i += 2, work += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(work), _mm_packs_epi32(pixel(i), pixel(i + 1)));
    if (i < outputs)
        ScaleRowTwoTaps(work, source, first + i, weights + 2 * static_cast<std::ptrdiff_t>(i), outputs - i);
}

void BlendWorkRowsSse2(std::uint8_t* out, const std::int16_t* a, const std::int16_t* b, int wa, int wb,
                       std::size_t values)
{
    // wa sits in the low half because the rows are interleaved with a first.
    const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(wb) << 16) | static_cast<unsigned>(wa)));
    // Half of 2^21, for rounding: the shift by 21 drops the 14 bits of the weights and the 7 extra
    // bits of the work values. A value of 32640 at full weight comes back as 255.
    const __m128i round = _mm_set1_epi32(1 << 20);
    auto eight = [&](std::size_t i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights), round), 21);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights), round), 21);
        return _mm_packs_epi32(lo, hi);
    };
    std::size_t i = 0;
    if (wa == kScaleUnity && wb == 0) {
        // One row whole, as on an axis that is not scaled: (16384 a + 2^20) >> 21 is (a + 64) >> 7.
        const __m128i half = _mm_set1_epi16(64);
        for (; i + 16 <= values; i += 16) {
            const __m128i x = _mm_srai_epi16(_mm_add_epi16(Load(a + i), half), 7);
            const __m128i y = _mm_srai_epi16(_mm_add_epi16(Load(a + i + 8), half), 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(x, y));
        }
    }
    // After the single-row branch fewer than 16 values remain, so this loop then does nothing and
    // the tail takes over.
    for (; i + 16 <= values; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(eight(i), eight(i + 8)));
    if (i < values)
        BlendWorkRows(out + i, a + i, b + i, wa, wb, values - i);
}

namespace {

// Values i ... i + 7 of `Pairs` pairs of rows, each pair interleaved and multiplied by its weight
// pair, summed and narrowed: 8 bytes' worth as 16-bit lanes.
template <int Pairs>
inline __m128i SumEight(const std::int16_t* const* rows, const __m128i* weights, std::size_t i)
{
    // Starting both sums at the rounding term adds it once, however many pairs follow.
    __m128i lo = _mm_set1_epi32(1 << 20), hi = lo;
    for (int m = 0; m < Pairs; ++m) {
        const __m128i x = Load(rows[2 * m] + i), y = Load(rows[2 * m + 1] + i);
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(x, y), weights[m]));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(x, y), weights[m]));
    }
    return _mm_packs_epi32(_mm_srai_epi32(lo, 21), _mm_srai_epi32(hi, 21));
}

// Returns how many values were written, a multiple of 16, so the caller can finish the rest: 40
// values give 32.
template <int Pairs>
std::size_t SumRows(std::uint8_t* out, const std::int16_t* const* rows, const __m128i* weights, std::size_t values)
{
    std::size_t i = 0;
    for (; i + 16 <= values; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(SumEight<Pairs>(rows, weights, i), SumEight<Pairs>(rows, weights, i + 8)));
    return i;
}

} // namespace

void SumWorkRowsSse2(std::uint8_t* out, const std::int16_t* const* rows, const std::int16_t* weights, int taps,
                     std::size_t values)
{
    constexpr int kMostPairs = 4;
    // Rounds up, so 5 taps make 3 pairs; up to 8 taps fit the fixed arrays below.
    const int pairs = (taps + 1) / 2;
    if (pairs > kMostPairs) {
        SumWorkRows(out, rows, weights, taps, values);
        return;
    }
    // Rows in pairs; an odd last row is paired with itself at weight 0.
    const std::int16_t* paired[2 * kMostPairs];
    __m128i weightPairs[kMostPairs];
    for (int m = 0; m < pairs; ++m) {
        const bool second = 2 * m + 1 < taps;
        paired[2 * m] = rows[2 * m];
        // The second row is loaded even at weight 0, so its pointer must be readable.
        paired[2 * m + 1] = second ? rows[2 * m + 1] : rows[2 * m];
        const std::int16_t pair[2] = {weights[2 * m], second ? weights[2 * m + 1] : std::int16_t{0}};
        weightPairs[m] = WeightPair(pair);
    }
    std::size_t i;
    // Turns the runtime pair count into a template argument, giving the inner loop a fixed length.
    switch (pairs) {
    case 1: i = SumRows<1>(out, paired, weightPairs, values); break;
    case 2: i = SumRows<2>(out, paired, weightPairs, values); break;
    case 3: i = SumRows<3>(out, paired, weightPairs, values); break;
    default: i = SumRows<4>(out, paired, weightPairs, values); break;
    }
    if (i < values) {
        const std::int16_t* rest[2 * kMostPairs];
        // The tail works from the original rows and the true tap count, not the padded pairs, with
        // each row pointer moved past the values already done.
        for (int k = 0; k < taps; ++k)
            rest[k] = rows[k] + i;
        SumWorkRows(out + i, rest, weights, taps, values - i);
    }
}
