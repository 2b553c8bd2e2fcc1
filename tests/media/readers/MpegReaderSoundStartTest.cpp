// The sound played from the start of a program stream begins where ffmpeg's decode of its audio
// begins, so that it keeps its place against the pictures.
#include "Main/media/readers/MpegReader.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double StartTime(const std::filesystem::path& path, const char* stream)
{
    const std::string command = std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries stream=start_time -of csv=p=0 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[64] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    if (pipe)
        ::pclose(pipe);
    return read ? std::atof(line) : -1;
}

} // namespace

TEST(MpegReaderSound, StartsWithTheFirstAudioFrame)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg missing";
    const auto dir = TestFolder("mpegsoundstart");
    const auto video = dir / "tone.mpg", pcm = dir / "tone.raw";
    // A tone that rises over the first second, so that any shift of the start shows.
    ASSERT_TRUE(MakeWithFfmpeg("-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i "
                               "'sine=frequency=441.7:sample_rate=48000,afade=t=in:d=1' -t 2 -ac 2 "
                               "-c:v mpeg1video -q:v 4 -c:a mp2 -b:a 192k -f mpeg",
                               video));
    ASSERT_TRUE(MakeWithFfmpeg("-i '" + video.string() + "' -vn -ac 2 -f s16le", pcm));
    const std::vector<uint8_t> bytes = ReadFileBytes(pcm);
    const auto* theirs = reinterpret_cast<const int16_t*>(bytes.data());
    // The muxer starts the audio less than a frame before the first picture; the reader plays the
    // audio from its first frame on.
    const double lead = StartTime(video, "v:0") - StartTime(video, "a:0");
    ASSERT_GE(lead, 0.0);
    ASSERT_LT(lead, 1152 / 48000.0);

    CMpegReader reader;
    ASSERT_EQ(reader.Open(video.string().c_str()), 0);
    ASSERT_EQ(reader.SetOutputFormat(0, 0, 0), 0);
    int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
    ASSERT_EQ(reader.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels), 0);
    ASSERT_EQ(rate, 48000);
    ASSERT_EQ(channels, 2);
    // As a video clip plays it: a key frame first, then a picture and a frame's sound per call;
    // and again after a seek back to the start.
    constexpr int kPortion = 2 * 1920;
    ASSERT_EQ(reader.SetAudioOutput(kPortion, 4), 0);
    reader.DecodeKeyFrame();
    std::vector<int16_t> block(kPortion);
    std::vector<uint8_t> picture(176 * 144 * 4);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "opened" : "sought back");
        if (pass == 1) {
            ASSERT_EQ(reader.SeekAndDecode(0, false), 0);
        }
        std::vector<int16_t> ours;
        for (int i = 0; i < 10; ++i) {
            int decoded = 0;
            ASSERT_EQ(reader.DecodeFrame(&decoded, picture.data(), block.data(), 1), 0);
            ours.insert(ours.end(), block.begin(), block.end());
        }
        ASSERT_GE(bytes.size() / 2, ours.size());
        int worst = 0;
        size_t firstBad = ours.size();
        for (size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(ours[i] - theirs[i]);
            if (d > 2 && firstBad == ours.size())
                firstBad = i;
            worst = std::max(worst, d);
        }
        EXPECT_LE(worst, 2) << "first differing sample pair " << firstBad / 2;
    }
}
