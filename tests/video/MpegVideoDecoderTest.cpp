#include "Main/media/MpegDemuxer.h"
#include "Main/media/MpegVideoDecoder.h"

#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct SStreamCase
{
    const char* name;
    const char* size;
    const char* options;
    const char* extension;
};

const SStreamCase kStreams[] = {
    {"mpeg1", "176x144", "-c:v mpeg1video -g 9 -bf 2 -q:v 3", "m1v"},
    {"mpeg1_fullpel_high_motion", "176x144", "-c:v mpeg1video -g 12 -bf 2 -q:v 2 -me_range 64", "m1v"},
    {"mpeg2_progressive", "176x144", "-c:v mpeg2video -g 9 -bf 2 -q:v 3", "m2v"},
    {"mpeg2_interlaced", "176x144", "-c:v mpeg2video -g 9 -bf 2 -q:v 3 -flags +ildct+ilme -top 1", "m2v"},
    {"mpeg2_alternate_scan_nonlinear_intravlc",
     "176x144",
     "-c:v mpeg2video -g 9 -bf 2 -q:v 2 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -intra_vlc 1 -dc 10",
     "m2v"},
    {"mpeg2_odd_size", "200x120", "-c:v mpeg2video -g 6 -bf 1 -q:v 4", "m2v"},
    {"mpeg2_interlaced_odd_rows", "208x104", "-c:v mpeg2video -g 6 -bf 2 -q:v 3 -flags +ildct+ilme", "m2v"},
};

std::filesystem::path MakeStream(const SStreamCase& c)
{
    auto dir = TestFolder("streams");
    auto path = dir / (std::string(c.name) + "." + c.extension);
    MakeWithFfmpeg(std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=25 -vf noise=alls=12:allf=t -frames:v 14 "
                       + c.options + " -f " + (std::string(c.extension) == "m1v" ? "mpeg1video" : "mpeg2video"),
                   path);
    return path;
}

class MpegVideoStreams : public ::testing::TestWithParam<SStreamCase>
{
};

TEST_P(MpegVideoStreams, FullScaleMatchesFfmpegOnEveryFrame)
{
    // Every frame of streams made by ffmpeg decodes to ffmpeg's own picture (PSNR >= 45 dB).
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = MakeStream(GetParam());
    int width = 0, height = 0;
    auto ours = DecodeAll(ReadFileBytes(path), 0, &width, &height);
    auto reference = FfmpegFrames(path, width, height);
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(ours.size(), reference.size());
    const int codedW = (width + 15) & ~15;
    for (size_t f = 0; f < ours.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto& r = reference[f];
        std::vector<uint8_t> ry(r.begin(), r.begin() + width * height);
        std::vector<uint8_t> ru(r.begin() + width * height, r.begin() + width * height * 5 / 4);
        std::vector<uint8_t> rv(r.begin() + width * height * 5 / 4, r.end());
        if (ours[f].interlaced) {
            ry = Deinterlace(ry.data(), width, height);
            ru = Deinterlace(ru.data(), width / 2, height / 2);
            rv = Deinterlace(rv.data(), width / 2, height / 2);
        }
        EXPECT_GE(PlanePsnr(ours[f].y, codedW, ry, width, width, height), 45.0);
        EXPECT_GE(PlanePsnr(ours[f].u, codedW / 2, ru, width / 2, width / 2, height / 2), 45.0);
        EXPECT_GE(PlanePsnr(ours[f].v, codedW / 2, rv, width / 2, width / 2, height / 2), 45.0);
    }
}

TEST_P(MpegVideoStreams, ReducedScalesFollowTheAreaReducedFullDecode)
{
    // At 1/2, 1/4 and 1/8 scale each frame looks like ffmpeg's full frame shrunk by area (>= 30 dB).
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = MakeStream(GetParam());
    auto bytes = ReadFileBytes(path);
    int width = 0, height = 0;
    DecodeAll(bytes, 0, &width, &height);
    auto reference = FfmpegFrames(path, width, height);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE("shift " + std::to_string(s));
        auto ours = DecodeAll(bytes, s);
        ASSERT_EQ(ours.size(), reference.size());
        const int codedW = ((width + 15) & ~15) >> s;
        const int w = width >> s, h = height >> s;
        double worstY = 99, worstU = 99;
        for (size_t f = 0; f < ours.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const auto& r = reference[f];
            // Ours is deinterlaced after the reduction, as the display step does at that size.
            std::vector<uint8_t> ry(r.begin(), r.begin() + width * height);
            auto reduced = Reduce(ry.data(), width, height, s, w, h);
            if (ours[f].interlaced)
                reduced = Deinterlace(reduced.data(), w, h);
            double psnrY = PlanePsnr(ours[f].y, codedW, reduced, w, w, h);
            worstY = std::min(worstY, psnrY);
            EXPECT_GE(psnrY, 30.0);
            std::vector<uint8_t> ru(r.begin() + width * height, r.begin() + width * height * 5 / 4);
            int cw = (width / 2) >> s, chh = (height / 2) >> s;
            if (cw > 0 && chh > 0) {
                auto reducedU = Reduce(ru.data(), width / 2, height / 2, s, cw, chh);
                if (ours[f].interlaced)
                    reducedU = Deinterlace(reducedU.data(), cw, chh);
                double psnrU = PlanePsnr(ours[f].u, codedW / 2, reducedU, cw, cw, chh);
                worstU = std::min(worstU, psnrU);
                EXPECT_GE(psnrU, 30.0);
            }
        }
        if (std::getenv("TAVELOR_VIDEO_REPORT"))
            std::printf("%s shift %d: worst PSNR Y %.1f dB, U %.1f dB\n", GetParam().name, s, worstY, worstU);
    }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegVideoStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
