#include "Main/movie/common/BitWriter.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The bytes a string of '0' and '1' makes, zero-padded to a whole byte.
std::vector<uint8_t> Packed(const std::string& bits)
{
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | (0x80 >> (i % 8)));
    return bytes;
}

std::vector<uint8_t> Drained(CElementaryStreamBuffer& ring)
{
    int taken = 0;
    const uint8_t* p = ring.Take(1 << 20, &taken);
    return std::vector<uint8_t>(p, p + taken);
}

} // namespace

TEST(BitWriter, FieldsOfEveryLengthAcrossWordsAndBlocksMatchABitString)
{
    // Fields of 1..32 bits with values wider than their length, byte alignments and zero bytes,
    // long enough to fill the writer's block several times; the expected bytes from a plain string.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        CElementaryStreamBuffer ring(1 << 20);
        BitWriter bits(&ring);
        std::string expected;
        for (int i = 0; i < 5000; ++i) {
            const int kind = static_cast<int>(rng() % 50);
            if (kind == 0) {
                bits.AlignToByte();
                expected.append((8 - expected.size() % 8) % 8, '0');
            } else if (kind == 1) {
                const int zeros = 8 * static_cast<int>(rng() % 5);
                bits.PutZeroBytes(zeros);
                expected.append((8 - expected.size() % 8) % 8, '0');
                expected.append(static_cast<size_t>(zeros), '0');
            } else {
                const int n = 1 + static_cast<int>(rng() % 32);
                const uint32_t value = static_cast<uint32_t>(rng());
                bits.PutBits(value, n);
                for (int b = n - 1; b >= 0; --b)
                    expected += ((value >> b) & 1) ? '1' : '0';
            }
            ASSERT_EQ(bits.Bits(), expected.size()) << "seed " << seed << " field " << i;
        }
        bits.Flush();
        EXPECT_EQ(Drained(ring), Packed(expected)) << "seed " << seed;
        EXPECT_EQ(bits.LostBytes(), 0u);
    }
}

TEST(BitWriter, BytesReachTheOutputAtFlushAndACopyCarriesThem)
{
    CElementaryStreamBuffer ring(1 << 12);
    BitWriter bits(&ring);
    bits.PutBits(0x1B3, 32);
    bits.PutBits(0x2A, 7);
    BitWriter copy = bits; // the picture loop keeps its writer aside while it codes into another
    bits = BitWriter(nullptr);
    copy.Flush();
    EXPECT_EQ(Drained(ring), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB3, 0x54}));
    // Counting bytes written to the output directly keeps what was put before them in order.
    copy.PutBits(0xFF, 8);
    copy.Flush();
    const uint8_t direct = 0x11;
    ring.Write(1, &direct);
    copy.SkipBits(8);
    copy.PutBits(0x22, 8);
    copy.Flush();
    EXPECT_EQ(Drained(ring), (std::vector<uint8_t>{0xFF, 0x11, 0x22}));
    EXPECT_EQ(copy.Bits(), 40u + 24u);
}

TEST(BitWriter, AFullRingKeepsWhatFitsAndCountsTheRestLost)
{
    // 20 bytes of room (the ring keeps one free) for 40 bytes: the first 20 arrive in order.
    CElementaryStreamBuffer ring(21);
    BitWriter bits(&ring);
    for (uint32_t i = 0; i < 10; ++i)
        bits.PutBits(0x01020304u * (i + 1), 32);
    bits.Flush();
    const std::vector<uint8_t> got = Drained(ring);
    ASSERT_EQ(got.size(), 20u);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t v = 0x01020304u * (i + 1);
        EXPECT_EQ(got[4 * i], static_cast<uint8_t>(v >> 24));
        EXPECT_EQ(got[4 * i + 3], static_cast<uint8_t>(v));
    }
    EXPECT_EQ(bits.LostBytes(), 20u);
    // Without an output every byte counts as lost.
    BitWriter none(nullptr);
    none.PutBits(0xABCDEF, 24);
    none.Flush();
    EXPECT_EQ(none.LostBytes(), 3u);
}
