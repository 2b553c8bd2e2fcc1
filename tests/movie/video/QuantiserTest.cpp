#include "Main/core/kernels/KernelTable.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/video/EncoderKernels.h"
#include "Main/movie/video/Quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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
    // Every level's quantiser (and the SSE2 form where the processor would take the AVX2 one), on
    // both matrices and both syntaxes; the division is the reference.
    std::vector<QuantiseNonIntraKernel*> kernels = {GetEncoderKernels(eCpuPlain).quantiseNonIntra,
                                                    GetEncoderKernels(eCpuSse2).quantiseNonIntra};
#if TAVELOR_HAVE_SSE2_KERNELS
    kernels.push_back(QuantiseNonIntraSse2);
#endif
    for (size_t level = 0; level < kernels.size(); ++level)
        for (const uint8_t* matrix : {g_encoderNonIntraMatrix, g_mpegDefaultIntraMatrix})
            for (bool mpeg1 : {false, true})
                for (int q = 2; q <= 62; q += 2)
                    for (int x = -32768; x <= 32767; x += (std::abs(x) < 2100 ? 1 : 97)) {
                        alignas(16) int16_t block[64];
                        std::fill(block, block + 64, static_cast<int16_t>(x));
                        block[5] = static_cast<int16_t>(-x / 3);
                        const bool any = kernels[level](block, matrix, q, mpeg1);
                        bool expectedAny = false;
                        for (int i = 0; i < 64; ++i) {
                            const int in = i == 5 ? -x / 3 : x;
                            const int w = matrix[i];
                            const int expected = std::min((32 * std::abs(in) + w / 2) / (2 * w * q), mpeg1 ? 255 : 2047);
                            expectedAny |= expected != 0;
                            ASSERT_EQ(block[i], in < 0 ? -expected : expected) << level << " " << q << " " << x << " " << i;
                        }
                        ASSERT_EQ(any, expectedAny) << level << " " << q << " " << x;
                    }
}

// A matrix whose values change in place (the same address) is quantised with its new values.
TEST(Quantiser, NonIntraFollowsAMatrixChangedInPlace)
{
    std::vector<QuantiseNonIntraKernel*> kernels = {GetEncoderKernels(eCpuSse2).quantiseNonIntra};
#if TAVELOR_HAVE_SSE2_KERNELS
    kernels.push_back(QuantiseNonIntraSse2);
#endif
    for (QuantiseNonIntraKernel* kernel : kernels) {
        uint8_t matrix[64];
        for (int weight : {16, 40, 16}) {
            std::fill(matrix, matrix + 64, static_cast<uint8_t>(weight));
            alignas(16) int16_t block[64];
            std::fill(block, block + 64, static_cast<int16_t>(300));
            kernel(block, matrix, 4, false);
            const int expected = (32 * 300 + weight / 2) / (2 * weight * 4);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(block[i], expected) << weight << " " << i;
        }
    }
}

TEST(Quantiser, IntraLevelsAreTheSameAtEveryLevel)
{
    // The SSE2 quantiser against the plain one: every AC input, DC at both precisions, the clip flag.
    for (const uint8_t* matrix : {g_encoderNonIntraMatrix, g_mpegDefaultIntraMatrix})
        for (bool mpeg1 : {false, true})
            for (int q = 2; q <= 62; q += 4)
                for (int x = -32768; x <= 32767; x += (std::abs(x) < 2100 ? 1 : 89)) {
                    alignas(16) int16_t plain[64], sse2[64];
                    for (int i = 0; i < 64; ++i)
                        plain[i] = static_cast<int16_t>(i % 3 == 0 ? x : i % 3 == 1 ? -x / 5 : x / 17);
                    std::copy(plain, plain + 64, sse2);
                    const int precision = (x & 1) ? 1 : 0;
                    const bool plainUnclipped = QuantiseIntra(plain, matrix, q, precision, mpeg1);
                    const bool sse2Unclipped =
                        GetEncoderKernels(eCpuSse2).quantiseIntra(sse2, matrix, q, precision, mpeg1);
                    ASSERT_EQ(plainUnclipped, sse2Unclipped) << q << " " << x;
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(plain[i], sse2[i]) << q << " " << x << " " << i;
                }
}

TEST(Quantiser, NonIntraReconstructionIsTheSameAtEveryLevel)
{
    // Every level in the syntax's range at every quantiser, on both matrices; mismatch control sees
    // both parities of the sum.
    for (const uint8_t* matrix : {g_encoderNonIntraMatrix, g_mpegDefaultIntraMatrix})
        for (bool mpeg1 : {false, true})
            for (int q = 2; q <= 62; q += 2)
                for (int x = -2047; x <= 2047; ++x) {
                    alignas(16) int16_t plain[64], sse2[64];
                    for (int i = 0; i < 64; ++i)
                        plain[i] = static_cast<int16_t>(i == 0 ? x : i == 63 ? x / 7 : i % 5 == 0 ? -x / (i + 1) : 0);
                    std::copy(plain, plain + 64, sse2);
                    InverseQuantiseNonIntra(plain, matrix, q, mpeg1);
                    GetEncoderKernels(eCpuSse2).inverseQuantiseNonIntra(sse2, matrix, q, mpeg1);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(plain[i], sse2[i]) << q << " " << x << " " << i;
                }
}

TEST(Quantiser, IntraReconstructionIsTheSameAtEveryLevel)
{
    // Every AC level of the syntax at every quantiser, DC at each precision, both parities of the
    // sum for mismatch control.
    for (const uint8_t* matrix : {g_mpegDefaultIntraMatrix, g_encoderNonIntraMatrix})
        for (bool mpeg1 : {false, true})
            for (int q = 2; q <= 62; q += 2)
                for (int x = -2047; x <= 2047; ++x) {
                    alignas(16) int16_t plain[64], sse2[64];
                    const int precision = (x & 3) == 3 ? 0 : x & 3;
                    for (int i = 0; i < 64; ++i)
                        plain[i] = static_cast<int16_t>(i == 0 ? (x & 255) : i == 63 ? x / 7 : i % 5 == 1 ? -x / i : i == 8 ? x : 0);
                    std::copy(plain, plain + 64, sse2);
                    InverseQuantiseIntra(plain, matrix, q, precision, mpeg1);
                    GetEncoderKernels(eCpuSse2).inverseQuantiseIntra(sse2, matrix, q, precision, mpeg1);
                    for (int i = 0; i < 64; ++i)
                        ASSERT_EQ(plain[i], sse2[i]) << q << " " << x << " " << i;
                }
}
