// Seeks by time in variable-rate streams, whose header carries the largest bit rate it can hold (as
// ffmpeg writes it), and in constant-rate ones: each kind of seek lands where it should anywhere in
// the file, and reads a bounded number of bytes (the reader counts them), not the file up to the
// target.
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kWidth = 176, kHeight = 144;
constexpr int kFrames = 750; // 30 s at 25 frames per second
// Probing the time codes reads a few blocks; landing on a frame decodes the references from a GOP
// before it, up to a second of the stream. Here a second is at most about 300 KB (checked on each
// file, whose sizes the encoder's build and processor decide).
constexpr int64_t kMostBytesPerSeek = 24 * 40960;
constexpr size_t kMostBytesPerSecond = 320 * 1024;

// The most bytes of the file that 25 pictures in a row (a second) take, by their start codes.
size_t LargestSecond(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0)
            starts.push_back(i);
    size_t largest = 0;
    for (size_t i = 0; i + 25 < starts.size(); ++i)
        largest = std::max(largest, starts[i + 25] - starts[i]);
    return largest;
}

struct SClip
{
    const char* name;
    const char* arguments;
    bool variableRate;
};
void PrintTo(const SClip& clip, std::ostream* out) { *out << clip.name; }

// A sharp test picture for 15 s, then the same with strong noise: a rate that changes tenfold.
#define PICTURES "-f lavfi -i \"testsrc=size=176x144:rate=25:duration=30," \
                 "noise=alls=40:allf=t:all_seed=7:enable='gte(t,15)'\" "
const SClip kClips[] = {
    {"vbr.m2v", PICTURES "-c:v mpeg2video -q:v 3 -g 12 -bf 2 -f mpeg2video", true},
    {"cbr.vob", PICTURES "-c:v mpeg2video -b:v 1500k -minrate 1500k -maxrate 1500k -bufsize 1000k -g 12 -bf 2 -f vob",
     false},
};
#undef PICTURES

class MpegReaderSeekCost : public ::testing::TestWithParam<SClip>
{
};

} // namespace

TEST_P(MpegReaderSeekCost, SeeksLandAndReadLittle)
{
    // The picture shown at a time, the key frame at or before it, the GOP at or after it: each
    // found from the time codes, wherever the rate puts the time in the file.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const SClip& clip = GetParam();
    const auto path = TestFolder("mpegreader-seekcost") / clip.name;
    ASSERT_TRUE(MakeWithFfmpeg(clip.arguments, path));
    const auto frames = FfmpegFrames(path, kWidth, kHeight);
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    ASSERT_LE(LargestSecond(ReadFileBytes(path)), kMostBytesPerSecond)
        << "a second of the file is larger than the budget allows for";

    CMpegReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), 0);
    ASSERT_EQ(reader.SetOutputFormat(0, 3, kWidth), 0);
    reader.EnableAudio(false);
    // The premise: the header's rate says nothing of a variable-rate file.
    if (clip.variableRate) {
        EXPECT_EQ(reader.Decoder()->BitRateValue(), 0x3FFFF);
    }
    // The frame the next DecodeFrame shows, among ffmpeg's frames near the one expected.
    auto shown = [&](int near) {
        std::vector<uint8_t> picture(kWidth * kHeight * 3 / 2 + 64);
        if (reader.DecodeFrame(nullptr, picture.data(), nullptr, 0) != 0)
            return -1;
        double psnr = 0;
        const size_t from = static_cast<size_t>(std::max(0, near - 80)), to = static_cast<size_t>(near + 80);
        const int index = IdentifyFrame(frames, picture.data(), kWidth, kHeight, &psnr, from, to);
        return psnr >= 30 ? index : -2;
    };
    for (int target : {30, 200, 370, 380, 500, 640, 700, 745, 60}) {
        SCOPED_TRACE("frame " + std::to_string(target));
        const int ms = target * 40;

        int64_t before = reader.BytesRead();
        ASSERT_EQ(reader.SeekAndDecode(ms, false), 0);
        EXPECT_LE(reader.BytesRead() - before, kMostBytesPerSeek) << "to the picture shown";
        EXPECT_EQ(shown(target), target);

        before = reader.BytesRead();
        ASSERT_EQ(reader.SeekAndDecode(ms, true), 0);
        EXPECT_LE(reader.BytesRead() - before, kMostBytesPerSeek) << "to the key frame";
        const int key = shown(target);
        EXPECT_LE(key, target);
        EXPECT_GE(key, target - 50) << "more than two seconds early";

        if (target > kFrames - 12)
            continue; // no GOP starts at or after it
        before = reader.BytesRead();
        ASSERT_EQ(reader.SeekToFrame(ms), 0);
        EXPECT_LE(reader.BytesRead() - before, kMostBytesPerSeek) << "to the GOP";
        // The GOP's I picture: at or after the target, within a GOP and its leading B pictures.
        const int gop = shown(target);
        EXPECT_GE(gop, target);
        EXPECT_LE(gop, target + 14);
    }
}

INSTANTIATE_TEST_SUITE_P(Made, MpegReaderSeekCost, ::testing::ValuesIn(kClips), [](const auto& info) {
    std::string n = info.param.name;
    n[n.find('.')] = '_';
    return n;
});
