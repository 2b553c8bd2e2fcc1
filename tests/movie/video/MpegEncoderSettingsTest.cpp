#include "Main/movie/video/MpegEncoderSettings.h"

#include <gtest/gtest.h>

TEST(MpegEncoderSettings, RatesAndBuffersFollowTheSourceSize)
{
    struct SCase
    {
        eMpegPreset kind;
        int width, height;
        double rate;
        int vbv, videoBuffer;
    };
    const SCase cases[] = {
        {eMpegPresetDvd, 720, 576, 7672320, 95, 232},
        {eMpegPresetMpeg1, 352, 288, 1875456, 23, 52}, // floor(352 x 25 x 288 x 0.74)
        {eMpegPresetMpeg1, 32, 16, 9472, 1, 8},
        {eMpegPresetMpeg1, 4000, 4000, 296000000, 1023, 2052},
        {eMpegPresetMpeg2, 720, 576, 7672320, 95, 196},
        // Past main level's pictures: the buffer is held to the level the size needs.
        {eMpegPresetMpeg2, 1280, 720, 17049600, 211, 428},
        {eMpegPresetMpeg2, 1920, 1080, 38361600, 476, 958},
        {eMpegPresetSvcd, 480, 576, 2376000, 112, 230},
        {eMpegPresetVcd, 352, 288, 1150000, 20, 46},
    };
    for (const SCase& c : cases) {
        const MpegEncoderSettings s = MakePresetSettings(c.kind, true, c.width, c.height, 48000);
        EXPECT_EQ(s.bitRate, c.rate) << c.kind;
        EXPECT_EQ(s.vbvSize, c.vbv) << c.kind;
        EXPECT_EQ(s.mux[6], c.videoBuffer) << c.kind;
    }
}

// Each bound of the Main-profile levels on both sides: samples a line, lines, pictures a second,
// luminance samples a second, and the bit rate as the header says it (units of 400 bit/s, up).
TEST(MpegEncoderSettings, LevelIsTheLowestThatHoldsSizeAndRates)
{
    constexpr double kNtsc = 30000.0 / 1001;
    struct SCase
    {
        int width, height;
        double frameRate, bitRate;
        int level;
    };
    const SCase cases[] = {
        {352, 288, 25, 4000000, 10},   {353, 288, 25, 4000000, 8},  {352, 289, 25, 4000000, 8},
        {352, 288, 25, 4000001, 8},    {352, 288, kNtsc, 4000000, 10}, {352, 240, 2 * kNtsc, 4000000, 6},
        {720, 576, 25, 15000000, 8},   {721, 576, 25, 15000000, 6}, {720, 577, 25, 15000000, 6},
        {720, 576, 25, 15000001, 6},   {720, 480, kNtsc, 15000000, 8}, {720, 576, kNtsc, 15000000, 6},
        {1280, 720, 25, 14000000, 6},  {1440, 1152, 25, 60000000, 6}, {1440, 1152, 25, 60000001, 4},
        {1440, 1152, kNtsc, 14000000, 4}, {1441, 1080, 25, 14000000, 4}, {1440, 1153, 25, 14000000, 4},
        {1920, 1080, 25, 14000000, 4}, {1920, 1080, kNtsc, 80000000, 4},
        // Past High: labelled High, the nearest.
        {1921, 1080, 25, 14000000, 4}, {1920, 1152, kNtsc, 14000000, 4},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(MainProfileLevel(c.width, c.height, c.frameRate, c.bitRate), c.level)
            << c.width << "x" << c.height << " at " << c.frameRate << ", " << c.bitRate << " bit/s";
    // The presets' headers: the disc kinds stay at main level, generic MPEG-2 takes what its size needs.
    EXPECT_EQ(MakePresetSettings(eMpegPresetDvd, true, 720, 576, 48000).level, 8);
    EXPECT_EQ(MakePresetSettings(eMpegPresetDvd, false, 352, 240, 48000).level, 8);
    EXPECT_EQ(MakePresetSettings(eMpegPresetSvcd, true, 480, 576, 44100).level, 8);
    EXPECT_EQ(MakePresetSettings(eMpegPresetMpeg2, true, 352, 288, 48000).level, 8); // 14 Mbit/s
    EXPECT_EQ(MakePresetSettings(eMpegPresetMpeg2, false, 1280, 720, 48000).level, 6);
    EXPECT_EQ(MakePresetSettings(eMpegPresetMpeg2, true, 1920, 1080, 48000).level, 4);
}

TEST(MpegEncoderSettings, PresetColumns)
{
    for (eMpegPreset kind : {eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd}) {
        const MpegEncoderSettings pal = MakePresetSettings(kind, true, 352, 288, 48000);
        const MpegEncoderSettings ntsc = MakePresetSettings(kind, false, 352, 240, 48000);
        EXPECT_EQ(pal.aspectRatioCode, kind > 1 ? 2 : 8);
        EXPECT_EQ(ntsc.aspectRatioCode, kind > 1 ? 2 : 12);
        EXPECT_EQ(pal.frameRateCode, 3);
        EXPECT_EQ(ntsc.frameRateCode, 4);
        EXPECT_EQ(pal.rateControlled, kind == 2 || kind == 4 ? 0 : 1);
        EXPECT_EQ(pal.fixedVbvDelay, kind < 2 ? 1 : 0);
        EXPECT_EQ(pal.intraDcPrecision, kind > 1 ? 1 : 0);
        EXPECT_EQ(pal.progressiveSequence, kind > 1 ? 0 : 1);
        EXPECT_EQ(pal.fixedQuantiserCode, kind == 3 ? 10 : 4);
    }
    // The fixed-quantiser headers carry the maximum rate; generic MPEG-2's leaves room in main
    // level's 15 Mbit/s for the sound and the packet headers.
    EXPECT_EQ(MakePresetSettings(eMpegPresetMpeg2, true, 720, 576, 48000).maxBitRate, 14000000);
    EXPECT_EQ(MakePresetSettings(eMpegPresetDvd, true, 720, 576, 48000).maxBitRate, 9500000);
}

TEST(MpegEncoderSettings, SearchRangesAndFCodes)
{
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetMpeg1, true, 352, 288, 48000);
    EXPECT_EQ(s.motion[0].range[0][0], 9);
    EXPECT_EQ(s.motion[0].fcode[0][0], 2);
    EXPECT_EQ(s.motion[0].fcode[0][1], 2);
    EXPECT_EQ(s.motion[1].range[0][0], 3);
    EXPECT_EQ(s.motion[1].range[1][0], 6);
    EXPECT_EQ(s.motion[2].range[0][1], 6);
    EXPECT_EQ(s.motion[2].range[1][1], 6);
    for (int i = 1; i < 3; ++i)
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ(s.motion[i].fcode[d][0], 1);
    MpegEncoderSettings c = s;
    c.constrainedParameters = 1;
    EXPECT_EQ(FCodeForRange(c, 100, false), 4);
    EXPECT_EQ(FCodeForRange(s, 100, false), 5);
    EXPECT_EQ(FCodeForRange(s, 100, true), 5);
    EXPECT_EQ(FCodeForRange(s, 600, false), 7); // MPEG-1 stops at 7
}
