#include "Main/media/video/MpegVideoTables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The code at the top of `peek` by the code list itself: length (0 for none) and table value.
int Code(const CMpegVlcTable& table, uint32_t peek, int* value)
{
    return table.Decode(peek, value);
}

TEST(MpegVideoTables, CoefficientLookupsGiveEveryCodeWithItsSignAndStep)
{
    // Every stream prefix: the lookups (one or two steps) agree with the code lists on length,
    // run, sign and the value dequantisation multiplies (the level, or sign x (2 |level| + 1)).
    struct SKind
    {
        EMpegCoefficientLookup kind;
        int format;
        bool intra, first;
    } kinds[] = {{eMpegLookupB14Intra, 0, true, false},
                 {eMpegLookupB15Intra, 1, true, false},
                 {eMpegLookupB14NonIntra, 0, false, false},
                 {eMpegLookupB14NonIntraFirst, 0, false, true}};
    for (const SKind& k : kinds) {
        const uint32_t* lookup = MpegCoefficientLookup(k.kind);
        const CMpegVlcTable& codes = MpegCoefficientTable(k.format);
        for (uint32_t prefix = 0; prefix < (1u << 17); ++prefix) {
            const uint32_t peek = prefix << 15 | 0x4000; // a 1 after the index bits
            uint32_t entry = lookup[peek >> (32 - kMpegCoefficientLookupBits)];
            if (!(entry & 0xFF))
                entry = lookup[(1u << kMpegCoefficientLookupBits) + ((peek >> 15) & 1023)];
            int value = 0;
            int length = Code(codes, peek, &value);
            const uint32_t step = (entry >> 8) & 0xFF;
            const int got = static_cast<int32_t>(entry) >> 16;
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " prefix " << prefix);
            if (k.first && (peek >> 31)) {
                // "1s": run 0, level 1, where end of block cannot come.
                ASSERT_EQ(entry & 0xFF, 2u);
                ASSERT_EQ(step, 1u);
                ASSERT_EQ(got, (peek >> 30) & 1 ? -3 : 3);
                continue;
            }
            if (!length) {
                ASSERT_EQ(entry & 0xFF, 0u);
                continue;
            }
            if (value == kMpegCoefficientEndOfBlock || value == kMpegCoefficientEscape) {
                ASSERT_EQ(entry & 0xFF, static_cast<uint32_t>(length));
                ASSERT_EQ(step, value == kMpegCoefficientEndOfBlock ? kMpegStepEndOfBlock : kMpegStepEscape);
                continue;
            }
            const int run = value >> 8, magnitude = value & 255;
            const bool negative = (peek << length) >> 31;
            ASSERT_EQ(entry & 0xFF, static_cast<uint32_t>(length + 1));
            ASSERT_EQ(step, static_cast<uint32_t>(run + 1));
            const int expected = k.intra ? magnitude : 2 * magnitude + 1;
            ASSERT_EQ(got, negative ? -expected : expected);
        }
    }
}

TEST(MpegVideoTables, SkipGroupsStepAsTheCodesOneByOne)
{
    // Each group of the 1/8-size skip lookup is what stepping over the codes one by one gives:
    // whole coefficient codes within the index bits, then an end of block if it fits there too.
    for (int format : {0, 1}) {
        const uint16_t* groups = MpegCoefficientSkipLookup(format);
        const CMpegVlcTable& codes = MpegCoefficientTable(format);
        for (uint32_t prefix = 0; prefix < (1u << kMpegSkipLookupBits); ++prefix) {
            int used = 0, steps = 0;
            bool end = false;
            while (used < kMpegSkipLookupBits) {
                const uint32_t peek = (prefix << (32 - kMpegSkipLookupBits)) << used;
                int value = 0;
                const int length = Code(codes, peek, &value);
                if (!length || value == kMpegCoefficientEscape)
                    break;
                if (value == kMpegCoefficientEndOfBlock) {
                    if (used + length <= kMpegSkipLookupBits) {
                        used += length;
                        end = true;
                    }
                    break;
                }
                if (used + length + 1 > kMpegSkipLookupBits)
                    break; // the sign bit lies past the index
                used += length + 1;
                steps += (value >> 8) + 1;
            }
            const uint16_t group = groups[prefix];
            ASSERT_EQ(group & 15, used) << "format " << format << " prefix " << prefix;
            ASSERT_EQ((group >> 4) & 127, steps) << "format " << format << " prefix " << prefix;
            ASSERT_EQ((group & 0x800) != 0, end) << "format " << format << " prefix " << prefix;
        }
    }
}

TEST(MpegVideoTables, MotionCodeLookupFoldsInTheSign)
{
    const int32_t* lookup = MpegMotionCodeLookup();
    const CMpegVlcTable& codes = MpegMotionCodeTable();
    for (uint32_t prefix = 0; prefix < (1u << kMpegMotionLookupBits); ++prefix) {
        const uint32_t peek = prefix << (32 - kMpegMotionLookupBits);
        int value = 0;
        const int length = Code(codes, peek, &value);
        const int32_t entry = lookup[prefix];
        if (!length) {
            ASSERT_EQ(entry, 0) << prefix;
            continue;
        }
        const int total = length + (value ? 1 : 0);
        const bool negative = value && ((peek << length) >> 31);
        ASSERT_EQ(entry & 0xFF, total) << prefix;
        ASSERT_EQ(entry >> 8, negative ? -value : value) << prefix;
    }
}

} // namespace
