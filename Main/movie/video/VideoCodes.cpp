/*
 * Turns macroblock fields and quantised coefficient blocks into the bit patterns of MPEG-1 and
 * MPEG-2 video. Bits go to the caller's BitWriter as soon as a function is called, so calls must
 * follow bitstream order. The block writers reduce a block to a 64-bit mask of its nonzero
 * coefficients in scan order, turn that into run and level pairs, and look each pair up in a table
 * of ready-made codes. Pairs without an entry fall through to PutAcCoefficient, which checks the
 * range and writes escapes. The state kept between calls is lookup data: the code tables, built on
 * first use, and a per-thread inverse of the last scan table.
 */
#include "Main/movie/video/VideoCodes.h"

#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/common/BitWriter.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void Put(BitWriter& bits, const SMpegCodeWord& word)
{
    bits.PutBits(word.bits, word.length);
}

} // namespace

// The code table ends at 33, so larger steps are sent as escapes worth 33 each: 70 becomes two
// escapes and then the code for 4. The increment must be at least 1.
void PutAddressIncrement(BitWriter& bits, int increment)
{
    const SMpegCodeWord* words = MpegCodeWords(eMpegCodesIncrement);
    while (increment > 33) {
        Put(bits, words[kMpegIncrementEscape]);
        increment -= 33;
    }
    Put(bits, words[increment]);
}

void PutMacroblockType(BitWriter& bits, int pictureCodingType, int flags)
{
    const EMpegCodeList list = pictureCodingType == 2   ? eMpegCodesMacroblockTypeP
                               : pictureCodingType == 3 ? eMpegCodesMacroblockTypeB
                                                        : eMpegCodesMacroblockTypeI;
    Put(bits, MpegCodeWords(list)[flags & 31]);
}

void PutCodedBlockPattern(BitWriter& bits, int cbp)
{
    Put(bits, MpegCodeWords(eMpegCodesCodedBlockPattern)[cbp & 63]);
}

// The difference is coded modulo 32 * step, which is why an out-of-range value can be shifted by
// one period and still decode to the same vector. With fcode 1 the range is -16..15 and a delta of
// 20 goes out as -12. Only one period is added or removed, so delta must lie within one period of
// the range.
void PutMotionComponent(BitWriter& bits, int delta, int fcode)
{
    const int r = fcode - 1;
    const int step = 1 << r;
    const int low = -16 * step;
    const int high = 16 * step - 1;
    if (delta < low)
        delta += 32 * step;
    else if (delta > high)
        delta -= 32 * step;
    if (delta == 0) {
        bits.PutBits(1, 1);
        return;
    }
    // Splits the magnitude into a table code and r residual bits. For fcode 3 (r 2, step 4) and
    // delta -10, a is 13, giving code 3 and residual 1; the decoder gets back (3 - 1) * 4 + 1 + 1
    // = 10. Adding step - 1 keeps the code at 1 or more, since 0 has its own one-bit form above.
    const int a = std::abs(delta) + step - 1;
    const int code = a >> r;
    Put(bits, MpegCodeWords(eMpegCodesMotion)[code]);
    bits.PutBits(delta < 0 ? 1 : 0, 1);
    if (r > 0)
        bits.PutBits(static_cast<uint32_t>(a & (step - 1)), r);
}

void PutDmvector(BitWriter& bits, int value)
{
    if (value == 0)
        bits.PutBits(0, 1);
    else
        bits.PutBits(value > 0 ? 2 : 3, 2);
}

int PutDcDifference(BitWriter& bits, int component, int delta, bool mpeg1, std::string* error)
{
    // The limits keep size within 8 bits for MPEG-1 and 11 otherwise. A refused value writes
    // nothing.
    const int magnitude = std::abs(delta);
    if (magnitude >= (mpeg1 ? 256 : 2048)) {
        if (error) {
            char text[64];
            std::snprintf(text, sizeof text, "DC value out of range (%d)\n", delta);
            *error = text;
        }
        return 0;
    }
    // Size is the number of bits in the magnitude, 0 for no difference, in which case the size
    // code stands alone.
    int size = 0;
    while ((magnitude >> size) != 0)
        ++size;
    Put(bits, MpegCodeWords(component == 0 ? eMpegCodesLumaDcSize : eMpegCodesChromaDcSize)[size]);
    // Negative values are offset so that their top bit is 0, which is how the decoder tells the
    // sign: -5 has size 3 and is sent as -5 + 7 = 2, bits 010, while +5 is sent as 101.
    if (size > 0)
        bits.PutBits(static_cast<uint32_t>(delta < 0 ? delta + (1 << size) - 1 : delta), size);
    return 1;
}

int PutAcCoefficient(BitWriter& bits, int run, int level, int intraVlcFormat, bool mpeg1, std::string* error)
{
    const int magnitude = std::abs(level);
    if (run < 0 || run > 63 || level == 0 || magnitude > 2047 || (mpeg1 && magnitude > 255)) {
        if (error) {
            char text[96];
            std::snprintf(text, sizeof text, "AC value out of range (run=%d, signed_level=%d)\n", run, level);
            *error = text;
        }
        return 0;
    }
    // These limits enclose the pairs looked up in the tables; inside them a length of 0 still
    // means no code, and the pair goes on to the escape.
    if ((run < 2 && magnitude <= 40) || (run < 32 && magnitude <= 5)) {
        static const SMpegCodeWord* const b14 = MpegCodeWords(eMpegCodesCoefficientB14);
        static const SMpegCodeWord* const b15 = MpegCodeWords(eMpegCodesCoefficientB15);
        const SMpegCodeWord& word = (intraVlcFormat ? b15 : b14)[run * 64 + magnitude];
        if (word.length) {
            Put(bits, word);
            bits.PutBits(level < 0 ? 1 : 0, 1);
            return 1;
        }
    }
    // Escape, run and level in one write (at most 28 bits).
    const uint32_t escape = (1u << 6) | static_cast<uint32_t>(run);
    // MPEG-2 escapes hold a 12-bit two's complement level. MPEG-1 has 8 bits, and beyond 127
    // either way a prefix byte gives the sign: 200 is sent as 00 C8 and -200 as 80 38. The value
    // -128 must use the long form too, because its low byte 80 is the negative prefix itself.
    if (!mpeg1)
        bits.PutBits((escape << 12) | (static_cast<uint32_t>(level) & 0xFFF), 24);
    else if (level > 127 || level < -127)
        bits.PutBits((escape << 16) | (level > 127 ? 0x0000u : 0x8000u) | (static_cast<uint32_t>(level) & 0xFF), 28);
    else
        bits.PutBits((escape << 8) | (static_cast<uint32_t>(level) & 0xFF), 20);
    return 1;
}

namespace {

// Bit k set: the coefficient at scan position k is nonzero. The few nonzero coefficients of a
// coded block are then visited directly instead of walking all 64 positions.
uint64_t NonzeroInScanOrder(const int16_t* block, const uint8_t* scan)
{
    // The inverse table is rebuilt only when the scan pointer changes, so a scan table must keep
    // its contents for as long as its address is in use. Being per thread, the cache needs no
    // lock.
    static thread_local const uint8_t* cachedScan = nullptr;
    static thread_local uint8_t position[64]; // raster -> scan
    if (scan != cachedScan) {
        for (int i = 0; i < 64; ++i)
            position[scan[i]] = static_cast<uint8_t>(i);
        cachedScan = scan;
    }
    uint64_t raster = 0;
#if defined(__SSE2__)
    // Sixteen coefficients compared at once, their zero flags gathered from the byte signs.
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        const int zeros = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero)));
        raster |= static_cast<uint64_t>(~zeros & 0xFFFF) << i;
    }
#else
    for (int i = 0; i < 64; ++i)
        raster |= static_cast<uint64_t>(block[i] != 0) << i;
#endif
    uint64_t ordered = 0;
    // Each pass takes the lowest set bit and clears it, so the cost follows the number of nonzero
    // coefficients.
    for (; raster; raster &= raster - 1)
        ordered |= uint64_t{1} << position[__builtin_ctzll(raster)];
    return ordered;
}

// The (run, |level|) pairs that have a code in table B-14 or B-15, index 64 run + |level|
// (run < 32): the code shifted left by 6, leaving one bit for the sign and five for the length
// with the sign; 0 where the pair takes the escape. One write per coefficient instead of two.
struct SCoefficientCodes
{
    uint32_t entry[2][32 * 64] = {};
    SCoefficientCodes()
    {
        const SMpegCodeWord* tables[2] = {MpegCodeWords(eMpegCodesCoefficientB14),
                                          MpegCodeWords(eMpegCodesCoefficientB15)};
        for (int t = 0; t < 2; ++t)
            for (int run = 0; run < 32; ++run)
                for (int magnitude = 1; magnitude < 64; ++magnitude) {
                    // The same limits as in PutAcCoefficient; both must agree, or the two paths
                    // would code a pair differently.
                    if (!((run < 2 && magnitude <= 40) || magnitude <= 5))
                        continue;
                    const SMpegCodeWord& word = tables[t][run * 64 + magnitude];
                    if (word.length)
                        entry[t][run * 64 + magnitude] = (word.bits << 6) | static_cast<uint32_t>(word.length + 1);
                }
    }
};

const SCoefficientCodes& CoefficientCodes()
{
    // Built once on the first call; the language makes this initialisation thread-safe.
    static const SCoefficientCodes codes;
    return codes;
}

// One AC pair through the table when it has a code there, else through the checked writer.
inline int PutCoefficient(BitWriter& bits, const uint32_t* codes, int run, int level, int intraVlcFormat, bool mpeg1,
                          std::string* error)
{
    const unsigned magnitude = static_cast<unsigned>(level < 0 ? -level : level);
    if (run < 32 && magnitude < 64) {
        const uint32_t e = codes[run * 64 + static_cast<int>(magnitude)];
        if (e) {
            // Shifting by 5 drops the length and leaves the sign position as a zero low bit. A
            // 4-bit code is stored with length 5 and goes out with its sign in one write.
            bits.PutBits((e >> 5) | (level < 0 ? 1u : 0u), static_cast<int>(e & 31));
            return 1;
        }
    }
    return PutAcCoefficient(bits, run, level, intraVlcFormat, mpeg1, error);
}

} // namespace

int PutIntraBlock(BitWriter& bits, const int16_t* block, int component, int* dcPredictor, int intraVlcFormat,
                  const uint8_t* scan, bool mpeg1, std::string* error)
{
    // The predictor takes this block's DC before the write, so it has moved even when the
    // difference is refused.
    const int delta = block[0] - *dcPredictor;
    *dcPredictor = block[0];
    if (!PutDcDifference(bits, component, delta, mpeg1, error))
        return 0;
    const uint32_t* codes = CoefficientCodes().entry[intraVlcFormat ? 1 : 0];
    int previous = 0;
    int carried = 0; // zeros of refused pairs, counted into the next run
    // Bit 0 is masked off because the DC has already been written; starting previous at 0 makes a
    // coefficient at scan position 1 a run of 0.
    for (uint64_t m = NonzeroInScanOrder(block, scan) & ~uint64_t{1}; m; m &= m - 1) {
        const int i = __builtin_ctzll(m);
        const int run = carried + i - previous - 1;
        previous = i;
        // A refused pair is dropped: the coefficient counts as a zero of the next run.
        carried = PutCoefficient(bits, codes, run, block[scan[i]], intraVlcFormat, mpeg1, error) ? 0 : run + 1;
    }
    // End of block: 0110 in table B-15, 10 in B-14.
    if (intraVlcFormat)
        bits.PutBits(6, 4);
    else
        bits.PutBits(2, 2);
    return 1;
}

// The block must have a nonzero coefficient. In first place the bits 10 mean a level of +1, not
// end of block, so an empty block cannot be expressed here; it has to be left out through the
// coded block pattern.
void PutNonIntraBlock(BitWriter& bits, const int16_t* block, const uint8_t* scan, bool mpeg1, std::string* error)
{
    const uint32_t* codes = CoefficientCodes().entry[0];
    // Unlike the intra writer, position 0 is an ordinary coefficient, so counting starts at -1.
    int previous = -1;
    int carried = 0;
    bool first = true;
    for (uint64_t m = NonzeroInScanOrder(block, scan); m; m &= m - 1) {
        const int i = __builtin_ctzll(m);
        const int run = carried + i - previous - 1;
        previous = i;
        const int level = block[scan[i]];
        // A leading run 0, level 1 has a short two-bit form, 10 or 11 by sign, which is free
        // because end of block cannot come first. Later pairs of this kind use the table.
        if (first && run == 0 && (level == 1 || level == -1)) {
            bits.PutBits(level < 0 ? 3 : 2, 2);
        } else if (!PutCoefficient(bits, codes, run, level, 0, mpeg1, error)) {
            // Example: after position 1, a refusal at 3 (run 1) carries 2, so a coefficient at 5
            // gets run 2 + 5 - 3 - 1 = 3, covering positions 2, 3 and 4.
            carried = run + 1;
            continue;
        }
        first = false;
        carried = 0;
    }
    bits.PutBits(2, 2);
}

// Counts at the rounded rate, 30 for 29.97, with the drop-frame flag left 0. Picture 90061 at 25 a
// second is second 3602 and picture 11, or 01:00:02:11. Hours wrap at 24, and bit 12 is the marker
// bit the syntax requires. The rate must round to at least 1, as it is a divisor.
uint32_t GopTimeCode(long long count, double frameRate)
{
    const long long p = static_cast<long long>(frameRate + 0.5);
    const long long pictures = count % p;
    const long long s = count / p;
    const long long seconds = s % 60;
    const long long minutes = (s / 60) % 60;
    const long long hours = (s / 3600) % 24;
    return static_cast<uint32_t>((hours << 19) | (minutes << 13) | (1 << 12) | (seconds << 6) | pictures);
}
