#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/items/DShowVideoItem.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/items/QuickTimeVideoItem.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/media/readers/FrameFit.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

CMpegVideoItem* AsVideo(const std::unique_ptr<CMediaItem>& item)
{
    return dynamic_cast<CMpegVideoItem*>(item.get());
}

std::unique_ptr<CMediaItem> OpenVideo(const std::string& fixture, int rangeStart, int rangeLength,
                                      const MediaFormat& request)
{
    auto item = CreateMediaItem(MediaFixture(fixture).c_str(), rangeStart, rangeLength);
    if (!AsVideo(item) || !AsVideo(item)->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr))
        return nullptr;
    return item;
}

} // namespace

// The extension chooses the item class and its format code; the source part answers its kind.
TEST(MediaItemFactory, VideoAndMusicItemsByExtension)
{
    struct SCase
    {
        const char* path;
        int kind;
        int format;
        int sourceKind; // -1: not a media source
    };
    const SCase cases[] = {
        {"clip.mpg", eMediaVideo, eFormatMpeg, eSourceMpegItem},
        {"CLIP.DAT", eMediaVideo, eFormatMpeg, eSourceMpegItem},
        {"film.Mpeg", eMediaVideo, eFormatMpeg, eSourceMpegItem},
        {"disc.vob", eMediaVideo, eFormatMpeg, eSourceMpegItem},
        {"clip.avi", eMediaVideo, eFormatAvi, eSourceDShowItem},
        {"clip.WMV", eMediaVideo, eFormatWmv, eSourceDShowItem},
        {"clip.asf", eMediaVideo, eFormatAsf, eSourceDShowItem},
        {"clip.mov", eMediaVideo, eFormatMov, eSourceQuickTimeItem},
        {"clip.qt", eMediaVideo, eFormatQt, eSourceQuickTimeItem},
        {"song.Mp3", eMediaMusic, eFormatMp3, eSourceMusic},
        {"song.wma", eMediaMusic, eFormatWma, eSourceMusic},
        {"song.WAV", eMediaMusic, eFormatWav, eSourceMusic},
        {"photo.jpg", eMediaPicture, 1, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        auto item = CreateMediaItem(c.path, 0, 0);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->format, c.format);
        auto* source = dynamic_cast<CMediaSource*>(item.get());
        EXPECT_EQ(source ? source->GetSourceKind() : -1, c.sourceKind);
    }
    EXPECT_FALSE(CreateMediaItem("readme.txt", 0, 0));
    // The range is the video's; it reads back as given until the file is opened.
    auto item = CreateMediaItem("clip.avi", 10000, 5000);
    int start = 0, length = 0;
    AsVideo(item)->GetRange(&start, &length);
    EXPECT_EQ(start, 10000);
    EXPECT_EQ(length, 5000);
    EXPECT_EQ(AsVideo(item)->GetDuration(), 5000u);
}

// Thumbnails, frame sizes, durations, frame rates and sound of files made by ffmpeg, checked
// against ffprobe and against ffmpeg's own first picture.
TEST(VideoItems, ThumbnailsAndDurationsAgreeWithFfmpeg)
{
    for (const char* name : {"clip.mpg", "clip.avi", "clip.wmv", "clip.mov"}) {
        SCOPED_TRACE(name);
        auto item = CreateMediaItem(MediaFixture(name).c_str(), 0, 0);
        ASSERT_TRUE(AsVideo(item));
        ASSERT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
        // The picture's own size, also where MPEG codes whole macroblocks (160x128).
        EXPECT_EQ(item->fileInfo.width, 160);
        EXPECT_EQ(item->fileInfo.height, 120);
        const double probed = ProbeInfo(name).duration * 1000;
        EXPECT_NEAR(item->fileInfo.fileLength, probed, 60);
        EXPECT_EQ(item->fileInfo.rangeLength, item->fileInfo.fileLength);
        EXPECT_NEAR(item->fileInfo.frameRate, 25000, 30);
        EXPECT_EQ(item->fileInfo.sampleRate, 44100u);

        // The thumbnail has the size the readers decode at for the box, and shows the first picture.
        ASSERT_TRUE(item->thumbnail);
        std::int32_t w = 96, h = 96;
        FitFrameShrink(item->fileInfo.width, item->fileInfo.height, &w, &h, true);
        EXPECT_EQ(item->thumbnail->width, w);
        EXPECT_EQ(item->thumbnail->height, h);
        EXPECT_LT(ColourDistance(AverageColour(item->thumbnail.get()), AverageOfFfmpegFrame(std::string(name) + ".first")),
                  6.0);
    }
}

// A missing file makes no thumbnail and leaves the item usable.
TEST(VideoItems, MissingFileMakesNoThumbnail)
{
    for (const char* name : {"gone.mpg", "gone.avi", "gone.mov"}) {
        SCOPED_TRACE(name);
        auto item = CreateMediaItem(name, 0, 0);
        EXPECT_EQ(item->MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
        EXPECT_FALSE(item->thumbnail);
        MediaFormat request = PreviewRequest(96, 96, 25);
        EXPECT_EQ(AsVideo(item)->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 0);
        EXPECT_FALSE(AsVideo(item)->MakeStartThumbnail());
    }
}

// The TV standard of a stream follows its line count, or its frame rate, then its own word.
TEST(MpegItem, TvStandardFollowsLinesThenRate)
{
    struct SCase
    {
        int height;
        double rate;
        int videoFormat;
        int standard;
    };
    const SCase cases[] = {
        {480, 25, 1, 2},  {240, 25, 1, 2},       {576, 29.97, 2, 1}, {288, 30000 / 1001.0, 2, 1},
        {1080, 25, 2, 1}, {1080, 50, 2, 1},      {720, 59.94, 1, 2}, {1080, 23.976, 1, 2},
        {144, 12, 2, 2},  {144, 12, 5, 1},       {144, 0, 0, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines at " << c.rate << " fps, format " << c.videoFormat);
        EXPECT_EQ(MpegTvStandard(c.height, c.rate, c.videoFormat), c.standard);
    }
}

// The disc sizes: MPEG kind and TV standard of the opened stream.
TEST(MpegItem, DiscFormatsAreClassified)
{
    struct SCase
    {
        const char* name;
        int streamKind; // 1 MPEG-2, 2 MPEG-1
        int tvStandard; // 1 PAL, 2 NTSC
        int sampleRate;
    };
    const SCase cases[] = {
        {"vcd-pal.mpg", 2, 1, 44100},  {"vcd-ntsc.mpg", 2, 2, 44100}, {"svcd-pal.mpg", 1, 1, 44100},
        {"dvd-ntsc.mpg", 1, 2, 48000}, {"dvd-pal.mpg", 1, 1, 48000},
        // DVD's half size of 525-line video is NTSC, not "every other size is PAL".
        {"dvd-ntsc-half.mpg", 1, 2, 48000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMpegVideoItem item(MediaFixture(c.name).c_str(), 0, 0);
        MediaFormat format;
        ASSERT_EQ(item.GetFormat(&format), 1);
        EXPECT_EQ(format.streamKind, c.streamKind);
        EXPECT_EQ(format.tvStandard, c.tvStandard);
        EXPECT_EQ(format.sampleRate, c.sampleRate);
        EXPECT_EQ(format.outChannels, 2);
        EXPECT_EQ(format.outBits, 16);
        EXPECT_EQ(format.sourceKind, eSourceMpegItem);
    }
}

// A range of the file plays as the whole: its length is the duration, and a position is taken
// from the range's start (the scene video holds colour bars from 3 to 6 s, a test card before).
TEST(VideoItems, RangePlaysFromItsStart)
{
    const SColour bars = AverageOfFfmpegFrame("scenes.mpg.at4500");
    const SColour card = AverageOfFfmpegFrame("scenes.mpg.at1500");
    ASSERT_GT(ColourDistance(bars, card), 10.0);
    for (const char* name : {"scenes.mpg", "scenes.avi", "scenes.mov"}) {
        SCOPED_TRACE(name);
        const MediaFormat request = PreviewRequest(176, 144, 25);
        auto item = OpenVideo(name, 3000, 5000, request);
        ASSERT_TRUE(item);
        auto* video = AsVideo(item);
        EXPECT_EQ(video->GetDuration(), 5000u);
        CRasterImage picture(176, 144, 32);
        // Nothing comes before the source is prepared.
        EXPECT_EQ(video->ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(video->Prepare(0, 1500, 0, 0), 1);
        std::uint32_t position = 0;
        ASSERT_EQ(video->ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, &position, nullptr, nullptr), 1);
        // A player's picture of the clip's own size is filled by its frame of square samples,
        // whatever kind of file holds it (no TV's 4:3 with bars beside it).
        const SColour got = AverageColour(&picture);
        // Every kind of item goes to the position asked for: its first picture is the one after it.
        EXPECT_LT(ColourDistance(got, bars), 8.0);
        EXPECT_GT(ColourDistance(got, card), 10.0);
        EXPECT_EQ(position, 1540u);
    }
}

// The player prepares a source at a position and then seeks there: the pictures shown are those
// of a source sought there from elsewhere (near: one exact seek; far: the key frame first, then
// the exact seek a second call makes), and so is a frame grabbed before the first read.
TEST(MpegItem, SeekAfterPrepareShowsTheSamePictures)
{
    const MediaFormat request = PreviewRequest(176, 144, 25);
    const auto frames = [&](bool prepareThere, std::uint32_t at) {
        std::vector<std::vector<std::uint8_t>> out;
        auto item = OpenVideo("scenes.mpg", 0, -1, request);
        if (!item)
            return out;
        auto* video = AsVideo(item);
        if (video->Prepare(0, prepareThere ? at : 0, 0, 0) != 1)
            return out;
        video->Seek(at);
        if (!prepareThere)
            video->Seek(at);
        CRasterImage grabbed(176, 144, 32), picture(176, 144, 32);
        if (video->GrabFrame(&grabbed) != 1)
            return out;
        out.emplace_back(grabbed.pixels, grabbed.pixels + grabbed.size);
        for (int i = 0; i < 3; ++i) {
            if (video->ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
                return out;
            out.emplace_back(picture.pixels, picture.pixels + picture.size);
        }
        return out;
    };
    for (const std::uint32_t at : {520u, 2520u}) {
        SCOPED_TRACE(at);
        const auto prepared = frames(true, at), sought = frames(false, at);
        ASSERT_EQ(prepared.size(), 4u);
        ASSERT_EQ(sought.size(), 4u);
        for (std::size_t i = 0; i < prepared.size(); ++i)
            EXPECT_TRUE(prepared[i] == sought[i]) << "frame " << i;
    }
}

// Frame-rate conversion: a faster request repeats about one frame in six (25 to 29.97), a slower
// one drops about one in six (29.97 to 25); equal rates neither repeat nor drop.
TEST(MpegItem, FrameRateConversionRepeatsAndDrops)
{
    struct SCase
    {
        const char* name;
        double target;
        int timing;
        int calls;
    };
    const SCase cases[] = {
        {"clip.mpg", 29.97, 1, 48},
        {"vcd-ntsc.mpg", 25, 1, 12},
        {"clip.mpg", 25, 1, 36},
        // Without conversion the request's rate is not looked at.
        {"clip.mpg", 29.97, 0, 36},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " to " << c.target << " timing " << c.timing);
        CMpegVideoItem item(MediaFixture(c.name).c_str(), 0, 0);
        MediaFormat source;
        ASSERT_EQ(item.GetFormat(&source), 1);
        const MediaFormat request = PreviewRequest(source.width, source.height, c.target);
        ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(item.Prepare(0, 0, c.timing, 0), 1);
        CRasterImage picture(source.width, source.height, 32);
        int repeats = 0, drops = 0;
        std::uint32_t lastPosition = 0;
        for (int i = 0; i < c.calls; ++i) {
            int videoBytes = 0, repeat = 0;
            std::uint32_t position = 0, interval = 0;
            ASSERT_EQ(item.ReadFrame(&picture, 0, &videoBytes, nullptr, 0, nullptr, nullptr, &position, &repeat, &interval), 1);
            repeats += repeat;
            drops += videoBytes == 0;
            EXPECT_EQ(position, lastPosition + interval);
            lastPosition = position;
        }
        // Over n calls a rate s becomes t by n (1 - s / t) repeated, or n (1 - t / s) dropped, frames,
        // give or take the frame shown at once after the seek.
        const double s = source.frameRate, t = c.timing == 1 ? c.target : s;
        EXPECT_NEAR(repeats, t > s + 0.01 ? c.calls * (1 - s / t) : 0, 1.5);
        EXPECT_NEAR(drops, t < s - 0.01 ? c.calls * (1 - t / s) : 0, 1.5);
    }
}

// A clip that a movie meets between two of its pictures (prepared 33 ms in, as after a clip that
// ends between two 25 fps frames) shows at each frame of the request the file's picture shown at
// that frame's time, for every reader: picture n of the file is grey 16 + 8n, so the grey tells
// which one came.
TEST(VideoItems, PreparedBetweenTwoPicturesShowsThePictureOfEachFrame)
{
    CTempFolder folder;
    struct SCase
    {
        const char* name;
        int fps;
        const char* codec;
    } cases[] = {
        {"fifteen.avi", 15, "-c:v mpeg4 -q:v 2 -c:a pcm_s16le"},
        {"fifteen.mov", 15, "-c:v libx264 -crf 10 -pix_fmt yuv420p"},
        {"film.mpg", 24, "-c:v mpeg1video -q:v 2 -f mpeg"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i \"color=size=160x120:rate=" +
                               std::to_string(c.fps) +
                               ":duration=1,format=yuv420p,geq=lum='16+8*N':cb=128:cr=128\" -f lavfi -i "
                               "\"sine=sample_rate=48000:duration=1\" -g 1000 " +
                               c.codec + " '" + path + "'")
                                  .c_str()),
                  0);
        auto item = CreateMediaItem(path.c_str(), 0, 0);
        ASSERT_TRUE(AsVideo(item));
        const MediaFormat request = PreviewRequest(160, 120, 25);
        ASSERT_EQ(AsVideo(item)->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(AsVideo(item)->Prepare(0, 33, 1, 0), 1);
        CRasterImage picture(160, 120, 32);
        const RECT middle{40, 30, 120, 90};
        for (int k = 0; 33 + 40 * (k + 1) < 1000; ++k) {
            ASSERT_EQ(AsVideo(item)->ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                               nullptr),
                      1);
            CImageView view(&picture, &middle);
            const int shown = (33 + 40 * k) * c.fps / 1000;
            EXPECT_NEAR(AverageColour(&view).green, 8 * shown * 255.0 / 219.0, 3.0) << "frame " << k;
        }
    }
}

// The sound of an MPEG item comes in blocks of one frame of 16-bit stereo.
TEST(MpegItem, SoundComesInFrameBlocks)
{
    CMpegVideoItem item(MediaFixture("clip.mpg").c_str(), 0, 0);
    const MediaFormat request = PreviewRequest(160, 128, 25);
    ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
    CRasterImage picture(160, 128, 32);
    std::vector<std::int16_t> block(32768);
    double energy = 0;
    for (int i = 0; i < 20; ++i) {
        int bytes = 0;
        ASSERT_EQ(item.ReadFrame(&picture, 0, nullptr, block.data(), static_cast<int>(block.size()), &bytes, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(bytes, 2 * 2 * (44100 / 25));
        for (int s = 0; s < bytes / 2; ++s)
            energy += static_cast<double>(block[static_cast<std::size_t>(s)]) * block[static_cast<std::size_t>(s)];
    }
    // A 440 Hz tone, not silence.
    EXPECT_GT(energy, 1e9);
}

// A sound block larger than the caller's buffer is refused and not one byte is written past it;
// a buffer of exactly one block takes it.
TEST(MpegItem, SoundBlockLargerThanTheBufferIsRefused)
{
    CMpegVideoItem item(MediaFixture("clip.mpg").c_str(), 0, 0);
    const MediaFormat request = PreviewRequest(160, 128, 25);
    ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
    CRasterImage picture(160, 128, 32);
    const int block = 2 * 2 * (44100 / 25);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block) + 64, 0xA5);
    int bytes = -7;
    EXPECT_LT(item.ReadFrame(&picture, 0, nullptr, buffer.data(), block - 4, &bytes, nullptr, nullptr, nullptr,
                             nullptr),
              0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xA5), static_cast<long>(buffer.size()));
    ASSERT_EQ(item.ReadFrame(&picture, 0, nullptr, buffer.data(), block, &bytes, nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(bytes, block);
    EXPECT_EQ(std::count(buffer.begin() + block, buffer.end(), 0xA5), 64);
}

// Sound that ends before the pictures still comes in whole blocks, silent where the file gave
// none: never the bytes the caller's buffer held before.
TEST(DShowItem, ShortSoundReadsFillTheBlockWithSilence)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(testing::Message() << channels << " channels asked");
        CDShowVideoItem item(MediaFixture("shortsound.avi").c_str(), 0, 0);
        MediaFormat request = PreviewRequest(160, 120, 25);
        request.channels = channels;
        ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
        CRasterImage picture(160, 120, 32);
        std::vector<std::uint8_t> block(65536);
        // 1764 samples of 16-bit mono a frame, doubled for stereo.
        const int expected = 2 * (44100 / 25) * channels;
        int silentBlocks = 0;
        for (int i = 0; i < 45; ++i) {
            std::fill(block.begin(), block.end(), 0x55);
            int bytes = 0;
            ASSERT_EQ(item.ReadFrame(&picture, 0, nullptr, block.data(), static_cast<int>(block.size()), &bytes, nullptr, nullptr, nullptr, nullptr), 1);
            ASSERT_EQ(bytes, expected);
            // A run of the old bytes is what a short read left behind; a tone never makes one.
            const std::uint8_t stale[16] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                            0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
            EXPECT_EQ(std::search(block.begin(), block.begin() + bytes, std::begin(stale), std::end(stale)),
                      block.begin() + bytes)
                << "frame " << i;
            silentBlocks += std::all_of(block.begin(), block.begin() + bytes, [](std::uint8_t b) { return b == 0; });
        }
        // The sound ends after one of the two seconds.
        EXPECT_GE(silentBlocks, 15);
        EXPECT_LE(silentBlocks, 22);
    }
}

// Pass-through opens only for a request equal to the file's own format, frame rates within 0.1.
TEST(MpegItem, PassThroughNeedsTheFilesOwnFormat)
{
    struct SCase
    {
        double rateChange;
        int opened;
    };
    for (const SCase c : {SCase{0.05, 1}, SCase{0.2, 0}}) {
        SCOPED_TRACE(c.rateChange);
        CMpegVideoItem item(MediaFixture("clip.mpg").c_str(), 0, 0);
        MediaFormat request;
        ASSERT_EQ(item.GetFormat(&request), 1);
        request.frameRate += c.rateChange;
        std::uint32_t start = 99, length = 99;
        ASSERT_EQ(item.Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, &start, &length), c.opened);
        if (!c.opened)
            continue;
        EXPECT_EQ(start, 0u);
        EXPECT_NEAR(length, 2000, 80);
        ASSERT_EQ(item.Prepare(1, 0, 1, 1), 1);
        std::vector<std::uint8_t> video(0x200000), sound(0x200000);
        int videoBytes = 0, soundBytes = 0, compressed = 0;
        // Sound frames may come before the first picture.
        for (int i = 0; i < 20 && videoBytes == 0; ++i)
            ASSERT_EQ(item.ReadFrame(video.data(), static_cast<int>(video.size()), &videoBytes, sound.data(), static_cast<int>(sound.size()), &soundBytes, &compressed, nullptr,
                                     nullptr, nullptr),
                      1);
        EXPECT_EQ(compressed, 1);
        // A coded picture starts with its start code.
        ASSERT_GT(videoBytes, 4);
        EXPECT_EQ(video[0], 0);
        EXPECT_EQ(video[1], 0);
        EXPECT_EQ(video[2], 1);
    }
}

// The display aspect: the MPEG item answers its stream's; the other items 0:0; null outputs -2.
TEST(VideoItems, AspectRatios)
{
    struct SCase
    {
        const char* name;
        int x, y;
    };
    // Square pixels answer the frame's own size.
    for (const SCase c : {SCase{"vcd-pal.mpg", 352, 288}, SCase{"dvd-pal.mpg", 16, 9}}) {
        SCOPED_TRACE(c.name);
        CMpegVideoItem mpeg(MediaFixture(c.name).c_str(), 0, 0);
        MediaFormat format;
        ASSERT_EQ(mpeg.GetFormat(&format), 1);
        int x = -1, y = -1;
        EXPECT_EQ(mpeg.GetAspectRatio(nullptr, &y), -2);
        EXPECT_EQ(mpeg.GetAspectRatio(&x, &y), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    int x = -1, y = -1;
    CQuickTimeVideoItem movie(MediaFixture("clip.mov").c_str(), 0, 0);
    EXPECT_EQ(movie.GetAspectRatio(&x, &y), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Every aspect code a clip's sequence header may carry shows the clip at the shape ffprobe gives
// it, in the item's answer and in its still: MPEG-1's fourteen codes as samples' shapes, MPEG-2's
// four as the display's. The code is written into one clip of each system.
TEST(VideoItems, EveryAspectCodeShowsTheShapeFfprobeGives)
{
    CTempFolder folder;
    struct SSystem
    {
        const char* name;
        const char* coding;
        int lastCode;
    } const systems[] = {
        {"mpeg1", "-s 352x288 -c:v mpeg1video -f mpeg", 14},
        {"mpeg2", "-s 720x576 -c:v mpeg2video -f vob", 4},
    };
    for (const SSystem& system : systems) {
        const std::string made = folder.Path(std::string(system.name) + ".mpg");
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i "
                               "testsrc=size=352x288:rate=25:duration=0.3 -q:v 4 " +
                               std::string(system.coding) + " '" + made + "'")
                                  .c_str()),
                  0);
        const std::vector<uint8_t> bytes = ReadWholeFile(made);
        for (int code = 1; code <= system.lastCode; ++code) {
            SCOPED_TRACE(std::string(system.name) + " code " + std::to_string(code));
            std::vector<uint8_t> coded = bytes;
            int headers = 0;
            for (std::size_t i = 0; i + 8 <= coded.size(); ++i)
                if (coded[i] == 0 && coded[i + 1] == 0 && coded[i + 2] == 1 && coded[i + 3] == 0xB3) {
                    coded[i + 7] = static_cast<uint8_t>((coded[i + 7] & 0x0F) | (code << 4));
                    ++headers;
                }
            ASSERT_GT(headers, 0);
            const std::string path = folder.Path(std::string(system.name) + "-" + std::to_string(code) + ".mpg");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(coded.data()),
                                                        static_cast<std::streamsize>(coded.size()));
            int dw = 0, dh = 0;
            const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                                 "stream=display_aspect_ratio -of default=nw=1:nk=1 '" + path + "'");
            ASSERT_EQ(std::sscanf(probe.c_str(), "%d:%d", &dw, &dh), 2) << probe;
            const double shape = static_cast<double>(dw) / dh;

            CMpegVideoItem item(path.c_str(), 0, 0);
            MediaFormat format;
            ASSERT_EQ(item.GetFormat(&format), 1);
            int x = 0, y = 0;
            EXPECT_EQ(item.GetAspectRatio(&x, &y), 1);
            ASSERT_GT(y, 0);
            EXPECT_NEAR(static_cast<double>(x) / y / shape, 1.0, 0.02) << x << ":" << y << " against " << probe;
            const std::unique_ptr<CImageBase> still = item.LoadPicture(0, 0, 32, nullptr);
            ASSERT_TRUE(still);
            EXPECT_NEAR(static_cast<double>(still->width) / still->height / shape, 1.0, 0.02)
                << "the still, " << still->width << " x " << still->height;
        }
    }
}

// The still picture of a scene: the start thumbnail shows the range's start, for every reader.
TEST(VideoItems, StartThumbnailShowsTheRangeStart)
{
    const SColour bars = AverageOfFfmpegFrame("scenes.mpg.at4500");
    for (const char* name : {"scenes.mpg", "scenes.avi", "scenes.mov"}) {
        SCOPED_TRACE(name);
        auto item = CreateMediaItem(MediaFixture(name).c_str(), 4500, -1);
        ASSERT_TRUE(AsVideo(item)->MakeStartThumbnail());
        ASSERT_TRUE(item->thumbnail);
        EXPECT_LE(item->thumbnail->width, 176);
        EXPECT_LT(ColourDistance(AverageColour(item->thumbnail.get()), bars), 8.0);
    }
}

// Files whose names are outside ASCII ("Ünïcødé 写真") make their thumbnails and pictures and play:
// the items hand their UTF-8 paths to the readers as they are.
TEST(VideoItems, NonAsciiNamesOpenPicturesAndVideos)
{
    CTempFolder folder;
    const std::string base = folder.Path("\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F");
    const SRgbColor green{10, 200, 30};
    auto photo = CRasterImage::CreateFilled(80, 60, 24, &green);
    ASSERT_EQ(SaveJpeg(photo.get(), (base + ".jpg").c_str(), 95), 1);
    auto picture = CreateMediaItem((base + ".jpg").c_str(), 0, 0);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->MakeThumbnail(40, 40, 0, 0, 0, 0), 1);
    EXPECT_EQ(picture->fileInfo.width, 80);
    EXPECT_EQ(picture->fileInfo.height, 60);
    auto loaded = picture->LoadPicture(-1, -1, 32, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->width, 80);
    EXPECT_LT(ColourDistance(AverageColour(loaded.get()), SColour{30, 200, 10}), 3.0);

    std::filesystem::copy_file(MediaFixture("clip.mpg"), base + ".mpg");
    auto video = CreateMediaItem((base + ".mpg").c_str(), 0, 0);
    ASSERT_TRUE(AsVideo(video));
    ASSERT_EQ(video->MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
    EXPECT_EQ(video->fileInfo.width, 160);
    EXPECT_EQ(video->fileInfo.height, 120);
    ASSERT_TRUE(video->thumbnail);
    EXPECT_LT(ColourDistance(AverageColour(video->thumbnail.get()), AverageOfFfmpegFrame("clip.mpg.first")), 6.0);
    EXPECT_TRUE(video->LoadPicture(-1, -1, 32, nullptr));
    EXPECT_TRUE(AsVideo(video)->MakeStartThumbnail());
    const MediaFormat request = PreviewRequest(96, 96, 25);
    EXPECT_EQ(AsVideo(video)->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
}

// A file that disappears while it plays: once its data ends, the picture turns black and reading
// fails instead of showing the last frame for ever.
TEST(VideoItems, VanishedFileEndsWithABlackFrame)
{
    CTempFolder folder;
    const std::string path = folder.Path("copy.avi");
    std::filesystem::copy_file(MediaFixture("clip.avi"), path);
    CDShowVideoItem item(path.c_str(), 0, 0);
    const MediaFormat request = PreviewRequest(160, 120, 25);
    ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
    ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
    CRasterImage picture(160, 120, 32);
    ASSERT_EQ(item.ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    std::filesystem::remove(path);
    int result = 1;
    for (int i = 0; i < 200 && result == 1; ++i)
        result = item.ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(result, -1);
    const SColour black = AverageColour(&picture);
    EXPECT_EQ(black.blue + black.green + black.red, 0.0);
}

// A clip's picture effect and caption are drawn on its frames: upside down is the plain frame
// turned over; a caption at the bottom leaves the top as it was.
TEST(VideoItems, PictureEffectAndCaptionOnFrames)
{
    const MediaFormat request = PreviewRequest(160, 120, 25);
    const auto firstFrame = [&](CQuickTimeVideoItem& item, CRasterImage& picture) {
        ASSERT_EQ(item.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(item.Prepare(0, 0, 0, 0), 1);
        ASSERT_EQ(item.ReadFrame(&picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    };
    CRasterImage plain(160, 120, 32), turned(160, 120, 32), captioned(160, 120, 32);
    CQuickTimeVideoItem a(MediaFixture("clip.mov").c_str(), 0, 0);
    firstFrame(a, plain);

    CQuickTimeVideoItem b(MediaFixture("clip.mov").c_str(), 0, 0);
    auto holder = std::make_unique<CTransitionHolder>(14);
    holder->SetDuration(1000);
    b.SetTransition(std::move(holder));
    firstFrame(b, turned);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        differing += std::memcmp(turned.pixels + y * turned.pitch, plain.pixels + (119 - y) * plain.pitch, 160 * 4) != 0;
    EXPECT_EQ(differing, 0);

    CQuickTimeVideoItem c(MediaFixture("clip.mov").c_str(), 0, 0);
    auto caption = std::make_unique<CEffectHandle>(8);
    caption->SetText("Caption", -1);
    caption->SetTextColor(0xFFFFFF);
    caption->SetTiming(1000, 40);
    c.SetEffect(std::move(caption));
    firstFrame(c, captioned);
    int top = 0, bottom = 0;
    for (int y = 0; y < 120; ++y)
        (y < 60 ? top : bottom) += std::memcmp(captioned.pixels + y * captioned.pitch, plain.pixels + y * plain.pitch, 160 * 4) != 0;
    EXPECT_EQ(top, 0);
    EXPECT_GT(bottom, 3);
}

// A request for overlay surfaces gets the frames straight into a YUY2 surface, and the current
// frame can still be grabbed into an RGB picture.
TEST(VideoItems, FramesIntoYuy2Surfaces)
{
    CDDrawDisplay display(nullptr, DDSCL_NORMAL);
    for (const char* name : {"clip.mpg", "clip.avi"}) {
        SCOPED_TRACE(name);
        auto item = CreateMediaItem(MediaFixture(name).c_str(), 0, 0);
        auto* video = AsVideo(item);
        const int height = item->format == eFormatMpeg ? 128 : 120;
        MediaFormat request = PreviewRequest(160, height, 25);
        request.imageKind = eImageYuy2Overlay;
        ASSERT_EQ(video->Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(video->Prepare(0, 0, 0, 0), 1);
        std::unique_ptr<CImageBase> surface(display.CreateSurfaceImage(160, height, 16, 0, eImageYuy2Overlay));
        ASSERT_TRUE(surface);
        std::vector<std::uint8_t> sound(65536);
        int videoBytes = 0, soundBytes = 0;
        ASSERT_EQ(video->ReadFrame(surface.get(), 0, &videoBytes, sound.data(), static_cast<int>(sound.size()), &soundBytes, nullptr, nullptr, nullptr,
                                   nullptr),
                  1);
        EXPECT_EQ(videoBytes, surface->size);
        EXPECT_GT(soundBytes, 0);
        CRasterImage shown(160, height, 32), grabbed(160, height, 32);
        ASSERT_TRUE(ConvertImage(&shown, nullptr, surface.get(), nullptr));
        const SColour first = AverageOfFfmpegFrame(std::string(name) + ".first");
        EXPECT_LT(ColourDistance(AverageColour(&shown), first), 12.0);
        ASSERT_EQ(video->GrabFrame(&grabbed), 1);
        EXPECT_LT(ColourDistance(AverageColour(&grabbed), first), 12.0);
    }
}
