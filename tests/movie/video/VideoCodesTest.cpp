/*
 * Checks the MPEG video bit writers in two ways: against bit strings written out by hand, and by
 * reading their output back through the decoder's tables. A case runs a writer through BitsOf,
 * which turns what landed in the ring buffer into a string of '0' and '1'. Peek then hands 32 bits
 * of that string to a table's Decode, and the test rebuilds the value from the code and the bits
 * after it. The block writers are instead compared with a plain coefficient-by-coefficient walk
 * that makes the same output from the single-code writers.
 */
#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/common/BitWriter.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/VideoCodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// What a writer put, as a string of '0' and '1' (the bits after the last whole byte included).
std::string BitsOf(const std::function<void(BitWriter&)>& write)
{
    // The bit count is taken before Flush, so padding that completes the last byte stays out of
    // the string. Flush has to come before Take, or the last bits might not be in the ring yet.
    CElementaryStreamBuffer ring(1 << 16);
    BitWriter bits(&ring);
    write(bits);
    const auto total = bits.Bits();
    bits.Flush();
    int taken = 0;
    const uint8_t* p = ring.Take(1 << 16, &taken);
    std::string s;
    // Bits are numbered from the top of each byte: bit 0 is the 0x80 of the first byte, bit 9 the
    // 0x40 of the second.
    for (uint64_t i = 0; i < total; ++i)
        s += ((p[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

// Reads 32 bits from a position, the first one ending up in the top bit, and fills with zeros past
// the end. Peek("101", 0) gives 0xA0000000, so a short code can be given to Decode without more
// data behind it.
uint32_t Peek(const std::string& bits, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 32; ++i)
        v = v * 2 + (at + i < bits.size() && bits[at + i] == '1' ? 1 : 0);
    return v;
}

// The low n bits of the value, highest first: Binary(5, 4) is "0101".
std::string Binary(uint32_t value, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += ((value >> i) & 1) ? '1' : '0';
    return s;
}

} // namespace

TEST(VideoCodes, WritersProduceTheStandardsBits)
{
    std::string error;
    struct SCase
    {
        const char* what;
        std::function<void(BitWriter&)> write;
        std::string expected;
    };
    // The adjacent literals separate the fields of a code. Picture 90000 at 29.97 fps is counted
    // at 30 to the second without dropped numbers: 3000 seconds, so minute 50 (110010). Increment
    // 34 is an escape worth 33 and the code for 1. Motion +17 leaves the range -16 to 15 and
    // becomes 17 - 32 = -15.
    const SCase cases[] = {
        {"32 bits onto a full accumulator",
         [](BitWriter& b) {
             b.PutBits(0xAAAAAAAA, 32);
             b.PutBits(0x12345678, 32);
         },
         Binary(0xAAAAAAAA, 32) + Binary(0x12345678, 32)},
        {"bits across the word boundary",
         [](BitWriter& b) {
             b.PutBits(5, 3);
             b.PutBits(0xFFFFFFFF, 32);
         },
         "101" + std::string(32, '1')},
        {"time code 13 at 25 fps", [](BitWriter& b) { b.PutBits(GopTimeCode(13, 25.0), 25); },
         "0" "00000" "000000" "1" "000000" "001101"},
        {"time code 90000 at 29.97 fps", [](BitWriter& b) { b.PutBits(GopTimeCode(90000, 30000.0 / 1001), 25); },
         "0" "00000" "110010" "1" "000000" "000000"},
        {"address increment 34", [](BitWriter& b) { PutAddressIncrement(b, 34); }, "00000001000" "1"},
        {"address increment 67", [](BitWriter& b) { PutAddressIncrement(b, 67); }, "00000001000" "00000001000" "1"},
        {"motion +17 at f_code 1 wraps to -15", [](BitWriter& b) { PutMotionComponent(b, 17, 1); },
         "0000001101" "1"},
        {"motion -3 at f_code 2", [](BitWriter& b) { PutMotionComponent(b, -3, 2); }, "001" "1" "0"},
        {"MPEG-1 escape of 200", [&](BitWriter& b) { PutAcCoefficient(b, 3, 200, 0, true, &error); },
         "000001" "000011" "00000000" "11001000"},
        {"MPEG-1 escape of -200", [&](BitWriter& b) { PutAcCoefficient(b, 3, -200, 0, true, &error); },
         "000001" "000011" "10000000" "00111000"},
        {"MPEG-2 escape of -200", [&](BitWriter& b) { PutAcCoefficient(b, 3, -200, 0, false, &error); },
         "000001" "000011" + Binary(static_cast<uint32_t>(-200) & 0xFFF, 12)},
        {"DC difference -1", [&](BitWriter& b) { PutDcDifference(b, 0, -1, false, &error); }, "00" "0"},
        {"DC difference 5 chroma", [&](BitWriter& b) { PutDcDifference(b, 1, 5, false, &error); }, "110" "101"},
        {"dmvector", [](BitWriter& b) {
             PutDmvector(b, 0);
             PutDmvector(b, 1);
             PutDmvector(b, -1);
         },
         "0" "10" "11"},
        {"zero bytes after alignment", [](BitWriter& b) {
             // One bit leaves seven to fill the byte, and 16 more zeros follow. The argument of
             // PutZeroBytes is therefore a number of bits, not of bytes.
             b.PutBits(1, 1);
             b.PutZeroBytes(16);
         },
         "1" + std::string(7 + 16, '0')},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(BitsOf(c.write), c.expected) << c.what;
}

TEST(VideoCodes, OutOfRangeValuesAreRefusedWithTheirText)
{
    std::string error;
    CElementaryStreamBuffer ring(64);
    BitWriter bits(&ring);
    // The same DC writer takes 2047 when its MPEG-1 flag is off, so the limit depends on the flag.
    // A refusal returns 0 and sets the text.
    EXPECT_EQ(PutDcDifference(bits, 0, 256, true, &error), 0);
    EXPECT_EQ(error, "DC value out of range (256)\n");
    EXPECT_EQ(PutDcDifference(bits, 0, 2047, false, &error), 1);
    EXPECT_EQ(PutAcCoefficient(bits, 2, 256, 0, true, &error), 0);
    EXPECT_EQ(error, "AC value out of range (run=2, signed_level=256)\n");
    // Runs end at 63, and a level of 0 has no code: zeros are expressed through the run of the
    // next coefficient.
    EXPECT_EQ(PutAcCoefficient(bits, 64, 1, 0, false, &error), 0);
    EXPECT_EQ(PutAcCoefficient(bits, 0, 0, 0, false, &error), 0);
}

// Every code of every table, written by the encoder and read back by the decoder's tables.
TEST(VideoCodes, EveryCodeReadsBackThroughTheDecodersTables)
{
    struct SList
    {
        EMpegCodeList list;
        const CMpegVlcTable* table;
        std::function<void(BitWriter&, int)> write;
    };
    const SList lists[] = {
        {eMpegCodesIncrement, &MpegIncrementTable(), [](BitWriter& b, int v) { PutAddressIncrement(b, v); }},
        {eMpegCodesMacroblockTypeI, &MpegMacroblockTypeTable(1), [](BitWriter& b, int v) { PutMacroblockType(b, 1, v); }},
        {eMpegCodesMacroblockTypeP, &MpegMacroblockTypeTable(2), [](BitWriter& b, int v) { PutMacroblockType(b, 2, v); }},
        {eMpegCodesMacroblockTypeB, &MpegMacroblockTypeTable(3), [](BitWriter& b, int v) { PutMacroblockType(b, 3, v); }},
        {eMpegCodesCodedBlockPattern, &MpegCodedBlockPatternTable(), [](BitWriter& b, int v) { PutCodedBlockPattern(b, v); }},
    };
    int checked = 0;
    for (const SList& l : lists) {
        const SMpegCodeWord* words = MpegCodeWords(l.list);
        for (int v = 0; v < 64; ++v) {
            // A length of 0 marks a value without a code. Increments above 33 are written as an
            // escape and a second code, which one Decode call cannot read back whole.
            if (!words[v].length || (v > 33 && l.list == eMpegCodesIncrement))
                continue;
            const std::string bits = BitsOf([&](BitWriter& b) { l.write(b, v); });
            int value = -1;
            const int length = l.table->Decode(Peek(bits, 0), &value);
            EXPECT_EQ(length, static_cast<int>(bits.size())) << l.list << " " << v;
            EXPECT_EQ(value, v) << l.list;
            ++checked;
        }
    }
    // Coefficients of both tables, both signs, and escapes read as the decoder reads them.
    std::string error;
    // Level 40 is the highest with a code of its own, so 41 and above must come out as escapes.
    // The MPEG-1 flag is off, which makes an escape 6 + 6 + 12 = 24 bits.
    for (int vlc = 0; vlc < 2; ++vlc)
        for (int run = 0; run < 64; ++run)
            for (int level : {1, 2, 3, 5, 6, 17, 40, 41, 255, 2047})
                for (int sign : {1, -1}) {
                    const std::string bits = BitsOf([&](BitWriter& b) { PutAcCoefficient(b, run, sign * level, vlc, false, &error); });
                    int value = 0;
                    const int length = MpegCoefficientTable(vlc).Decode(Peek(bits, 0), &value);
                    ASSERT_GT(length, 0);
                    if (value == kMpegCoefficientEscape) {
                        EXPECT_EQ(static_cast<int>(Peek(bits, 6) >> 26), run);
                        // The 12-bit level is moved to the top of an int16_t so that the shift
                        // down by 4 extends its sign. For -200 the bits are 0xF38, read as 0xF380
                        // = -3200, and -3200 / 16 = -200.
                        EXPECT_EQ(static_cast<int16_t>(static_cast<int16_t>(Peek(bits, 12) >> 16) >> 4), sign * level);
                        EXPECT_EQ(bits.size(), 24u);
                    } else {
                        // The table packs run and level into one number, so run 3 with level 2
                        // decodes to 770. The sign is not part of it and follows as one bit.
                        EXPECT_EQ(value, run * 256 + level);
                        EXPECT_EQ(bits[static_cast<size_t>(length)], sign < 0 ? '1' : '0');
                        EXPECT_EQ(bits.size(), static_cast<size_t>(length) + 1);
                    }
                    ++checked;
                }
    // Motion differences of every f_code the presets can choose, rebuilt as ISO/IEC 13818-2 7.6.3.1 does.
    for (int fcode = 1; fcode <= 4; ++fcode) {
        // r is the number of residual bits and f the step between motion codes. f_code 4 gives r =
        // 3 and f = 8, for differences from -128 to 127.
        const int r = fcode - 1, f = 1 << r;
        for (int delta = -16 * f; delta < 16 * f; ++delta) {
            const std::string bits = BitsOf([&](BitWriter& b) { PutMotionComponent(b, delta, fcode); });
            int code = 0;
            const int length = MpegMotionCodeTable().Decode(Peek(bits, 0), &code);
            ASSERT_GT(length, 0);
            size_t at = static_cast<size_t>(length);
            int rebuilt = 0;
            // Code 0 means no motion and has neither sign nor residual. For -3 at f_code 2 the
            // code is 2, the sign 1 and the residual 0: ((2 - 1) * 2 + 0 + 1) * -1 = -3.
            if (code) {
                const bool negative = bits[at++] == '1';
                int residual = 0;
                // Without residual bits the shift would be by 32, which is undefined for a 32-bit
                // value.
                if (r) {
                    residual = static_cast<int>(Peek(bits, at) >> (32 - r));
                    at += static_cast<size_t>(r);
                }
                rebuilt = ((code - 1) * f + residual + 1) * (negative ? -1 : 1);
            }
            EXPECT_EQ(rebuilt, delta) << fcode;
            EXPECT_EQ(at, bits.size());
            ++checked;
        }
    }
    for (int component = 0; component < 2; ++component)
        for (int delta = -2047; delta <= 2047; ++delta) {
            const std::string bits = BitsOf([&](BitWriter& b) { PutDcDifference(b, component, delta, false, &error); });
            int size = 0;
            const int length = (component ? MpegChromaDcSizeTable() : MpegLumaDcSizeTable()).Decode(Peek(bits, 0), &size);
            ASSERT_GT(length, 0);
            int rebuilt = 0;
            if (size) {
                const int v = static_cast<int>(Peek(bits, static_cast<size_t>(length)) >> (32 - size));
                // A leading 1 marks a positive difference, a leading 0 a negative one. For -5 the
                // size is 3 and the bits are 010, so 2 + 1 - 8 = -5.
                rebuilt = v >= (1 << (size - 1)) ? v : v + 1 - (1 << size);
            }
            EXPECT_EQ(rebuilt, delta);
            EXPECT_EQ(bits.size(), static_cast<size_t>(length + size));
            ++checked;
        }
    // The coefficient, motion and DC loops make 2560 + 480 + 8190 = 11230 checks, so losing the
    // coefficient or the DC loop drops the count under this floor.
    EXPECT_GT(checked, 10000);
}

TEST(VideoCodes, BlockWritersCodeEveryNonzeroCoefficientInScanOrder)
{
    // Against the plain walk over all 64 scan positions, on sparse and dense random blocks of both
    // scans, with levels past MPEG-1's range (refused, their zeros carried into the next run) and
    // a first coefficient of +-1 (the short non-intra code).
    std::mt19937 rng(11);
    for (int trial = 0; trial < 400; ++trial) {
        alignas(16) int16_t block[64] = {};
        const int density = trial % 4 == 0 ? 60 : trial % 4 == 1 ? 3 : 12;
        // Levels from -300 to 299 come in the trials where mpeg1 is set below, so that its limit
        // of 255 is really crossed; the others stay within -4 to 4.
        for (int i = 0; i < 64; ++i)
            if (static_cast<int>(rng() % 64) < density)
                block[i] = static_cast<int16_t>(trial % 5 == 0 ? static_cast<int>(rng() % 600) - 300 : static_cast<int>(rng() % 9) - 4);
        if (trial % 3 == 0)
            block[0] = trial % 2 ? 1 : -1;
        const uint8_t* scan = trial % 2 ? g_mpegAlternateScan : g_mpegZigzagScan;
        const bool mpeg1 = trial % 5 == 0;
        std::string error;
        const std::string intra = BitsOf([&](BitWriter& b) {
            int predictor = 0;
            PutIntraBlock(b, block, 0, &predictor, trial % 2, scan, mpeg1, &error);
        });
        const std::string intraReference = BitsOf([&](BitWriter& b) {
            if (!PutDcDifference(b, 0, block[0], mpeg1, &error))
                return; // a refused DC ends the block
            // A refused coefficient counts as one more zero, hence run + 1 and not a reset to 0.
            int run = 0;
            for (int i = 1; i < 64; ++i) {
                const int level = block[scan[i]];
                if (level == 0)
                    ++run;
                else
                    run = PutAcCoefficient(b, run, level, trial % 2, mpeg1, &error) ? 0 : run + 1;
            }
            // The end of block depends on the coefficient table: 0110 for table 1, 10 for table 0.
            b.PutBits(trial % 2 ? 6 : 2, trial % 2 ? 4 : 2);
        });
        EXPECT_EQ(intra, intraReference) << trial;
        const std::string nonIntra = BitsOf([&](BitWriter& b) { PutNonIntraBlock(b, block, scan, mpeg1, &error); });
        const std::string nonIntraReference = BitsOf([&](BitWriter& b) {
            int run = 0;
            bool first = true;
            for (int i = 0; i < 64; ++i) {
                const int level = block[scan[i]];
                if (level == 0) {
                    ++run;
                } else if (first && run == 0 && std::abs(level) == 1) {
                    // The block's first coefficient may use 1 and a sign bit, because an end of
                    // block (10) cannot come first. Later on, 10 would be read as the end.
                    b.PutBits(level < 0 ? 3 : 2, 2);
                    first = false;
                } else if (PutAcCoefficient(b, run, level, 0, mpeg1, &error)) {
                    first = false;
                    run = 0;
                } else {
                    ++run;
                }
            }
            b.PutBits(2, 2);
        });
        EXPECT_EQ(nonIntra, nonIntraReference) << trial;
    }
}
