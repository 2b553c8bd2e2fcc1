#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool Aligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// Runs the body once at every processor level this machine can run, and restores the level after.
template <class Body>
void AtEveryLevel(Body body)
{
    int detected = CCpuInfo().level;
    for (int level : {eCpuPlain, eCpuMmx, eCpuSse2}) {
        OverrideCpuLevel(level);
        if (CCpuInfo().level != level)
            continue;
        SCOPED_TRACE(testing::Message() << "cpu level " << level);
        body();
    }
    OverrideCpuLevel(-1);
    EXPECT_EQ(CCpuInfo().level, detected);
}

} // namespace

// Blocks record their size, and the aligned form starts on a 16-byte boundary.
TEST(Memory, AlignedBlocksRecordSizeAndAlignment)
{
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{100}, std::size_t{4097}}) {
        SCOPED_TRACE(n);
        void* aligned = AlignedAlloc(n, true);
        void* plain = AlignedAlloc(n, false);
        ASSERT_NE(aligned, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_TRUE(Aligned16(aligned));
        EXPECT_EQ(AlignedBlockSize(aligned), n);
        EXPECT_EQ(AlignedBlockSize(plain), n);
        std::memset(aligned, 0xAB, n);
        std::memset(plain, 0xCD, n);
        AlignedFree(aligned);
        AlignedFree(plain);

        auto* zero = static_cast<unsigned char*>(AlignedAllocZero(n, true));
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(zero, zero + n), std::vector<unsigned char>(n, 0));
        AlignedFree(zero);
    }
    AlignedFree(nullptr);
    EXPECT_EQ(AlignedBlockSize(nullptr), 0u);
    EXPECT_EQ(AlignedAlloc(SIZE_MAX - 8, true), nullptr);
}

// Reallocation keeps the bytes both sizes share; the zeroing form clears the rest.
TEST(Memory, ReallocKeepsTheCommonBytes)
{
    auto* block = static_cast<unsigned char*>(AlignedAlloc(100, true));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    block = static_cast<unsigned char*>(AlignedRealloc(block, 50));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Aligned16(block));
    EXPECT_EQ(AlignedBlockSize(block), 50u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(block[i], i);

    block = static_cast<unsigned char*>(AlignedReallocZero(block, 80));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(block[i], i);
    for (int i = 50; i < 80; ++i)
        ASSERT_EQ(block[i], 0);
    AlignedFree(block);

    void* fresh = AlignedRealloc(nullptr, 33);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(Aligned16(fresh));
    EXPECT_EQ(AlignedBlockSize(fresh), 33u);
    AlignedFree(fresh);
}

// Rows of a row block are 16-aligned, pitch apart, and each can be written in full.
TEST(Memory, RowBlockRows)
{
    std::uint8_t** rows = AllocRowBlock(33, 5);
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Aligned16(rows[i]));
        EXPECT_EQ(rows[i], rows[0] + 48 * i);
        std::memset(rows[i], i, 48);
    }
    FreeRowBlock(rows);
    FreeRowBlock(nullptr);
    EXPECT_EQ(AllocRowBlock(0, 5), nullptr);
    EXPECT_EQ(AllocRowBlock(16, 0), nullptr);
}

// Every copy path copies exactly n bytes, whatever the length and alignment, at every level.
TEST(Memory, FastCopyExactAtEveryLevel)
{
    const std::size_t lengths[] = {0, 1, 3, 4, 63, 64, 65, 127, 128, 129, 256, 1000, 4096 + 7};
    const std::size_t shifts[] = {0, 1, 4, 8};
    AtEveryLevel([&] {
        for (std::size_t n : lengths) {
            for (std::size_t shift : shifts) {
                SCOPED_TRACE(testing::Message() << "n " << n << " shift " << shift);
                auto* src = static_cast<unsigned char*>(AlignedAlloc(n + 64, true));
                auto* dst = static_cast<unsigned char*>(AlignedAlloc(n + 64, true));
                for (std::size_t i = 0; i < n + 64; ++i) {
                    src[i] = static_cast<unsigned char>(i * 7 + 1);
                    dst[i] = 0xEE;
                }
                FastCopy(dst + shift, src + shift, n);
                for (std::size_t i = 0; i < n + 64; ++i) {
                    bool inside = i >= shift && i < shift + n;
                    ASSERT_EQ(dst[i], inside ? src[i] : 0xEE) << "byte " << i;
                }
                AlignedFree(src);
                AlignedFree(dst);
            }
        }
    });
}

// The fills write whole values and stop at the count; the pixel fill writes only whole pixels.
TEST(Memory, FillsStopAtTheirCount)
{
    unsigned char buf[40];
    auto reset = [&] { std::memset(buf, 0xEE, sizeof buf); };

    reset();
    EXPECT_EQ(FillBytes(buf, 0x5A, 7), 0x5A5A5A5Au);
    EXPECT_EQ(buf[6], 0x5A);
    EXPECT_EQ(buf[7], 0xEE);

    reset();
    FillShorts(buf, 0x1234, 3);
    const unsigned char shorts[] = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0xEE};
    EXPECT_EQ(std::memcmp(buf, shorts, sizeof shorts), 0);

    reset();
    FillInts(buf + 1, -2, 2);
    const unsigned char ints[] = {0xEE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xEE};
    EXPECT_EQ(std::memcmp(buf, ints, sizeof ints), 0);

    FastCopy(nullptr, nullptr, 0);
    EXPECT_EQ(FillBytes(nullptr, 1, 0), 0x01010101u);
    EXPECT_EQ(ZeroBytes(nullptr, 0), 0);

    reset();
    EXPECT_EQ(ZeroBytes(buf, 5), 0);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[5], 0xEE);

    struct Case {
        int bytesPerPixel;
        std::size_t n;
        std::size_t written;
    };
    const Case cases[] = {
        {1, 5, 5}, {2, 1, 0}, {2, 6, 6}, {2, 7, 6}, {3, 10, 9}, {3, 2, 0},
        {4, 7, 4}, {4, 12, 12}, {8, 7, 0}, {8, 15, 8}, {8, 24, 24}, {6, 20, 16},
    };
    const std::uint64_t value = 0x8877665544332211ull;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytesPerPixel << " bytes, n " << c.n);
        reset();
        FillPixels(buf, value, c.n, c.bytesPerPixel);
        int unit = c.bytesPerPixel > 4 ? 8 : c.bytesPerPixel;
        for (std::size_t i = 0; i < sizeof buf; ++i) {
            unsigned char want = i < c.written ? static_cast<unsigned char>(value >> (8 * (i % unit))) : 0xEE;
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
    }
}
