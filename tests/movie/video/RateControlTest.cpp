#include "Main/movie/common/BitWriter.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderSettings.h"
#include "Main/movie/video/RateControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
    // The first picture's vbv_delay: the buffer's 7/8 at the rate, counted from the end of the
    // picture start code.
    EXPECT_EQ(rc.VbvDelay(1, 0, true), static_cast<int>((286720.0 - 32) * 90000 / 1150000 + 0.5));
}

// Coding that takes over from copied pictures starts from what they left in the buffer: its model
// holds that level at its first picture, whose vbv_delay tells it, and its first GOP's budget is
// short by what the level lacks of 7/8 (a level above the buffer is the buffer). At the stream's
// start the level is 7/8 of the buffer.
TEST(RateControl, AStretchStartsFromTheLevelCopiedPicturesLeave)
{
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100);
    struct SCase
    {
        double given, level;
    };
    for (const SCase c : {SCase{-1, 286720}, SCase{0, 0}, SCase{120000, 120000}, SCase{327680, 327680},
                          SCase{400000, 327680}})
    {
        SCOPED_TRACE(c.given);
        CVideoRateControl rc;
        rc.Start(s, c.given);
        EXPECT_EQ(rc.vbvFullness, c.level);
        const int delay = rc.VbvDelay(1, 0, true);
        EXPECT_EQ(rc.vbvFullness, c.level);
        EXPECT_EQ(delay, std::max(0, static_cast<int>(std::floor((c.level - 32) * 90000 / 1150000 + 0.5))));
        rc.BeginGop(4, 8, true);
        EXPECT_DOUBLE_EQ(rc.R, std::min(c.level - 286720 + std::floor(1150000.0 / 25 * 13 + 0.5),
                                        13 * s.maxBitRate / 25 + 0.5));
    }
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
    // A high quantiser alone does not attenuate; a buffer running low does.
    rc.ChooseAttenuation(3);
    EXPECT_FALSE(rc.Attenuates());
    rc.vbvLow = true;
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
// it starts at 3 with a larger share instead, the types not yet coded start at the quantiser the
// first picture came out at (B 1.2 times it), and a B picture never comes out finer than 1.2 times
// the last P's quantiser.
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
    // Code 4 (scale 8) at r = 92000: 4 x 92000 / 31, whatever the buffer the picture left.
    EXPECT_LT(rc.d0i, -100000);
    EXPECT_EQ(rc.d0p, 11870);
    EXPECT_EQ(rc.d0b, 14244);
    rc.PictureStart(2, activities, 4, bits.BitCount());
    EXPECT_EQ(rc.FirstQuantiser(), 8);

    // A later I picture takes TM5's plain start.
    rc.BeginGop(4, 10, true);
    rc.PictureStart(1, activities, 4, bits.BitCount());
    EXPECT_EQ(rc.d, rc.d0i);

    const struct
    {
        float lastPHalfQ;
        int type;
        int least;
        double minBits;
    } cases[] = {{2, 3, 4, 0}, {5, 3, 12, 0}, {10, 3, 24, 0}, {10, 2, 4, 0}, {10, 3, 24, 50000}};
    for (const auto& c : cases) {
        rc.currentType = c.type;
        rc.lastPHalfQ = c.lastPHalfQ;
        rc.minBits = c.minBits;
        rc.d = -1e6;
        rc.T = 0;
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), c.least) << c.lastPHalfQ << " " << c.type;
    }
}

// Pictures that keep spending far less than their target (B pictures held coarse by the floor on a
// still scene) leave each type's virtual buffer within the real buffer's size, however many.
TEST(RateControl, VirtualBuffersStayWithinTheBufferWhenPicturesUnderspend)
{
    MpegEncoderSettings s = MakePresetSettings(eMpegPresetMpeg1, false, 352, 240, 44100);
    CVideoRateControl rc;
    rc.Start(s);
    CElementaryStreamBuffer ring(1 << 16);
    BitWriter bits(&ring);
    int activities[1] = {100};
    const double bound = s.vbvSize * 16384.0;
    for (int n = 0; n < 20000; ++n) {
        if (n % 12 == 0)
            rc.BeginGop(3, 8, n > 0);
        const int type = n % 12 == 0 ? 1 : n % 3 == 0 ? 2 : 3;
        rc.PictureStart(type, activities, 1, bits.BitCount());
        rc.T = 2e6;
        rc.quantiserSum = 62;
        rc.minBits = 0;
        bits.PutBits(0, 8);
        rc.PictureEnd(bits, type, 1, n);
        int taken = 0;
        ring.Take(1 << 16, &taken);
        ASSERT_GE(rc.d0b, -bound) << n;
        ASSERT_GE(rc.d0p, -bound) << n;
        ASSERT_GE(rc.d0i, -bound) << n;
    }
}

// A picture the buffer had to stuff owes nothing, whatever its type's virtual buffer held; and a
// target reset shares out the room up to what the buffer may hold, which at SVCD's rate is less
// than its size (vbv_delay's 16 bits): at that top there is no room to give.
TEST(RateControl, AStuffedPictureOwesNothingAndResetsCountTheBufferToItsTop)
{
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetSvcd, true, 480, 576, 44100);
    CVideoRateControl rc;
    rc.Start(s);
    CElementaryStreamBuffer ring(1 << 20);
    BitWriter bits(&ring);
    int activities[1] = {100};
    rc.BeginGop(4, 8, false);
    rc.d0p = 60000;
    rc.PictureStart(2, activities, 1, 0);
    ASSERT_EQ(rc.d, 60000);
    rc.T = 90000;
    rc.minBits = 90000;
    rc.quantiserSum = 2;
    bits.PutBits(1, 8);
    rc.PictureEnd(bits, 2, 1, 0);
    EXPECT_GE(bits.BitCount(), 90000);
    EXPECT_LE(rc.d0p, 0);

    const double top = 64000 * s.bitRate / 90000;
    ASSERT_LT(top, s.vbvSize * 16384.0);
    rc.vbvFullness = top;
    rc.d0i = rc.d0p = rc.d0b = -1000;
    rc.ResetTargets();
    EXPECT_LE(rc.d0i, 0);
    EXPECT_LE(rc.d0b, 0);
}

// A change of scene (the activity of an I picture more than doubled) takes the virtual buffers
// from the room left in the buffer only while the buffer is under half full; above that the room
// left would put every type at a coarse quantiser while the buffer runs over.
TEST(RateControl, AChangeOfSceneResetsTheTargetsOnlyWhileTheBufferRunsLow)
{
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetSvcd, true, 480, 576, 44100);
    const double half = std::trunc(s.vbvSize * 16384.0 / 2);
    for (const double fullness : {half - 1, half}) {
        CVideoRateControl rc;
        rc.Start(s);
        rc.BeginGop(4, 8, false);
        rc.vbvFullness = fullness;
        rc.d0i = rc.d0p = rc.d0b = -1000;
        rc.picturesSinceReset = 31;
        rc.lastAvgAct[0] = 10;
        int busy[1] = {100000};
        rc.PictureStart(1, busy, 1, 0);
        const bool low = fullness < half;
        EXPECT_EQ(rc.picturesSinceReset, low ? 0 : 32) << fullness;
        // Reset: 5/17 of the room up to the buffer's top for I and P, 7/17 for B.
        const double room = 64000 * s.bitRate / 90000 - fullness;
        EXPECT_EQ(rc.d0i, low ? static_cast<int>(room * 5 / 17) : -1000) << fullness;
        EXPECT_EQ(rc.d0b, low ? static_cast<int>(room * 7 / 17) : -1000) << fullness;
    }
}

// An I picture is coded no coarser than the last P picture (its GOP leans on it), unless its
// buffer's band raises the slice; before any P picture nothing holds it.
TEST(RateControl, AnIPictureIsNoCoarserThanTheLastP)
{
    for (const eMpegPreset kind : {eMpegPresetVcd, eMpegPresetSvcd}) {
        CVideoRateControl rc;
        rc.Start(MakePresetSettings(kind, true, kind == eMpegPresetVcd ? 352 : 480, 288, 44100));
        int activities[1] = {100};
        rc.BeginGop(4, 8, false);
        rc.PictureStart(1, activities, 1, 0);
        rc.T = 0;
        rc.d = 1e6; // far over its target: the coarsest quantiser
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), 62) << kind;
        rc.typeCoded[1] = true;
        const struct
        {
            float lastPHalfQ;
            int rowFloor, expected;
        } cases[] = {{3, 0, 6}, {3.6f, 0, 8}, {1, 0, kind == eMpegPresetVcd ? 4 : 2}, {3, 20, 20}, {31, 0, 62}};
        for (const auto& c : cases) {
            rc.lastPHalfQ = c.lastPHalfQ;
            rc.rowFloorScale = c.rowFloor;
            EXPECT_EQ(rc.MacroblockQuantiser(100, 0), c.expected) << kind << " " << c.lastPHalfQ;
        }
        // A P picture is not held by it.
        rc.currentType = 2;
        rc.rowFloorScale = 0;
        rc.lastPHalfQ = 3;
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), 62) << kind;
    }
}

// Fixed-quantiser streams: B coarser than I and P, within the code range.
TEST(RateControl, FixedQuantiserCodesByPictureType)
{
    const struct
    {
        int code, i, p, b;
    } cases[] = {{1, 1, 1, 1}, {4, 4, 4, 5}, {8, 8, 8, 10}, {10, 10, 10, 13}, {31, 31, 31, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(CVideoRateControl::FixedQuantiserCode(c.code, 1), c.i) << c.code;
        EXPECT_EQ(CVideoRateControl::FixedQuantiserCode(c.code, 2), c.p) << c.code;
        EXPECT_EQ(CVideoRateControl::FixedQuantiserCode(c.code, 3), c.b) << c.code;
    }
}

// A slice's code follows what the picture spent so far against its budget: raised by the
// overshoot the rest of the picture would make at the same pace, lowered back towards the least
// code when far under, left alone near the start and on target.
TEST(RateControl, RowCodeFollowsTheSpendingAgainstTheBudget)
{
    const struct
    {
        int code, least;
        double spent, done, budget;
        int expected;
    } cases[] = {
        {4, 4, 50000, 0.5, 100000, 4},  // on target
        {4, 4, 60000, 0.5, 100000, 6},  // the rest at this pace: 60000 against 40000 left
        {4, 4, 100000, 0.5, 100000, 31}, // nothing left
        {4, 4, 90000, 0.02, 100000, 4}, // too early to judge
        {8, 4, 10000, 0.5, 100000, 4},  // far under: back towards the least
        {8, 6, 10000, 0.5, 100000, 6},  // never under the least
        {5, 4, 45000, 0.5, 100000, 5},  // under, but not far enough to move
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVideoRateControl::RowCode(c.code, c.least, c.spent, c.done, c.budget), c.expected)
            << c.code << " " << c.spent << " " << c.done;
}

// The variable-rate start: the fixed code while the last picture of the type, scaled to it, fits
// the type's share of the buffer; coarser in proportion when it would not; the fixed code for a
// type not coded yet.
TEST(RateControl, VariableRatePictureStartsCoarserOnlyWhenTheLastOfItsTypeWouldNotFit)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetDvd, true, 720, 576, 48000));
    EXPECT_EQ(rc.VbrPictureStart(1, 3, 1000000, 0), 3);
    rc.VbrPictureEnd(1, 600000, 3);
    EXPECT_EQ(rc.VbrPictureStart(1, 3, 1000000, 0), 3); // 600000 within 0.95 x 1000000
    EXPECT_EQ(rc.vbrBudget, 950000);
    EXPECT_EQ(rc.VbrPictureStart(1, 3, 500000, 0), 4); // 600000 against 475000: 3 x 1.26, rounded up
    rc.VbrPictureEnd(2, 300000, 8);                      // a P picture coded at 8 before
    EXPECT_EQ(rc.VbrPictureStart(2, 4, 1000000, 0), 4); // 600000 expected at 4: within 0.6 x 1000000
    EXPECT_EQ(rc.VbrPictureStart(2, 4, 500000, 0), 8);
    EXPECT_EQ(rc.VbrPictureStart(3, 5, 10, 0), 5);
}
