#include "Main/core/kernels/SadKernels.h"
#include "tests/core/kernels/KernelLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

// Every level of both difference tables sums exactly what plain sums, for odd lengths, unaligned
// starts and the extremes that would overflow narrow lanes.
TEST(SadKernels, EveryLevelMatchesPlain)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int lengths[] = {0, 1, 7, 8, 15, 16, 17, 33, 1000, 140000};
    for (int level : RunnableLevels()) {
        SCOPED_TRACE(LevelName(level));
        for (int n : lengths) {
            for (int offset : {0, 1, 3}) {
                SCOPED_TRACE("n " + std::to_string(n) + " offset " + std::to_string(offset));
                auto a = RandomBytes(rng, n + offset);
                auto b = RandomBytes(rng, n + offset);
                EXPECT_EQ(g_sadBytesKernels[level](a.data() + offset, b.data() + offset, n),
                          SadBytes(a.data() + offset, b.data() + offset, n));
                std::vector<uint16_t> wa(n + offset), wb(n + offset);
                for (int i = 0; i < n + offset; ++i) {
                    wa[i] = static_cast<uint16_t>(rng());
                    wb[i] = static_cast<uint16_t>(rng());
                }
                EXPECT_EQ(g_sadWordsKernels[level](wa.data() + offset, wb.data() + offset, n),
                          SadWords(wa.data() + offset, wb.data() + offset, n));
                std::vector<uint32_t> da(n + offset), db(n + offset);
                for (int i = 0; i < n + offset; ++i) {
                    // Both halves of the range, so that the sign trick of the vector compare is used.
                    da[i] = static_cast<uint32_t>(rng());
                    db[i] = i % 3 ? static_cast<uint32_t>(rng()) : da[i] ^ 0x80000000u;
                }
                EXPECT_EQ(g_sadDwordsKernels[level](da.data() + offset, db.data() + offset, n),
                          SadDwords(da.data() + offset, db.data() + offset, n));
            }
        }
        // All 0 against all 65535: the largest difference in every lane, long enough to need a
        // flush of the lane sums.
        const int n = 200000;
        std::vector<uint16_t> zeros(n, 0), ones(n, 65535);
        EXPECT_EQ(g_sadWordsKernels[level](zeros.data(), ones.data(), n), uint64_t(n) * 65535);
        EXPECT_EQ(g_sadWordsKernels[level](ones.data(), zeros.data(), n), uint64_t(n) * 65535);
        std::vector<uint32_t> dz(n, 0), df(n, 0xFFFFFFFFu);
        EXPECT_EQ(g_sadDwordsKernels[level](dz.data(), df.data(), n), uint64_t(n) * 0xFFFFFFFFu);
        EXPECT_EQ(g_sadDwordsKernels[level](df.data(), dz.data(), n), uint64_t(n) * 0xFFFFFFFFu);
        std::vector<uint8_t> bz(n, 0), bf(n, 255);
        EXPECT_EQ(g_sadBytesKernels[level](bf.data(), bz.data(), n), uint64_t(n) * 255);
    }
}

// SumShorts adds signed values.
TEST(SadKernels, SumShortsIsSigned)
{
    const int16_t values[] = {-32768, 32767, -5, 3};
    EXPECT_EQ(SumShorts(values, 4), -3);
    EXPECT_EQ(SumShorts(values, 0), 0);
}

// The bound scan at every level picks the marked slots whose exact sum lies below the limit, from
// sums far below to far above 65535, where the lanes saturate.
TEST(SadKernels, BoundScanPicksTheSlotsBelowTheLimit)
{
    uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int count = 512;
    std::vector<uint16_t> query(16), words(16 * count);
    std::vector<uint8_t> present(count);
    for (auto& q : query)
        q = static_cast<uint16_t>(rng() % 3000);
    for (int slot = 0; slot < count; ++slot) {
        // Spreads from a few units to the whole range a word, so sums cross every limit tried.
        const uint32_t spread = 1u << (slot % 17);
        for (int i = 0; i < 16; ++i) {
            const int64_t value = int64_t{query[i]} + static_cast<int64_t>(rng() % (2 * spread + 1)) - spread;
            words[16 * slot + i] = static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
        }
        present[slot] = rng() % 5 ? 1 : 0;
    }
    for (int level : RunnableLevels()) {
        SCOPED_TRACE(LevelName(level));
        for (uint32_t limit : {0u, 1u, 300u, 4000u, 40000u, 65535u}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            for (int n : {0, 1, 31, count}) {
                std::vector<int32_t> expected;
                for (int slot = 0; slot < n; ++slot) {
                    uint64_t sum = 0;
                    for (int i = 0; i < 16; ++i)
                        sum += static_cast<uint64_t>(std::abs(int{query[i]} - int{words[16 * slot + i]}));
                    if (present[slot] && sum < limit)
                        expected.push_back(slot);
                }
                std::vector<int32_t> slots(count, -1);
                const int found = g_sadBoundScanKernels[level](query.data(), words.data(), present.data(), n, limit, slots.data());
                slots.resize(static_cast<std::size_t>(found));
                EXPECT_EQ(slots, expected) << "n " << n;
            }
        }
    }
}
