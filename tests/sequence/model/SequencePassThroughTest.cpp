#include "Main/core/image/RasterImage.h"
#include "Main/media/demux/MpegStreamParser.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using Bytes = std::vector<std::uint8_t>;

// The coded pictures of an MPEG-1 video stream: each picture header with its slices, without the
// sequence and GOP headers between them, so streams cut at other places compare picture by picture.
std::vector<Bytes> PicturesOf(const Bytes& stream)
{
    std::vector<Bytes> pictures;
    Bytes* open = nullptr;
    std::size_t from = 0;
    auto close = [&](std::size_t at) {
        if (open)
            open->assign(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(at));
        open = nullptr;
    };
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const std::uint8_t code = stream[i + 3];
        const bool slice = code >= 0x01 && code <= 0xAF;
        if (slice || code == 0xB2 || code == 0xB5)
            continue;
        close(i);
        if (code == 0x00) {
            pictures.emplace_back();
            open = &pictures.back();
            from = i;
        }
    }
    close(stream.size());
    return pictures;
}

// The mean grey of the picture's middle quarter.
double MiddleGrey(const SRgbPicture& p)
{
    double sum = 0;
    int count = 0;
    for (int y = p.height / 4; y < p.height * 3 / 4; ++y)
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x, ++count)
            sum += p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + 1];
    return count ? sum / count : -1;
}

struct SVcdFile
{
    CTempFolder folder;
    std::string path, copy;
    SVcdFile()
    {
        path = folder.Path("vcd.mpg");
        copy = folder.Path("copy.m1v");
        // Each picture a grey of its own (4 levels apart), so the one decoded first is known
        // whatever the picture's geometry on the way.
        Ffmpeg("-f lavfi -i \"color=size=352x288:rate=25:duration=4,format=yuv420p,"
               "geq=lum='16+4*mod(N\\,50)':cb=128:cr=128\" -f lavfi -i "
               "\"sine=frequency=440:sample_rate=44100:duration=4\" -target pal-vcd -aspect 4:3 -sc_threshold 1000000000 " +
               ShellQuote(path));
        Ffmpeg("-i " + ShellQuote(path) + " -an -c:v copy -f mpeg1video " + ShellQuote(copy));
    }
};

const SVcdFile& VcdFile()
{
    static SVcdFile file;
    return file;
}
} // namespace

// An export that copies MPEG: a clip whose in-point lies 480 ms before a GOP decodes those 480 ms
// (12 frames at 25 fps, the first one the file's picture at the in-point), then hands out the
// coded pictures from that GOP on exactly as ffmpeg copies them, also when the clip does not
// start the sequence.
TEST(SequencePassThrough, DecodesUpToTheGopThenCopiesItsPictures)
{
    const SVcdFile& file = VcdFile();
    const std::vector<Bytes> copied = PicturesOf(FileBytes(file.copy));
    ASSERT_EQ(copied.size(), 100u);
    // pal-vcd puts a GOP every 15 pictures: 1200 ms is the third; the clip starts at 720 ms.
    const SRgbPicture atIn = PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(file.path) +
                                            " -vf \"select=eq(n\\,18)\" -frames:v 1 -f image2pipe -vcodec ppm -");
    ASSERT_EQ(atIn.width, 352);
    for (std::uint32_t lead : {0u, 1000u}) {
        SCOPED_TRACE(testing::Message() << "clip at " << lead << " ms");
        CMediaSequence s(6);
        if (lead) {
            auto title = std::make_unique<CTextClip>();
            title->length = lead;
            s.InsertClip(std::move(title), 0);
        }
        auto clip = std::make_unique<CItemClip>(file.path.c_str(), 720, 1800);
        ASSERT_TRUE(clip->IsValid());
        clip->length = 1800;
        MediaFormat request;
        ASSERT_EQ(clip->GetFormat(&request), 1);
        EXPECT_EQ(request.streamKind, 2);
        s.InsertClip(std::move(clip), lead ? 1 : 0);
        EXPECT_EQ(s.GetDuration(), lead + 1800);
        ASSERT_EQ(s.Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(s.Prepare(eOpenPassThrough, 0, 1, 0), 1);

        CRasterImage frame(352, 288, 32);
        Bytes unit(CMpegStreamParser::kUnitBufferBytes), sound(CMpegStreamParser::kUnitBufferBytes);
        Bytes stream;
        int decoded = 0, before = 0;
        std::uint32_t position = 0;
        for (int reads = 0; position < lead + 1800 && reads < 500; ++reads) {
            const int mode = s.GetSegmentMode();
            int videoBytes = 0, audioBytes = 0;
            void* target = mode == 1 ? static_cast<void*>(unit.data()) : static_cast<void*>(&frame);
            const int got = s.ReadFrame(target, static_cast<int>(unit.size()), &videoBytes, sound.data(),
                                        static_cast<int>(sound.size()), &audioBytes, nullptr, &position, nullptr,
                                        nullptr);
            ASSERT_EQ(got, mode);
            if (mode == 1) {
                stream.insert(stream.end(), unit.begin(), unit.begin() + videoBytes);
                if (videoBytes == 0 && audioBytes == 0)
                    break;
            } else if (s.GetCurrentClipIndex() == (lead ? 1 : 0) && videoBytes > 0) {
                ASSERT_TRUE(stream.empty());
                if (++decoded == 1) {
                    EXPECT_NEAR(MiddleGrey(RgbOf(&frame)), MiddleGrey(atIn), 1.5);
                }
            } else if (videoBytes > 0) {
                ++before;
            }
        }
        EXPECT_EQ(decoded, 12);
        EXPECT_EQ(before, static_cast<int>(lead / 40));
        const std::vector<Bytes> ours = PicturesOf(stream);
        // From the GOP at 1200 ms to the clip's end at 2520 ms.
        ASSERT_EQ(ours.size(), 33u);
        for (std::size_t i = 0; i < ours.size(); ++i)
            ASSERT_TRUE(ours[i] == copied[30 + i]) << "picture " << i;
    }
}

// A copied clip that a title of any length puts between two of the movie's pictures: its copy
// runs from the GOP at 2400 ms in the file to the file's end, entered at the picture nearest to
// that GOP, early or late. Every frame of the clip's time still gets a picture, the frames the
// copy leaves over decoded (the file's last picture), so no later picture comes early.
TEST(SequencePassThrough, EveryFrameOfACopiedClipGetsAPicture)
{
    const SVcdFile& file = VcdFile();
    const SRgbPicture last = PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(file.path) +
                                            " -vf \"select=eq(n\\,99)\" -frames:v 1 -f image2pipe -vcodec ppm -");
    ASSERT_EQ(last.width, 352);
    struct SCase
    {
        std::uint32_t lead;  // the title's length (ms)
        int frames;          // the movie's frames: those that start before the clip ends
        int decodedAtEnd;    // frames after the copy, decoded
    } cases[] = {
        {1000, 75, 0}, // the copy starts and ends on the movie's pictures
        {1010, 76, 1}, // entered 10 ms early: its pictures end 10 ms before a frame does
        {1019, 76, 1}, // entered 19 ms early, just within half a picture
        {1030, 76, 0}, // entered 10 ms late: its last picture fills the last frame
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "title of " << c.lead << " ms");
        CMediaSequence s(6);
        auto title = std::make_unique<CTextClip>();
        title->length = c.lead;
        s.InsertClip(std::move(title), 0);
        auto clip = std::make_unique<CItemClip>(file.path.c_str(), 2000, 2000);
        ASSERT_TRUE(clip->IsValid());
        clip->length = 2000;
        MediaFormat request;
        ASSERT_EQ(clip->GetFormat(&request), 1);
        s.InsertClip(std::move(clip), 1);
        ASSERT_EQ(s.Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, nullptr, nullptr), 1);
        ASSERT_EQ(s.Prepare(eOpenPassThrough, 0, 1, 0), 1);

        CRasterImage frame(352, 288, 32);
        Bytes unit(CMpegStreamParser::kUnitBufferBytes), sound(CMpegStreamParser::kUnitBufferBytes);
        int pictures = 0, copied = 0, decodedAfter = 0;
        std::uint32_t position = 0;
        for (int reads = 0; position < s.GetDuration() && reads < 500; ++reads) {
            const int mode = s.GetSegmentMode();
            int videoBytes = 0, audioBytes = 0;
            void* target = mode == 1 ? static_cast<void*>(unit.data()) : static_cast<void*>(&frame);
            ASSERT_EQ(s.ReadFrame(target, static_cast<int>(unit.size()), &videoBytes, sound.data(),
                                  static_cast<int>(sound.size()), &audioBytes, nullptr, &position, nullptr, nullptr),
                      mode);
            if (videoBytes == 0)
                continue;
            ++pictures;
            if (mode == 1)
                ++copied;
            else if (copied > 0)
                ++decodedAfter;
        }
        EXPECT_GE(position, s.GetDuration());
        EXPECT_EQ(copied, 40);
        EXPECT_EQ(pictures, c.frames);
        EXPECT_EQ(decodedAfter, c.decodedAtEnd);
        if (decodedAfter > 0) {
            EXPECT_NEAR(MiddleGrey(RgbOf(&frame)), MiddleGrey(last), 1.5);
        }
    }
}
