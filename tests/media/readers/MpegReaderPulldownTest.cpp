// Pulled-down film made by mpeg2enc (time codes counting coded pictures) and multiplexed by mplex:
// the duration counts every field ffprobe decodes, and a seek to each picture's first frame shows it.
#include "Main/media/readers/MpegFrameSource.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/readers/MpegTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFolder = std::string(TAVELOR_FIXTURES) + "/mpeg/pulldown/";
constexpr int kWidth = 64, kHeight = 64;
constexpr double kFieldMs = 1001.0 / 60; // fields of 29.97 frames a second

// A line of pulldown.txt: ffprobe's figures for one file.
struct SProbed
{
    int pictures = 0, repeated = 0;
    std::vector<int> fields; // of each picture in display order
};

SProbed Probed(const std::string& name)
{
    std::ifstream in(kFolder + "pulldown.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string file, duration, fields;
        SProbed p;
        if (!(words >> file >> p.pictures >> p.repeated >> duration >> fields) || file != name)
            continue;
        std::istringstream list(fields);
        for (std::string f; std::getline(list, f, ',');)
            p.fields.push_back(std::stoi(f));
        return p;
    }
    return {};
}

class MpegReaderPulldown : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(MpegReaderPulldown, DurationCountsEveryFieldShown)
{
    const std::string name = GetParam();
    const SProbed probed = Probed(name);
    ASSERT_EQ(probed.pictures, 48);
    ASSERT_EQ(static_cast<int>(probed.fields.size()), probed.pictures);
    const int fields = std::accumulate(probed.fields.begin(), probed.fields.end(), 0);
    ASSERT_EQ(fields, 2 * probed.pictures + probed.repeated);
    const double expected = fields * kFieldMs;

    CMpegReader reader;
    ASSERT_EQ(reader.Open((kFolder + name).c_str()), 0);
    EXPECT_NEAR(reader.GetDuration(), expected, 1.0);
    CMpegFirstFrameSource first;
    ASSERT_EQ(first.Open((kFolder + name).c_str(), 0, nullptr), 1);
    EXPECT_NEAR(static_cast<double>(first.GetDuration()), expected, 1.0);
}

TEST_P(MpegReaderPulldown, ASeekToEachPicturesFirstFrameShowsIt)
{
    const std::string name = GetParam();
    const SProbed probed = Probed(name);
    ASSERT_EQ(static_cast<int>(probed.fields.size()), 48);
    CMpegReader reader;
    ASSERT_EQ(reader.Open((kFolder + name).c_str()), 0);
    ASSERT_EQ(reader.SetOutputFormat(0, 3, kWidth), 0);
    reader.EnableAudio(false);
    auto next = [&](std::vector<uint8_t>* picture) {
        picture->assign(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 0); // planar 4:2:0
        return reader.DecodeFrame(nullptr, picture->data(), nullptr, 0);
    };
    // Played through: one picture each, as many as ffprobe decodes, neighbours different.
    std::vector<std::vector<uint8_t>> played;
    std::vector<uint8_t> picture;
    while (played.size() < 100 && next(&picture) == 0)
        played.push_back(picture);
    ASSERT_EQ(played.size(), probed.fields.size());
    for (size_t k = 1; k < played.size(); ++k)
        ASSERT_NE(played[k], played[k - 1]) << k;

    // A picture starting on a frame's second field is first seen in the next frame.
    int startField = 0;
    for (size_t k = 0; k < played.size(); ++k) {
        const int frame = (startField + 1) / 2;
        const int ms = static_cast<int>(std::ceil(frame * 1001.0 / 30));
        SCOPED_TRACE("picture " + std::to_string(k) + " at " + std::to_string(ms) + " ms");
        ASSERT_EQ(reader.SeekAndDecode(ms, false), 0);
        ASSERT_EQ(next(&picture), 0);
        EXPECT_EQ(picture, played[k]);
        startField += probed.fields[k];
    }
}

// With the frame clock (a movie's or a player's frames at 29.97), each call is a frame: it shows
// the picture shown at the frame's start, a three-field picture in two frames, 60 frames for the
// 120 fields; after a seek into a three-field picture's second frame the frames go on from there.
TEST_P(MpegReaderPulldown, TheFrameClockShowsEachFrameThePictureOfItsTime)
{
    const std::string name = GetParam();
    const SProbed probed = Probed(name);
    ASSERT_EQ(static_cast<int>(probed.fields.size()), 48);
    std::vector<int> pictureAtHalf; // by ffprobe's fields
    for (size_t k = 0; k < probed.fields.size(); ++k)
        pictureAtHalf.insert(pictureAtHalf.end(), static_cast<size_t>(probed.fields[k]), static_cast<int>(k));
    auto play = [&](CMpegReader& reader, bool clock, int most) {
        reader.SetFrameClock(clock);
        std::vector<std::vector<uint8_t>> shown;
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
        while (static_cast<int>(shown.size()) < most && reader.DecodeFrame(nullptr, picture.data(), nullptr, 0) == 0)
            shown.push_back(picture);
        return shown;
    };
    CMpegReader reader;
    ASSERT_EQ(reader.Open((kFolder + name).c_str()), 0);
    ASSERT_EQ(reader.SetOutputFormat(0, 3, kWidth), 0);
    reader.EnableAudio(false);
    const std::vector<std::vector<uint8_t>> pictures = play(reader, false, 100);
    ASSERT_EQ(pictures.size(), probed.fields.size());

    for (const int fromFrame : {0, 5, 6}) {
        SCOPED_TRACE("from frame " + std::to_string(fromFrame));
        ASSERT_EQ(reader.SeekAndDecode(static_cast<int>(std::ceil(fromFrame * 1001.0 / 30)), false), 0);
        const std::vector<std::vector<uint8_t>> frames = play(reader, true, 100);
        ASSERT_EQ(static_cast<int>(frames.size()), static_cast<int>(pictureAtHalf.size()) / 2 - fromFrame);
        for (size_t k = 0; k < frames.size(); ++k) {
            const int due = pictureAtHalf[2 * (static_cast<size_t>(fromFrame) + k)];
            EXPECT_EQ(frames[k], pictures[static_cast<size_t>(due)]) << "frame " << fromFrame + k << ", picture " << due;
        }
    }
}

TEST(MpegClockOfPictures, SecondsAreTheDisplaysAndPicturesFollowTheCadence)
{
    // 24 pictures a second on a 29.97 display: 3, 2, 3, 2 fields, or 2, 3, 2, 3.
    for (bool roundUp : {true, false}) {
        SCOPED_TRACE(roundUp);
        CMpegClock clock(4);
        clock.SetTimeCodeRate(24, roundUp);
        const uint32_t oneSecondFivePictures = (1u << 8) | (5u << 2); // the GOP word's layout
        EXPECT_EQ(clock.FrameOfTimeCode(oneSecondFivePictures, false), 29);
        EXPECT_EQ(clock.TimeCodeOfFrame(29, false), oneSecondFivePictures);
        for (int64_t frame = 0; frame < 100; ++frame) {
            const int64_t length = clock.HalvesOfFrame(frame + 1) - clock.HalvesOfFrame(frame);
            EXPECT_EQ(length, (frame % 2 == 0) == roundUp ? 3 : 2) << frame;
            EXPECT_EQ(clock.FrameAtHalf(clock.HalvesOfFrame(frame)), frame);
            EXPECT_EQ(clock.FrameAtHalf(clock.HalvesOfFrame(frame) + 1), frame);
        }
        EXPECT_EQ(clock.HalvesOfFrame(48), 120);
    }
}

INSTANTIATE_TEST_SUITE_P(Mpeg2enc, MpegReaderPulldown,
                         ::testing::Values("pulldown-t.m2v", "pulldown-t.mpg", "pulldown-t-closed.m2v",
                                           "pulldown-t-closed.mpg", "pulldown-b.m2v", "pulldown-b.mpg",
                                           "pulldown-b-closed.m2v", "pulldown-b-closed.mpg"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-' || c == '.')
                                     c = '_';
                             return n;
                         });
