#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/MpegFrameSource.h"
#include "Main/media/readers/MpegReader.h"
#include "Platform/base/TextCodec.h"
#include "tests/media/video/MpegTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 176, kHeight = 144, kRate = 25;

struct SStream
{
    const char* name;
    const char* arguments; // ffmpeg arguments; the output file is appended
};
// Test names and listings show the case by name, not as the bytes of its pointers.
void PrintTo(const SStream& stream, std::ostream* out) { *out << stream.name; }

// Four seconds of a moving test picture, with a counter, at 25 frames per second.
const SStream kStreams[] = {
    {"mpeg1.mpg",
     "-f lavfi -i testsrc=size=176x144:rate=25:duration=4 -f lavfi -i sine=frequency=440:duration=4 "
     "-c:v mpeg1video -q:v 2 -g 12 -bf 2 -c:a mp2 -b:a 128k -f mpeg"},
    {"mpeg2.m2v", "-f lavfi -i testsrc=size=176x144:rate=25:duration=4 -c:v mpeg2video -q:v 2 -g 15 -bf 2 "
                  "-f mpeg2video"},
    // A camcorder-style stream whose first time code is one hour in.
    {"timecode.mpg", "-f lavfi -i testsrc=size=176x144:rate=25:duration=4 -c:v mpeg2video -q:v 2 -g 12 -bf 2 "
                     "-timecode 01:00:00:00 -f vob"},
};

std::filesystem::path MakeStream(const SStream& s)
{
    auto path = TestFolder("mpegreader") / s.name;
    if (!MakeWithFfmpeg(s.arguments, path))
        return {};
    return path;
}

double FfprobeDurationMs(const std::filesystem::path& path)
{
    std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                          "stream=nb_read_frames -of csv=p=0 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int frames = -1;
    if (std::fscanf(pipe, "%d", &frames) != 1)
        frames = -1;
    ::pclose(pipe);
    return frames * 1000.0 / kRate;
}

// Index of ffmpeg's frame that best matches the luma plane, and its PSNR.
int BestMatch(const std::vector<std::vector<uint8_t>>& frames, const uint8_t* y, int pitch, double* psnr)
{
    int best = -1;
    *psnr = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t> ours(static_cast<size_t>(kWidth) * kHeight);
        for (int row = 0; row < kHeight; ++row)
            std::copy(y + row * pitch, y + row * pitch + kWidth, ours.begin() + row * kWidth);
        double p = Psnr(ours.data(), frames[i].data(), ours.size());
        if (p > *psnr) {
            *psnr = p;
            best = static_cast<int>(i);
        }
    }
    return best;
}

class MpegReaderStreams : public ::testing::TestWithParam<SStream>
{
};

} // namespace

TEST_P(MpegReaderStreams, DurationAndSeeksMatchFfmpeg)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = MakeStream(GetParam());
    ASSERT_FALSE(path.empty());
    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    EXPECT_NEAR(reader.GetDuration(), FfprobeDurationMs(path), 1000.0 / kRate);
    int w = 0, h = 0;
    ASSERT_EQ(reader.GetFrameSize(&w, &h), 0);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);

    const auto frames = FfmpegFrames(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), 100u);
    ASSERT_EQ(reader.SetOutputFormat(0, 0, 0), 0);
    reader.EnableAudio(false);
    // Times inside GOPs, on their edges, before and after B pictures, and near the end.
    for (int ms : {40, 120, 440, 480, 520, 1000, 1760, 2000, 2520, 3000, 3600}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(reader.SeekAndDecode(ms, false), 0);
        uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
        ASSERT_EQ(reader.GetDecodedPlanes(&y, &u, &v, true), 0);
        double psnr = 0;
        const int best = BestMatch(frames, y, reader.Decoder()->ScaledWidth(), &psnr);
        EXPECT_EQ(best, ms * kRate / 1000);
        EXPECT_GE(psnr, 40.0);
    }
}

// A piece split off a clip opens on the clip's measurement of the file: the same length and the
// same pictures as a reader that measured it, byte for byte; a measurement of a file of another size
// is not taken.
TEST_P(MpegReaderStreams, AnotherReadersMeasureShowsTheSamePictures)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = MakeStream(GetParam());
    ASSERT_FALSE(path.empty());
    CMpegReader measured;
    ASSERT_EQ(measured.Open(path.c_str()), 0);
    const SMpegFileMeasure measure = measured.Measurement();
    ASSERT_GT(measure.duration, 0);
    const int64_t measuringBytes = measured.BytesRead();
    CMpegReader taking;
    ASSERT_EQ(taking.Open(path.c_str(), &measure), 0);
    EXPECT_EQ(taking.GetDuration(), measured.GetDuration());
    // Taken, not measured again: the file's far end is not read, and the reader holds the
    // measurement it was given, every field of it.
    EXPECT_LT(taking.BytesRead(), measuringBytes) << "the taking reader measured the file itself";
    const SMpegFileMeasure held = taking.Measurement();
    EXPECT_EQ(held.duration, measure.duration);
    EXPECT_EQ(held.fileSize, measure.fileSize);
    EXPECT_EQ(held.timeCodesUsable, measure.timeCodesUsable);
    EXPECT_EQ(held.timeline.dropFrame, measure.timeline.dropFrame);
    ASSERT_EQ(held.timeline.segments.size(), measure.timeline.segments.size());
    for (size_t i = 0; i < held.timeline.segments.size(); ++i) {
        const SMpegSegment &a = held.timeline.segments[i], &b = measure.timeline.segments[i];
        EXPECT_EQ(a.position, b.position) << i;
        EXPECT_EQ(a.firstFrame, b.firstFrame) << i;
        EXPECT_EQ(a.startHalf, b.startHalf) << i;
        EXPECT_EQ(a.halves, b.halves) << i;
    }

    const size_t bytes = 4 * static_cast<size_t>(kWidth) * kHeight;
    std::vector<uint8_t> expected(bytes), shown(bytes);
    for (CMpegReader* r : {&measured, &taking}) {
        ASSERT_EQ(r->SetOutputFormat(0, 0, 0), 0);
        r->EnableAudio(false);
    }
    for (int ms : {0, 520, 2520, 3600, 1000}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(measured.SeekAndDecode(ms, false), 0);
        ASSERT_EQ(taking.SeekAndDecode(ms, false), 0);
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_EQ(measured.DecodeFrame(nullptr, expected.data(), nullptr, 0), 0);
            ASSERT_EQ(taking.DecodeFrame(nullptr, shown.data(), nullptr, 0), 0);
            ASSERT_TRUE(shown == expected) << "frame " << frame << " after the seek";
            int a = -1, b = -2;
            measured.GetCurrentTime(&a);
            taking.GetCurrentTime(&b);
            EXPECT_EQ(a, b);
        }
    }

    SMpegFileMeasure other = measure;
    other.fileSize += 2048;
    other.duration = 1;
    other.timeline.segments.clear();
    CMpegReader remeasuring;
    ASSERT_EQ(remeasuring.Open(path.c_str(), &other), 0);
    EXPECT_EQ(remeasuring.GetDuration(), measured.GetDuration());
    EXPECT_EQ(remeasuring.Measurement().fileSize, measure.fileSize);
    EXPECT_EQ(remeasuring.Measurement().timeline.segments.size(), measure.timeline.segments.size());
    // A measurement that holds no length is no measurement either.
    SMpegFileMeasure empty;
    empty.fileSize = measure.fileSize;
    CMpegReader fromNothing;
    ASSERT_EQ(fromNothing.Open(path.c_str(), &empty), 0);
    EXPECT_EQ(fromNothing.GetDuration(), measured.GetDuration());
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegReaderStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST(MpegReader, OpenFailuresAndClampedSeeks)
{
    CMpegReader empty;
    int w = 0, h = 0;
    EXPECT_EQ(empty.GetFrameSize(&w, &h), E_FAIL);
    EXPECT_EQ(empty.SeekToFrame(0), E_FAIL);
    EXPECT_EQ(empty.SeekAndDecode(100, false), E_FAIL);
    EXPECT_EQ(empty.SetOutputFormat(1, 0, 0), 0);

    auto folder = TestFolder("mpegreader");
    CMpegReader missing;
    EXPECT_EQ(missing.Open((folder / "no-such-file.mpg").c_str()), 1);

    // Bytes without a sequence header.
    auto junk = folder / "junk.mpg";
    {
        std::ofstream out(junk, std::ios::binary);
        std::vector<char> bytes(100000, 0x55);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CMpegReader bad;
    EXPECT_EQ(bad.Open(junk.c_str()), E_FAIL);

    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto path = MakeStream(kStreams[2]);
    ASSERT_FALSE(path.empty());
    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    // Times count from the first time code (one hour in), and beyond the end they clamp.
    ASSERT_EQ(reader.SeekToFrame(2000), 0);
    int ms = -1;
    ASSERT_EQ(reader.GetCurrentTime(&ms), 0);
    EXPECT_EQ(ms, 2000);
    EXPECT_EQ(reader.SeekToFrame(1000000), reader.SeekToFrame(reader.GetDuration()));
    EXPECT_EQ(reader.SeekAndDecode(reader.GetDuration() + 1000, false), E_FAIL);
    double rate = 0;
    ASSERT_EQ(reader.GetFrameRate(&rate), 0);
    EXPECT_DOUBLE_EQ(rate, 25.0);
}

TEST(MpegFrameSources, ThumbnailsMatchFfmpegsFrame)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // 720 wide, so that a 100-pixel thumbnail decodes at 1/8 size.
    const SStream large{"large.mpg", "-f lavfi -i testsrc=size=720x576:rate=25:duration=2 -c:v mpeg2video -q:v 2 "
                                     "-g 12 -bf 2 -f vob"};
    auto path = MakeStream(large);
    ASSERT_FALSE(path.empty());
    const auto frames = FfmpegFrames(path, 720, 576);
    ASSERT_EQ(frames.size(), 50u);

    // ffmpeg's frame scaled to the thumbnail, in the same colour conversion, as the reference.
    auto reference = [&](int index, int tw, int th) {
        auto shot = TestFolder("mpegreader") / ("large-" + std::to_string(index) + "-" + std::to_string(tw) + ".rgb");
        MakeWithFfmpeg("-i '" + path.string() + "' -vf 'select=eq(n\\," + std::to_string(index) + "),scale=" +
                           std::to_string(tw) + ":" + std::to_string(th) + "' -frames:v 1 -f rawvideo -pix_fmt bgr24",
                       shot);
        return ReadFileBytes(shot);
    };
    auto pixels = [](CRasterImage& image) {
        uint8_t* bits = nullptr;
        image.Lock(&bits);
        std::vector<uint8_t> out;
        for (int row = 0; row < image.height; ++row)
            out.insert(out.end(), bits + row * image.pitch, bits + row * image.pitch + image.width * 3);
        image.Unlock();
        return out;
    };
    // Thumbnails of several shapes, none of them the decoder's size: never read past the planes
    // (the sanitizers watch), and look like ffmpeg's frame.
    for (auto [tw, th] : {std::pair{100, 80}, std::pair{160, 128}, std::pair{90, 120}}) {
        SCOPED_TRACE(tw);
        CMpegFirstFrameSource first;
        ASSERT_EQ(first.Open(path.c_str(), 0, nullptr), 1);
        EXPECT_EQ(first.width, 720);
        EXPECT_EQ(first.height, 576);
        EXPECT_NEAR(static_cast<double>(first.GetDuration()), 2000.0, 40.0);
        CRasterImage thumb(tw, th, 24);
        ASSERT_EQ(first.Read(&thumb), 1);
        auto ours = pixels(thumb);
        auto theirs = reference(0, tw, th);
        ASSERT_EQ(ours.size(), theirs.size());
        // A reduced decode of a sharp test picture against a filtered scaling: near, not equal.
        const double firstPsnr = Psnr(ours.data(), theirs.data(), ours.size());
        EXPECT_GE(firstPsnr, 15.0);
        auto later = reference(25, tw, th);
        EXPECT_GT(firstPsnr, Psnr(ours.data(), later.data(), ours.size()));

        CMpegSeekFrameSource seek;
        EXPECT_EQ(seek.SetStartFrame(1000), 0);
        ASSERT_EQ(seek.Open(path.c_str(), 0, nullptr), 1);
        EXPECT_EQ(seek.GetAudioInfo(nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
        EXPECT_EQ(seek.SetStartFrame(1000), 1);
        CRasterImage shot(tw, th, 24);
        ASSERT_EQ(seek.Read(&shot), 1);
        auto seekOurs = pixels(shot);
        auto seekTheirs = reference(25, tw, th);
        ASSERT_EQ(seekOurs.size(), seekTheirs.size());
        const double atTarget = Psnr(seekOurs.data(), seekTheirs.data(), seekOurs.size());
        EXPECT_GE(atTarget, 15.0);
        // And it is that frame, not a neighbour's.
        auto neighbour = reference(30, tw, th);
        EXPECT_GT(atTarget, Psnr(seekOurs.data(), neighbour.data(), seekOurs.size()));
    }
    // A failed seek is a failure, not a picture.
    CMpegSeekFrameSource late;
    ASSERT_EQ(late.Open(path.c_str(), 0, nullptr), 1);
    late.SetStartFrame(60000);
    CRasterImage shot(100, 80, 24);
    EXPECT_EQ(late.Read(&shot), 0);
}

// A name outside ASCII opens the same stream through the reader's and the frame sources' UTF-8 and
// wide forms, and their pictures are those of the same file under an ASCII name; a missing file
// under such a name is reported as missing.
TEST(MpegReader, NonAsciiNamesThroughBothForms)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto ascii = MakeStream(kStreams[0]);
    ASSERT_FALSE(ascii.empty());
    CTempFolder folder;
    // "Ünïcødé 写真.mpg" as the bytes on disk, and as the wide text a wide caller hands over.
    const std::string path = folder.Path("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F.mpg");
    const std::wstring wide = Utf8ToWide(folder.Path()) + L"/\u00DCn\u00EFc\u00F8d\u00E9 \u5199\u771F.mpg";
    std::filesystem::copy_file(ascii, path);

    CMpegReader reference;
    ASSERT_EQ(reference.Open(ascii.c_str()), 0);
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form ? "reader, wide" : "reader, UTF-8");
        CMpegReader reader;
        ASSERT_EQ(form ? reader.Open(wide.c_str()) : reader.Open(path.c_str()), 0);
        int w = 0, h = 0;
        ASSERT_EQ(reader.GetFrameSize(&w, &h), 0);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(h, kHeight);
        EXPECT_EQ(reader.GetDuration(), reference.GetDuration());
    }

    // The picture a frame source opened by `open` gives at half size, row by row.
    auto picture = [](CMpegFrameSource& source, const std::function<int(CMpegFrameSource&)>& open) {
        std::vector<uint8_t> rows;
        if (open(source) != 1 || source.width != kWidth || source.height != kHeight)
            return rows;
        if (auto* seek = dynamic_cast<CMpegSeekFrameSource*>(&source))
            seek->SetStartFrame(1000);
        CRasterImage image(kWidth / 2, kHeight / 2, 24);
        if (source.Read(&image) != 1)
            return rows;
        for (int y = 0; y < image.height; ++y)
            rows.insert(rows.end(), image.pixels + y * image.pitch, image.pixels + y * image.pitch + image.width * 3);
        return rows;
    };
    struct SCase
    {
        const char* name;
        std::function<std::unique_ptr<CMpegFrameSource>()> make;
    };
    const SCase cases[] = {
        {"first frame", [] { return std::make_unique<CMpegFirstFrameSource>(); }},
        {"seek", [] { return std::make_unique<CMpegSeekFrameSource>(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = picture(*c.make(), [&](CMpegFrameSource& s) { return s.Open(ascii.c_str(), 0, nullptr); });
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(picture(*c.make(), [&](CMpegFrameSource& s) { return s.Open(path.c_str(), 0, nullptr); }), expected);
        EXPECT_EQ(picture(*c.make(), [&](CMpegFrameSource& s) { return s.Open(wide.c_str(), 0, nullptr); }), expected);
        EXPECT_EQ(c.make()->Open((path + ".gone").c_str(), 0, nullptr), 0);
        EXPECT_EQ(c.make()->Open((wide + L".gone").c_str(), 0, nullptr), 0);
    }
    CMpegReader missing;
    EXPECT_EQ(missing.Open((path + ".gone").c_str()), 1);
    EXPECT_EQ(missing.Open((wide + L".gone").c_str()), 1);
}
