// Whole streams of every preset, checked by independent decoders and against the source.
#include "tests/movie/video/EncodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kW = 352, kH = 288, kFrames = 24;

const std::vector<Frame>& Pan()
{
    static const std::vector<Frame> frames = PanPictures(kW, kH, kFrames, 2, 2);
    return frames;
}

// mpeg2dec's decode as frames of our layout: its PGM frames hold the luma, then rows of Cb and Cr
// side by side.
std::vector<Frame> Mpeg2decFrames(const std::filesystem::path& stream, int w, int h)
{
    std::vector<Frame> frames;
    FILE* pipe = popen(("mpeg2dec -o pgmpipe '" + stream.string() + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return frames;
    char magic[3] = {};
    int pw = 0, ph = 0, maxval = 0;
    while (std::fscanf(pipe, "%2s %d %d %d", magic, &pw, &ph, &maxval) == 4) {
        std::fgetc(pipe);
        std::vector<uint8_t> data(static_cast<size_t>(pw) * ph);
        if (std::fread(data.data(), 1, data.size(), pipe) != data.size())
            break;
        Frame f;
        for (int y = 0; y < h; ++y)
            f.insert(f.end(), data.begin() + y * pw, data.begin() + y * pw + w);
        const int codedHeight = ph * 2 / 3;
        for (int c = 0; c < 2; ++c)
            for (int y = 0; y < h / 2; ++y) {
                const auto row = data.begin() + (codedHeight + y) * pw + c * pw / 2;
                f.insert(f.end(), row, row + w / 2);
            }
        frames.push_back(std::move(f));
    }
    pclose(pipe);
    return frames;
}

// The worst plane's PSNR (Y, Cb, Cr apart, so that a fault in one chroma plane is not averaged away).
double WorstPlanePsnr(const Frame& a, const Frame& b, int w, int h)
{
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = luma / 4;
    if (a.size() < luma + 2 * chroma || b.size() < luma + 2 * chroma)
        return 0;
    return std::min({Psnr(a.data(), b.data(), luma), Psnr(a.data() + luma, b.data() + luma, chroma),
                     Psnr(a.data() + luma + chroma, b.data() + luma + chroma, chroma)});
}

double SequencePsnr(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    double mse = 0;
    size_t n = 0;
    for (size_t f = 0; f < std::min(a.size(), b.size()); ++f)
        for (size_t i = 0; i < std::min(a[f].size(), b[f].size()); ++i) {
            const double d = double(a[f][i]) - double(b[f][i]);
            mse += d * d;
            ++n;
        }
    return n ? 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / std::max(mse, 1e-9)) : 0;
}

} // namespace

class EveryPreset : public testing::TestWithParam<eMpegPreset>
{
};

TEST_P(EveryPreset, IndependentDecodersReadTheStreamAsTheEncoderReconstructedIt)
{
    const eMpegPreset kind = GetParam();
    ASSERT_EQ(Pan().size(), static_cast<size_t>(kFrames));
    const SEncodeResult r = EncodePictures(Pan(), kind, kW, kH);
    ASSERT_EQ(r.recon.size(), static_cast<size_t>(kFrames));
    std::vector<Frame> recon;
    for (const auto& [display, frame] : r.recon)
        recon.push_back(frame);

    // Our own decoder.
    const auto ours = DecodeAll(r.stream, 0);
    ASSERT_EQ(ours.size(), static_cast<size_t>(kFrames));
    // Its display step passes some interlaced frames through its two-row filter, so either form counts.
    for (size_t f = 0; f < ours.size(); ++f) {
        const auto filtered = Deinterlace(recon[f].data(), kW, kH);
        EXPECT_GE(std::max(Psnr(ours[f].y.data(), recon[f].data(), static_cast<size_t>(kW) * kH),
                           Psnr(ours[f].y.data(), filtered.data(), static_cast<size_t>(kW) * kH)),
                  45)
            << f;
    }

    // The header fields of the preset's column.
    const MpegEncoderSettings s = MakePresetSettings(kind, true, kW, kH, 48000);
    const auto codes = StartCodes(r.stream);
    ASSERT_EQ(codes.front().second, 0xB3);
    const size_t b = 32;
    EXPECT_EQ(BitsAt(r.stream, b, 12), static_cast<uint32_t>(kW));
    EXPECT_EQ(BitsAt(r.stream, b + 12, 12), static_cast<uint32_t>(kH));
    EXPECT_EQ(BitsAt(r.stream, b + 24, 4), static_cast<uint32_t>(s.aspectRatioCode));
    EXPECT_EQ(BitsAt(r.stream, b + 28, 4), 3u);
    const uint32_t rateValue = s.rateControlled ? static_cast<uint32_t>(std::ceil(s.bitRate * 0.0025))
                               : kind < 2       ? 0x3FFFFu
                                                : static_cast<uint32_t>(std::ceil(s.maxBitRate * 0.0025));
    EXPECT_EQ(BitsAt(r.stream, b + 32, 18), rateValue);
    EXPECT_EQ(BitsAt(r.stream, b + 51, 10), static_cast<uint32_t>(s.vbvSize));
    EXPECT_EQ(BitsAt(r.stream, b + 61, 1), static_cast<uint32_t>(s.constrainedParameters));
    EXPECT_EQ(codes[1].second == 0xB5, kind > 1);

    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = SaveStream(r, "preset" + std::to_string(kind));
    EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -"));
    const auto decoded = FfmpegFrames(path, kW, kH);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kFrames));
    for (size_t f = 0; f < decoded.size(); ++f)
        EXPECT_GE(WorstPlanePsnr(decoded[f], recon[f], kW, kH), 45) << f;
    if (RunTool("mpeg2dec -h")) {
        const auto theirs = Mpeg2decFrames(path, kW, kH);
        EXPECT_EQ(theirs.size(), static_cast<size_t>(kFrames));
        for (size_t f = 0; f < std::min(theirs.size(), recon.size()); ++f)
            EXPECT_GE(WorstPlanePsnr(theirs[f], recon[f], kW, kH), 45) << f;
    }
    RemoveStream(path);
}

// At the preset's rate (or its fixed quantiser) the pictures come close to those of FFmpeg's
// encoder at the same size, GOP, rate and buffer, over a pan inside the search windows.
TEST_P(EveryPreset, QualityIsCloseToFfmpegsEncoder)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const eMpegPreset kind = GetParam();
    const MpegEncoderSettings s = MakePresetSettings(kind, true, kW, kH, 48000);
    const SEncodeResult r = EncodePictures(Pan(), kind, kW, kH);
    const auto path = SaveStream(r, "quality" + std::to_string(kind));
    const auto ourPsnr = SequencePsnr(FfmpegFrames(path, kW, kH), Pan());
    RemoveStream(path);

    auto source = TestFolder("encoder") / ("pan-source." + std::to_string(::getpid()) + ".yuv");
    {
        std::ofstream out(source, std::ios::binary);
        for (const Frame& f : Pan())
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    const std::string codec = kind > 1 ? "mpeg2video" : "mpeg1video";
    std::string rate;
    if (s.rateControlled) {
        const long long bits = static_cast<long long>(s.bitRate);
        rate = "-b:v " + std::to_string(bits) + " -minrate " + std::to_string(bits) + " -maxrate " + std::to_string(bits) +
               " -bufsize " + std::to_string(s.vbvSize * 16384);
    } else {
        rate = "-qscale:v " + std::to_string(s.fixedQuantiserCode);
    }
    auto theirs = TestFolder("encoder") / ("ffmpeg" + std::to_string(kind) + "." + std::to_string(::getpid()) + ".m2v");
    ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -f rawvideo -pix_fmt yuv420p -s 352x288 -r 25 -i '" + source.string() +
                        "' -threads 1 -c:v " + codec + " -g 15 -bf 2 " + rate + " -f " + codec + " '" + theirs.string() +
                        "'"));
    const auto theirPsnr = SequencePsnr(FfmpegFrames(theirs, kW, kH), Pan());
    RemoveStream(theirs);
    std::filesystem::remove(source);
    RecordProperty("ours", std::to_string(ourPsnr));
    RecordProperty("ffmpeg", std::to_string(theirPsnr));
    EXPECT_GE(ourPsnr, theirPsnr - 1.5) << "ours " << ourPsnr << " ffmpeg " << theirPsnr;
}

INSTANTIATE_TEST_SUITE_P(MpegEncoder, EveryPreset, testing::Values(eMpegPresetMpeg1, eMpegPresetVcd, eMpegPresetMpeg2, eMpegPresetSvcd, eMpegPresetDvd));

// A still photo at a fixed quantiser: the P pictures of the first half of each GOP code the still
// areas again at a finer quantiser (what the I picture lost lies under the quantiser's dead zone,
// never coded at the same one), each area once: every picture after them shows the finer copy, in
// each plane, as the independent decoders read it, and the P pictures after them cost no more than
// a skipped picture.
TEST(MpegEncoderStream, StillAreasOfPPicturesRefineTheIPictureOnce)
{
    const Frame photo = StillPhoto();
    ASSERT_FALSE(photo.empty());
    const int w = 352, h = 288, count = 20;
    const std::vector<Frame> frames(count, photo);
    const SEncodeResult r = EncodePictures(frames, eMpegPresetDvd, w, h);
    ASSERT_EQ(r.units.size(), static_cast<size_t>(count));
    // Coded order I0 P3 B1 B2 P6 B4 B5 P9 B7 B8 P12 B10 B11 I15 B13 B14 P18 B16 B17 P19.
    EXPECT_GT(r.units[1].bytes, 4 * r.units[10].bytes);  // P3 refines
    EXPECT_LT(r.units[4].bytes, r.units[1].bytes / 2);   // P6 only what P3 could not yet
    EXPECT_LE(r.units[7].bytes, r.units[10].bytes + 8);  // P9 and P12 nothing
    EXPECT_GT(r.units[16].bytes, 4 * r.units[10].bytes); // the next GOP's P18 refines its I
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = SaveStream(r, "refine");
    EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -"));
    std::vector<std::vector<Frame>> decodings{FfmpegFrames(path, w, h)};
    if (RunTool("mpeg2dec -h"))
        decodings.push_back(Mpeg2decFrames(path, w, h));
    for (const auto& decoded : decodings) {
        ASSERT_EQ(decoded.size(), static_cast<size_t>(count));
        const double intra = WorstPlanePsnr(decoded[0], photo, w, h);
        for (int f = 3; f < 15; ++f)
            EXPECT_GT(WorstPlanePsnr(decoded[static_cast<size_t>(f)], photo, w, h), intra + 3) << f;
        for (size_t f = 0; f < decoded.size(); ++f)
            EXPECT_GE(WorstPlanePsnr(decoded[f], r.recon.at(static_cast<long long>(f)), w, h), 45) << f;
    }
    RemoveStream(path);
}

// Generic MPEG-2 names the Main-profile level its picture size needs, as ffprobe reads it, and the
// stream decodes.
TEST(MpegEncoderStream, GenericMpeg2NamesTheLevelItsSizeNeeds)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct SCase
    {
        int width, height;
        const char* probed;
    };
    for (const SCase& c : {SCase{720, 576, "Main,8"}, SCase{1280, 720, "Main,6"}, SCase{1920, 1080, "Main,4"}}) {
        // Two pictures of a diagonal ramp moving one sample a picture.
        std::vector<Frame> frames;
        for (int f = 0; f < 2; ++f) {
            Frame frame(static_cast<size_t>(c.width) * c.height * 3 / 2, 128);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    frame[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>((x + y + f) * 3);
            frames.push_back(std::move(frame));
        }
        const SEncodeResult r = EncodePictures(frames, eMpegPresetMpeg2, c.width, c.height);
        const auto path = SaveStream(r, "level" + std::to_string(c.height));
        std::string probed =
            ToolOutput("ffprobe -v error -show_entries stream=profile,level -of csv=p=0 '" + path.string() + "'");
        probed = probed.substr(0, probed.find_first_of(",\n", probed.find(',') + 1));
        EXPECT_EQ(probed, c.probed) << c.width << "x" << c.height;
        EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -")) << c.height;
        RemoveStream(path);
    }
}

// ISO/IEC 13818-2 annex C over the stream: the buffer fills at the bit rate from the 7/8 point the
// coder starts from, every picture (with the headers before it) leaves at its decoding time, and
// the buffer must neither run dry nor overflow. Ten seconds of hard content: noise, pans and cuts.
TEST(MpegEncoderStream, RateControlledStreamsStayInsideTheirVbvBuffer)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const int w = 176, h = 144;
    std::vector<Frame> frames;
    const auto noise = FfmpegPictures("noise176", "-f lavfi -i \"nullsrc=size=176x144:rate=25,geq=random(1)*255:128:128,format=yuv420p\"", w, h, 25);
    const auto pan = PanPictures(w, h, 50, 5, 3);
    const auto bars = FfmpegPictures("bars176", "-f lavfi -i \"testsrc2=size=176x144:rate=25,format=yuv420p\"", w, h, 50);
    for (int round = 0; round < 2; ++round) {
        frames.insert(frames.end(), pan.begin(), pan.end());
        frames.insert(frames.end(), noise.begin(), noise.end());
        frames.insert(frames.end(), bars.begin(), bars.end());
    }
    ASSERT_EQ(frames.size(), 250u);
    for (eMpegPreset kind : {eMpegPresetMpeg1, eMpegPresetSvcd}) {
        const SEncodeResult r = EncodePictures(frames, kind, w, h);
        const MpegEncoderSettings s = MakePresetSettings(kind, true, w, h, 48000);
        const double B = s.vbvSize * 16384.0;
        // Picture sizes in decoding order, each with the headers in front of it.
        const auto codes = StartCodes(r.stream);
        std::vector<double> pictureBits;
        size_t start = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i].second != 0)
                continue;
            size_t end = r.stream.size();
            for (size_t j = i + 1; j < codes.size(); ++j)
                if (codes[j].second == 0 || codes[j].second == 0xB3 || codes[j].second == 0xB8) {
                    end = codes[j].first;
                    break;
                }
            pictureBits.push_back(8.0 * static_cast<double>(end - start));
            start = end;
        }
        ASSERT_EQ(pictureBits.size(), frames.size());
        double fullness = B * 7 / 8;
        const double perPicture = s.bitRate / s.frameRate;
        int underflows = 0, overflows = 0;
        double total = 0;
        for (double bits : pictureBits) {
            if (bits > fullness)
                ++underflows;
            fullness -= bits;
            total += bits;
            fullness += perPicture;
            if (fullness > B)
                ++overflows;
        }
        EXPECT_EQ(underflows, 0) << kind;
        EXPECT_EQ(overflows, 0) << kind;
        const double rate = total / (static_cast<double>(frames.size()) / s.frameRate);
        EXPECT_NEAR(rate / s.bitRate, 1.0, 0.05) << kind;
    }
}

// The fixed-quantiser kinds fill their buffer at the maximum rate (variable rate): on noise every
// picture fits it, its quantiser raised before and while it is coded instead of coding it again.
TEST(MpegEncoderStream, FixedQuantiserPicturesFitTheirBufferWithoutBeingCodedAgain)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const int w = 176, h = 144;
    const auto noise = FfmpegPictures("noise176", "-f lavfi -i \"nullsrc=size=176x144:rate=25,geq=random(1)*255:128:128,format=yuv420p\"", w, h, 25);
    ASSERT_EQ(noise.size(), 25u);
    const SEncodeResult r = EncodePictures(noise, eMpegPresetMpeg2, w, h);
    EXPECT_EQ(r.recoded, 0);
    const MpegEncoderSettings s = MakePresetSettings(eMpegPresetMpeg2, true, w, h, 48000);
    const double B = s.vbvSize * 16384.0;
    double fullness = B;
    size_t start = 0;
    const auto codes = StartCodes(r.stream);
    int pictures = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].second != 0)
            continue;
        size_t end = r.stream.size();
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[j].second == 0 || codes[j].second == 0xB3 || codes[j].second == 0xB8) {
                end = codes[j].first;
                break;
            }
        const double bits = 8.0 * static_cast<double>(end - start);
        EXPECT_LE(bits, fullness) << pictures;
        fullness = std::min(B, fullness - bits + s.maxBitRate / s.frameRate);
        start = end;
        ++pictures;
    }
    EXPECT_EQ(pictures, 25);
    const auto path = SaveStream(r, "recoded");
    EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -"));
    RemoveStream(path);
}

// Pictures coded again with a coarser quantiser, where quiet areas end up with nothing to code:
// every decoder reads them, in every plane, as the encoder reconstructed them. A fixed quantiser
// code of 1 on pictures flat grey above and detailed, noisy in their last two rows, with a
// small buffer filled slowly, forces the coding again in every kind: the slices' adaptation sees
// nothing spent until the detail comes.
TEST(MpegEncoderStream, RecodedPicturesWithQuietAreasDecodeEverywhere)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const int w = 176, h = 144, count = 12;
    auto frames = FfmpegPictures(
        "softnoise3_176", "-f lavfi -i \"testsrc2=size=176x144:rate=25,noise=alls=3:allf=t,format=yuv420p\"", w, h, count);
    uint32_t seed = 1;
    for (Frame& f : frames) {
        std::fill(f.begin(), f.begin() + w * (h - 32), uint8_t(128));
        for (auto p = f.begin() + w * (h - 32); p != f.begin() + w * h; ++p) {
            seed = seed * 1103515245u + 12345u;
            *p = static_cast<uint8_t>(*p / 2 + (seed >> 25));
        }
        for (int c = 0; c < 2; ++c) {
            const auto plane = f.begin() + w * h + c * (w / 2) * (h / 2);
            std::fill(plane, plane + (w / 2) * (h / 2 - 16), uint8_t(128));
        }
    }
    ASSERT_EQ(frames.size(), static_cast<size_t>(count));
    const bool haveMpeg2dec = RunTool("mpeg2dec -h");
    for (eMpegPreset kind : {eMpegPresetMpeg1, eMpegPresetMpeg2, eMpegPresetDvd}) {
        const SEncodeResult r = EncodePictures(frames, kind, w, h, eTvPal, [](MpegEncoderSettings& s) {
            s.rateControlled = 0;
            s.fixedQuantiserCode = 1;
            s.vbvSize = 1;
            s.maxBitRate = 600000;
        });
        EXPECT_GT(r.recoded, 0) << kind;
        ASSERT_EQ(r.recon.size(), static_cast<size_t>(count));
        std::vector<Frame> recon;
        for (const auto& [display, frame] : r.recon)
            recon.push_back(frame);
        const auto path = SaveStream(r, "recodedquiet" + std::to_string(kind));
        EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -")) << kind;
        const auto decoded = FfmpegFrames(path, w, h);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(count)) << kind;
        for (size_t f = 0; f < decoded.size(); ++f)
            EXPECT_GE(WorstPlanePsnr(decoded[f], recon[f], w, h), 45) << kind << " " << f;
        if (haveMpeg2dec) {
            const auto theirs = Mpeg2decFrames(path, w, h);
            EXPECT_EQ(theirs.size(), static_cast<size_t>(count)) << kind;
            for (size_t f = 0; f < std::min(theirs.size(), recon.size()); ++f)
                EXPECT_GE(WorstPlanePsnr(theirs[f], recon[f], w, h), 45) << kind << " " << f;
        }
        RemoveStream(path);
    }
}
