// 4:2:2 MPEG-2 streams (422P profile: professional and broadcast cameras) against ffmpeg's own
// decode of the same files, every frame, luma and both chroma planes at their full resolution.
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/MyError.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/demux/MpegErrors.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct S422Case
{
    const char* name;
    const char* size;
    int frames;
    const char* options;
    bool chromaMatrices; // quant matrix extensions with chroma matrices of their own put in
};
void PrintTo(const S422Case& c, std::ostream* out) { *out << c.name; }

const S422Case k422Cases[] = {
    {"intra_only", "176x144", 6, "-g 1 -q:v 3", false},
    {"progressive_ipb", "176x144", 14, "-g 9 -bf 2 -q:v 3", false},
    {"interlaced_field_dct", "176x144", 14, "-g 9 -bf 2 -q:v 3 -flags +ildct+ilme -top 1", false},
    {"alternate_scan_nonlinear_intravlc", "176x144", 10,
     "-g 9 -bf 2 -q:v 2 -alternate_scan 1 -non_linear_quant 1 -qmax 28 -intra_vlc 1 -dc 10", false},
    {"chroma_matrices", "176x144", 10, "-g 9 -bf 2 -q:v 3 -flags +ildct+ilme", true},
    {"pal_interlaced", "720x576", 5, "-g 12 -bf 2 -q:v 4 -flags +ildct+ilme -top 1", false},
};

// MSB-first bit writer for the inserted extensions.
struct SBits
{
    std::vector<uint8_t> bytes;
    int used = 8;
    void Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used++));
        }
    }
};

// A quant matrix extension loading chroma intra and non-intra matrices unlike the luma ones
// (smaller than the defaults, so that no coefficient of the stream saturates with them).
std::vector<uint8_t> ChromaMatrixExtension()
{
    SBits w;
    w.Put(0x000001B5, 32);
    w.Put(3, 4);
    w.Put(0, 1); // load_intra_quantiser_matrix
    w.Put(0, 1); // load_non_intra_quantiser_matrix
    w.Put(1, 1);
    for (int i = 0; i < 64; ++i)
        w.Put(static_cast<uint32_t>(8 + (i % 8) + 2 * (i / 8)), 8); // zigzag order, rising
    w.Put(1, 1);
    for (int i = 0; i < 64; ++i)
        w.Put(static_cast<uint32_t>(9 + (i % 5)), 8);
    return w.bytes;
}

// The stream with the extension after every sequence extension (a sequence header resets the
// chroma matrices to the luma ones).
std::vector<uint8_t> WithChromaMatrices(const std::vector<uint8_t>& in)
{
    const std::vector<uint8_t> extension = ChromaMatrixExtension();
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size();) {
        const bool sequenceExtension = i + 4 < in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1
                                       && in[i + 3] == 0xB5 && (in[i + 4] >> 4) == 1;
        if (!sequenceExtension) {
            out.push_back(in[i++]);
            continue;
        }
        out.insert(out.end(), in.begin() + static_cast<ptrdiff_t>(i), in.begin() + static_cast<ptrdiff_t>(i) + 10);
        out.insert(out.end(), extension.begin(), extension.end());
        i += 10;
    }
    return out;
}

std::filesystem::path Make422Stream(const S422Case& c)
{
    auto dir = TestFolder("streams422");
    auto coded = dir / (std::string(c.name) + ".m2v");
    MakeWithFfmpeg(std::string("-threads 1 -f lavfi -i testsrc2=size=") + c.size
                       + ":rate=25 -vf noise=alls=12:allf=t -frames:v " + std::to_string(c.frames)
                       + " -threads 1 -c:v mpeg2video -pix_fmt yuv422p " + c.options + " -f mpeg2video",
                   coded);
    if (!c.chromaMatrices)
        return coded;
    auto changed = dir / (std::string(c.name) + "_loaded.m2v");
    if (!std::filesystem::exists(changed)) {
        const auto bytes = WithChromaMatrices(ReadFileBytes(coded));
        auto partial = changed;
        partial += ".part" + std::to_string(::getpid());
        std::ofstream(partial, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        std::filesystem::rename(partial, changed);
    }
    return changed;
}

// ffmpeg's decode as yuv422p frames: Y w x h, U and V (w / 2) x h.
std::vector<std::vector<uint8_t>> Ffmpeg422Frames(const std::filesystem::path& stream, int width, int height)
{
    auto raw = stream;
    raw += ".422.yuv";
    MakeWithFfmpeg("-threads 1 -i '" + stream.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt yuv422p", raw);
    const auto bytes = ReadFileBytes(raw);
    const size_t frameBytes = static_cast<size_t>(width) * height * 2;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t off = 0; off + frameBytes <= bytes.size(); off += frameBytes)
        frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(off),
                            bytes.begin() + static_cast<ptrdiff_t>(off + frameBytes));
    return frames;
}

struct S422Frame
{
    std::vector<uint8_t> y, u, v;  // as shown, chroma at the stream's resolution
    std::vector<uint8_t> u420, v420; // the planar 4:2:0 output
    std::vector<uint8_t> uPlanes, vPlanes; // the 4:2:0 planes handed out of the stored frame (not deinterlaced)
    bool interlaced = false;         // shown deinterlaced
};

struct S422Decode
{
    std::vector<S422Frame> frames;
    int width = 0, height = 0; // display size
    int codedWidth = 0;        // the planes' pitch (scaled)
};

S422Decode Decode422(const std::vector<uint8_t>& bytes, int shift)
{
    S422Decode result;
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    EXPECT_EQ(decoder.ChromaFormat(), 2);
    const int w = decoder.Width() >> shift, h = decoder.Height() >> shift;
    decoder.AllocateFrameBuffers(shift, 3, w);
    const int cw = w / 2, ch = decoder.StoredChromaHeight(), ch420 = decoder.ChromaHeight();
    EXPECT_EQ(ch, h);
    EXPECT_EQ(ch420, h / 2);
    const int a = (w * h + 15) & ~15, vOffset = a + ((a / 4 + 15) & ~15);
    std::vector<uint8_t> buffer(static_cast<size_t>(a) * 2 + 64);
    auto take = [&](bool stored) {
        const uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
        ASSERT_TRUE(decoder.DisplayPlanes(&y, &u, &v));
        S422Frame f;
        if (stored) {
            uint8_t *sy = nullptr, *su = nullptr, *sv = nullptr;
            decoder.GetFramePlanes(&sy, &su, &sv);
            f.uPlanes.assign(su, su + cw * ch420);
            f.vPlanes.assign(sv, sv + cw * ch420);
        }
        f.y.assign(y, y + w * h);
        f.u.assign(u, u + cw * ch);
        f.v.assign(v, v + cw * ch);
        f.u420.assign(buffer.begin() + a, buffer.begin() + a + cw * ch420);
        f.v420.assign(buffer.begin() + vOffset, buffer.begin() + vOffset + cw * ch420);
        f.interlaced = decoder.ProgressiveSequence() == 0;
        result.frames.push_back(std::move(f));
    };
    while (decoder.NextPicture(0, false))
        if (decoder.DecodeDisplayFrame(buffer.data(), true))
            take(true);
    if (decoder.FlushDisplayFrame(buffer.data()))
        take(false);
    result.width = decoder.HorizontalSize();
    result.height = decoder.VerticalSize();
    result.codedWidth = w;
    return result;
}

// A chroma plane w x h halved vertically as a 4:2:0 output is: row pairs, of each field when
// interlaced.
std::vector<uint8_t> Halve(const std::vector<uint8_t>& p, int w, int h, bool interlaced)
{
    std::vector<uint8_t> out(static_cast<size_t>(w) * (h / 2));
    for (int k = 0; k < h / 2; ++k) {
        const int first = interlaced ? 4 * (k / 2) + k % 2 : 2 * k;
        const int second = std::min(interlaced ? first + 2 : first + 1, h - 1);
        for (int i = 0; i < w; ++i)
            out[static_cast<size_t>(k) * w + i] = static_cast<uint8_t>(
                (p[static_cast<size_t>(first) * w + i] + p[static_cast<size_t>(second) * w + i] + 1) >> 1);
    }
    return out;
}

class Mpeg422Streams : public ::testing::TestWithParam<S422Case>
{
};

TEST_P(Mpeg422Streams, FullScaleMatchesFfmpegOnEveryPlaneOfEveryFrame)
{
    // Y, U and V at 4:2:2 resolution are ffmpeg's pictures (>= 45 dB, the decoder tests' bound
    // for a different inverse transform), and the 4:2:0 output is that chroma halved, not the
    // upper half of the 4:2:2 planes read as 4:2:0.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = Make422Stream(GetParam());
    const S422Decode ours = Decode422(ReadFileBytes(path), 0);
    const int w = ours.width, h = ours.height, cw = w / 2, pitch = ours.codedWidth;
    const auto reference = Ffmpeg422Frames(path, w, h);
    ASSERT_GT(reference.size(), 3u);
    ASSERT_EQ(ours.frames.size(), reference.size());
    for (size_t f = 0; f < reference.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto& r = reference[f];
        std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(r.begin(), r.begin() + w * h),
                                          std::vector<uint8_t>(r.begin() + w * h, r.begin() + w * h + cw * h),
                                          std::vector<uint8_t>(r.begin() + w * h + cw * h, r.end())};
        const S422Frame& o = ours.frames[f];
        // The stored frame's planes keep an interlaced frame's fields apart: each field's rows pair.
        if (!o.uPlanes.empty()) {
            EXPECT_GE(PlanePsnr(o.uPlanes, pitch / 2, Halve(planes[1], cw, h, o.interlaced), cw, cw, h / 2), 45.0);
            EXPECT_GE(PlanePsnr(o.vPlanes, pitch / 2, Halve(planes[2], cw, h, o.interlaced), cw, cw, h / 2), 45.0);
        }
        if (o.interlaced) {
            planes[0] = Deinterlace(planes[0].data(), w, h);
            planes[1] = Deinterlace(planes[1].data(), cw, h);
            planes[2] = Deinterlace(planes[2].data(), cw, h);
        }
        EXPECT_GE(PlanePsnr(o.y, pitch, planes[0], w, w, h), 45.0);
        EXPECT_GE(PlanePsnr(o.u, pitch / 2, planes[1], cw, cw, h), 45.0);
        EXPECT_GE(PlanePsnr(o.v, pitch / 2, planes[2], cw, cw, h), 45.0);
        // A shown frame is whole (deinterlaced where the stream is interlaced): its rows pair as a
        // progressive picture's.
        EXPECT_GE(PlanePsnr(o.u420, pitch / 2, Halve(planes[1], cw, h, false), cw, cw, h / 2), 45.0);
        EXPECT_GE(PlanePsnr(o.v420, pitch / 2, Halve(planes[2], cw, h, false), cw, cw, h / 2), 45.0);
    }
}

TEST_P(Mpeg422Streams, ReducedScalesFollowTheAreaReducedFullDecode)
{
    // At 1/2, 1/4 and 1/8 scale luma and 4:2:2 chroma look like ffmpeg's full planes shrunk by area
    // (>= 30 dB, as for 4:2:0).
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = Make422Stream(GetParam());
    const auto bytes = ReadFileBytes(path);
    const S422Decode full = Decode422(bytes, 0);
    const int width = full.width, height = full.height;
    const auto reference = Ffmpeg422Frames(path, width, height);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE("shift " + std::to_string(s));
        const S422Decode ours = Decode422(bytes, s);
        ASSERT_EQ(ours.frames.size(), reference.size());
        const int w = width >> s, h = height >> s, cw = (width / 2) >> s;
        for (size_t f = 0; f < reference.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const auto& r = reference[f];
            auto y = Reduce(r.data(), width, height, s, w, h);
            auto u = Reduce(r.data() + width * height, width / 2, height, s, cw, h);
            auto v = Reduce(r.data() + width * height * 3 / 2, width / 2, height, s, cw, h);
            if (ours.frames[f].interlaced) {
                y = Deinterlace(y.data(), w, h);
                u = Deinterlace(u.data(), cw, h);
                v = Deinterlace(v.data(), cw, h);
            }
            EXPECT_GE(PlanePsnr(ours.frames[f].y, ours.codedWidth, y, w, w, h), 30.0);
            EXPECT_GE(PlanePsnr(ours.frames[f].u, ours.codedWidth / 2, u, cw, cw, h), 30.0);
            EXPECT_GE(PlanePsnr(ours.frames[f].v, ours.codedWidth / 2, v, cw, cw, h), 30.0);
        }
    }
}

TEST_P(Mpeg422Streams, EveryKernelRowDecodesTheSamePictures)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto bytes = ReadFileBytes(Make422Stream(GetParam()));
    if (CCpuInfo().level != eCpuSse2)
        GTEST_SKIP() << "no SIMD row on this processor";
    for (int s = 0; s <= 3; ++s) {
        SCOPED_TRACE("shift " + std::to_string(s));
        const int previous = OverrideCpuLevel(eCpuPlain);
        const S422Decode plain = Decode422(bytes, s);
        OverrideCpuLevel(previous);
        const S422Decode simd = Decode422(bytes, s);
        ASSERT_EQ(simd.frames.size(), plain.frames.size());
        for (size_t f = 0; f < plain.frames.size(); ++f)
            ASSERT_TRUE(simd.frames[f].y == plain.frames[f].y && simd.frames[f].u == plain.frames[f].u
                        && simd.frames[f].v == plain.frames[f].v)
                << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, Mpeg422Streams, ::testing::ValuesIn(k422Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mpeg422, DcImageChromaIsTheMeanOfTheMacroblocksChroma)
{
    // Both chroma blocks of each macroblock are read; the image's U and V hold the mean of the
    // macroblock's 8 x 16 chroma samples.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = Make422Stream(k422Cases[0]);
    const auto reference = Ffmpeg422Frames(path, 176, 144);
    ASSERT_FALSE(reference.empty());
    CMemoryInput input(ReadFileBytes(path));
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(0, 3, 0);
    ASSERT_EQ(decoder.NextPicture(1, false), 1);
    const int columns = decoder.MacroblockColumns(), count = columns * decoder.MacroblockRows();
    std::vector<int16_t> y(4 * count), u(count), v(count);
    ASSERT_EQ(decoder.DecodeIntraPicture(y.data(), u.data(), v.data()), 1);
    const auto& frame = reference[0];
    double worst = 0;
    for (int m = 0; m < count; ++m)
        for (int c = 0; c < 2; ++c) {
            const uint8_t* plane = frame.data() + 176 * 144 + c * 88 * 144;
            const int x0 = (m % columns) * 8, y0 = (m / columns) * 16;
            double mean = 0;
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 8; ++i)
                    mean += plane[(y0 + j) * 88 + x0 + i];
            worst = std::max(worst, std::abs(mean / 128 - (c ? v : u)[m]));
        }
    EXPECT_LT(worst, 2.5);
}

TEST(Mpeg422, FourFourFourStreamsAreRefusedAsUnusable)
{
    // 4:4:4 is not decoded: the stream is refused when opened rather than decoded into garbage.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto bytes = ReadFileBytes(Make422Stream(k422Cases[0]));
    bool patched = false;
    for (size_t i = 0; i + 5 < bytes.size() && !patched; ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB5
            && (bytes[i + 4] >> 4) == 1) {
            bytes[i + 5] |= 0x06; // chroma_format 3
            patched = true;
        }
    ASSERT_TRUE(patched);
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    EXPECT_THROW(CMpegVideoDecoder decoder(&demuxer), EMyFileFormatError);
}

} // namespace
