#pragma once

#include <cstdint>
#include <vector>

// Constant tables of MPEG-1/MPEG-2 video (ISO/IEC 11172-2, ISO/IEC 13818-2 Annex B and section 7).

extern const uint8_t g_mpegZigzagScan[64];    // scan position -> raster position
extern const uint8_t g_mpegAlternateScan[64]; // scan position -> raster position
extern const uint8_t g_mpegDefaultIntraMatrix[64]; // raster order
extern const uint8_t g_mpegNonLinearQuantiserScale[32];
extern const int g_mpegFrameRates[16];        // frames per second x 1024; reserved codes read 1024
extern const int g_mpegBlockComponent[12];    // 0 luma, 1 Cb, 2 Cr by block index

// A variable-length code table decoded by the number of leading zero bits: the bits after the
// first 1 index a small table of that group. Codes are looked up in the top bits of a 32-bit peek.
class CMpegVlcTable
{
public:
    struct SCode
    {
        const char* bits; // e.g. "0000 0101 11"; blanks are ignored
        int value;
    };
    CMpegVlcTable(const SCode* codes, int count);

    // Decodes the code at the top of `peek`: its length in bits (0 when no code matches) and value.
    int Decode(uint32_t peek, int* value) const
    {
        // Codes of up to kFastBits bits (nearly all that occur) in one lookup.
        const SEntry& fast = m_fast[peek >> (32 - kFastBits)];
        if (fast.length) {
            *value = fast.value;
            return fast.length;
        }
        // The last group only ever holds an all-zero code, which matches any longer run of zeros.
        int zeros = peek ? __builtin_clz(peek) : 32;
        if (zeros >= kGroups)
            zeros = kGroups - 1;
        const SGroup& g = m_groups[zeros];
        if (g.entries.empty())
            return 0;
        uint32_t rest = zeros >= 31 ? 0 : (peek << (zeros + 1));
        uint32_t index = g.restBits ? rest >> (32 - g.restBits) : 0;
        const SEntry& e = g.entries[index];
        *value = e.value;
        return e.length;
    }

private:
    static constexpr int kGroups = 17;
    static constexpr int kFastBits = 10;
    struct SEntry
    {
        int value = 0;
        int length = 0;
    };
    struct SGroup
    {
        int restBits = 0;
        std::vector<SEntry> entries;
    };
    SGroup m_groups[kGroups];
    SEntry m_fast[1 << kFastBits];
};

// Values of the macroblock_address_increment table besides the increments 1-33.
constexpr int kMpegIncrementStuffing = 34;
constexpr int kMpegIncrementEscape = 35;

// Entries of the DCT coefficient tables: run and level packed as run * 256 + level (level 1-40), or
// these two markers.
constexpr int kMpegCoefficientEndOfBlock = -1;
constexpr int kMpegCoefficientEscape = -2;

const CMpegVlcTable& MpegIncrementTable();     // B.1
const CMpegVlcTable& MpegMacroblockTypeTable(int pictureCodingType); // B.2, B.3, B.4 (1, 2, 3)
const CMpegVlcTable& MpegCodedBlockPatternTable(); // B.9
const CMpegVlcTable& MpegMotionCodeTable();    // B.10, magnitude only: the sign bit follows a non-zero code
// B.10 with the sign bit, by the next kMpegMotionLookupBits bits of the stream: the length of code
// and sign (bits 0-7; 0 when no code matches) and the signed motion_code (bits 8-31).
constexpr int kMpegMotionLookupBits = 11;
const int32_t* MpegMotionCodeLookup();
const CMpegVlcTable& MpegLumaDcSizeTable();    // B.12
const CMpegVlcTable& MpegChromaDcSizeTable();  // B.13
const CMpegVlcTable& MpegCoefficientTable(int intraVlcFormat); // B.14 (0) or B.15 (1), sign bit not included

// The coefficient codes with their sign bit in one or two lookups: the first
// kMpegCoefficientLookupBits bits index the first 2^bits entries, which hold every code with at
// most six leading zeros; a code with seven or more is found at 2^bits + (bits 7 to 16 of the
// stream). An entry packs the length of code and sign (bits 0-7; 0: look in the second part, or
// no code there), the step to the coefficient's scan position, run + 1 (bits 8-15; or one of the
// markers below, all past any scan position) and a signed value (bits 16-31): the level for intra
// blocks, sign x (2 x |level| + 1) for non-intra ones, whose dequantisation multiplies that.
constexpr int kMpegCoefficientLookupBits = 11;
constexpr uint32_t kMpegStepEscape = 0x80;     // the 6-bit escape code: run and level follow
constexpr uint32_t kMpegStepEndOfBlock = 0xC0;
constexpr uint32_t kMpegStepLongCode = 0xE0;   // first part: the code is in the second part
constexpr uint32_t kMpegStepNoCode = 0xF0;     // second part: no code
enum EMpegCoefficientLookup
{
    eMpegLookupB14Intra,
    eMpegLookupB15Intra,
    eMpegLookupB14NonIntra,
    eMpegLookupB14NonIntraFirst, // the first coefficient of a non-intra block, where "1s" is run 0, level 1
};
const uint32_t* MpegCoefficientLookup(EMpegCoefficientLookup kind);

// Coefficient codes stepped over several at a time (1/8 size keeps the DC alone), by the next
// kMpegSkipLookupBits bits of the stream: the length of the whole coefficient codes that lie
// there, in order (bits 0-3; 0 when the first one is not such a code or is longer), the sum of
// their steps (bits 4-10), and bit 11 when an end of block follows them there, included in the
// length. B.14 (0) or B.15 (1), after the first coefficient of a block.
constexpr int kMpegSkipLookupBits = 12;
const uint16_t* MpegCoefficientSkipLookup(int intraVlcFormat);

// The same tables for writing, built from the very code lists the decoder reads with: the code
// right-aligned in `bits` and its length (0 where a value has no code). Lists of up to 64 values
// are indexed by value (increments 1-35, macroblock type flags, coded_block_pattern, motion_code
// magnitude, DC size); the coefficient lists by run x 64 + level (run 0-31, level 1-40) without the
// sign bit, their end of block at index 0.
struct SMpegCodeWord
{
    uint32_t bits;
    int length;
};
enum EMpegCodeList
{
    eMpegCodesIncrement,
    eMpegCodesMacroblockTypeI,
    eMpegCodesMacroblockTypeP,
    eMpegCodesMacroblockTypeB,
    eMpegCodesCodedBlockPattern,
    eMpegCodesMotion,
    eMpegCodesLumaDcSize,
    eMpegCodesChromaDcSize,
    eMpegCodesCoefficientB14,
    eMpegCodesCoefficientB15,
};
constexpr int kMpegCoefficientCodeWords = 32 * 64;
const SMpegCodeWord* MpegCodeWords(EMpegCodeList list);
