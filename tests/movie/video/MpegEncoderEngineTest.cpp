#include "tests/movie/video/EncodeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

struct SPictureHeader
{
    int temporalReference;
    int type;
};

// Picture headers of the stream in coded order, read from the bytes.
std::vector<SPictureHeader> PictureHeaders(const std::vector<uint8_t>& s)
{
    std::vector<SPictureHeader> headers;
    for (const auto& [at, code] : StartCodes(s))
        if (code == 0)
            headers.push_back({static_cast<int>(BitsAt(s, at * 8 + 32, 10)), static_cast<int>(BitsAt(s, at * 8 + 42, 3))});
    return headers;
}

std::vector<Frame> Repeated(const Frame& f, int n)
{
    return std::vector<Frame>(static_cast<size_t>(n), f);
}

} // namespace

TEST(MpegEncoderEngine, CodesTheFirstPictureThenBatchesOfM)
{
    const auto frames = PanPictures(64, 48, 10);
    ASSERT_EQ(frames.size(), 10u);
    SEncodeResult result;
    SMpegEncoderParams params;
    params.kind = eMpegPresetMpeg1;
    params.width = 64;
    params.height = 48;
    CTestPictures pictures(frames, 64, 48);
    CTestSink sink(result, 64, 48);
    CMpegEncoderEngine engine(params, &pictures, &sink);
    ASSERT_EQ(engine.Start(0), 1);
    sink.buffer = engine.VideoBuffer();
    std::vector<size_t> units;
    for (int i = 0; i < 4; ++i) {
        engine.EncodeStep(1, 0);
        units.push_back(result.units.size());
    }
    EXPECT_EQ(units, (std::vector<size_t>{1, 1, 1, 4}));
    EXPECT_EQ(result.units[1].type, 2);
    EXPECT_EQ(result.units[2].type, 3);
    // Decoding and presentation times on the 27 MHz clock: P3 is decoded second, shown fourth.
    EXPECT_EQ(result.units[1].decode27, 1080000);
    EXPECT_EQ(result.units[1].present27, 4 * 1080000);
    EXPECT_EQ(result.units[2].present27, 2 * 1080000);
}

// Decoding and presentation times are whole picture periods on the 27 MHz clock however long the
// stream runs: a time a hair under its tick would reach the stamps one 90 kHz tick early, off the
// field grid that DVD authoring checks.
TEST(MpegEncoderEngine, TimesAreWholePicturePeriods)
{
    const auto frames = Repeated(PanPictures(32, 32, 1)[0], 160);
    for (const auto& [tvSystem, period] : {std::pair{eTvPal, 1080000LL}, std::pair{eTvNtsc, 900900LL}}) {
        const SEncodeResult r = EncodePictures(frames, eMpegPresetMpeg2, 32, 32, tvSystem);
        ASSERT_EQ(r.units.size(), frames.size());
        for (size_t i = 0; i < r.units.size(); ++i) {
            EXPECT_EQ(r.units[i].decode27, static_cast<double>(static_cast<long long>(i) * period)) << tvSystem << " " << i;
            const double present = r.units[i].present27 / static_cast<double>(period);
            EXPECT_EQ(present, std::round(present)) << tvSystem << " " << i;
        }
    }
}

TEST(MpegEncoderEngine, GopStructureTemporalReferencesAndHeaders)
{
    const auto frames = PanPictures(64, 48, 32);
    const SEncodeResult r = EncodePictures(frames, eMpegPresetMpeg2, 64, 48);
    const auto headers = PictureHeaders(r.stream);
    ASSERT_EQ(headers.size(), 32u);
    const int expectedTypes[] = {1, 2, 3, 3, 2, 3, 3, 2, 3, 3, 2, 3, 3, 1, 3, 3, 2};
    const int expectedRefs[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11, 2, 0, 1, 5};
    for (size_t i = 0; i < std::size(expectedTypes); ++i) {
        EXPECT_EQ(headers[i].type, expectedTypes[i]) << i;
        EXPECT_EQ(headers[i].temporalReference, expectedRefs[i]) << i;
    }
    // A sequence header (with its extensions) before every GOP header; the first GOP closed.
    const auto codes = StartCodes(r.stream);
    std::vector<size_t> gops;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i].second == 0xB8) {
            gops.push_back(codes[i].first);
            ASSERT_GE(i, 3u);
            EXPECT_EQ(codes[i - 3].second, 0xB3);
            EXPECT_EQ(codes[i - 2].second, 0xB5);
            EXPECT_EQ(codes[i - 1].second, 0xB5);
        }
    ASSERT_EQ(gops.size(), 3u);
    EXPECT_EQ(BitsAt(r.stream, gops[0] * 8 + 32 + 25, 1), 1u);
    EXPECT_EQ(BitsAt(r.stream, gops[1] * 8 + 32 + 25, 1), 0u);
    EXPECT_EQ(BitsAt(r.stream, gops[1] * 8 + 32 + 19, 6), 13u); // time code pictures
    EXPECT_EQ(codes.back().second, 0xB7);
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto path = SaveStream(r, "gop");
    const auto display = FfmpegFrames(path, 64, 48);
    EXPECT_EQ(display.size(), 32u);
    // ffprobe's display order: I B B P ..., the second GOP's I at 15.
    FILE* probe = popen(("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 '" + path.string() + "'").c_str(), "r");
    ASSERT_TRUE(probe);
    std::string types;
    for (int c; (c = std::fgetc(probe)) != EOF;)
        if (c != '\n' && c != ',')
            types += static_cast<char>(c);
    pclose(probe);
    EXPECT_EQ(types, "IBBPBBPBBPBBPBBIBBPBBPBBPBBPBBIP");
    RemoveStream(path);
}

TEST(MpegEncoderEngine, EveryPictureGivenIsCoded)
{
    for (int count : {1, 5, 17}) {
        const auto frames = PanPictures(48, 32, count);
        const SEncodeResult r = EncodePictures(frames, eMpegPresetMpeg1, 48, 32);
        EXPECT_EQ(r.recon.size(), static_cast<size_t>(count));
        EXPECT_EQ(PictureHeaders(r.stream).size(), static_cast<size_t>(count));
        if (HaveFfmpeg()) {
            const auto path = SaveStream(r, "count");
            EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -"));
            EXPECT_EQ(FfmpegFrames(path, 48, 32).size(), static_cast<size_t>(count));
            RemoveStream(path);
        }
    }
}

TEST(MpegEncoderEngine, StillSceneMacroblocksAreSkipped)
{
    const auto frames = Repeated(PanPictures(176, 144, 1)[0], 13);
    const SEncodeResult r = EncodePictures(frames, eMpegPresetMpeg2, 176, 144);
    ASSERT_EQ(r.units.size(), 13u);
    // 9 slices of 11 macroblocks: every P and B picture holds little more than its slice headers
    // and the first and last macroblock of each row, but for the P pictures of the GOP's first
    // half (P3 and P6 in coded places 1 and 4), which refine what the I picture left.
    for (size_t i = 1; i < r.units.size(); ++i) {
        if (i == 1 || i == 4)
            EXPECT_GT(r.units[i].bytes, 200) << i;
        else
            EXPECT_LT(r.units[i].bytes, 200) << i;
    }
}

// On a still photo the B pictures repeat their neighbour's prediction and skip as the P pictures
// do, instead of following the references' quantisation noise with vectors of their own: each
// costs about what a P picture past the GOP's first half costs. Every decoder reads the stream as
// the encoder reconstructed it.
TEST(MpegEncoderEngine, StillSceneBPicturesCostNoMoreThanPPictures)
{
    const Frame photo = StillPhoto();
    ASSERT_FALSE(photo.empty());
    const auto frames = Repeated(photo, 16);
    for (eMpegPreset kind : {eMpegPresetMpeg2, eMpegPresetMpeg1}) {
        // The constant-rate kind pads every picture to its share of the rate: given far more
        // than the scene needs, the padding would hide what a picture costs.
        const SEncodeResult r = EncodePictures(frames, kind, 352, 288, eTvPal, [](MpegEncoderSettings& s) {
            s.rateControlled = 0;
        });
        ASSERT_EQ(r.units.size(), 16u);
        int largestP = 0, largestB = 0;
        for (size_t i = 1; i < 15; ++i) {
            // The P pictures of the GOP's first half (P3, P6) still code what the I picture left;
            // those after them show what a P picture costs.
            if (r.units[i].type == 2 && i > 4)
                largestP = std::max(largestP, r.units[i].bytes);
            if (r.units[i].type == 3)
                largestB = std::max(largestB, r.units[i].bytes);
        }
        ASSERT_GT(largestP, 0);
        // Within an eighth of a P picture: following the noise cost four or five times one.
        EXPECT_LE(largestB, largestP + largestP / 8) << kind;
        if (!HaveFfmpeg())
            continue;
        const auto path = SaveStream(r, "stillb" + std::to_string(kind));
        EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -")) << kind;
        const auto decoded = FfmpegFrames(path, 352, 288);
        ASSERT_EQ(decoded.size(), 16u);
        for (size_t f = 0; f < decoded.size(); ++f)
            EXPECT_GT(FramePsnr(decoded[f], r.recon.at(static_cast<long long>(f))), 45) << kind << " " << f;
        RemoveStream(path);
    }
}

TEST(MpegEncoderEngine, SliceRowsOfInterlacedPictures)
{
    struct SCase
    {
        int width, height, rows;
    };
    for (const SCase& c : {SCase{720, 576, 36}, SCase{720, 480, 30}, SCase{720, 486, 32}}) {
        const auto frames = FfmpegPictures("noise" + std::to_string(c.height),
                                           "-f lavfi -i \"testsrc2=size=720x" + std::to_string(c.height) +
                                               ":rate=25,format=yuv420p\"",
                                           c.width, c.height, 1);
        ASSERT_EQ(frames.size(), 1u);
        const SEncodeResult r = EncodePictures(frames, eMpegPresetDvd, c.width, c.height);
        int slices = 0, last = 0;
        for (const auto& [at, code] : StartCodes(r.stream))
            if (code >= 1 && code <= 0xAF) {
                EXPECT_EQ(code, last + 1);
                last = code;
                ++slices;
            }
        EXPECT_EQ(slices, c.rows);
        if (HaveFfmpeg()) {
            const auto path = SaveStream(r, "rows");
            EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -xerror -i '" + path.string() + "' -f null -"));
            const auto decoded = FfmpegFrames(path, c.width, c.height);
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_GT(FramePsnr(decoded[0], r.recon.at(0)), 45);
            RemoveStream(path);
        }
    }
}

// Copied pictures keep their bytes; the first GOP copied after coded pictures is marked closed, as
// a copy leaves out the B pictures an open GOP shows before its I picture, and nothing is broken.
TEST(MpegEncoderEngine, PassedThroughPicturesKeepTheirBytesAndTheFirstCopiedGopIsClosed)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const int w = 720, h = 576;
    auto dvd = TestFolder("encoder") / "pal-dvd.m2v";
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i \"testsrc2=size=720x576:rate=25\" -frames:v 9 -target pal-dvd -f mpeg2video",
                               dvd));
    const auto bytes = ReadFileBytes(dvd);
    // The coded pictures of that stream: from a picture start code to the next picture, GOP,
    // sequence header or sequence end.
    std::vector<std::vector<uint8_t>> pictures;
    const auto codes = StartCodes(bytes);
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].second != 0)
            continue;
        size_t end = bytes.size();
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[j].second == 0 || codes[j].second == 0xB8 || codes[j].second == 0xB3 || codes[j].second == 0xB7) {
                end = codes[j].first;
                break;
            }
        pictures.emplace_back(bytes.begin() + static_cast<long>(codes[i].first), bytes.begin() + static_cast<long>(end));
    }
    ASSERT_GE(pictures.size(), 9u);
    const auto frames = PanPictures(w, h, 6);
    SEncodeResult result;
    SMpegEncoderParams params;
    params.kind = eMpegPresetDvd;
    params.width = w;
    params.height = h;
    CTestPictures source(frames, w, h);
    CTestSink sink(result, w, h);
    CMpegEncoderEngine engine(params, &source, &sink);
    engine.Start(0);
    sink.buffer = engine.VideoBuffer();
    for (int i = 0; i < 3; ++i)
        engine.EncodeStep(1, 0);
    engine.SwitchMode(0);
    // A picture too short to hold its header, or without a start code, is refused.
    const uint8_t shortPicture[4] = {0, 0, 1, 0};
    engine.PushCompressedPicture(shortPicture, 4);
    engine.PushCompressedPicture(pictures[1].data(), 3);
    for (const auto& p : pictures)
        engine.PushCompressedPicture(p.data(), static_cast<int>(p.size()));
    engine.SwitchMode(1);
    source.m_base = 3;
    for (int i = 0; i < 3; ++i)
        engine.EncodeStep(1, 0);
    engine.Close();
    const auto& s = result.stream;
    for (const auto& p : pictures)
        EXPECT_NE(std::search(s.begin(), s.end(), p.begin(), p.end()), s.end());
    std::vector<std::pair<int, int>> gopFlags; // closed, broken
    for (const auto& [at, code] : StartCodes(s))
        if (code == 0xB8)
            gopFlags.emplace_back(BitsAt(s, at * 8 + 57, 1), BitsAt(s, at * 8 + 58, 1));
    ASSERT_GE(gopFlags.size(), 3u);
    EXPECT_EQ(gopFlags.front(), std::make_pair(1, 0));
    EXPECT_EQ(gopFlags[1], std::make_pair(1, 0)); // the first passed-through GOP
    EXPECT_EQ(gopFlags.back(), std::make_pair(1, 0)); // coding starts again with a closed GOP
    const auto path = SaveStream(result, "passthrough");
    EXPECT_TRUE(RunTool("ffmpeg -nostdin -v error -i '" + path.string() + "' -f null -"));
    EXPECT_EQ(FfmpegFrames(path, w, h).size(), 3 + pictures.size() + 3);
    RemoveStream(path);
}
