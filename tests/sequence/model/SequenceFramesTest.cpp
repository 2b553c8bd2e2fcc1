#include "Main/core/image/RasterImage.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 240;

SRgbPicture Reference(const std::string& jpeg);

// Two smooth, photo-like 640 x 480 JPEG pictures and what djpeg and ImageMagick make of them,
// made once for the whole program.
struct SPictures
{
    CTempFolder folder;
    std::string a, b;
    SRgbPicture refA, refB;
    SPictures()
    {
        a = folder.Path("a.jpg");
        b = folder.Path("b.jpg");
        Ffmpeg("-f lavfi -i testsrc2=size=640x480 -vf gblur=sigma=3 -frames:v 1 -q:v 2 " + ShellQuote(a));
        Ffmpeg("-f lavfi -i smptehdbars=size=640x480 -vf gblur=sigma=3,hue=h=40 -frames:v 1 -q:v 2 " + ShellQuote(b));
        refA = Reference(a);
        refB = Reference(b);
    }
};

const SPictures& Pictures()
{
    static SPictures pictures;
    return pictures;
}

// What djpeg decodes and ImageMagick scales the picture to at the frame size.
SRgbPicture Reference(const std::string& jpeg)
{
    return PpmFromCommand("djpeg -ppm " + ShellQuote(jpeg) + " | convert ppm:- -resize " + std::to_string(kWidth) +
                          "x" + std::to_string(kHeight) + "! ppm:-");
}

std::unique_ptr<CImageClip> Picture(const std::string& path, std::uint32_t start, std::uint32_t length)
{
    auto clip = std::make_unique<CImageClip>(path.c_str());
    clip->start = start;
    clip->length = length;
    return clip;
}

// A transition of the type between the clips (either may be null), on track 3 at `index`.
void Join(CMediaSequence& s, CClip* before, CClip* after, std::uint32_t start, std::uint32_t length, int index)
{
    auto t = std::make_unique<CTransitionClip>(20);
    t->SetSides(before, after, length);
    t->start = start;
    if (before)
        before->GetAttachments()->outTransition = index;
    if (after)
        after->GetAttachments()->inTransition = index;
    s.GetTrack(kTransitionTrack)->InsertAt(std::move(t), index);
}

SRgbPicture Blend(const SRgbPicture& a, const SRgbPicture& b, double p)
{
    SRgbPicture out = a;
    for (std::size_t i = 0; i < out.rgb.size(); ++i)
        out.rgb[i] = static_cast<std::uint8_t>(std::lround(a.rgb[i] * (1 - p) + b.rgb[i] * p));
    return out;
}

int ReadOne(CMediaSequence& s, CImageBase* frame, int* repeat = nullptr, std::uint32_t* position = nullptr)
{
    s.GetSegmentMode();
    int videoBytes = 0;
    return s.ReadFrame(frame, 0, &videoBytes, nullptr, 0, nullptr, nullptr, position, repeat, nullptr);
}
} // namespace

// Two 5000 ms pictures joined by a 1000 ms dissolve: at 4480 ms (progress one half) the frame is
// the even blend of the two pictures as djpeg and ImageMagick make them.
TEST(SequenceFrames, DissolveMidwayMatchesAnEvenBlend)
{
    const SPictures& p = Pictures();
    CMediaSequence s(6);
    auto a = Picture(p.a, 0, 5000);
    auto b = Picture(p.b, 4000, 5000);
    CClip* ca = a.get();
    CClip* cb = b.get();
    s.GetTrack(kMainTrack)->InsertAt(std::move(a), 0);
    s.GetTrack(kMainTrack)->InsertAt(std::move(b), 1);
    Join(s, ca, cb, 4000, 1000, 0);
    s.UpdateLength();
    EXPECT_EQ(s.GetDuration(), 9000u);

    const MediaFormat request = SequenceRequest(kWidth, kHeight, 25);
    ASSERT_EQ(s.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(s.Prepare(0, 0, 0, 0), 1);
    ASSERT_EQ(s.Seek(4480), 1);
    EXPECT_EQ(s.GetCurrentClipRole(), 2);
    EXPECT_EQ(s.GetCurrentClipIndex(), 1);
    EXPECT_EQ(s.GetSourceKind(), eSourceTransition);
    CRasterImage frame(kWidth, kHeight, 32);
    ASSERT_EQ(ReadOne(s, &frame), 0);
    const SRgbPicture expected = Blend(p.refA, p.refB, 0.5);
    ASSERT_FALSE(expected.rgb.empty());
    EXPECT_GE(PsnrOf(RgbOf(&frame), expected), 35.0);

    // Played from the start, the frame at 4480 ms is the same one.
    ASSERT_EQ(s.Prepare(0, 0, 0, 0), 1);
    std::uint32_t position = 0;
    while (position < 4480)
        ASSERT_EQ(ReadOne(s, &frame, nullptr, &position), 0);
    CRasterImage played(kWidth, kHeight, 32);
    ASSERT_EQ(ReadOne(s, &played), 0);
    EXPECT_GE(PsnrOf(RgbOf(&played), expected), 35.0);
    // After the transition the second picture alone.
    ASSERT_EQ(s.Seek(6000), 1);
    ASSERT_EQ(ReadOne(s, &frame), 0);
    EXPECT_GE(PsnrOf(RgbOf(&frame), p.refB), 35.0);
}

// A fade in from black at the start: the first frame is black, halfway it is half the picture.
TEST(SequenceFrames, FadeFromBlack)
{
    const SPictures& p = Pictures();
    CMediaSequence s(6);
    auto a = Picture(p.a, 0, 3000);
    CClip* ca = a.get();
    s.GetTrack(kMainTrack)->InsertAt(std::move(a), 0);
    Join(s, nullptr, ca, 0, 1000, 0);
    const MediaFormat request = SequenceRequest(kWidth, kHeight, 25);
    s.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    ASSERT_EQ(s.Prepare(0, 0, 0, 0), 1);
    CRasterImage frame(kWidth, kHeight, 32);
    ASSERT_EQ(ReadOne(s, &frame), 0);
    SRgbPicture black = p.refA;
    std::fill(black.rgb.begin(), black.rgb.end(), 0);
    EXPECT_GE(PsnrOf(RgbOf(&frame), black), 60.0);
    for (int i = 0; i < 11; ++i)
        ReadOne(s, &frame);
    ASSERT_EQ(ReadOne(s, &frame), 0); // elapsed 480 of a span of 960
    EXPECT_GE(PsnrOf(RgbOf(&frame), Blend(black, p.refA, 0.5)), 35.0);
}

// At 29.97 fps the interval is 34 ms and 30 frames take 1001 ms; a plain still repeats after its
// first frame, a title does not.
TEST(SequenceFrames, TimingAndStillRepeats)
{
    CMediaSequence s(6);
    auto title = std::make_unique<CTextClip>();
    title->length = 2000;
    s.GetTrack(kMainTrack)->InsertAt(std::move(title), 0);
    s.GetTrack(kMainTrack)->InsertAt(Picture("/nonexistent/p.jpg", 2000, 2000), 1);
    const MediaFormat request = SequenceRequest(64, 48, 29.97);
    s.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    ASSERT_EQ(s.Prepare(0, 0, 0, 0), 1);
    EXPECT_EQ(s.GetFrameInterval(), 34u);
    CRasterImage frame(64, 48, 32);
    std::uint32_t position = 0;
    int repeat = -1;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(ReadOne(s, &frame, &repeat, &position), 0);
        EXPECT_EQ(repeat, 0);
    }
    EXPECT_EQ(position, 1001u);
    ASSERT_EQ(s.Seek(2500), 1);
    EXPECT_EQ(s.GetSourceKind(), eSourcePicture);
    std::vector<int> repeats;
    for (int i = 0; i < 3; ++i) {
        ReadOne(s, &frame, &repeat);
        repeats.push_back(repeat);
    }
    EXPECT_EQ(repeats, (std::vector<int>{0, 1, 1}));
    // Past the end nothing is active and nothing advances.
    ASSERT_EQ(s.Seek(4000), 1);
    int videoBytes = 5;
    EXPECT_EQ(s.ReadFrame(&frame, 0, &videoBytes, nullptr, 0, nullptr, nullptr, &position, nullptr, nullptr), 0);
    EXPECT_EQ(videoBytes, 0);
    EXPECT_EQ(position, 4000u);
}

namespace {
// The sound of n frames of a title with music at `volume` (null path: none), at the rate.
std::vector<std::int16_t> SoundOfFrames(int n, double fps, int rate, const std::string* music, int volume,
                                        int musicSwitch, std::vector<int>* perFrame = nullptr)
{
    CMediaSequence s(6);
    auto title = std::make_unique<CTextClip>();
    title->length = 60000;
    s.GetTrack(kMainTrack)->InsertAt(std::move(title), 0);
    if (music) {
        auto clip = std::make_unique<CAudioFileClip>(music->c_str());
        clip->length = 60000;
        clip->volume = volume;
        s.AppendMusicClip(std::move(clip));
    }
    MediaFormat request = SequenceRequest(16, 16, fps, rate);
    s.Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    if (!s.Prepare(0, 0, 1, musicSwitch))
        return {};
    CRasterImage frame(16, 16, 32);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> block(20000);
    for (int i = 0; i < n; ++i) {
        s.GetSegmentMode();
        int bytes = 0;
        if (s.ReadFrame(&frame, 0, nullptr, block.data(), 40000, &bytes, nullptr, nullptr, nullptr, nullptr) < 0)
            return {};
        if (perFrame)
            perFrame->push_back(bytes);
        all.insert(all.end(), block.begin(), block.begin() + bytes / 2);
    }
    return all;
}
} // namespace

// Every frame gets its share of the sound with the fraction kept (1601 or 1602 samples at 48 kHz
// and 29.97 fps), so after N frames there are rate x N / fps samples within one, also while music
// at another rate is mixed in.
TEST(SequenceSound, SamplesPerFrameKeepTheirFraction)
{
    CTempFolder folder;
    const std::string music = folder.Path("music.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=12\" -ac 2 -c:a pcm_s16le " +
                       ShellQuote(music)));
    const int n = 250;
    for (double fps : {25.0, 29.97})
        for (int rate : {44100, 48000})
            for (bool withMusic : {false, true}) {
                SCOPED_TRACE(testing::Message() << fps << " fps, " << rate << " Hz, music " << withMusic);
                std::vector<int> perFrame;
                const auto sound = SoundOfFrames(n, fps, rate, withMusic ? &music : nullptr, 100, 1, &perFrame);
                const double expected = rate * n / fps;
                EXPECT_LE(std::fabs(sound.size() / 2.0 - expected), 1.0);
                const int low = 4 * static_cast<int>(rate / fps);
                for (int bytes : perFrame)
                    ASSERT_TRUE(bytes == low || bytes == low + 4) << bytes;
            }
}

// Music at 60 % volume is the file scaled as ffmpeg's volume filter scales it (within one step);
// with the music switch off the sound is silence.
TEST(SequenceSound, MusicAtItsVolume)
{
    CTempFolder folder;
    const std::string music = folder.Path("music.wav"), ref = folder.Path("ref.raw");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=44100:duration=3\" -ac 2 -c:a pcm_s16le " +
                       ShellQuote(music)));
    ASSERT_TRUE(Ffmpeg("-i " + ShellQuote(music) + " -af volume=0.6 -f s16le -c:a pcm_s16le " + ShellQuote(ref)));
    const std::vector<std::uint8_t> bytes = FileBytes(ref);
    const auto* theirs = reinterpret_cast<const std::int16_t*>(bytes.data());
    const auto ours = SoundOfFrames(50, 25, 44100, &music, 60, 1);
    ASSERT_EQ(ours.size(), 50u * 1764 * 2);
    ASSERT_GE(bytes.size() / 2, ours.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    EXPECT_LE(worst, 1);
    const auto off = SoundOfFrames(10, 25, 44100, &music, 60, 0);
    ASSERT_EQ(off.size(), 10u * 1764 * 2);
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](std::int16_t v) { return v == 0; }));
}

namespace {
// The sequence's sound of a video clip at `videoVolume` with a music clip at `musicVolume`, frame
// after frame, as the export reads it.
std::vector<std::int16_t> MixedSound(const std::string& video, const std::string& music, int videoVolume,
                                     int musicVolume, int frames)
{
    CMediaSequence s(6);
    auto clip = std::make_unique<CItemClip>(video.c_str(), 0, -1);
    clip->length = 3000;
    clip->volume = videoVolume;
    s.InsertClip(std::move(clip), 0);
    auto tune = std::make_unique<CAudioFileClip>(music.c_str());
    tune->length = 3000;
    tune->volume = musicVolume;
    s.AppendMusicClip(std::move(tune));
    const MediaFormat request = SequenceRequest(160, 120, 25);
    s.Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    if (!s.Prepare(0, 0, 1, 1))
        return {};
    CRasterImage frame(160, 120, 32);
    std::vector<std::int16_t> all, block(30000);
    for (int i = 0; i < frames; ++i) {
        s.GetSegmentMode();
        int bytes = 0, videoBytes = 0;
        if (s.ReadFrame(&frame, 0, &videoBytes, block.data(), 60000, &bytes, nullptr, nullptr, nullptr, nullptr) < 0)
            return {};
        all.insert(all.end(), block.begin(), block.begin() + bytes / 2);
    }
    return all;
}
} // namespace

// A video's 440 Hz tone at 80 % and a 1 kHz music track at 50 % mix as sox mixes the same two
// (the video's sound as ffmpeg decodes it), sample by sample from the first frame on: the video's
// sound starts with ffmpeg's first sample, so the fade-in lines up.
TEST(SequenceSound, VideoAndMusicMixLikeSox)
{
    CTempFolder folder;
    const std::string video = folder.Path("tone.mpg"), tone = folder.Path("tone.wav"),
                      music = folder.Path("music.wav"), ref = folder.Path("ref.raw");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i "
                       "\"sine=frequency=440:sample_rate=44100:duration=3,afade=t=in:d=1\" -ac 2 -c:v mpeg1video "
                       "-q:v 4 -c:a mp2 -b:a 384k " +
                       ShellQuote(video)));
    // The clip's sound from its first picture on, at the stamps: ffmpeg's decode on the file's
    // clock from where the pictures start.
    ASSERT_TRUE(Ffmpeg("-copyts -i " + ShellQuote(video) + " -vn -af aresample=async=1:first_pts=0 -c:a pcm_s16le -f s16le " +
                       ShellQuote(tone + ".clock")));
    const double pictures = std::atof(
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=start_time -of csv=p=0 " + ShellQuote(video))
            .c_str());
    ASSERT_GT(pictures, 0.0);
    {
        const std::vector<std::uint8_t> clock = FileBytes(tone + ".clock");
        const auto from = static_cast<std::size_t>(4 * std::llround(pictures * 44100));
        ASSERT_LT(from, clock.size());
        std::ofstream out(tone + ".raw", std::ios::binary);
        out.write(reinterpret_cast<const char*>(clock.data() + from), static_cast<std::streamsize>(clock.size() - from));
    }
    int code = 0;
    RunCommand("sox -n -r 44100 -c 2 -b 16 " + ShellQuote(music) + " synth 3 sine 1000 vol 0.5 2>&1", &code);
    ASSERT_EQ(code, 0);
    const int frames = 60;
    const auto ours = MixedSound(video, music, 80, 50, frames);
    ASSERT_EQ(ours.size(), std::size_t{frames} * 1764 * 2);
    RunCommand("sox -t raw -r 44100 -c 2 -e signed -b 16 " + ShellQuote(tone + ".raw") + " " + ShellQuote(tone) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    RunCommand("sox -D -m -v 0.8 " + ShellQuote(tone) + " -v 0.5 " + ShellQuote(music) +
                   " -t raw -e signed -b 16 " + ShellQuote(ref) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    const std::vector<std::uint8_t> bytes = FileBytes(ref);
    const auto* theirs = reinterpret_cast<const std::int16_t*>(bytes.data());
    ASSERT_GE(bytes.size() / 2, ours.size());
    double signal = 0, noise = 0;
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        signal += double(theirs[i]) * theirs[i];
        noise += double(ours[i] - theirs[i]) * (ours[i] - theirs[i]);
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
    }
    EXPECT_GE(10 * std::log10(signal / std::max(noise, 1.0)), 60.0) << "worst " << worst;
    EXPECT_LE(worst, 3);
}
