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
    // The first picture's vbv_delay: the buffer's 7/8 at the rate.
    EXPECT_EQ(rc.VbvDelay(1, 0, true), static_cast<int>(286720.0 * 90000 / 1150000 + 0.5));
}

// Each row takes a whole code, floor or ceiling of the plan, and the rows average the plan; MPEG-1
// never goes below scale 4 (a code of 2).
TEST(RateControl, RowsSpreadThePlannedCodeAndMpeg1StaysAtFourOrMore)
{
    MpegEncoderSettings s = MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100);
    CVideoRateControl rc;
    rc.Start(s);
    const struct
    {
        bool mpeg1;
        double plan;
        int rows;
        double mean;
    } cases[] = {{false, 2.5, 18, 2.5}, {false, 1.0, 18, 1.0}, {false, 7.3, 36, 7.3},
                 {false, 30.6, 36, 30.6}, {true, 2.0, 18, 2.0}, {true, 1.0, 18, 2.0}};
    for (const auto& c : cases) {
        rc.mpeg1 = c.mpeg1;
        rc.planCode = c.plan;
        double sum = 0;
        for (int row = 0; row < c.rows; ++row) {
            const int code = rc.RowScale(row) / 2;
            EXPECT_TRUE(code == static_cast<int>(std::floor(c.mean)) || code == static_cast<int>(std::ceil(c.mean)))
                << c.plan << " row " << row << " " << code;
            sum += code;
        }
        EXPECT_NEAR(sum / c.rows, c.mean, 1.0 / c.rows) << c.plan;
        rc.rowFloorScale = 0;
        rc.BeginRow(0);
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), rc.RowScale(0)) << c.plan;
        // The band's floor overrides the plan.
        rc.rowFloorScale = 40;
        rc.BeginRow(1);
        EXPECT_EQ(rc.MacroblockQuantiser(100, 0), std::max(40, rc.RowScale(1))) << c.plan;
    }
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

// The first I picture's virtual buffer starts at a fine code and its target takes a larger share;
// the types not yet coded take the buffer the first picture left.
TEST(RateControl, FirstPictureStartsFineAndTheOtherTypesTakeItsBuffer)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100));
    CElementaryStreamBuffer ring(1 << 20);
    BitWriter bits(&ring);
    int activities[4] = {100, 100, 100, 100};
    rc.BeginGop(4, 10, false);
    rc.PictureStart(1, activities, 4, 0);
    // TM5's split at the start guesses: 690000 / (1 + 4 x 60/160 + 10 x 42/(1.4 x 160)) = 157714.
    EXPECT_NEAR(rc.T, 157714 * 1.6, 1);
    EXPECT_LE(rc.d, std::floor(3 * rc.r / 31.0));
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
}

// The plan at VCD's rate, from a learnt state where every macroblock measure costs 4 bits x code
// and the typical pictures are I 1,600,000, P 480,000 and B 160,000 bits x code. A picture that
// costs five times the typical P (a cut) draws on the buffer: its code rises far less than
// fivefold, yet it stays inside the band's limit; a band too small for the plan sets the code;
// bits the buffer could not hold are spent rather than stuffed; the buffer above or below its
// level lowers or raises the code.
TEST(RateControl, PlanLendsTheBufferToACutAndKeepsThePictureInsideTheBand)
{
    CVideoRateControl rc;
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100);
    rc.Start(s);
    const double B = s.vbvSize * 16384.0;
    auto plan = [&](int type, double measure, double fullness, double minBits, double maxBits) {
        for (int t = 0; t < 3; ++t) {
            rc.predictorCost[t] = 4;
            rc.predictorMeasure[t] = 1;
            rc.typeCostWeight[t] = 1;
        }
        rc.typeCost[0] = 1600000;
        rc.typeCost[1] = 480000;
        rc.typeCost[2] = 160000;
        rc.currentType = type;
        rc.measureIntra = type == 1 ? measure : 0;
        rc.measureInter = type == 1 ? 0 : measure;
        rc.vbvFullness = fullness;
        rc.minBits = minBits;
        rc.maxBits = maxBits;
        rc.PlanPicture();
        return rc.planCode;
    };
    const double level = B * 7 / 8;
    const double band = level - B / 8;
    const double steady = plan(2, 120000, level, 0, band);
    // Two GOPs of 15 with two B pictures between references (B at 1.4 times the code): the picture
    // itself and 29 more in the GOP's proportions, over 30 pictures' arrival.
    const double window = 480000 + 29.0 / 15 * (1600000 + 4 * 480000 + 10 * 160000 / 1.4);
    EXPECT_NEAR(steady, window / (30 * 1150000 / 25.0), 0.01);
    const double cut = plan(2, 600000, level, 0, band);
    EXPECT_GT(cut, steady);
    EXPECT_LT(cut, 2 * steady);
    EXPECT_LE(4 * 600000 / cut, 0.8 * band + 1);
    const double squeezed = plan(2, 600000, level, 0, 100000);
    EXPECT_NEAR(4 * 600000 / squeezed, 0.8 * 100000, 1);
    const double spending = plan(3, 200000, level, 150000, band);
    EXPECT_NEAR(4 * 200000 / spending, 150000, 1);
    EXPECT_LT(plan(2, 120000, B * 31 / 32, 0, B * 31 / 32 - B / 8), steady);
    EXPECT_GT(plan(2, 120000, B / 2, 0, B / 2 - B / 8), steady);
    EXPECT_EQ(plan(2, 1, level, 1e9, band), 2.0) << "MPEG-1's least code";
}

// What a picture spent teaches the coefficient of its macroblocks: an I picture all of the intra
// one, a P picture what is left after its intra macroblocks at the intra coefficient.
TEST(RateControl, PictureEndLearnsTheCoefficients)
{
    CVideoRateControl rc;
    rc.Start(MakePresetSettings(eMpegPresetVcd, true, 352, 288, 44100));
    CElementaryStreamBuffer ring(1 << 20);
    BitWriter bits(&ring);
    int activities[2] = {9999, 399};
    rc.BeginGop(4, 10, false);
    rc.PictureStart(1, activities, 2, 0);
    EXPECT_DOUBLE_EQ(rc.measureIntra, 100 + 20);
    rc.quantiserSum = 2 * 2 * 3; // code 3
    bits.PutBits(0, 32);
    bits.PutZeroBytes(9568); // 9600 bits in all
    rc.PictureEnd(bits, 1, 2, 0);
    EXPECT_DOUBLE_EQ(rc.predictorCost[0] / rc.predictorMeasure[0], 9600.0 * 3 / 120);
    // A P picture: the first macroblock intra (measure 100, at 240 a unit: 24000), the second
    // predicted (measure 20) with the rest.
    int pActivities[2] = {9999, 399};
    const uint8_t intra[2] = {1, 0};
    const double start = bits.BitCount();
    rc.PictureStart(2, pActivities, 2, start, intra);
    EXPECT_DOUBLE_EQ(rc.measureIntra, 100);
    EXPECT_DOUBLE_EQ(rc.measureInter, 20);
    rc.quantiserSum = 2 * 2 * 4; // code 4
    bits.PutZeroBytes(8000); // a cost of 32000
    rc.PictureEnd(bits, 2, 2, 1);
    EXPECT_DOUBLE_EQ(rc.predictorCost[1] / rc.predictorMeasure[1], (32000.0 - 24000) / 20);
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
