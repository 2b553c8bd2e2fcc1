#include "Main/media/MpegDemuxer.h"
#include "Main/media/MpegVideoDecoder.h"

#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

struct SDecodedFrame
{
    std::vector<uint8_t> y, u, v;
    bool interlaced = false;
};

// Decodes every frame in display order at the shift, as planar output.
std::vector<SDecodedFrame> DecodeAll(const std::vector<uint8_t>& bytes, int shift, int* width = nullptr,
                                     int* height = nullptr)
{
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    const int w = decoder.Width() >> shift, h = decoder.Height() >> shift;
    decoder.AllocateFrameBuffers(shift, 3, w);
    const int a = (w * h + 15) & ~15;
    const int cw = w / 2, ch = decoder.ChromaHeight();
    std::vector<uint8_t> buffer(static_cast<size_t>(a) * 2 + 64);
    std::vector<SDecodedFrame> frames;
    auto take = [&]() {
        SDecodedFrame f;
        f.y.assign(buffer.begin(), buffer.begin() + w * h);
        f.u.assign(buffer.begin() + a, buffer.begin() + a + cw * ch);
        int vOffset = a + ((a / 4 + 15) & ~15);
        f.v.assign(buffer.begin() + vOffset, buffer.begin() + vOffset + cw * ch);
        f.interlaced = decoder.ProgressiveSequence() == 0;
        frames.push_back(std::move(f));
    };
    while (decoder.NextPicture(0, false)) {
        if (decoder.DecodeDisplayFrame(buffer.data(), true))
            take();
    }
    if (decoder.FlushDisplayFrame(buffer.data()))
        take();
    if (width)
        *width = decoder.HorizontalSize();
    if (height)
        *height = decoder.VerticalSize();
    return frames;
}

// The decoder's display deinterlacing, applied to a reference plane.
std::vector<uint8_t> Deinterlace(const uint8_t* p, int w, int h)
{
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    for (int k = 0; k < h; ++k) {
        int a = k == 0 ? 0 : k - 1, b = k == 0 ? std::min(1, h - 1) : k;
        for (int i = 0; i < w; ++i)
            out[static_cast<size_t>(k) * w + i] = static_cast<uint8_t>((p[a * w + i] + p[b * w + i] + 1) >> 1);
    }
    return out;
}

// The reference plane (w x h, tightly packed) reduced by area means of 2^s x 2^s cells, padded to
// the decoder's plane size.
std::vector<uint8_t> Reduce(const uint8_t* p, int w, int h, int s, int outW, int outH)
{
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH, 0);
    int cell = 1 << s;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            int sum = 0, n = 0;
            for (int j = 0; j < cell; ++j)
                for (int i = 0; i < cell; ++i) {
                    int sy = y * cell + j, sx = x * cell + i;
                    if (sy < h && sx < w) {
                        sum += p[static_cast<size_t>(sy) * w + sx];
                        ++n;
                    }
                }
            out[static_cast<size_t>(y) * outW + x] = static_cast<uint8_t>(n ? (sum + n / 2) / n : 0);
        }
    return out;
}

// PSNR of our plane (pitch ourW) against the reference over the region both cover.
double PlanePsnr(const std::vector<uint8_t>& ours, int ourW, const std::vector<uint8_t>& ref, int refW, int w, int h)
{
    std::vector<uint8_t> a, b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            a.push_back(ours[static_cast<size_t>(y) * ourW + x]);
            b.push_back(ref[static_cast<size_t>(y) * refW + x]);
        }
    return Psnr(a.data(), b.data(), a.size());
}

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
    if (!std::filesystem::exists(path)) {
        std::string command = std::string("ffmpeg -nostdin -y -f lavfi -i testsrc2=size=") + c.size
                              + ":rate=25 -vf noise=alls=12:allf=t -frames:v 14 " + c.options + " -f "
                              + (std::string(c.extension) == "m1v" ? "mpeg1video" : "mpeg2video") + " '"
                              + path.string() + "'";
        RunTool(command);
    }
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
