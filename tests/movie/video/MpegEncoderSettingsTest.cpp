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
        {eMpegPresetMpeg1, 352, 288, 1875456, 23, 46}, // floor(352 x 25 x 288 x 0.74)
        {eMpegPresetMpeg1, 32, 16, 9472, 1, 2},
        {eMpegPresetMpeg1, 4000, 4000, 296000000, 1023, 2046},
        {eMpegPresetMpeg2, 1920, 1080, 38361600, 112, 224},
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
