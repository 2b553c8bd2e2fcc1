#include "Main/effects/kernels/RippleKernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

inline __m128i Load(const std::int32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

void WaveRowSse2(std::int32_t* write, const std::int32_t* read, std::ptrdiff_t width, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::int32_t* r = read + i;
        const __m128i above = _mm_add_epi32(_mm_add_epi32(Load(r - width - 1), Load(r - width)), Load(r - width + 1));
        const __m128i below = _mm_add_epi32(_mm_add_epi32(Load(r + width - 1), Load(r + width)), Load(r + width + 1));
        const __m128i around = _mm_add_epi32(_mm_add_epi32(above, below), _mm_add_epi32(Load(r - 1), Load(r + 1)));
        const __m128i n = _mm_sub_epi32(_mm_srai_epi32(around, 2), Load(write + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(write + i), _mm_sub_epi32(n, _mm_srai_epi32(n, 6)));
    }
    WaveRow(write + i, read + i, width, count - i);
}

void RippleRowSse2(std::uint8_t* out, const std::uint8_t* picture, std::ptrdiff_t pitch, int bytes, int y,
                   const std::int32_t* h, int width, int rows, int from, int to)
{
    // The picture offsets are formed in 32-bit lanes from 16-bit factors.
    if (bytes != 4 || pitch <= 0 || pitch > 0xFFFF || rows > 0xFFFF) {
        RippleRow(out, picture, pitch, bytes, y, h, width, rows, from, to);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    const __m128i yV = _mm_set1_epi32(y);
    // Signed compares made unsigned by flipping the sign bits: one test for 0 <= v < limit.
    const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i widthV = _mm_xor_si128(_mm_set1_epi32(width), sign), rowsV = _mm_xor_si128(_mm_set1_epi32(rows), sign);
    const __m128i pitchV = _mm_set1_epi32(static_cast<int>(pitch));
    const __m128i byteMost = _mm_set1_epi16(255);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i startLanes = _mm_slli_epi32(lanes, 2);
    int x = from;
    __m128i ownX = _mm_add_epi32(_mm_set1_epi32(x), lanes);
    for (; x + 4 <= to; x += 4, out += 16, ownX = _mm_add_epi32(ownX, _mm_set1_epi32(4))) {
        const __m128i here = Load(h + x);
        const __m128i dx = _mm_sub_epi32(here, Load(h + x + 1));
        const __m128i dy = _mm_sub_epi32(here, Load(h + x + width));
        const __m128i sx = _mm_add_epi32(ownX, _mm_srai_epi32(dx, 3));
        const __m128i sy = _mm_add_epi32(yV, _mm_srai_epi32(dy, 3));
        // Columns that wrap onto another row are rare: those groups take the plain kernel.
        if (_mm_movemask_epi8(_mm_cmplt_epi32(_mm_xor_si128(sx, sign), widthV)) != 0xFFFF) {
            RippleRow(out, picture, pitch, bytes, y, h, width, rows, x, x + 4);
            continue;
        }
        // Outside the grid a pixel shows its own picture pixel, unshaded.
        const __m128i inside = _mm_cmplt_epi32(_mm_xor_si128(sy, sign), rowsV);
        const __m128i column = _mm_or_si128(_mm_and_si128(inside, sx), _mm_andnot_si128(inside, ownX));
        const __m128i line = _mm_or_si128(_mm_and_si128(inside, sy), _mm_andnot_si128(inside, yV));
        // line x pitch, both below 2^16: the low and high halves of the 16-bit products.
        const __m128i product = _mm_or_si128(_mm_mullo_epi16(line, pitchV),
                                             _mm_slli_epi32(_mm_mulhi_epu16(line, pitchV), 16));
        const __m128i offset = _mm_add_epi32(product, _mm_slli_epi32(column, 2));
        // Smooth water moves neighbouring pixels alike: then the four come from one run.
        const __m128i start = _mm_sub_epi32(offset, startLanes);
        __m128i pixels;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(start, _mm_shuffle_epi32(start, 0))) == 0xFFFF) {
            pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + static_cast<std::uint32_t>(_mm_cvtsi128_si32(start))));
        }
        else {
            alignas(16) std::uint32_t offsets[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(offsets), offset);
            std::uint32_t gathered[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&gathered[k], picture + offsets[k], 4);
            pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gathered));
        }
        // Each byte less the shade, held to 0 ... 255: a saturating add of the shade's negative
        // part and a saturating subtract of its positive part, each held to 255 and spread over
        // the pixel's four bytes.
        const __m128i shade = _mm_packs_epi32(_mm_and_si128(inside, dx), zero);
        const __m128i both = _mm_unpacklo_epi64(shade, _mm_subs_epi16(zero, shade));
        const __m128i parts = _mm_min_epi16(_mm_max_epi16(both, zero), byteMost);
        const __m128i bytesOf = _mm_packus_epi16(parts, parts);  // positive parts, then negative ones
        const __m128i spread = _mm_unpacklo_epi8(bytesOf, bytesOf);
        const __m128i down = _mm_unpacklo_epi16(spread, spread), up = _mm_unpackhi_epi16(spread, spread);
        const __m128i bent = _mm_subs_epu8(_mm_adds_epu8(pixels, up), down);
        const __m128i kept = _mm_andnot_si128(colour, _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(bent, colour), kept));
    }
    RippleRow(out, picture, pitch, bytes, y, h, width, rows, x, to);
}
