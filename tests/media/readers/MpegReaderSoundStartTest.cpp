// The sound of a program stream plays at its own time stamps against the pictures: from the start
// and after seeks, also where it starts well after or before the first picture.
#include "Main/media/readers/MpegReader.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

TEST(MpegReaderSound, PlaysAtItsOwnStampsFromTheStartAndAfterSeeks)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg missing";
    // A tone that rises over the first second, so that any shift shows. The muxer starts the sound
    // a little before the first picture; the other files move it by whole tenths of a second.
    struct SFile
    {
        const char* name;
        const char* videoOffset; // -itsoffset of the pictures and of the sound
        const char* soundOffset;
        const char* options;
        double soundLead; // the sound's start before the first picture's (s), within 30 ms
    };
    const SFile files[] = {
        {"tone.mpg", "0", "0", "-c:v mpeg1video -q:v 4 -f mpeg", 0.0},
        {"tone-late.vob", "0", "0.3", "-c:v mpeg2video -g 12 -bf 2 -q:v 4 -f vob", -0.3},
        {"tone-early.mpg", "0.33", "0", "-c:v mpeg1video -q:v 4 -f mpeg", 0.33},
    };
    // Where reading starts (ms into the clip): after Open, and after seeks. A seek that is not
    // exact lands inside a picture (1200-1240 ms, 2400-2440 ms): the sound starts at the time asked
    // for, not with the picture's start nor the next one's.
    struct SStart
    {
        const char* what;
        int ms;
        bool exact;
    };
    const SStart starts[] = {
        {"opened", -1, false}, {"inside a picture", 1210, false}, {"back to the start", 0, true},
        {"late inside a picture", 2433, false}};
    constexpr int kRate = 48000;
    for (const SFile& f : files) {
        SCOPED_TRACE(f.name);
        const auto dir = TestFolder("mpegsoundstart");
        const auto video = dir / f.name;
        auto pcm = video;
        pcm += ".clock.raw";
        ASSERT_TRUE(MakeWithFfmpeg(std::string("-threads 1 -itsoffset ") + f.videoOffset +
                                       " -f lavfi -i testsrc2=size=176x144:rate=25 -itsoffset " + f.soundOffset +
                                       " -f lavfi -i 'sine=frequency=441.7:sample_rate=48000,afade=t=in:d=1' "
                                       "-t 3.5 -ac 2 -fps_mode passthrough -fflags +bitexact -flags:v +bitexact "
                                       "-c:a mp2 -b:a 192k " + f.options,
                                   video));
        // ffmpeg's decode of the sound on the file's clock: sample n at n / rate.
        ASSERT_TRUE(MakeWithFfmpeg("-copyts -i '" + video.string() +
                                       "' -vn -ac 2 -af aresample=async=1:first_pts=0 -f s16le",
                                   pcm));
        const std::vector<uint8_t> bytes = ReadFileBytes(pcm);
        const auto* theirs = reinterpret_cast<const int16_t*>(bytes.data());
        const auto theirCount = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        const double pictures = StartTime(video, "v");
        ASSERT_NEAR(pictures - StartTime(video, "a"), f.soundLead, 0.03);

        CMpegReader reader;
        ASSERT_EQ(reader.Open(video.string().c_str()), 0);
        ASSERT_EQ(reader.SetOutputFormat(0, 0, 0), 0);
        int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
        ASSERT_EQ(reader.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels), 0);
        ASSERT_EQ(rate, kRate);
        ASSERT_EQ(channels, 2);
        // As a video clip plays it: a key frame first, then a picture and a frame's sound per call.
        constexpr int kPortion = 2 * 1920;
        ASSERT_EQ(reader.SetAudioOutput(kPortion, 4), 0);
        reader.DecodeKeyFrame();
        std::vector<int16_t> block(kPortion);
        std::vector<uint8_t> picture(176 * 144 * 4);
        for (const SStart& s : starts) {
            SCOPED_TRACE(s.what);
            if (s.ms >= 0) {
                ASSERT_EQ(reader.SeekAndDecode(s.ms, s.exact), 0);
            }
            std::vector<int16_t> ours;
            for (int i = 0; i < 12; ++i) {
                int decoded = 0;
                ASSERT_EQ(reader.DecodeFrame(&decoded, picture.data(), block.data(), 1), 0);
                ours.insert(ours.end(), block.begin(), block.end());
            }
            // Where ffmpeg has the sample the clip plays at that time; the reader's samples are
            // ffmpeg's from there, give or take a sample of rounding.
            const auto due = 2 * std::llround((pictures + std::max(s.ms, 0) / 1000.0) * kRate);
            int bestWorst = 1 << 20;
            std::ptrdiff_t bestShift = 0;
            for (std::ptrdiff_t shift = -6; shift <= 6; shift += 2) {
                const std::ptrdiff_t from = due + shift;
                ASSERT_GE(from, 0);
                ASSERT_LE(from + static_cast<std::ptrdiff_t>(ours.size()), theirCount);
                int worst = 0;
                for (std::size_t i = 0; i < ours.size(); ++i)
                    worst = std::max(worst, std::abs(ours[i] - theirs[from + static_cast<std::ptrdiff_t>(i)]));
                if (worst < bestWorst)
                    bestWorst = worst, bestShift = shift;
            }
            EXPECT_LE(bestWorst, 2) << "no match within 3 sample pairs of where the sound is due (closest "
                                    << bestShift / 2 << " pairs off, " << bestWorst << " apart)";
            EXPECT_LE(std::abs(bestShift), 2);
        }
    }
}
