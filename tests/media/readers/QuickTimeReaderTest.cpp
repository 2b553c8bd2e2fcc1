#include "Main/media/readers/QuickTimeReader.h"

#include "Main/core/image/RasterImage.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;

double FramePsnr(const CRasterImage& picture, const SReferenceFrames& ref, size_t index)
{
    return Psnr(picture.pixels, picture.pitch, ref.Frame(index), kWidth * 4, kWidth, kHeight);
}

} // namespace

// A movie's frames come out in order, equal to ffmpeg's, and the count, duration and rate are
// the movie's; after the last frame reading fails.
TEST(QuickTimeReader, ReadsEveryFrame)
{
    for (const char* file : {"clip.mov", "silent.mov", "tracks.mov"})
    {
        SCOPED_TRACE(file);
        const SReferenceFrames ref = ReferenceFrames(file, kWidth, kHeight);
        CQuickTimeReader reader;
        ASSERT_EQ(reader.Open(MediaFixture(file).c_str(), 1), S_OK);
        EXPECT_EQ(reader.GetFrameCount(), 50) << "the longer of two video tracks is read";
        EXPECT_EQ(reader.GetDuration(), 2000);
        EXPECT_DOUBLE_EQ(reader.GetFrameRate(), 25.0);
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_EQ(reader.GetFrameSize(&width, &height), S_OK);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        CRasterImage picture(kWidth, kHeight, 32);
        EXPECT_EQ(reader.CopyLastFrame(&picture), E_FAIL) << "nothing drawn yet";
        for (size_t i = 0; i < ref.times.size(); ++i)
        {
            ASSERT_EQ(reader.ReadNextFrame(&picture), S_OK) << "frame " << i;
            EXPECT_GE(FramePsnr(picture, ref, i), 40.0) << "frame " << i;
        }
        EXPECT_EQ(reader.ReadNextFrame(&picture), E_FAIL);
        CRasterImage last(kWidth, kHeight, 32);
        ASSERT_EQ(reader.CopyLastFrame(&last), S_OK);
        EXPECT_GE(FramePsnr(last, ref, ref.times.size() - 1), 40.0);
    }
}

// Seek puts the index at rate x time, the next draw on the sample after index - 1, and refuses
// times past the end.
TEST(QuickTimeReader, SeekAndRender)
{
    const SReferenceFrames ref = ReferenceFrames("clip.mov", kWidth, kHeight);
    CQuickTimeReader reader;
    ASSERT_EQ(reader.Open(MediaFixture("clip.mov").c_str(), 1), S_OK);
    CRasterImage picture(kWidth, kHeight, 32);
    struct Case { int64_t ms; int64_t index; };
    for (const Case& c : {Case{1000, 25}, Case{520, 13}, Case{1990, 49}, Case{0, 0}, Case{39, 0}, Case{41, 1}})
    {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(reader.Seek(c.ms), S_OK);
        EXPECT_EQ(reader.GetFrameIndex(), c.index);
        ASSERT_EQ(reader.RenderCurrentFrame(&picture), S_OK);
        EXPECT_GE(FramePsnr(picture, ref, static_cast<size_t>(c.index)), 40.0);
        EXPECT_EQ(reader.GetFrameIndex(), c.index) << "rendering does not move on";
    }
    ASSERT_EQ(reader.Seek(1000), S_OK);
    ASSERT_EQ(reader.ReadNextFrame(&picture), S_OK);
    EXPECT_GE(FramePsnr(picture, ref, 25), 40.0);
    ASSERT_EQ(reader.ReadNextFrame(&picture), S_OK);
    EXPECT_GE(FramePsnr(picture, ref, 26), 40.0);
    EXPECT_EQ(reader.Seek(2000), E_FAIL);
    EXPECT_EQ(reader.Seek(-1), E_FAIL);
}

// At rates whose pictures do not start on whole 100-ns units (12, 29.97, 30 a second), a seek to
// any time inside the movie draws ffmpeg's picture shown at that time, by ReadNextFrame and by
// RenderCurrentFrame, which does not move on: the next ReadNextFrame draws it again, then the one
// after.
TEST(QuickTimeReader, SeekDrawsThePictureShownAtEveryRate)
{
    for (const char* file : {"rate-12.mov", "rate-30000.mov", "rate-30.mov"})
    {
        SCOPED_TRACE(file);
        const SReferenceFrames ref = ReferenceFrames(file, kWidth, kHeight);
        ASSERT_GE(ref.times.size(), 24u);
        CQuickTimeReader reader;
        ASSERT_EQ(reader.Open(MediaFixture(file).c_str(), 1), S_OK);
        CRasterImage rendered(kWidth, kHeight, 32);
        CRasterImage read(kWidth, kHeight, 32);
        int seeks = 0;
        for (int64_t ms = 5; ms < reader.GetDuration(); ms += 33)
        {
            const double at = ref.times.front() + ms / 1000.0;
            const size_t shown = ref.IndexAt(at);
            // Not within a millisecond of a picture's start, where rounding may take either.
            if (at - ref.times[shown] < 0.001 || (shown + 1 < ref.times.size() && ref.times[shown + 1] - at < 0.001))
                continue;
            SCOPED_TRACE(ms);
            ++seeks;
            ASSERT_EQ(reader.Seek(ms), S_OK);
            EXPECT_EQ(reader.GetFrameIndex(), static_cast<int64_t>(shown));
            ASSERT_EQ(reader.RenderCurrentFrame(&rendered), S_OK);
            EXPECT_GE(FramePsnr(rendered, ref, shown), 40.0) << "rendered, expected frame " << shown;
            ASSERT_EQ(reader.ReadNextFrame(&read), S_OK);
            EXPECT_GE(FramePsnr(read, ref, shown), 40.0) << "read, expected frame " << shown;
            if (shown + 1 < ref.times.size())
            {
                ASSERT_EQ(reader.ReadNextFrame(&read), S_OK);
                EXPECT_GE(FramePsnr(read, ref, shown + 1), 40.0) << "the frame after " << shown;
            }
        }
        EXPECT_GE(seeks, 50);
    }
}

// The sound track comes out as 16-bit stereo equal to ffmpeg's, in blocks of the read size;
// picture-only modes and movies without sound have none.
TEST(QuickTimeReader, Sound)
{
    const std::vector<uint8_t> expected = ReadWholeFile(MediaFixture("clip.mov") + ".st16");
    CQuickTimeReader reader;
    ASSERT_EQ(reader.Open(MediaFixture("clip.mov").c_str(), 0), S_OK);
    ASSERT_TRUE(reader.HasSound());
    WAVEFORMATEX format;
    ASSERT_EQ(reader.GetAudioFormat(&format), S_OK);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(reader.GetAudioFormat(nullptr), E_FAIL);
    EXPECT_EQ(reader.SetAudioReadSize(0), E_INVALIDARG);
    ASSERT_EQ(reader.SetAudioReadSize(4098), S_OK);
    std::vector<uint8_t> all;
    std::vector<uint8_t> block(CQuickTimeReader::kMaxAudioReadSize);
    for (int guard = 0; guard < 10000; ++guard)
    {
        int32_t bytes = -1;
        ASSERT_EQ(reader.ReadAudio(block.data(), &bytes), S_OK);
        ASSERT_LE(bytes, 4096);
        if (bytes == 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + bytes);
    }
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);

    // Seek moves the sound with the pictures.
    ASSERT_EQ(reader.Seek(1000), S_OK);
    int32_t bytes = 0;
    ASSERT_EQ(reader.ReadAudio(block.data(), &bytes), S_OK);
    EXPECT_EQ(bytes, 4096);

    CQuickTimeReader picturesOnly;
    ASSERT_EQ(picturesOnly.Open(MediaFixture("clip.mov").c_str(), 1), S_OK);
    EXPECT_FALSE(picturesOnly.HasSound());
    EXPECT_EQ(picturesOnly.SetAudioReadSize(4096), E_FAIL);
    EXPECT_EQ(picturesOnly.ReadAudio(block.data(), &bytes), E_FAIL);

    CQuickTimeReader silent;
    ASSERT_EQ(silent.Open(MediaFixture("silent.mov").c_str(), 2), S_OK);
    EXPECT_FALSE(silent.HasSound());
}

// A movie whose sound an edit list starts after its pictures or before them (the pictures then
// start late): the clip runs from the first picture to the end of the movie, the pictures keep
// their own rate, and the sound comes at its own time against them, from the start and after a
// seek: ffmpeg's decode on the movie's clock, silence where the movie has no sound.
TEST(QuickTimeReader, SoundThatDoesNotStartWithThePictures)
{
    struct SCase
    {
        const char* name;
        const char* picturesAt; // -itsoffset of each stream (s)
        const char* soundAt;
        double picturesStart; // where the first picture is on the movie's clock (s)
        int64_t durationMs;   // from the first picture to the end of the longer stream
    };
    // Each stream lasts 2 s: the later one runs on after the other has ended.
    const SCase cases[] = {
        {"late-sound.mov", "0", "0.3", 0.0, 2300},
        {"early-sound.mov", "0.32", "0", 0.32, 2000},
    };
    constexpr int kRate = 48000;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string dir = MediaFixtureDir();
        const std::string movie = dir + "/" + c.name;
        const std::string pcm = movie + ".clock.s16";
        const std::string make =
            std::string("cd '") + dir + "' && test -e '" + c.name + ".clock.s16' || { ffmpeg -nostdin -loglevel error -y -threads 1 -itsoffset " +
            c.picturesAt + " -f lavfi -i testsrc2=size=96x64:rate=25:duration=2 -itsoffset " + c.soundAt +
            " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 2 -fps_mode passthrough -fflags +bitexact "
            "-flags +bitexact -c:v libx264 -g 12 -crf 10 -pix_fmt yuv420p -c:a aac -b:a 96k '" + c.name +
            "' && ffmpeg -nostdin -loglevel error -y -copyts -i '" + c.name +
            "' -map 0:a -ac 2 -af aresample=async=1:first_pts=0 -f s16le '" + c.name + ".clock.s16'; }";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::vector<uint8_t> bytes = ReadWholeFile(pcm);
        const auto* theirs = reinterpret_cast<const int16_t*>(bytes.data());
        const auto theirCount = static_cast<std::ptrdiff_t>(bytes.size() / 2);

        CQuickTimeReader reader;
        ASSERT_EQ(reader.Open(movie.c_str(), 0), S_OK);
        EXPECT_EQ(reader.GetFrameCount(), 50);
        EXPECT_NEAR(reader.GetFrameRate(), 25.0, 0.01) << "the pictures at their own rate";
        EXPECT_NEAR(reader.GetDuration(), c.durationMs, 2);
        ASSERT_TRUE(reader.HasSound());
        // Where ffmpeg has the sample the clip plays at the time (ms from the first picture); ours
        // are ffmpeg's from there, give or take a sample of rounding.
        auto expectFrom = [&](int ms, const std::vector<int16_t>& ours) {
            const auto due = 2 * std::llround((c.picturesStart + ms / 1000.0) * kRate);
            int bestWorst = 1 << 20;
            for (std::ptrdiff_t shift = -4; shift <= 4; shift += 2)
            {
                const std::ptrdiff_t from = due + shift;
                if (from < 0 || from + static_cast<std::ptrdiff_t>(ours.size()) > theirCount)
                    continue;
                int worst = 0;
                for (size_t i = 0; i < ours.size(); ++i)
                    worst = std::max(worst, std::abs(ours[i] - theirs[from + static_cast<std::ptrdiff_t>(i)]));
                bestWorst = std::min(bestWorst, worst);
            }
            EXPECT_LE(bestWorst, 2) << "the sound at " << ms << " ms is not ffmpeg's at its time";
        };
        auto read = [&](size_t pairs) {
            std::vector<int16_t> ours;
            std::vector<int16_t> block(CQuickTimeReader::kMaxAudioReadSize / 2);
            while (ours.size() < 2 * pairs)
            {
                int32_t got = 0;
                if (reader.ReadAudio(block.data(), &got) != S_OK || got <= 0)
                    break;
                ours.insert(ours.end(), block.begin(), block.begin() + got / 2);
            }
            ours.resize(std::min(ours.size(), 2 * pairs));
            return ours;
        };
        ASSERT_EQ(reader.SetAudioReadSize(4096), S_OK);
        const std::vector<int16_t> opened = read(kRate / 2);
        ASSERT_EQ(opened.size(), static_cast<size_t>(kRate));
        expectFrom(0, opened);
        ASSERT_EQ(reader.Seek(1000), S_OK);
        const std::vector<int16_t> sought = read(kRate / 4);
        ASSERT_EQ(sought.size(), static_cast<size_t>(kRate / 2));
        expectFrom(1000, sought);
    }
}

// Files without a usable video track fail to open; a second Open does nothing; a movie shorter
// than a millisecond opens with a finite rate.
TEST(QuickTimeReader, OpenEdges)
{
    for (const char* bad : {"missing.mov", "tone.wav", "empty.wav"})
    {
        SCOPED_TRACE(bad);
        CQuickTimeReader reader;
        EXPECT_EQ(reader.Open(MediaFixture(bad).c_str(), 0), E_FAIL);
        CRasterImage picture(kWidth, kHeight, 32);
        EXPECT_EQ(reader.ReadNextFrame(&picture), E_FAIL);
    }
    CQuickTimeReader nullPath;
    EXPECT_EQ(nullPath.Open(nullptr, 0), E_FAIL);

    CQuickTimeReader reader;
    ASSERT_EQ(reader.Open(MediaFixture("clip.mov").c_str(), 1), S_OK);
    EXPECT_EQ(reader.Open(MediaFixture("silent.mov").c_str(), 0), S_OK);
    EXPECT_FALSE(reader.HasSound()) << "the second Open opened nothing";

    CQuickTimeReader tiny;
    ASSERT_EQ(tiny.Open(MediaFixture("tiny.mov").c_str(), 0), S_OK);
    EXPECT_EQ(tiny.GetDuration(), 0);
    EXPECT_EQ(tiny.GetFrameCount(), 1);
    EXPECT_DOUBLE_EQ(tiny.GetFrameRate(), 1000.0);
    CRasterImage picture(kWidth, kHeight, 32);
    EXPECT_EQ(tiny.ReadNextFrame(&picture), S_OK);
    EXPECT_EQ(tiny.ReadNextFrame(&picture), E_FAIL);
    EXPECT_EQ(tiny.Seek(0), E_FAIL) << "no time lies inside a movie of 0 ms";

    int32_t w = 720;
    int32_t h = 480;
    EXPECT_EQ(reader.FitFrameSize(&w, &h, false), 0) << "a 96 x 64 movie fits";
    EXPECT_EQ(w, kWidth);
}

// The toolbox starts once and can be started again after it was stopped.
TEST(QuickTimeReader, StartAndStop)
{
    EXPECT_TRUE(InitQuickTime());
    EXPECT_TRUE(InitQuickTime());
    TerminateQuickTime();
    TerminateQuickTime();
    EXPECT_TRUE(InitQuickTime());
}
