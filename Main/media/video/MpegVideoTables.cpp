// Code tables transcribed from ISO/IEC 11172-2 and ISO/IEC 13818-2 Annex B.
#include "Main/media/video/MpegVideoTables.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

// Turns a position in the scan into a place in the 8 by 8 block, counted row by row. Scan position
// 4 holds 9, which is row 1, column 1. It is a permutation of 0 to 63, so a wrong entry would both
// lose one coefficient and overwrite another.
const uint8_t g_mpegZigzagScan[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Same meaning as the zigzag table, but it runs down the columns first (0, 8, 16, 24), which suits
// interlaced pictures, where vertical frequencies are stronger.
const uint8_t g_mpegAlternateScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

// Stored row by row, not in scan order. The matrix is not symmetric: row 0, column 4 is 26 while
// row 4, column 0 is 22, so swapping rows and columns would change the result.
const uint8_t g_mpegDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, //
    16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, //
    22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, //
    26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, //
    27, 29, 35, 38, 46, 56, 69, 83, //
};

// Indexed by the five-bit quantiser scale code. The step between entries is 1 up to index 8, then
// 2 up to index 16, 4 up to index 24 and 8 up to the end, giving fine control at low scales and a
// wide range at high ones.
const uint8_t g_mpegNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// 23.976 = 24000/1001, 29.97 = 30000/1001, 59.94 = 60000/1001, times 1024, truncated.
const int g_mpegFrameRates[16] = {
    1024, 24551, 24576, 25600, 30689, 30720, 51200, 61379, 61440, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
};

// Maps a block number within a macroblock to its plane: four luma blocks, then the two chroma
// planes in turn. 4:2:0 uses the first 6 entries, 4:2:2 the first 8 and 4:4:4 all 12.
const int g_mpegBlockComponent[12] = {0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 1, 2};

// Sorts the codes into groups by their number of leading zeros, then gives each group a directly
// indexed table of the bits that follow the first 1. A lookup therefore needs a count of zeros and
// one index instead of a search. From these groups it also fills a smaller table indexed by the
// first kFastBits bits. A malformed list throws std::logic_error while the table is being built,
// not during decoding.
CMpegVlcTable::CMpegVlcTable(const SCode* codes, int count)
{
    // One code string cut at its first 1. The length is that of the whole code, zeros and the 1
    // included, because that is what a reader has to consume.
    struct SParsed
    {
        int zeros;
        std::string rest;
        int value;
        int length;
    };
    std::vector<SParsed> parsed;
    for (int i = 0; i < count; ++i) {
        std::string bits;
        // Spaces in the code strings are there for reading and are skipped here, so they count
        // neither as bits nor towards the length.
        for (const char* p = codes[i].bits; *p; ++p)
            if (*p == '0' || *p == '1')
                bits += *p;
        size_t one = bits.find('1');
        // The code goes into each group from its own length upwards, with its real length kept.
        // With "00", the input 0001 falls in group 3 but reports length 2, so the bits 01 remain
        // for the next read.
        if (one == std::string::npos) {
            // All zeros ("00" of the DC size tables): it matches whenever at least that many zeros lead.
            for (int z = static_cast<int>(bits.size()); z < kGroups; ++z)
                parsed.push_back({z, std::string(), codes[i].value, static_cast<int>(bits.size())});
            continue;
        }
        // The zero count is used as an index into m_groups below, so it has to be checked before
        // the code is stored.
        if (static_cast<int>(one) >= kGroups)
            throw std::logic_error("MPEG code table: too many leading zeros");
        // For example, "0000 101" becomes zeros 4, rest "01" and length 7.
        parsed.push_back({static_cast<int>(one), bits.substr(one + 1), codes[i].value, static_cast<int>(bits.size())});
    }
    // The widest rest in a group sets its index width, so this pass must finish before the entries
    // are allocated.
    for (const SParsed& p : parsed) {
        SGroup& g = m_groups[p.zeros];
        g.restBits = std::max(g.restBits, static_cast<int>(p.rest.size()));
    }
    for (SGroup& g : m_groups)
        g.entries.assign(size_t(1) << g.restBits, SEntry{});
    // A group without codes has restBits 0 and so was just given one blank entry. It is emptied
    // again, so that an empty vector means that no code starts with this many zeros.
    bool any[kGroups] = {};
    for (const SParsed& p : parsed)
        any[p.zeros] = true;
    for (int z = 0; z < kGroups; ++z)
        if (!any[z])
            m_groups[z].entries.clear();
    for (const SParsed& p : parsed) {
        SGroup& g = m_groups[p.zeros];
        // A rest shorter than the group's index is repeated for every value of the bits after it.
        // In the increment table group 5 has 5 index bits, so "0000 0111" with rest "11" leaves 3
        // free and fills entries 24 to 31.
        int free = g.restBits - static_cast<int>(p.rest.size());
        // std::stoul throws on an empty string, so a code that ends with its first 1 is given
        // prefix 0 and fills its whole group.
        uint32_t prefix = p.rest.empty() ? 0 : std::stoul(p.rest, nullptr, 2);
        for (uint32_t tail = 0; tail < (1u << free); ++tail) {
            SEntry& e = g.entries[(prefix << free) | tail];
            // Length 0 marks a free entry. A taken one means that one code is the beginning of
            // another or that the same code is listed twice, and decoding would be ambiguous.
            if (e.length)
                throw std::logic_error("MPEG code table: codes overlap");
            e.value = p.value;
            e.length = p.length;
        }
    }
    // The one-lookup table: every kFastBits-bit prefix that starts with a short enough code.
    for (uint32_t prefix = 0; prefix < (1u << kFastBits); ++prefix) {
        // The prefix is placed at the top of a 32-bit word with zeros below, as if it were the
        // next bits of the stream.
        const uint32_t peek = prefix << (32 - kFastBits);
        // __builtin_clz is undefined for 0, so an all-zero prefix is counted as 32 zeros by hand.
        // The clamp that follows sends it to the last group, where an all-zero code such as "00"
        // also has an entry.
        int zeros = peek ? __builtin_clz(peek) : 32;
        if (zeros >= kGroups)
            zeros = kGroups - 1;
        const SGroup& g = m_groups[zeros];
        m_fast[prefix] = SEntry{};
        if (g.entries.empty())
            continue;
        // Drops the zeros and the first 1. The tests here and on the next line avoid shifts by 32,
        // which are undefined for a 32-bit value.
        uint32_t rest = zeros >= 31 ? 0 : (peek << (zeros + 1));
        const SEntry& e = g.entries[g.restBits ? rest >> (32 - g.restBits) : 0];
        // A code longer than kFastBits was matched partly against the padding zeros, so it cannot
        // be relied on here. Its entry keeps length 0, which says that this prefix alone does not
        // decide the code.
        if (e.length && e.length <= kFastBits)
            m_fast[prefix] = e;
    }
}

namespace {

// Values 1 to 33 are the macroblock address increment itself. The last two rows are markers:
// stuffing carries no increment, and an escape adds 33 to the increment that follows it.
const CMpegVlcTable::SCode kIncrementCodes[] = {
    {"1", 1},
    {"011", 2},
    {"010", 3},
    {"0011", 4},
    {"0010", 5},
    {"0001 1", 6},
    {"0001 0", 7},
    {"0000 111", 8},
    {"0000 110", 9},
    {"0000 1011", 10},
    {"0000 1010", 11},
    {"0000 1001", 12},
    {"0000 1000", 13},
    {"0000 0111", 14},
    {"0000 0110", 15},
    {"0000 0101 11", 16},
    {"0000 0101 10", 17},
    {"0000 0101 01", 18},
    {"0000 0101 00", 19},
    {"0000 0100 11", 20},
    {"0000 0100 10", 21},
    {"0000 0100 011", 22},
    {"0000 0100 010", 23},
    {"0000 0100 001", 24},
    {"0000 0100 000", 25},
    {"0000 0011 111", 26},
    {"0000 0011 110", 27},
    {"0000 0011 101", 28},
    {"0000 0011 100", 29},
    {"0000 0011 011", 30},
    {"0000 0011 010", 31},
    {"0000 0011 001", 32},
    {"0000 0011 000", 33},
    {"0000 0001 111", kMpegIncrementStuffing},
    {"0000 0001 000", kMpegIncrementEscape},
};

// The values are sums of flags: 1 intra, 2 coded block pattern present, 4 backward motion, 8
// forward motion, 16 new quantiser scale. So 17 is an intra macroblock with its own scale. The P
// and B lists use the same flags, for example 26 = 16 + 8 + 2.
const CMpegVlcTable::SCode kMacroblockTypeICodes[] = {
    {"1", 1},
    {"01", 17},
};

const CMpegVlcTable::SCode kMacroblockTypePCodes[] = {
    {"1", 10},
    {"01", 2},
    {"001", 8},
    {"0001 1", 1},
    {"0001 0", 26},
    {"0000 1", 18},
    {"0000 01", 17},
};

const CMpegVlcTable::SCode kMacroblockTypeBCodes[] = {
    {"10", 12},
    {"11", 14},
    {"010", 4},
    {"011", 6},
    {"0010", 8},
    {"0011", 10},
    {"0001 1", 1},
    {"0001 0", 30},
    {"0000 11", 26},
    {"0000 10", 22},
    {"0000 01", 17},
};

// The value has one bit for each of six blocks, the first luma block being 32 and the last chroma
// block 1. The shortest code, 60, means all four luma blocks and no chroma. The 64 rows cover each
// value from 0 to 63 once; pattern 0 does not occur in 4:2:0 streams.
const CMpegVlcTable::SCode kCodedBlockPatternCodes[] = {
    {"111", 60},
    {"1101", 4},
    {"1100", 8},
    {"1011", 16},
    {"1010", 32},
    {"1001 1", 12},
    {"1001 0", 48},
    {"1000 1", 20},
    {"1000 0", 40},
    {"0111 1", 28},
    {"0111 0", 44},
    {"0110 1", 52},
    {"0110 0", 56},
    {"0101 1", 1},
    {"0101 0", 61},
    {"0100 1", 2},
    {"0100 0", 62},
    {"0011 11", 24},
    {"0011 10", 36},
    {"0011 01", 3},
    {"0011 00", 63},
    {"0010 111", 5},
    {"0010 110", 9},
    {"0010 101", 17},
    {"0010 100", 33},
    {"0010 011", 6},
    {"0010 010", 10},
    {"0010 001", 18},
    {"0010 000", 34},
    {"0001 1111", 7},
    {"0001 1110", 11},
    {"0001 1101", 19},
    {"0001 1100", 35},
    {"0001 1011", 13},
    {"0001 1010", 49},
    {"0001 1001", 21},
    {"0001 1000", 41},
    {"0001 0111", 14},
    {"0001 0110", 50},
    {"0001 0101", 22},
    {"0001 0100", 42},
    {"0001 0011", 15},
    {"0001 0010", 51},
    {"0001 0001", 23},
    {"0001 0000", 43},
    {"0000 1111", 25},
    {"0000 1110", 37},
    {"0000 1101", 26},
    {"0000 1100", 38},
    {"0000 1011", 29},
    {"0000 1010", 45},
    {"0000 1001", 53},
    {"0000 1000", 57},
    {"0000 0111", 30},
    {"0000 0110", 46},
    {"0000 0101", 54},
    {"0000 0100", 58},
    {"0000 0011 1", 31},
    {"0000 0011 0", 47},
    {"0000 0010 1", 55},
    {"0000 0010 0", 59},
    {"0000 0001 1", 27},
    {"0000 0001 0", 39},
    {"0000 0000 1", 0},
};

// These are magnitudes only. For a value other than 0 a sign bit follows the code in the stream,
// which makes the longest case 11 bits; MpegMotionCodeLookup folds that bit in.
const CMpegVlcTable::SCode kMotionCodeCodes[] = {
    {"1", 0},
    {"01", 1},
    {"001", 2},
    {"0001", 3},
    {"0000 11", 4},
    {"0000 101", 5},
    {"0000 100", 6},
    {"0000 011", 7},
    {"0000 0101 1", 8},
    {"0000 0101 0", 9},
    {"0000 0100 1", 10},
    {"0000 0100 01", 11},
    {"0000 0100 00", 12},
    {"0000 0011 11", 13},
    {"0000 0011 10", 14},
    {"0000 0011 01", 15},
    {"0000 0011 00", 16},
};

// The value is the number of bits of the DC difference that follow the code; size 0 means no
// difference and no further bits. The order of the rows does not matter to the decoding table.
const CMpegVlcTable::SCode kLumaDcSizeCodes[] = {
    {"100", 0},
    {"00", 1},
    {"01", 2},
    {"101", 3},
    {"110", 4},
    {"1110", 5},
    {"1111 0", 6},
    {"1111 10", 7},
    {"1111 110", 8},
    {"1111 1110", 9},
    {"1111 1111 0", 10},
    {"1111 1111 1", 11},
};

const CMpegVlcTable::SCode kChromaDcSizeCodes[] = {
    {"00", 0},
    {"01", 1},
    {"10", 2},
    {"110", 3},
    {"1110", 4},
    {"1111 0", 5},
    {"1111 10", 6},
    {"1111 110", 7},
    {"1111 1110", 8},
    {"1111 1111 0", 9},
    {"1111 1111 10", 10},
    {"1111 1111 11", 11},
};

// The value is run * 256 + level, so 3 * 256 + 2 means three zero coefficients and then a level of
// 2. The sign bit after the code is not part of the string, so the longest code takes 17 bits with
// its sign. "11" is the form of run 0, level 1 used after the first coefficient;
// BuildCoefficientLookup handles the shorter form of a non-intra block's first one.
const CMpegVlcTable::SCode kCoefficientCodesB14[] = {
    {"10", kMpegCoefficientEndOfBlock},
    {"11", 0 * 256 + 1},
    {"011", 1 * 256 + 1},
    {"0100", 0 * 256 + 2},
    {"0101", 2 * 256 + 1},
    {"0010 1", 0 * 256 + 3},
    {"0011 1", 3 * 256 + 1},
    {"0011 0", 4 * 256 + 1},
    {"0001 10", 1 * 256 + 2},
    {"0001 11", 5 * 256 + 1},
    {"0001 01", 6 * 256 + 1},
    {"0001 00", 7 * 256 + 1},
    {"0000 110", 0 * 256 + 4},
    {"0000 100", 2 * 256 + 2},
    {"0000 111", 8 * 256 + 1},
    {"0000 101", 9 * 256 + 1},
    {"0000 01", kMpegCoefficientEscape},
    {"0010 0110", 0 * 256 + 5},
    {"0010 0001", 0 * 256 + 6},
    {"0010 0101", 1 * 256 + 3},
    {"0010 0100", 3 * 256 + 2},
    {"0010 0111", 10 * 256 + 1},
    {"0010 0011", 11 * 256 + 1},
    {"0010 0010", 12 * 256 + 1},
    {"0010 0000", 13 * 256 + 1},
    {"0000 0010 10", 0 * 256 + 7},
    {"0000 0011 00", 1 * 256 + 4},
    {"0000 0010 11", 2 * 256 + 3},
    {"0000 0011 11", 4 * 256 + 2},
    {"0000 0010 01", 5 * 256 + 2},
    {"0000 0011 10", 14 * 256 + 1},
    {"0000 0011 01", 15 * 256 + 1},
    {"0000 0010 00", 16 * 256 + 1},
    {"0000 0001 1101", 0 * 256 + 8},
    {"0000 0001 1000", 0 * 256 + 9},
    {"0000 0001 0011", 0 * 256 + 10},
    {"0000 0001 0000", 0 * 256 + 11},
    {"0000 0001 1011", 1 * 256 + 5},
    {"0000 0001 0100", 2 * 256 + 4},
    {"0000 0001 1100", 3 * 256 + 3},
    {"0000 0001 0010", 4 * 256 + 3},
    {"0000 0001 1110", 6 * 256 + 2},
    {"0000 0001 0101", 7 * 256 + 2},
    {"0000 0001 0001", 8 * 256 + 2},
    {"0000 0001 1111", 17 * 256 + 1},
    {"0000 0001 1010", 18 * 256 + 1},
    {"0000 0001 1001", 19 * 256 + 1},
    {"0000 0001 0111", 20 * 256 + 1},
    {"0000 0001 0110", 21 * 256 + 1},
    {"0000 0000 1101 0", 0 * 256 + 12},
    {"0000 0000 1100 1", 0 * 256 + 13},
    {"0000 0000 1100 0", 0 * 256 + 14},
    {"0000 0000 1011 1", 0 * 256 + 15},
    {"0000 0000 1011 0", 1 * 256 + 6},
    {"0000 0000 1010 1", 1 * 256 + 7},
    {"0000 0000 1010 0", 2 * 256 + 5},
    {"0000 0000 1001 1", 3 * 256 + 4},
    {"0000 0000 1001 0", 5 * 256 + 3},
    {"0000 0000 1000 1", 9 * 256 + 2},
    {"0000 0000 1000 0", 10 * 256 + 2},
    {"0000 0000 1111 1", 22 * 256 + 1},
    {"0000 0000 1111 0", 23 * 256 + 1},
    {"0000 0000 1110 1", 24 * 256 + 1},
    {"0000 0000 1110 0", 25 * 256 + 1},
    {"0000 0000 1101 1", 26 * 256 + 1},
    {"0000 0000 0111 11", 0 * 256 + 16},
    {"0000 0000 0111 10", 0 * 256 + 17},
    {"0000 0000 0111 01", 0 * 256 + 18},
    {"0000 0000 0111 00", 0 * 256 + 19},
    {"0000 0000 0110 11", 0 * 256 + 20},
    {"0000 0000 0110 10", 0 * 256 + 21},
    {"0000 0000 0110 01", 0 * 256 + 22},
    {"0000 0000 0110 00", 0 * 256 + 23},
    {"0000 0000 0101 11", 0 * 256 + 24},
    {"0000 0000 0101 10", 0 * 256 + 25},
    {"0000 0000 0101 01", 0 * 256 + 26},
    {"0000 0000 0101 00", 0 * 256 + 27},
    {"0000 0000 0100 11", 0 * 256 + 28},
    {"0000 0000 0100 10", 0 * 256 + 29},
    {"0000 0000 0100 01", 0 * 256 + 30},
    {"0000 0000 0100 00", 0 * 256 + 31},
    {"0000 0000 0011 000", 0 * 256 + 32},
    {"0000 0000 0010 111", 0 * 256 + 33},
    {"0000 0000 0010 110", 0 * 256 + 34},
    {"0000 0000 0010 101", 0 * 256 + 35},
    {"0000 0000 0010 100", 0 * 256 + 36},
    {"0000 0000 0010 011", 0 * 256 + 37},
    {"0000 0000 0010 010", 0 * 256 + 38},
    {"0000 0000 0010 001", 0 * 256 + 39},
    {"0000 0000 0010 000", 0 * 256 + 40},
    {"0000 0000 0011 111", 1 * 256 + 8},
    {"0000 0000 0011 110", 1 * 256 + 9},
    {"0000 0000 0011 101", 1 * 256 + 10},
    {"0000 0000 0011 100", 1 * 256 + 11},
    {"0000 0000 0011 011", 1 * 256 + 12},
    {"0000 0000 0011 010", 1 * 256 + 13},
    {"0000 0000 0011 001", 1 * 256 + 14},
    {"0000 0000 0001 0011", 1 * 256 + 15},
    {"0000 0000 0001 0010", 1 * 256 + 16},
    {"0000 0000 0001 0001", 1 * 256 + 17},
    {"0000 0000 0001 0000", 1 * 256 + 18},
    {"0000 0000 0001 0100", 6 * 256 + 3},
    {"0000 0000 0001 1010", 11 * 256 + 2},
    {"0000 0000 0001 1001", 12 * 256 + 2},
    {"0000 0000 0001 1000", 13 * 256 + 2},
    {"0000 0000 0001 0111", 14 * 256 + 2},
    {"0000 0000 0001 0110", 15 * 256 + 2},
    {"0000 0000 0001 0101", 16 * 256 + 2},
    {"0000 0000 0001 1111", 27 * 256 + 1},
    {"0000 0000 0001 1110", 28 * 256 + 1},
    {"0000 0000 0001 1101", 29 * 256 + 1},
    {"0000 0000 0001 1100", 30 * 256 + 1},
    {"0000 0000 0001 1011", 31 * 256 + 1},
};

// Same value layout as the list above, but with a 4-bit end of block and shorter codes for many
// larger levels. Run 0 with levels 12 to 15 is listed under both an 8-bit and a 13-bit code, and
// both decode to the same pair.
const CMpegVlcTable::SCode kCoefficientCodesB15[] = {
    {"0110", kMpegCoefficientEndOfBlock},
    {"10", 0 * 256 + 1},
    {"010", 1 * 256 + 1},
    {"110", 0 * 256 + 2},
    {"0010 1", 2 * 256 + 1},
    {"0111", 0 * 256 + 3},
    {"0011 1", 3 * 256 + 1},
    {"0001 10", 4 * 256 + 1},
    {"0011 0", 1 * 256 + 2},
    {"0001 11", 5 * 256 + 1},
    {"0000 110", 6 * 256 + 1},
    {"0000 100", 7 * 256 + 1},
    {"1110 0", 0 * 256 + 4},
    {"0000 111", 2 * 256 + 2},
    {"0000 101", 8 * 256 + 1},
    {"1111 000", 9 * 256 + 1},
    {"0000 01", kMpegCoefficientEscape},
    {"1110 1", 0 * 256 + 5},
    {"0001 01", 0 * 256 + 6},
    {"1111 001", 1 * 256 + 3},
    {"0010 0110", 3 * 256 + 2},
    {"1111 010", 10 * 256 + 1},
    {"0010 0001", 11 * 256 + 1},
    {"0010 0101", 12 * 256 + 1},
    {"0010 0100", 13 * 256 + 1},
    {"0001 00", 0 * 256 + 7},
    {"0010 0111", 1 * 256 + 4},
    {"1111 1100", 2 * 256 + 3},
    {"1111 1101", 4 * 256 + 2},
    {"0000 0010 0", 5 * 256 + 2},
    {"0000 0010 1", 14 * 256 + 1},
    {"0000 0011 1", 15 * 256 + 1},
    {"0000 0011 01", 16 * 256 + 1},
    {"1111 011", 0 * 256 + 8},
    {"1111 100", 0 * 256 + 9},
    {"0010 0011", 0 * 256 + 10},
    {"0010 0010", 0 * 256 + 11},
    {"0010 0000", 1 * 256 + 5},
    {"0000 0011 00", 2 * 256 + 4},
    {"0000 0001 1100", 3 * 256 + 3},
    {"0000 0001 0010", 4 * 256 + 3},
    {"0000 0001 1110", 6 * 256 + 2},
    {"0000 0001 0101", 7 * 256 + 2},
    {"0000 0001 0001", 8 * 256 + 2},
    {"0000 0001 1111", 17 * 256 + 1},
    {"0000 0001 1010", 18 * 256 + 1},
    {"0000 0001 1001", 19 * 256 + 1},
    {"0000 0001 0111", 20 * 256 + 1},
    {"0000 0001 0110", 21 * 256 + 1},
    {"1111 1010", 0 * 256 + 12},
    {"1111 1011", 0 * 256 + 13},
    {"1111 1110", 0 * 256 + 14},
    {"1111 1111", 0 * 256 + 15},
    {"0000 0000 1101 0", 0 * 256 + 12},
    {"0000 0000 1100 1", 0 * 256 + 13},
    {"0000 0000 1100 0", 0 * 256 + 14},
    {"0000 0000 1011 1", 0 * 256 + 15},
    {"0000 0000 1011 0", 1 * 256 + 6},
    {"0000 0000 1010 1", 1 * 256 + 7},
    {"0000 0000 1010 0", 2 * 256 + 5},
    {"0000 0000 1001 1", 3 * 256 + 4},
    {"0000 0000 1001 0", 5 * 256 + 3},
    {"0000 0000 1000 1", 9 * 256 + 2},
    {"0000 0000 1000 0", 10 * 256 + 2},
    {"0000 0000 1111 1", 22 * 256 + 1},
    {"0000 0000 1111 0", 23 * 256 + 1},
    {"0000 0000 1110 1", 24 * 256 + 1},
    {"0000 0000 1110 0", 25 * 256 + 1},
    {"0000 0000 1101 1", 26 * 256 + 1},
    {"0000 0000 0111 11", 0 * 256 + 16},
    {"0000 0000 0111 10", 0 * 256 + 17},
    {"0000 0000 0111 01", 0 * 256 + 18},
    {"0000 0000 0111 00", 0 * 256 + 19},
    {"0000 0000 0110 11", 0 * 256 + 20},
    {"0000 0000 0110 10", 0 * 256 + 21},
    {"0000 0000 0110 01", 0 * 256 + 22},
    {"0000 0000 0110 00", 0 * 256 + 23},
    {"0000 0000 0101 11", 0 * 256 + 24},
    {"0000 0000 0101 10", 0 * 256 + 25},
    {"0000 0000 0101 01", 0 * 256 + 26},
    {"0000 0000 0101 00", 0 * 256 + 27},
    {"0000 0000 0100 11", 0 * 256 + 28},
    {"0000 0000 0100 10", 0 * 256 + 29},
    {"0000 0000 0100 01", 0 * 256 + 30},
    {"0000 0000 0100 00", 0 * 256 + 31},
    {"0000 0000 0011 000", 0 * 256 + 32},
    {"0000 0000 0010 111", 0 * 256 + 33},
    {"0000 0000 0010 110", 0 * 256 + 34},
    {"0000 0000 0010 101", 0 * 256 + 35},
    {"0000 0000 0010 100", 0 * 256 + 36},
    {"0000 0000 0010 011", 0 * 256 + 37},
    {"0000 0000 0010 010", 0 * 256 + 38},
    {"0000 0000 0010 001", 0 * 256 + 39},
    {"0000 0000 0010 000", 0 * 256 + 40},
    {"0000 0000 0011 111", 1 * 256 + 8},
    {"0000 0000 0011 110", 1 * 256 + 9},
    {"0000 0000 0011 101", 1 * 256 + 10},
    {"0000 0000 0011 100", 1 * 256 + 11},
    {"0000 0000 0011 011", 1 * 256 + 12},
    {"0000 0000 0011 010", 1 * 256 + 13},
    {"0000 0000 0011 001", 1 * 256 + 14},
    {"0000 0000 0001 0011", 1 * 256 + 15},
    {"0000 0000 0001 0010", 1 * 256 + 16},
    {"0000 0000 0001 0001", 1 * 256 + 17},
    {"0000 0000 0001 0000", 1 * 256 + 18},
    {"0000 0000 0001 0100", 6 * 256 + 3},
    {"0000 0000 0001 1010", 11 * 256 + 2},
    {"0000 0000 0001 1001", 12 * 256 + 2},
    {"0000 0000 0001 1000", 13 * 256 + 2},
    {"0000 0000 0001 0111", 14 * 256 + 2},
    {"0000 0000 0001 0110", 15 * 256 + 2},
    {"0000 0000 0001 0101", 16 * 256 + 2},
    {"0000 0000 0001 1111", 27 * 256 + 1},
    {"0000 0000 0001 1110", 28 * 256 + 1},
    {"0000 0000 0001 1101", 29 * 256 + 1},
    {"0000 0000 0001 1100", 30 * 256 + 1},
    {"0000 0000 0001 1011", 31 * 256 + 1},
};

} // namespace

// The table is a local static: it is built on the first call, under the language's thread-safe
// initialisation, and the reference stays valid until the program ends. The codes argument must be
// a real array, since a pointer would make the sizeof count wrong.
#define MPEG_TABLE(function, codes)                                                    \
    const CMpegVlcTable& function()                                                    \
    {                                                                                  \
        static const CMpegVlcTable table(codes, sizeof(codes) / sizeof(codes[0]));    \
        return table;                                                                  \
    }

MPEG_TABLE(MpegIncrementTable, kIncrementCodes)
MPEG_TABLE(MpegCodedBlockPatternTable, kCodedBlockPatternCodes)
MPEG_TABLE(MpegMotionCodeTable, kMotionCodeCodes)
MPEG_TABLE(MpegLumaDcSizeTable, kLumaDcSizeCodes)
MPEG_TABLE(MpegChromaDcSizeTable, kChromaDcSizeCodes)

const int32_t* MpegMotionCodeLookup()
{
    // Resolves the motion code and its sign in one step. An entry holds the signed value from bit
    // 8 up and the total bits to consume in the low 8 bits. An entry of 0 means that no code
    // matches, which cannot be confused with a motion of 0, since that has length 1.
    static const std::vector<int32_t> lookup = [] {
        const CMpegVlcTable& table = MpegMotionCodeTable();
        std::vector<int32_t> entries(size_t(1) << kMpegMotionLookupBits, 0);
        for (uint32_t prefix = 0; prefix < entries.size(); ++prefix) {
            const uint32_t peek = prefix << (32 - kMpegMotionLookupBits);
            int value = 0;
            const int length = table.Decode(peek, &value);
            if (!length)
                continue;
            // The sign is the bit just after the code, and value 0 has none. The bits 011 match
            // "01" and then a set sign bit, so they give -1 with a total of 3.
            const bool negative = value && ((peek << length) & 0x80000000u);
            const int total = length + (value ? 1 : 0);
            // If the sign bit lay outside the index, it would have been read from the padding
            // zeros and every such vector would come out positive.
            if (total > kMpegMotionLookupBits)
                throw std::logic_error("MPEG motion code lookup: a code is longer than its index");
            // The shift is done on an unsigned value because shifting a negative one left is
            // undefined before C++20. An arithmetic shift right by 8 gives the signed value back.
            entries[prefix] = static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value) << 8) | total;
        }
        return entries;
    }();
    return lookup.data();
}

const CMpegVlcTable& MpegMacroblockTypeTable(int pictureCodingType)
{
    static const CMpegVlcTable i(kMacroblockTypeICodes, std::size(kMacroblockTypeICodes));
    static const CMpegVlcTable p(kMacroblockTypePCodes, std::size(kMacroblockTypePCodes));
    static const CMpegVlcTable b(kMacroblockTypeBCodes, std::size(kMacroblockTypeBCodes));
    return pictureCodingType == 2 ? p : pictureCodingType == 3 ? b : i;
}

// Any value other than 0 selects B15.
const CMpegVlcTable& MpegCoefficientTable(int intraVlcFormat)
{
    static const CMpegVlcTable b14(kCoefficientCodesB14, std::size(kCoefficientCodesB14));
    static const CMpegVlcTable b15(kCoefficientCodesB15, std::size(kCoefficientCodesB15));
    return intraVlcFormat ? b15 : b14;
}

namespace {

// Builds a two-part table that gives code length, scan advance and signed value in one read. The
// first part is indexed by the next kMpegCoefficientLookupBits bits; the second, 1024 entries
// directly after it, serves codes with at least seven leading zeros and is indexed by the ten bits
// after those zeros.
std::vector<uint32_t> BuildCoefficientLookup(EMpegCoefficientLookup kind)
{
    const CMpegVlcTable& table = MpegCoefficientTable(kind == eMpegLookupB15Intra ? 1 : 0);
    const bool intra = kind == eMpegLookupB14Intra || kind == eMpegLookupB15Intra;
    const size_t first = size_t(1) << kMpegCoefficientLookupBits;
    std::vector<uint32_t> lookup(first + 1024, 0);
    // Entry layout: bits 0 to 7 the length, bits 8 to 15 the step, bits 16 to 31 the value in
    // two's complement. A reader must take the value as a signed 16-bit number.
    auto pack = [](int length, uint32_t step, int value) {
        return static_cast<uint32_t>(length) | (step << 8) | (static_cast<uint32_t>(value) << 16);
    };
    // The step is run + 1, counting the coefficient itself. Non-intra values are stored as 2 *
    // level plus the sign, the factor their dequantisation needs: level 3 gives 7 and level -3
    // gives -7. Intra values stay as they are.
    auto coefficient = [&](int length, int run, int level) {
        const int magnitude = level < 0 ? -level : level;
        const int value = intra ? level : (level < 0 ? -1 : 1) * (2 * magnitude + 1);
        return pack(length, static_cast<uint32_t>(run + 1), value);
    };
    // Decodes the code at the top of peek. When nothing matches, the entry gets length 0 and the
    // marker passed as none, so a reader must look at the step before it trusts the length.
    auto entry = [&](uint32_t peek, uint32_t none) -> uint32_t {
        // A non-intra block cannot begin with an end of block, so for its first coefficient a
        // leading 1 means run 0, level 1, and the next bit is the sign: 10 is +1 and 11 is -1.
        // Codes that start with 0 are decoded as usual.
        if (kind == eMpegLookupB14NonIntraFirst && (peek >> 31))
            return coefficient(2, 0, (peek >> 30) & 1 ? -1 : 1);
        int value = 0;
        const int length = table.Decode(peek, &value);
        if (!length)
            return pack(0, none, 0);
        // Both markers have to be caught before the value is split into run and level, as they are
        // not such pairs.
        if (value == kMpegCoefficientEndOfBlock)
            return pack(length, kMpegStepEndOfBlock, 0);
        // The length covers the escape code alone; the run and level written after it are left for
        // the caller to read.
        if (value == kMpegCoefficientEscape)
            return pack(length, kMpegStepEscape, 0);
        // For "0010 0100" followed by 1, the value 770 splits into run 3 and level 2 and the sign
        // makes it negative. The entry gets length 9, step 4 and value -2 for intra or -5 for
        // non-intra.
        const int level = (peek << length) & 0x80000000u ? -(value & 255) : (value & 255);
        return coefficient(length + 1, value >> 8, level);
    };
    for (uint32_t prefix = 0; prefix < first; ++prefix) {
        const uint32_t peek = prefix << (32 - kMpegCoefficientLookupBits);
        // Codes with seven or more leading zeros are longer than the index.
        lookup[prefix] = (peek >> 25) ? entry(peek, kMpegStepLongCode) : pack(0, kMpegStepLongCode, 0);
    }
    // The shift by 15 leaves the top seven bits zero and puts the ten index bits below them. "0000
    // 0000 0001 1011" with its sign lands on rest 54 or 55, with length 17 and step 32.
    for (uint32_t rest = 0; rest < 1024; ++rest)
        lookup[first + rest] = entry(rest << 15, kMpegStepNoCode);
    for (size_t i = 0; i < lookup.size(); ++i) {
        const uint32_t length = lookup[i] & 0xFF, step = (lookup[i] >> 8) & 0xFF;
        // The second part knows 7 + 10 = 17 bits. A longer code would have taken its last bits,
        // the sign among them, from the padding.
        if (length > (i < first ? uint32_t(kMpegCoefficientLookupBits) : 17u))
            throw std::logic_error("MPEG coefficient lookup: a code is longer than its index");
        // A code missing from the first part would be looked up in the second as a long one.
        if (i < first && !length && step != kMpegStepLongCode)
            throw std::logic_error("MPEG coefficient lookup: a short code is missing");
    }
    return lookup;
}

} // namespace

const uint32_t* MpegCoefficientLookup(EMpegCoefficientLookup kind)
{
    // The initialisers must stay in the order of the enumerator values, because kind is used
    // directly as the index. The first call builds all four tables, and the returned pointers stay
    // valid until the program ends.
    static const std::vector<uint32_t> tables[4] = {
        BuildCoefficientLookup(eMpegLookupB14Intra), BuildCoefficientLookup(eMpegLookupB15Intra),
        BuildCoefficientLookup(eMpegLookupB14NonIntra), BuildCoefficientLookup(eMpegLookupB14NonIntraFirst)};
    return tables[kind].data();
}

// Lets a reader pass over coefficients without their values. Each entry sums up as many whole
// codes as fit in the next kMpegSkipLookupBits bits: bits 0 to 3 the bits used, bits 4 to 10 the
// scan advance, bit 11 set if an end of block was reached. An entry of 0 means that the first code
// has to be decoded singly.
const uint16_t* MpegCoefficientSkipLookup(int intraVlcFormat)
{
    auto build = [](const uint32_t* single) {
        std::vector<uint16_t> groups(size_t(1) << kMpegSkipLookupBits, 0);
        for (uint32_t prefix = 0; prefix < groups.size(); ++prefix) {
            int used = 0, steps = 0;
            bool end = false;
            for (;;) {
                // The known bits that are left, at the top, zeros after them: a code no longer than
                // they are is the same whatever follows.
                const uint32_t peek = used >= kMpegSkipLookupBits ? 0 : (prefix << (32 - kMpegSkipLookupBits)) << used;
                // Only the first part of the single-code table is reached here, as the index has
                // kMpegCoefficientLookupBits bits. Long codes show up as length 0 and end the
                // group.
                const uint32_t entry = single[peek >> (32 - kMpegCoefficientLookupBits)];
                const int length = static_cast<int>(entry & 0xFF);
                const uint32_t step = (entry >> 8) & 0xFF;
                // A code that runs past the known bits was matched against padding. Stopping
                // before it leaves the group ending on a code boundary.
                if (!length || used + length > kMpegSkipLookupBits)
                    break;
                // The end of block adds its bits but no step, since it stands for no coefficient.
                if (step == kMpegStepEndOfBlock) {
                    used += length;
                    end = true;
                    break;
                }
                // Steps of real coefficients are run + 1, at most 32 in these tables, so a larger
                // number is a marker. The escape's own bits are not counted, and the reader finds
                // it whole as the next code.
                if (step > 64)
                    break; // an escape
                used += length;
                steps += static_cast<int>(step);
            }
            // 15 and 127 are the most that the four-bit and seven-bit fields hold; anything larger
            // would spill into the neighbouring field.
            if (used > 15 || steps > 127)
                throw std::logic_error("MPEG coefficient skip lookup: a group does not fit its entry");
            // In B14 the bits 110 0110 10 are run 0 level 1, run 1 level 1 and end of block: 9
            // bits used and 1 + 2 = 3 steps. If the index holds all nine bits, the entry is 9 + 48
            // + 0x800 = 0x839.
            groups[prefix] = static_cast<uint16_t>(used | steps << 4 | (end ? 0x800 : 0));
        }
        return groups;
    };
    // The intra variants are used because they read "10" as an end of block at any position. These
    // groups therefore do not fit the first coefficient of a non-intra block, where that pattern
    // is a level.
    static const std::vector<uint16_t> b14 = build(MpegCoefficientLookup(eMpegLookupB14Intra));
    static const std::vector<uint16_t> b15 = build(MpegCoefficientLookup(eMpegLookupB15Intra));
    return intraVlcFormat ? b15.data() : b14.data();
}

namespace {

// Turns a code list round for writing: the result is indexed by value and gives the bits,
// right-aligned, and their count. Signs are not included, so a writer has to append them after
// motion and coefficient codes.
std::vector<SMpegCodeWord> BuildCodeWords(const CMpegVlcTable::SCode* codes, size_t count, bool coefficients)
{
    // Entries start with length 0, which remains as the mark of a value that has no code.
    std::vector<SMpegCodeWord> words(coefficients ? kMpegCoefficientCodeWords : 64, SMpegCodeWord{0, 0});
    for (size_t i = 0; i < count; ++i) {
        SMpegCodeWord word{0, 0};
        for (const char* p = codes[i].bits; *p; ++p)
            if (*p == '0' || *p == '1') {
                // Bits are taken most significant first, so "0000 101" becomes bits 5 with length
                // 7. The length is needed to restore the leading zeros.
                word.bits = word.bits * 2 + static_cast<uint32_t>(*p - '0');
                ++word.length;
            }
        int value = codes[i].value;
        // Coefficients are indexed by run * 64 + level, so run 3, level 2 is at 194. Levels in the
        // lists stay at or below 40, so pairs cannot collide, and index 0 is free for the end of
        // block because no pair has level 0.
        if (coefficients)
            value = value == kMpegCoefficientEndOfBlock ? 0 : (value >> 8) * 64 + (value & 255);
        // Values outside the result are dropped instead of written past its end. When two rows
        // share a value, the later one replaces the earlier, so row order matters here.
        if (value >= 0 && static_cast<size_t>(value) < words.size())
            words[static_cast<size_t>(value)] = word;
    }
    return words;
}

} // namespace

const SMpegCodeWord* MpegCodeWords(EMpegCodeList list)
{
// Each expansion is a separate lambda with its own static vector, so a list is converted when it
// is first asked for and the others are left alone. The pointer stays valid until the program
// ends.
#define MPEG_WORDS(codes, coefficients)                                                        \
    [] {                                                                                       \
        static const std::vector<SMpegCodeWord> words = BuildCodeWords(codes, std::size(codes), coefficients); \
        return words.data();                                                                   \
    }()
    switch (list) {
    case eMpegCodesIncrement: return MPEG_WORDS(kIncrementCodes, false);
    case eMpegCodesMacroblockTypeI: return MPEG_WORDS(kMacroblockTypeICodes, false);
    case eMpegCodesMacroblockTypeP: return MPEG_WORDS(kMacroblockTypePCodes, false);
    case eMpegCodesMacroblockTypeB: return MPEG_WORDS(kMacroblockTypeBCodes, false);
    case eMpegCodesCodedBlockPattern: return MPEG_WORDS(kCodedBlockPatternCodes, false);
    case eMpegCodesMotion: return MPEG_WORDS(kMotionCodeCodes, false);
    case eMpegCodesLumaDcSize: return MPEG_WORDS(kLumaDcSizeCodes, false);
    case eMpegCodesChromaDcSize: return MPEG_WORDS(kChromaDcSizeCodes, false);
    case eMpegCodesCoefficientB14: return MPEG_WORDS(kCoefficientCodesB14, true);
    case eMpegCodesCoefficientB15: return MPEG_WORDS(kCoefficientCodesB15, true);
    }
#undef MPEG_WORDS
    // Reached only for a value that is none of the enumerators handled above; a caller gets null
    // and not an empty list.
    return nullptr;
}
