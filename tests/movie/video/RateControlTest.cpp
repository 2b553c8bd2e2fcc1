#include "Main/movie/common/BitWriter.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderSettings.h"
#include "Main/movie/video/RateControl.h"

#include <gtest/gtest.h>

TEST(RateControl, StartValuesAtVcdRate)
{
    MpegEncoderSettings s = MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100);
    ASSERT_EQ(s.bitRate, 1150000);
    CVideoRateControl rc;
    rc.Start(s);
    EXPECT_EQ(rc.r, 92000);
    EXPECT_EQ(rc.Xi, 160000);
    EXPECT_EQ(rc.Xp, 60000);
    EXPECT_EQ(rc.Xb, 42000);
    EXPECT_EQ(rc.d0i, 29677);
    EXPECT_EQ(rc.d0p, 29677);
    EXPECT_EQ(rc.d0b, 41548);
    EXPECT_EQ(rc.minTarget, 5750);
    EXPECT_EQ(rc.vbvFullness, 286720);
    // The first picture's vbv_delay: the buffer's 7/8 at the rate.
    EXPECT_EQ(rc.VbvDelay(1, 0, true), static_cast<int>(286720.0 * 90000 / 1150000 + 0.5));
}

TEST(RateControl, Mpeg1QuantisersBelowFourBecomeFour)
{
    MpegEncoderSettings s = MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100);
    CVideoRateControl rc;
    rc.Start(s);
    int activities[4] = {10, 10, 10, 10};
    rc.BeginGop(4, 8, false);
    rc.PictureStart(1, activities, 4, 0);
    rc.d = 3000; // a nearly empty virtual buffer: the linear quantiser comes out at 2
    rc.T = 0;
    EXPECT_EQ(rc.MacroblockQuantiser(activities[0], 0), 4);
    rc.mpeg1 = false;
    EXPECT_EQ(rc.MacroblockQuantiser(activities[1], 0), 2);
}

TEST(RateControl, BPictureAttenuationKeepsTheLowDiagonals)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100));
    rc.averageHalfQ = 20;
    rc.lastBHalfQ = 20;
    rc.ChooseAttenuation(3);
    ASSERT_TRUE(rc.Attenuates());
    alignas(16) int16_t block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = 64;
    rc.Attenuate(block);
    EXPECT_EQ(block[0], 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i] != 0, i / 8 + i % 8 < 8) << i;
}

TEST(RateControl, PictureEndNeverLeavesThePositiveBufferAndStuffsToTheMinimum)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100));
    CElementaryStreamBuffer ring(1 << 16);
    BitWriter bits(&ring);
    int activities[1] = {100};
    rc.BeginGop(4, 8, false);
    rc.PictureStart(2, activities, 1, 0);
    rc.quantiserSum = 4;
    rc.minBits = 4000;
    rc.arriving = 46000;
    bits.PutBits(1, 8);
    rc.PictureEnd(bits, 2, 1, 0);
    EXPECT_GE(bits.BitCount(), 4000);
    EXPECT_LE(rc.d, 0);
    EXPECT_EQ(rc.Np, 3);
}

// The start guesses would code an easy first picture at quantiser code 10 with a quarter of the GOP:
// it starts at 3 with a larger share instead, the types not yet coded take the buffer the first
// picture left, and a B picture never comes out finer than 1.2 times the last P's quantiser.
TEST(RateControl, FirstPictureStartsFineAndBPicturesStayCoarserThanTheLastP)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100));
    CElementaryStreamBuffer ring(1 << 20);
    BitWriter bits(&ring);
    int activities[4] = {100, 100, 100, 100};
    rc.BeginGop(4, 10, false);
    rc.PictureStart(1, activities, 4, 0);
    EXPECT_EQ(rc.FirstQuantiser(), 6);
    // TM5's split at the start guesses: 690000 / (1 + 4 x 60/160 + 10 x 42/(1.4 x 160)) = 157714.
    EXPECT_NEAR(rc.T, 157714 * 1.6, 1);
    rc.d0p = rc.d0b = 12345;
    rc.quantiserSum = 4 * 8;
    bits.PutBits(0, 32);
    rc.PictureEnd(bits, 1, 4, 0);
    EXPECT_EQ(rc.d0p, rc.d0i);
    EXPECT_EQ(rc.d0b, rc.d0i);

    // A later I picture takes TM5's plain start.
    rc.BeginGop(4, 10, true);
    rc.PictureStart(1, activities, 4, bits.BitCount());
    EXPECT_EQ(rc.d, rc.d0i);

    const struct
    {
        float lastPHalfQ;
        int type;
        int least;
    } cases[] = {{2, 3, 4}, {5, 3, 12}, {10, 3, 24}, {10, 2, 4}};
    for (const auto& c : cases) {
        rc.currentType = c.type;
        rc.lastPHalfQ = c.lastPHalfQ;
        rc.d = -1e6;
        rc.T = 0;
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), c.least) << c.lastPHalfQ << " " << c.type;
    }
}
