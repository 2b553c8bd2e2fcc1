#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/video/Quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Quantiser, IntraDcFollowsItsPrecision)
{
    for (int precision : {0, 1}) {
        alignas(16) int16_t block[64] = {};
        block[0] = 255;
        QuantiseIntra(block, g_mpegDefaultIntraMatrix, 8, precision, precision == 0);
        EXPECT_EQ(block[0], precision ? 64 : 32);
        InverseQuantiseIntra(block, g_mpegDefaultIntraMatrix, 8, precision, precision == 0);
        EXPECT_EQ(block[0], 256); // 32 x 8 and 64 x 4
    }
}

TEST(Quantiser, Mpeg1NonIntraLevelsAreOddified)
{
    uint8_t flat[64];
    std::fill(flat, flat + 64, 16);
    for (int level : {1, 2, -2}) {
        alignas(16) int16_t block[64] = {};
        block[5] = static_cast<int16_t>(level);
        InverseQuantiseNonIntra(block, flat, 2, true);
        EXPECT_EQ(block[5], level == 1 ? 3 : level == 2 ? 5 : -5);
        EXPECT_EQ(block[0], 0);
    }
}

TEST(Quantiser, Mpeg2MismatchControlMakesTheSumOdd)
{
    uint8_t flat[64];
    std::fill(flat, flat + 64, 16);
    alignas(16) int16_t block[64] = {};
    block[1] = 1; // (2 + 1) x 16 x 4 / 32 = 6: an even sum
    InverseQuantiseNonIntra(block, flat, 4, false);
    EXPECT_EQ(block[1], 6);
    EXPECT_EQ(block[63], 1);
    alignas(16) int16_t odd[64] = {};
    odd[1] = 1;
    InverseQuantiseNonIntra(odd, flat, 2, false); // 3: already odd
    EXPECT_EQ(odd[63], 0);
}

TEST(Quantiser, LevelsAreClippedToTheSyntaxRange)
{
    alignas(16) int16_t block[64] = {};
    block[1] = 2040;
    block[2] = -2040;
    EXPECT_FALSE(QuantiseIntra(block, g_mpegDefaultIntraMatrix, 2, 0, true));
    EXPECT_EQ(block[1], 255);
    alignas(16) int16_t inter[64] = {};
    inter[0] = -2040;
    EXPECT_TRUE(QuantiseNonIntra(inter, g_encoderNonIntraMatrix, 2, true));
    EXPECT_EQ(inter[0], -255);
    alignas(16) int16_t zero[64] = {};
    zero[3] = 3;
    EXPECT_FALSE(QuantiseNonIntra(zero, g_encoderNonIntraMatrix, 8, false));
}

TEST(Quantiser, NonIntraQuotientsAreExactForEveryInputAndQuantiser)
{
    for (int q = 2; q <= 62; q += 2)
        for (int x = -2048; x <= 2047; x += 7) {
            alignas(16) int16_t block[64];
            std::fill(block, block + 64, static_cast<int16_t>(x));
            QuantiseNonIntra(block, g_encoderNonIntraMatrix, q, false);
            for (int i = 0; i < 64; ++i) {
                const int w = g_encoderNonIntraMatrix[i];
                const int expected = std::min((32 * std::abs(x) + w / 2) / (2 * w * q), 2047);
                ASSERT_EQ(block[i], x < 0 ? -expected : expected) << q << " " << x << " " << i;
            }
        }
}
