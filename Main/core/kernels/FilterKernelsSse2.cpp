/*
 * Computes the picture filters' rows with SSE2, 16 bytes to a register, giving the same bytes as
 * the plain kernels. The pixel and byte kernels take as many whole vector steps as fit, then pass
 * the rest of the row to the plain kernel with the pointers moved on, so a short row may be done
 * by the plain kernel alone. The oil paint differs: its vectors run over levels, not pixels, so it
 * finishes the row itself. For 4-byte pixels the colour kernels read `out` to keep its fourth
 * bytes, so the destination must hold them beforehand.
 */
#include "Main/core/kernels/FilterKernels.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

// Unaligned on purpose: rows may start anywhere, and the blur and sharpen loads sit one or two
// pixels off the current position.
inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

inline void Store(void* p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// The sum of the three colour bytes of each of four 4-byte pixels, in 32-bit lanes.
inline __m128i ColourSums(__m128i pixels)
{
    // The top byte of each lane is never shifted down, so the fourth byte of a pixel stays out of
    // the sum, which is at most 765.
    const __m128i byte = _mm_set1_epi32(0xFF);
    return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(pixels, byte), _mm_and_si128(_mm_srli_epi32(pixels, 8), byte)),
                         _mm_and_si128(_mm_srli_epi32(pixels, 16), byte));
}

// x / 3 truncated toward zero for |x| <= 765: the high half of x x 21846 (65538 / 3) is floor(x / 3)
// for x >= 0 and floor(x / 3 - |x| / 98304) below, which is one short of the truncated quotient.
inline __m128i DivideBy3(__m128i x)
{
    // The arithmetic shift gives -1 for negative x and 0 otherwise, so subtracting it adds the
    // missing one. For x = -4 the high half is -2 and the result -1; for x = 5 both are 1.
    return _mm_sub_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(21846)), _mm_srai_epi16(x, 15));
}

// Four grey values in 32-bit lanes into the three colour bytes of the four pixels of `out`.
inline __m128i GreyPixels(__m128i grey, __m128i out)
{
    // Each lane must already lie in 0 to 255; higher bits would spill into the neighbouring colour
    // bytes when shifted.
    const __m128i colour = _mm_or_si128(_mm_or_si128(grey, _mm_slli_epi32(grey, 8)), _mm_slli_epi32(grey, 16));
    return _mm_or_si128(colour, _mm_and_si128(out, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
}

} // namespace

void WidenBytesSse2(std::int16_t* out, const std::uint8_t* in, std::size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        // Interleaving with zero bytes zero-extends: the low eight bytes become the first eight
        // values, the high eight the next.
        Store(out + i, _mm_unpacklo_epi8(v, zero));
        Store(out + i + 8, _mm_unpackhi_epi8(v, zero));
    }
    WidenBytes(out + i, in + i, n - i);
}

void SoftenAcrossSse2(std::int16_t* out, const std::int16_t* in, std::size_t n, int bytes, bool wide)
{
    const std::ptrdiff_t b = bytes;
    std::size_t i = 0;
    if (wide) {
        // 1 4 6 4 1: the ends, four times the inner pair, six times the middle.
        const __m128i round = _mm_set1_epi16(8), six = _mm_set1_epi16(6);
        for (; i + 8 <= n; i += 8) {
            const std::int16_t* p = in + i;
            // Offsets count values, not pixels, so a step of b reaches the same channel of the
            // next pixel.
            const __m128i ends = _mm_add_epi16(Load(p - 2 * b), Load(p + 2 * b));
            const __m128i inner = _mm_slli_epi16(_mm_add_epi16(Load(p - b), Load(p + b)), 2);
            const __m128i middle = _mm_mullo_epi16(Load(p), six);
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(ends, inner), _mm_add_epi16(middle, round));
            // The sum is at most 16 x 255 + 8 = 4088, so 16-bit lanes cannot overflow. A lone 255
            // in the middle gives (1530 + 8) >> 4 = 96.
            Store(out + i, _mm_srli_epi16(sum, 4));
        }
    }
    else {
        const __m128i round = _mm_set1_epi16(2);
        for (; i + 8 <= n; i += 8) {
            const std::int16_t* p = in + i;
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(Load(p - b), Load(p + b)),
                                              _mm_add_epi16(_mm_slli_epi16(Load(p), 1), round));
            Store(out + i, _mm_srli_epi16(sum, 2));
        }
    }
    SoftenAcross(out + i, in + i, n - i, bytes, wide);
}

void SoftenDownSse2(std::uint8_t* out, const std::int16_t* const* rows, std::size_t n, bool wide)
{
    // Blurs eight values starting at i; two calls fill one register of output bytes. Results never
    // exceed 255, so the pack changes none of them.
    auto eight = [&](std::size_t i) {
        if (wide) {
            const __m128i ends = _mm_add_epi16(Load(rows[0] + i), Load(rows[4] + i));
            const __m128i inner = _mm_slli_epi16(_mm_add_epi16(Load(rows[1] + i), Load(rows[3] + i)), 2);
            const __m128i middle = _mm_mullo_epi16(Load(rows[2] + i), _mm_set1_epi16(6));
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(ends, inner), _mm_add_epi16(middle, _mm_set1_epi16(8)));
            return _mm_srli_epi16(sum, 4);
        }
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(Load(rows[0] + i), Load(rows[2] + i)),
                                          _mm_add_epi16(_mm_slli_epi16(Load(rows[1] + i), 1), _mm_set1_epi16(2)));
        return _mm_srli_epi16(sum, 2);
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store(out + i, _mm_packus_epi16(eight(i), eight(i + 8)));
    if (i < n) {
        // The plain kernel counts from 0, so it gets row pointers moved on by i. Only the 3 or 5
        // entries in use are filled, as `rows` need hold no more.
        const std::int16_t* rest[5];
        for (int k = 0; k < (wide ? 5 : 3); ++k)
            rest[k] = rows[k] + i;
        SoftenDown(out + i, rest, n - i, wide);
    }
}

void SharpenRowSse2(std::uint8_t* out, const std::int16_t* above, const std::int16_t* row, const std::int16_t* below,
                    std::size_t n, int bytes, std::uint16_t d, std::uint16_t e)
{
    const std::ptrdiff_t b = bytes;
    // The casts keep the bit pattern, and the low 16 bits of a product are the same for signed and
    // unsigned factors.
    const __m128i dv = _mm_set1_epi16(static_cast<short>(d)), ev = _mm_set1_epi16(static_cast<short>(e));
    auto eight = [&](std::size_t u) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(u);
        // At i = 0 these loads begin one pixel before the row, and the last ones end one pixel
        // after it, hence the readable margin the rows need.
        const __m128i aboveSum = _mm_add_epi16(_mm_add_epi16(Load(above + i - b), Load(above + i)), Load(above + i + b));
        const __m128i belowSum = _mm_add_epi16(_mm_add_epi16(Load(below + i - b), Load(below + i)), Load(below + i + b));
        const __m128i sides = _mm_add_epi16(Load(row + i - b), Load(row + i + b));
        const __m128i neighbours = _mm_add_epi16(_mm_add_epi16(aboveSum, belowSum), sides);
        // Products modulo 65536; the unsigned saturating difference floors at 0.
        const __m128i difference = _mm_subs_epu16(_mm_mullo_epi16(Load(row + i), dv), _mm_mullo_epi16(neighbours, ev));
        // The shift leaves at most 1023, which is positive as a signed value, so the later pack
        // clamps it to 255 correctly. With d = 128, e = 8 and a flat area of 100, (12800 - 6400)
        // >> 6 gives 100 again.
        return _mm_srli_epi16(difference, 6);
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store(out + i, _mm_packus_epi16(eight(i), eight(i + 8)));
    SharpenRow(out + i, above + i, row + i, below + i, n - i, bytes, d, e);
}

void EmbossRowSse2(std::uint8_t* out, const std::uint8_t* here, const std::uint8_t* there, int pixels, int bytes)
{
    // The lane arithmetic relies on one pixel per 32-bit lane, so 3-byte rows go to the plain
    // kernel whole.
    if (bytes != 4) {
        EmbossRow(out, here, there, pixels, bytes);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= pixels; x += 8, out += 32, here += 32, there += 32) {
        const __m128i low = _mm_sub_epi32(ColourSums(Load(here)), ColourSums(Load(there)));
        const __m128i high = _mm_sub_epi32(ColourSums(Load(here + 16)), ColourSums(Load(there + 16)));
        // Differences lie within -765 to 765, so the pack to 16 bits loses nothing. Sums of 300
        // here and 330 there give -30 / 3 + 128 = 118.
        __m128i grey = _mm_add_epi16(DivideBy3(_mm_packs_epi32(low, high)), _mm_set1_epi16(128));
        // Before this clamp the grey ranges from -127 to 383; GreyPixels needs it within a byte.
        grey = _mm_min_epi16(_mm_max_epi16(grey, zero), _mm_set1_epi16(255));
        Store(out, GreyPixels(_mm_unpacklo_epi16(grey, zero), Load(out)));
        Store(out + 16, GreyPixels(_mm_unpackhi_epi16(grey, zero), Load(out + 16)));
    }
    // The pointers have already moved with the loop, so only the pixel count is reduced.
    EmbossRow(out, here, there, pixels - x, bytes);
}

// Also finishes the rows of InvertRowAvx2, which passes on what its wider steps leave.
void InvertRowSse2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes)
{
    const std::size_t n = static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bytes);
    std::size_t i = 0;
    if (bytes == 4) {
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 16 <= n; i += 16) {
            const __m128i kept = _mm_andnot_si128(colour, Load(out + i));
            // The and-not inverts the input and clears its fourth byte in one step, leaving room
            // for the one kept from `out`.
            Store(out + i, _mm_or_si128(_mm_andnot_si128(Load(in + i), colour), kept));
        }
    }
    else {
        // Every byte of a 3-byte pixel is a colour byte; steps of 48 bytes end on whole pixels.
        const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
        for (; i + 48 <= n; i += 48)
            for (std::size_t k = i; k < i + 48; k += 16)
                Store(out + k, _mm_xor_si128(Load(in + k), all));
    }
    // Both loops stop on a whole pixel, so the division is exact: 20 pixels of 3 bytes make 60,
    // one step takes 48, and 12 / 3 = 4 pixels remain.
    InvertRow(out + i, in + i, static_cast<int>((n - i) / static_cast<std::size_t>(bytes)), bytes);
}

void GreyRowSse2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes)
{
    if (bytes != 4) {
        GreyRow(out, in, pixels, bytes);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= pixels; x += 8, out += 32, in += 32) {
        const __m128i sums = _mm_packs_epi32(ColourSums(Load(in)), ColourSums(Load(in + 16)));
        // No clamp is needed, since a sum of at most 765 gives at most 255. Colours 10, 20 and 40
        // give 70 / 3 = 23.
        const __m128i grey = DivideBy3(sums);
        Store(out, GreyPixels(_mm_unpacklo_epi16(grey, zero), Load(out)));
        Store(out + 16, GreyPixels(_mm_unpackhi_epi16(grey, zero), Load(out + 16)));
    }
    GreyRow(out, in, pixels - x, bytes);
}

void BrightnessBytesSse2(std::uint8_t* out, const std::uint8_t* in, std::size_t n, int gain, int offset)
{
    // gain x v >> 16 is exactly (gain >> 16) x v + ((gain & 0xFFFF) x v >> 16), whose parts fit 16-bit
    // lanes; the offset added, the signed sums stay within 16 bits and the pack clamps them to bytes.
    const __m128i whole = _mm_set1_epi16(static_cast<short>(gain >> 16));
    // May be 32768 or more, which is negative as a short; the unsigned high multiply in `eight`
    // reads it back correctly.
    const __m128i fraction = _mm_set1_epi16(static_cast<short>(gain & 0xFFFF));
    const __m128i add = _mm_set1_epi16(static_cast<short>(offset));
    const __m128i zero = _mm_setzero_si128();
    auto eight = [&](__m128i v) {
        // With gain 98304 and offset -20, a value of 101 gives 101 x 1 + (101 x 32768 >> 16) - 20
        // = 101 + 50 - 20 = 131.
        return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(v, whole), _mm_mulhi_epu16(v, fraction)), add);
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = Load(in + i);
        Store(out + i, _mm_packus_epi16(eight(_mm_unpacklo_epi8(v, zero)), eight(_mm_unpackhi_epi8(v, zero))));
    }
    BrightnessBytes(out + i, in + i, n - i, gain, offset);
}

// Keeps a running window of counts, so the work per pixel does not grow with `reach`. `width` must
// be at least 1, because the first window is summed before the loop and the clamp needs a last
// column.
void OilPaintRowSse2(std::uint8_t* out, const std::uint8_t* columns, int width, int reach, int bytes)
{
    constexpr int kCounts = 3 * kOilPaintLevels;
    auto column = [&](int x) { return columns + static_cast<std::ptrdiff_t>(std::clamp(x, 0, width - 1)) * kCounts; };
    // Blue, green and red: 32 counts each, in two registers.
    __m128i window[6];
    for (__m128i& w : window)
        w = _mm_setzero_si128();
    // Columns beyond an edge repeat the edge column: with width 5 and reach 2, the window of pixel
    // 0 adds columns 0, 0, 0, 1, 2.
    for (int d = -reach; d <= reach; ++d)
        for (int k = 0; k < 6; ++k)
            window[k] = _mm_add_epi8(window[k], Load(column(d) + 16 * k));
    for (int x = 0; x < width; ++x) {
        if (x > 0) {
            // Clamped like the first sum, so an edge column added several times is also removed
            // several times. In that example pixel 1 drops a 0 and gains column 3, leaving 0, 0,
            // 1, 2, 3.
            const std::uint8_t* leaving = column(x - reach - 1);
            const std::uint8_t* coming = column(x + reach);
            for (int k = 0; k < 6; ++k)
                window[k] = _mm_add_epi8(_mm_sub_epi8(window[k], Load(leaving + 16 * k)), Load(coming + 16 * k));
        }
        for (int c = 0; c < 3; ++c) {
            const __m128i low = window[2 * c];
            const __m128i high = window[2 * c + 1];
            // The highest count in every byte, then the first level that has it.
            __m128i most = _mm_max_epu8(low, high);
            // Each fold halves the span still to be compared, until byte 0 holds the highest of
            // all 32 counts.
            most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
            most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
            most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
            most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
            // Byte 0 is doubled, doubled again, then copied to all four lanes, so every level can
            // be compared with it.
            most = _mm_unpacklo_epi8(most, most);
            most = _mm_shuffle_epi32(_mm_unpacklo_epi16(most, most), 0);
            // Bit k stands for level k. The highest count occurs at least once, so the mask is
            // never zero, which __builtin_ctz requires.
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, most))) |
                                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, most))) << 16;
            // The lowest set bit settles ties: levels 5 and 9 with equal highest counts give 5 x 8
            // = 40.
            out[static_cast<std::ptrdiff_t>(x) * bytes + c] = static_cast<std::uint8_t>(__builtin_ctz(mask) * 8);
        }
    }
}
