#include "Main/core/util/CpuInfo.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct SStreamCase
{
    const char* name;
    const char* size;
    const char* options;
    const char* extension;
};
// Test names and listings show the case by name, not as the bytes of its pointers.
void PrintTo(const SStreamCase& stream, std::ostream* out) { *out << stream.name; }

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
    for (size_t f = 0; f < ours.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const std::array<double, 3> psnr = FramePsnr(ours[f], reference[f], width, height);
        EXPECT_GE(psnr[0], 45.0);
        EXPECT_GE(psnr[1], 45.0);
        EXPECT_GE(psnr[2], 45.0);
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

TEST_P(MpegVideoStreams, EveryKernelRowDecodesTheSamePictures)
{
    // The SIMD rows (SSE2, and SSE2 with the AVX2 transforms where the processor has them) decode
    // every picture at every scale to the plain kernels' bytes.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto bytes = ReadFileBytes(MakeStream(GetParam()));
    struct SRow
    {
        const char* name;
        int level;
        bool avx2;
    };
    const SRow rows[] = {{"SSE2", eCpuSse2, false}, {"SSE2 with AVX2 where present", eCpuSse2, true}};
    for (int s = 0; s <= 3; ++s) {
        const int previous = OverrideCpuLevel(eCpuPlain);
        const auto plain = DecodeAll(bytes, s);
        OverrideCpuLevel(previous);
        ASSERT_FALSE(plain.empty());
        for (const SRow& row : rows) {
            if (CCpuInfo().level != row.level)
                continue;
            SCOPED_TRACE(std::string(row.name) + ", shift " + std::to_string(s));
            const bool allowed = AllowMpegAvx2(row.avx2);
            const auto simd = DecodeAll(bytes, s);
            AllowMpegAvx2(allowed);
            ASSERT_EQ(simd.size(), plain.size());
            for (size_t f = 0; f < plain.size(); ++f) {
                ASSERT_TRUE(simd[f].y == plain[f].y && simd[f].u == plain[f].u && simd[f].v == plain[f].v)
                    << "frame " << f;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegVideoStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

std::vector<uint8_t> SmallStream()
{
    static const SStreamCase c{"output_progressive", "176x144", "-c:v mpeg2video -g 6 -bf 2 -q:v 3", "m2v"};
    return ReadFileBytes(MakeStream(c));
}

// The same coded 4:2:2, whose outputs are 4:2:0 all the same.
std::vector<uint8_t> Small422Stream()
{
    static const SStreamCase c{"output_progressive_422", "176x144",
                               "-threads 1 -c:v mpeg2video -pix_fmt yuv422p -g 6 -bf 2 -q:v 3", "m2v"};
    return ReadFileBytes(MakeStream(c));
}

TEST(MpegVideoDecoder, EveryOutputFormatFitsItsScaledSizeAndIsVideoRange)
{
    // Each output format at each scale writes exactly the scaled picture's bytes (buffers are sized
    // exactly, so the sanitizer sees any overrun), every pixel of RGB is BT.601 video range (luma 16
    // is black) and every YUY2 pair carries its cell's samples; a 4:2:2 stream's outputs are 4:2:0
    // of the planes handed out.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (int stream = 0; stream < 2; ++stream) {
        for (int shift = 0; shift <= 3; ++shift) {
            SCOPED_TRACE((stream ? "4:2:2, shift " : "4:2:0, shift ") + std::to_string(shift));
            const std::vector<uint8_t> bytes = stream ? Small422Stream() : SmallStream();
            CMemoryInput input(bytes);
            CMpegDemuxer demuxer(&input);
            CMpegVideoDecoder decoder(&demuxer);
            decoder.AllocateFrameBuffers(shift, 3, 0);
            const int w = decoder.ScaledWidth(), h = decoder.ScaledHeight();
            ASSERT_EQ(w, 176 >> shift);
            bool shown = false;
            while (!shown && decoder.NextPicture(0, false))
                shown = decoder.DecodeDisplayFrame(nullptr, true);
            ASSERT_TRUE(shown);
            uint8_t *py, *pu, *pv;
            decoder.GetFramePlanes(&py, &pu, &pv);
            struct SFormat
            {
                int code;
                size_t bytes;
            } formats[] = {{0, size_t(4) * w * h},
                           {1, size_t((3 * w + 3) & ~3) * h},
                           {3, size_t((w * h + 15) & ~15) + size_t((((w * h + 15) & ~15) / 4 + 15) & ~15)
                                   + size_t(w * h / 4)},
                           {4, size_t(2) * w * h}};
            for (const SFormat& f : formats) {
                std::vector<uint8_t> out(f.bytes);
                EXPECT_EQ(decoder.OutputFrame(out.data(), f.code), 0);
                if (f.code == 3) {
                    EXPECT_EQ(out[0], py[0]);
                    EXPECT_EQ(out[(w * h + 15) & ~15], pu[0]);
                }
                if (f.code == 4) {
                    // Every pair: its two luma samples and the chroma of its 2 x 2 cell.
                    int wrong = 0;
                    for (int r = 0; r < h; ++r)
                        for (int c = 0; c < w; c += 2) {
                            const uint8_t* q = &out[(size_t(r) * w + c) * 2];
                            const size_t yi = size_t(r) * w + c, ci = size_t(r / 2) * (w / 2) + c / 2;
                            wrong += q[0] != py[yi] || q[1] != pu[ci] || q[2] != py[yi + 1] || q[3] != pv[ci];
                        }
                    EXPECT_EQ(wrong, 0);
                }
                if (f.code == 0 || f.code == 1) {
                    // Every pixel against the BT.601 video-range formula, its chroma from its 2 x 2 cell.
                    const int pixelBytes = f.code == 0 ? 4 : 3;
                    const size_t pitch = f.code == 0 ? size_t(4) * w : size_t((3 * w + 3) & ~3);
                    int wrong = 0;
                    for (int r = 0; r < h; ++r)
                        for (int c = 0; c < w; ++c) {
                            const size_t ci = size_t(r / 2) * (w / 2) + c / 2;
                            const double yy = 1.164 * (py[size_t(r) * w + c] - 16), cb = pu[ci] - 128,
                                         cr = pv[ci] - 128;
                            const uint8_t* q = &out[size_t(r) * pitch + size_t(c) * pixelBytes];
                            wrong += std::abs(q[2] - std::clamp(yy + 1.596 * cr, 0.0, 255.0)) > 1.01
                                     || std::abs(q[1] - std::clamp(yy - 0.391 * cb - 0.813 * cr, 0.0, 255.0)) > 1.01
                                     || std::abs(q[0] - std::clamp(yy + 2.018 * cb, 0.0, 255.0)) > 1.01
                                     || (pixelBytes == 4 && q[3] != 0);
                        }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
    // Planar output into a YV12 surface of another pitch puts V before U.
    uint8_t y[16 * 4], u[8 * 2], v[8 * 2];
    std::fill(std::begin(y), std::end(y), 1);
    std::fill(std::begin(u), std::end(u), 2);
    std::fill(std::begin(v), std::end(v), 3);
    std::vector<uint8_t> surface(20 * 6, 0);
    CMpegVideoDecoder::CopyPlanarFrame(surface.data(), y, u, v, 16, 4, 20);
    EXPECT_EQ(surface[20 * 4], 3);
    EXPECT_EQ(surface[20 * 4 + 10], 3);
    EXPECT_EQ(surface[20 * 5], 2);
}

// Offsets of every start code with the given value.
std::vector<size_t> StartCodes(const std::vector<uint8_t>& s, uint8_t code)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == code)
            at.push_back(i);
    return at;
}

TEST(MpegVideoDecoder, APictureThatEndsEarlyLeavesTheNextPictureIntact)
{
    // With the last slice of a picture cut out, that picture ends at the next picture's start code
    // without consuming it: every picture is still decoded.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto bytes = SmallStream();
    auto pictures = StartCodes(bytes, 0x00);
    ASSERT_GE(pictures.size(), 4u);
    // The last slice of the second picture: the last code 01-AF before the third picture.
    size_t cutFrom = 0;
    for (size_t i = pictures[1]; i + 4 <= pictures[2]; ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] >= 1 && bytes[i + 3] <= 0xAF)
            cutFrom = i;
    ASSERT_GT(cutFrom, pictures[1]);
    size_t cutTo = pictures[2];
    // A GOP or sequence header may stand between the pictures; keep it.
    for (uint8_t code : {0xB3, 0xB8})
        for (size_t at : StartCodes(bytes, code))
            if (at > cutFrom && at < cutTo)
                cutTo = at;
    std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cutFrom));
    damaged.insert(damaged.end(), bytes.begin() + static_cast<ptrdiff_t>(cutTo), bytes.end());
    EXPECT_EQ(DecodeAll(damaged, 0).size(), DecodeAll(bytes, 0).size());
}

// Every picture in coding order at the shift, as planes (DecodeAll's layout).
std::vector<SDecodedFrame> DecodeCodingOrder(const std::vector<uint8_t>& bytes, int shift, std::vector<int>* types = nullptr)
{
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    const int w = decoder.Width() >> shift, h = decoder.Height() >> shift;
    decoder.AllocateFrameBuffers(shift, 3, w);
    const int a = (w * h + 15) & ~15, chroma = w / 2 * decoder.ChromaHeight();
    std::vector<uint8_t> buffer(static_cast<size_t>(a) * 2 + 64);
    std::vector<SDecodedFrame> pictures;
    while (decoder.NextPicture(0, false)) {
        decoder.DecodePictureTo(buffer.data());
        SDecodedFrame f;
        f.y.assign(buffer.begin(), buffer.begin() + w * h);
        f.u.assign(buffer.begin() + a, buffer.begin() + a + chroma);
        const int vOffset = a + ((a / 4 + 15) & ~15);
        f.v.assign(buffer.begin() + vOffset, buffer.begin() + vOffset + chroma);
        pictures.push_back(std::move(f));
        if (types)
            types->push_back(decoder.PictureCodingType());
    }
    return pictures;
}

TEST(MpegVideoDecoder, ABlockThatBreaksOffLeavesNothingInLaterSlices)
{
    // Slices decode alone: with sixteen zero bits (no code) written at points along the first slice
    // of the first P picture, the damaged block is given up, and every later slice of that picture
    // decodes exactly as in the intact stream, at every size (no coefficient of the broken block
    // is left over for the next macroblock that codes that block).
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto bytes = SmallStream();
    std::vector<int> types;
    DecodeCodingOrder(bytes, 0, &types);
    const auto p = std::find(types.begin(), types.end(), 2);
    ASSERT_NE(p, types.end());
    const size_t index = static_cast<size_t>(p - types.begin());
    const size_t picture = StartCodes(bytes, 0x00).at(index);
    auto after = [&](uint8_t code) {
        for (size_t at : StartCodes(bytes, code))
            if (at > picture)
                return at;
        return size_t{0};
    };
    const size_t first = after(0x01), second = after(0x02);
    ASSERT_GT(second, first + 40);
    for (int shift : {0, 1, 3}) {
        const auto intact = DecodeCodingOrder(bytes, shift);
        ASSERT_GT(intact.size(), index);
        const int w = 176 >> shift, rows = 16 >> shift;
        for (int k = 0; k < 12; ++k) {
            const size_t at = first + 8 + (second - first - 12) * static_cast<size_t>(k) / 12;
            SCOPED_TRACE("shift " + std::to_string(shift) + ", zeros at byte " + std::to_string(at));
            auto damaged = bytes;
            damaged[at] = damaged[at + 1] = 0;
            if (damaged[at + 2] <= 1)
                damaged[at + 2] = 0x80; // no start code made
            const auto decoded = DecodeCodingOrder(damaged, shift);
            ASSERT_EQ(decoded.size(), intact.size());
            // The rows below the first slice, in each plane.
            auto same = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from) {
                return a.size() == b.size() && std::equal(a.begin() + static_cast<ptrdiff_t>(from), a.end(),
                                                          b.begin() + static_cast<ptrdiff_t>(from));
            };
            EXPECT_TRUE(same(decoded[index].y, intact[index].y, static_cast<size_t>(w) * rows));
            EXPECT_TRUE(same(decoded[index].u, intact[index].u, static_cast<size_t>(w / 2) * (rows / 2)));
            EXPECT_TRUE(same(decoded[index].v, intact[index].v, static_cast<size_t>(w / 2) * (rows / 2)));
        }
    }
}

TEST(MpegVideoDecoder, AfterASeekNoPictureIsShownBeforeAnIPicture)
{
    // Repositioned into the middle of a GOP, the decoder shows nothing until an I picture and the
    // reference after it have been decoded; the first frame shown is that I picture.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto bytes = SmallStream();
    auto pictures = StartCodes(bytes, 0x00);
    auto gops = StartCodes(bytes, 0xB8);
    ASSERT_GE(gops.size(), 2u);
    CMemoryInput input(bytes);
    CMpegDemuxer demuxer(&input);
    CMpegVideoDecoder decoder(&demuxer);
    decoder.AllocateFrameBuffers(0, 3, 0);
    for (int i = 0; i < 4 && decoder.NextPicture(0, false); ++i)
        decoder.DecodeDisplayFrame(nullptr, true);
    // Back to the third picture of the first GOP (a P or B picture).
    demuxer.SetPosition(static_cast<int64_t>(pictures[2]));
    decoder.ResetBitReader();
    int decodedBeforeShown = 0;
    bool sawI = false;
    int typeShownAfter = 0;
    while (decoder.NextPicture(0, false)) {
        sawI |= decoder.PictureCodingType() == 1;
        const int type = decoder.PictureCodingType();
        if (decoder.DecodeDisplayFrame(nullptr, true)) {
            typeShownAfter = type;
            break;
        }
        ++decodedBeforeShown;
    }
    EXPECT_TRUE(sawI);
    EXPECT_GE(decodedBeforeShown, 2);
    EXPECT_NE(typeShownAfter, 0);
}

} // namespace

namespace {

TEST(MpegVideoDecoder, DcImagesHoldTheBlockMeansOfIntraPictures)
{
    // The DC image of an I picture is the mean of each 8x8 block of the full decode (within the
    // rounding of the DC precision), four luma values per macroblock in coding order.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const SStreamCase cases[] = {{"dc_mpeg1", "176x144", "-c:v mpeg1video -g 6 -bf 2 -q:v 3", "m1v"},
                                 {"dc_mpeg2", "176x144", "-c:v mpeg2video -g 6 -bf 2 -q:v 3 -dc 9", "m2v"}};
    for (const SStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = MakeStream(c);
        auto reference = FfmpegFrames(path, 176, 144);
        ASSERT_FALSE(reference.empty());
        CMemoryInput input(ReadFileBytes(path));
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        decoder.AllocateFrameBuffers(0, 3, 0);
        ASSERT_EQ(decoder.NextPicture(1, false), 1);
        const int columns = decoder.MacroblockColumns(), count = columns * decoder.MacroblockRows();
        std::vector<int16_t> y(4 * count), u(count), v(count);
        ASSERT_EQ(decoder.DecodeIntraPicture(y.data(), u.data(), v.data()), 1);
        const auto& frame = reference[0]; // the first I picture is the first frame shown
        double worst = 0;
        for (int m = 0; m < count; ++m)
            for (int b = 0; b < 4; ++b) {
                const int x0 = (m % columns) * 16 + (b & 1) * 8, y0 = (m / columns) * 16 + (b >> 1) * 8;
                double mean = 0;
                for (int j = 0; j < 8; ++j)
                    for (int i = 0; i < 8; ++i)
                        mean += frame[static_cast<size_t>(y0 + j) * 176 + x0 + i];
                worst = std::max(worst, std::abs(mean / 64 - y[4 * m + b]));
            }
        EXPECT_LT(worst, 2.5);
    }
}

} // namespace
