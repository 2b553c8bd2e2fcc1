#include "Main/core/image/RasterImage.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {
std::unique_ptr<CClip> MakeClip(int kind)
{
    switch (kind) {
    case eClipPicture:
        return std::make_unique<CImageClip>("/nonexistent/picture.jpg");
    case eClipText:
        return std::make_unique<CTextClip>();
    default:
        return std::make_unique<CTransitionClip>(20);
    }
}

// Every pixel of the picture has the colour (red, green, blue).
bool AllPixels(CImageBase* image, int r, int g, int b)
{
    const SRgbPicture p = RgbOf(image);
    for (std::size_t i = 0; i < p.rgb.size(); i += 3)
        if (p.rgb[i] != r || p.rgb[i + 1] != g || p.rgb[i + 2] != b)
            return false;
    return !p.rgb.empty();
}
} // namespace

// Pictures, titles and transitions never pass compressed data through, are served at 25 fps
// when asked for 0, and say 240 x 320 when never given a size.
TEST(Clips, OpenModesFrameRateAndDefaultSize)
{
    for (int kind : {eClipPicture, eClipText, eClipTransition}) {
        SCOPED_TRACE(kind);
        auto clip = MakeClip(kind);
        MediaFormat request = SequenceRequest(0, 0, 0);
        EXPECT_EQ(clip->Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 0);
        EXPECT_EQ(clip->Open(eOpenDecoded, nullptr, 0, 0xFFFFFFFFu, nullptr, nullptr), 0);
        ASSERT_EQ(clip->Open(eOpenDecoded, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(clip->Prepare(0, 0, 1, 0), 1);
        int w = 0, h = 0;
        clip->GetFrameSize(&w, &h);
        if (kind != eClipTransition) {
            EXPECT_EQ(clip->GetFrameInterval(), 40u);
            EXPECT_EQ(w, 240);
            EXPECT_EQ(h, 320);
        }
        int x = 7, y = 7;
        EXPECT_EQ(clip->GetAspectRatio(&x, &y), 1);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(clip->GrabFrame(nullptr), -1);
    }
    CImageClip picture("/nonexistent/picture.jpg");
    EXPECT_EQ(picture.GetSegmentMode(), 2);
    MediaFormat request = SequenceRequest(64, 48, 25);
    picture.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    EXPECT_EQ(picture.GetSegmentMode(), 0);
    picture.Close();
    EXPECT_EQ(picture.GetSegmentMode(), 2);
}

// The progress a transition draws at, frame after frame: the first frame at 0, the frame one
// interval before its end complete; a transition no longer than a frame (or of no length) has a
// span of 1 instead of a wrapped one.
TEST(Clips, TransitionProgressFrameByFrame)
{
    struct Case
    {
        std::uint32_t length;
        double fps;
        std::vector<int> progress;
    } cases[] = {
        {1000, 25, {0, 2730, 5461, 8192}},            // span 960
        {40, 25, {0, 65536, 65536}},                  // one frame: progress 0 first
        {0, 25, {0, 65536}},                          // no length
        {20, 25, {0, 65536}},                         // shorter than a frame
        {1001, 29.97, {0, 2234, 4468}},               // 33 ms frames, span 968
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        CTransitionClip t(20);
        t.SetSides(nullptr, nullptr, c.length);
        const MediaFormat request = SequenceRequest(8, 8, c.fps);
        ASSERT_EQ(t.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(t.Prepare(0, 0, 1, 0), 1);
        for (int expected : c.progress) {
            EXPECT_EQ(t.NextProgress(), expected);
            t.ReadFrame(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // The last frame of 1000 ms at 25 fps (elapsed 960) is complete.
    CTransitionClip t(20);
    t.SetSides(nullptr, nullptr, 1000);
    const MediaFormat request = SequenceRequest(8, 8, 25);
    t.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    t.Prepare(0, 0, 1, 0);
    for (int i = 0; i < 24; ++i)
        t.ReadFrame(nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.GetElapsed(), 960u);
    EXPECT_EQ(t.NextProgress(), 65536);
}

// A picture whose file cannot be read renders black; a blank clip renders black even with a
// caption; a title without caption or effect is a plain blue card; a picture effect of no
// duration is complete at once.
TEST(Clips, PictureAndTitleFrames)
{
    const MediaFormat request = SequenceRequest(32, 24, 25);
    CRasterImage frame(32, 24, 32);
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CClip>()> make;
        int r, g, b;
    } cases[] = {
        {"unreadable picture", [] { return std::make_unique<CImageClip>("/nonexistent/p.jpg"); }, 0, 0, 0},
        {"blank with caption",
         [] {
             auto c = std::make_unique<CImageClip>("/nonexistent/p.jpg");
             c->blank = 1;
             auto caption = std::make_unique<CEffectHandle>(0);
             caption->SetText("Title", 0);
             c->SetCaption(std::move(caption));
             return c;
         },
         0, 0, 0},
        {"plain title", [] { return std::make_unique<CTextClip>(); }, 0, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = c.make();
        clip->length = 0; // no length at all still renders
        ASSERT_EQ(clip->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(clip->Prepare(0, 0, 1, 0), 1);
        std::memset(frame.pixels, 0x77, static_cast<std::size_t>(frame.size));
        int videoBytes = 0, audioBytes = 9;
        ASSERT_EQ(clip->ReadFrame(&frame, 0, &videoBytes, nullptr, 0, &audioBytes, nullptr, nullptr, nullptr,
                                  nullptr),
                  1);
        EXPECT_EQ(videoBytes, frame.size);
        EXPECT_EQ(audioBytes, 0);
        EXPECT_TRUE(AllPixels(&frame, c.r, c.g, c.b));
    }
    CTransitionHolder holder(0);
    holder.SetDuration(0);
    CRasterImage source(4, 4, 32), target(4, 4, 32);
    EXPECT_EQ(holder.Apply(&source, &target, 0), 1);
    EXPECT_EQ(holder.Apply(nullptr, &target, 0), 0);
}

namespace {
// A PCM WAV header for the format and data bytes.
std::vector<std::uint8_t> WavHeader(int channels, std::uint32_t rate, int bits, std::uint32_t dataBytes)
{
    std::vector<std::uint8_t> h(44);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, std::uint32_t v) {
        h[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
        h[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, static_cast<std::uint32_t>(channels));
    put32(24, rate);
    put32(28, rate * static_cast<std::uint32_t>(channels * bits / 8));
    put16(32, static_cast<std::uint32_t>(channels * bits / 8));
    put16(34, static_cast<std::uint32_t>(bits));
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// Every block of the clip, prepared at the frame rate.
std::vector<std::uint8_t> ReadAllSound(CAudioFileClip& clip, double fps, int capacity = 60000)
{
    std::vector<std::uint8_t> all, block(static_cast<std::size_t>(capacity));
    for (int i = 0; i < 10000; ++i) {
        int bytes = 0;
        if (clip.ReadFrame(nullptr, 0, nullptr, block.data(), capacity, &bytes, nullptr, nullptr, nullptr,
                           nullptr) < 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + bytes);
    }
    (void)fps;
    return all;
}
} // namespace

// A mono 8-bit music file comes out as 16-bit stereo exactly as ffmpeg widens it; a header of
// 400 kHz is refused; a buffer short of one block is refused.
TEST(Clips, SoundFileClipDeliversSixteenBitStereo)
{
    CTempFolder folder;
    const std::string wav = folder.Path("mono8.wav"), ref = folder.Path("ref.raw");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=500:sample_rate=11025:duration=1\" -ac 1 -c:a pcm_u8 " +
                       ShellQuote(wav)));
    // Both channels the mono one unchanged (plain -ac 2 would lower them by 3 dB).
    ASSERT_TRUE(Ffmpeg("-i " + ShellQuote(wav) + " -af \"pan=stereo|c0=c0|c1=c0\" -f s16le -c:a pcm_s16le " +
                       ShellQuote(ref)));
    const MediaFormat request = SequenceRequest(0, 0, 25);
    {
        CAudioFileClip clip(wav.c_str());
        ASSERT_EQ(clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        EXPECT_EQ(clip.Prepare(1, 0, 0, 0), 0);
        ASSERT_EQ(clip.Prepare(0, 0, 0, 0), 1);
        EXPECT_EQ(clip.GetBlockBytes(), 11025 / 25);
        MediaFormat f;
        clip.GetFormat(&f);
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.bits, 8);
        EXPECT_EQ(f.sourceKind, eSourceMusic);
        EXPECT_EQ(f.audioKind, 3);
        const std::vector<std::uint8_t> ours = ReadAllSound(clip, 25);
        const std::vector<std::uint8_t> theirs = FileBytes(ref);
        ASSERT_FALSE(theirs.empty());
        ASSERT_GE(ours.size() + 4 * 441, theirs.size()); // all but the last partial block
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));
    }
    {
        CAudioFileClip clip(wav.c_str());
        clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
        ASSERT_EQ(clip.Prepare(0, 0, 0, 0), 1);
        std::vector<std::uint8_t> block(4 * 441 + 16, 0xA5);
        int bytes = 0;
        EXPECT_EQ(clip.ReadFrame(nullptr, 0, nullptr, block.data(), 4 * 441 - 4, &bytes, nullptr, nullptr, nullptr,
                                 nullptr),
                  -1);
        EXPECT_EQ(std::count(block.begin(), block.end(), 0xA5), static_cast<long>(block.size()));
        EXPECT_EQ(clip.ReadFrame(nullptr, 0, nullptr, nullptr, 0, &bytes, nullptr, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(clip.GetFrameInterval(), 0u);
        EXPECT_EQ(clip.GrabFrame(nullptr), -1);
    }
    const std::string fast = folder.Path("fast.wav");
    {
        std::vector<std::uint8_t> file = WavHeader(2, 400000, 16, 16000);
        file.resize(file.size() + 16000, 0);
        std::ofstream(fast, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                    static_cast<std::streamsize>(file.size()));
    }
    CAudioFileClip clip(fast.c_str());
    clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
    EXPECT_EQ(clip.Prepare(0, 0, 0, 0), 0);
    int bytes = 0;
    std::vector<std::uint8_t> block(60000);
    EXPECT_EQ(clip.ReadFrame(nullptr, 0, nullptr, block.data(), 60000, &bytes, nullptr, nullptr, nullptr, nullptr),
              -1);
}

// Whether a music file can be played, and why not, as the movie's warning names it: both sides of
// the rate limits, rates the decoder cannot even hold (0, 2^31 Hz), files that are no sound or cut
// short. A file the check passes is one Prepare opens, and the other way round.
TEST(Clips, MusicFileCheckNamesTheFault)
{
    CTempFolder folder;
    const auto wave = [](std::uint32_t rate, std::uint32_t dataBytes, std::size_t keep) {
        std::vector<std::uint8_t> file = WavHeader(1, rate, 16, dataBytes);
        file.resize(file.size() + dataBytes, 0);
        file.resize(std::min(file.size(), keep));
        return std::string(file.begin(), file.end());
    };
    constexpr std::size_t kWhole = std::size_t(-1);
    struct SCase
    {
        const char* name;
        std::string bytes; // empty: no file
        eMusicFault fault;
        std::uint32_t rate;
    };
    const SCase cases[] = {
        {"8000 Hz", wave(8000, 16000, kWhole), eMusicUsable, 8000},
        {"192000 Hz", wave(192000, 16000, kWhole), eMusicUsable, 192000},
        {"7999 Hz", wave(7999, 16000, kWhole), eMusicRate, 7999},
        {"192001 Hz", wave(192001, 16000, kWhole), eMusicRate, 192001},
        {"0 Hz", wave(0, 16000, kWhole), eMusicRate, 0},
        {"2^31 Hz", wave(0x80000000u, 16000, kWhole), eMusicRate, 0x80000000u},
        {"2^32 - 1 Hz", wave(0xFFFFFFFFu, 16000, kWhole), eMusicRate, 0xFFFFFFFFu},
        {"sound cut short", wave(22050, 16000, 44 + 300), eMusicUsable, 22050},
        {"header cut short", wave(22050, 16000, 30), eMusicUnreadable, 0},
        {"format chunk cut short", wave(0x80000000u, 16000, 28), eMusicUnreadable, 0},
        {"not a sound file", "These are not the songs you are looking for.\n", eMusicUnreadable, 0},
        {"no file", "", eMusicMissing, 0},
    };
    const MediaFormat request = SequenceRequest(0, 0, 25);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::string(c.name) + ".wav");
        if (!c.bytes.empty())
            folder.Put(std::string(c.name) + ".wav", c.bytes);
        const SMusicCheck check = CAudioFileClip::CheckFile(path);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.rate, c.rate);
        CAudioFileClip clip(path.c_str());
        clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr);
        EXPECT_EQ(clip.Prepare(0, 0, 0, 0), c.fault == eMusicUsable ? 1 : 0);
    }
}
