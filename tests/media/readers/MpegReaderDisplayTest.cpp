// The reader's display clock on streams made by other tools: every DecodeFrame shows a picture and
// it is the frame ffmpeg shows at that place; step back, seeks to any frame (the last one
// included), durations of field-coded, pulled-down and joined streams, drop-frame time codes.
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"
#include "tests/media/video/MpegTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct SClip
{
    const char* name;
    const char* command; // shell command writing the stream to $OUT
    int width, height;
    int frames;          // frames ffmpeg shows
    double fps;          // display rate
};
// Test names and listings show the case by name, not as the bytes of its pointers.
void PrintTo(const SClip& clip, std::ostream* out) { *out << clip.name; }

// testsrc has a moving sweep and a counter, so neighbouring frames differ.
const SClip kClips[] = {
    {"ibbp.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=4 -c:v mpeg2video -q:v 3 "
                 "-g 12 -bf 2 -f mpeg2video $OUT", 176, 144, 100, 25},
    {"intra.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=2 -c:v mpeg2video -q:v 3 "
                  "-g 1 -f mpeg2video $OUT", 176, 144, 50, 25},
    {"ibbp.vob", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=3 -f lavfi "
                 "-i sine=frequency=440:duration=3 -c:v mpeg2video -q:v 3 -g 15 -bf 2 -c:a mp2 -f vob $OUT",
     176, 144, 75, 25},
    // Field pictures (two coded fields per frame), made by mpeg2enc.
    {"fields.m2v", "ffmpeg -nostdin -f lavfi -i testsrc=size=176x144:rate=25:duration=1 -f yuv4mpegpipe "
                   "-pix_fmt yuv420p - | mpeg2enc -f 3 -b 3000 -I 2 -a 2 -o $OUT", 176, 144, 25, 25},
};

std::filesystem::path MakeClip(const std::string& name, const std::string& command)
{
    auto path = TestFolder("mpegreader-display") / name;
    if (std::filesystem::exists(path))
        return path;
    auto partial = path;
    partial += ".part" + std::to_string(::getpid());
    std::string line = command;
    line.replace(line.find("$OUT"), 4, "'" + partial.string() + "'");
    if (!RunTool(line) || !std::filesystem::exists(partial) || std::filesystem::file_size(partial) == 0)
        return {};
    std::filesystem::rename(partial, path);
    return path;
}

bool HaveMpeg2enc()
{
    static const bool have = RunTool("command -v mpeg2enc");
    return have;
}

class CClipReader
{
public:
    CClipReader(const std::filesystem::path& path, const SClip& clip)
        : m_clip(clip)
    {
        m_open = m_reader.Open(path.c_str());
        m_reader.SetOutputFormat(0, 3, clip.width);
        m_reader.EnableAudio(false);
        m_frames = FfmpegFrames(path, clip.width, clip.height);
        // Interlaced output is deinterlaced for display; so is the reference, to compare alike.
        if (m_reader.Decoder() && !m_reader.Decoder()->ProgressiveSequence())
            for (auto& f : m_frames) {
                auto y = Deinterlace(f.data(), clip.width, clip.height);
                std::copy(y.begin(), y.end(), f.begin());
            }
    }
    // Decodes the next frame shown: ffmpeg's index of it, or -1 when DecodeFrame failed, -2 when
    // it answered success without writing a picture.
    int Next(HRESULT* result = nullptr)
    {
        std::vector<uint8_t> out(static_cast<size_t>(m_clip.width) * m_clip.height * 2, 0xA5);
        const std::vector<uint8_t> untouched = out;
        const HRESULT r = m_reader.DecodeFrame(nullptr, out.data(), nullptr, 0);
        if (result)
            *result = r;
        if (r != 0)
            return -1;
        if (out == untouched)
            return -2;
        double psnr = 0;
        const int index = IdentifyFrame(m_frames, out.data(), m_clip.width, m_clip.height, &psnr);
        return psnr >= 30 ? index : -3;
    }
    int MsOf(int frame) const { return static_cast<int>(std::ceil(frame * 1000.0 / m_clip.fps)); }

    SClip m_clip;
    CMpegReader m_reader;
    HRESULT m_open = E_FAIL;
    std::vector<std::vector<uint8_t>> m_frames;
};

class MpegReaderClips : public ::testing::TestWithParam<SClip>
{
};

} // namespace

TEST_P(MpegReaderClips, EveryDecodeShowsTheNextFrameToTheLast)
{
    // From the start, after seeks and to the end: each DecodeFrame shows ffmpeg's next frame; the
    // last frame is shown, then the end is reported.
    const SClip& clip = GetParam();
    if (!HaveFfmpeg() || (std::string(clip.name) == "fields.m2v" && !HaveMpeg2enc()))
        GTEST_SKIP() << "ffmpeg or mpeg2enc is not installed";
    auto path = MakeClip(clip.name, clip.command);
    ASSERT_FALSE(path.empty());
    CClipReader r(path, clip);
    ASSERT_EQ(r.m_open, 0);
    ASSERT_EQ(static_cast<int>(r.m_frames.size()), clip.frames);
    EXPECT_NEAR(r.m_reader.GetDuration(), clip.frames * 1000.0 / clip.fps, 1.0);
    for (int f = 0; f < clip.frames; ++f)
        ASSERT_EQ(r.Next(), f);
    HRESULT end = 0;
    EXPECT_EQ(r.Next(&end), -1);
    EXPECT_EQ(end, 1);

    for (int target : {1, 13, clip.frames / 2, clip.frames - 2, clip.frames - 1}) {
        SCOPED_TRACE("seek to frame " + std::to_string(target));
        ASSERT_EQ(r.m_reader.SeekAndDecode(r.MsOf(target), false), 0);
        for (int f = target; f < std::min(target + 3, clip.frames); ++f)
            EXPECT_EQ(r.Next(), f);
    }
}

TEST_P(MpegReaderClips, StepBackShowsThePreviousFrame)
{
    // Step back after playing and after a seek shows ffmpeg's frame before the one last shown,
    // repeatedly, down to the first frame; before that it fails.
    const SClip& clip = GetParam();
    if (!HaveFfmpeg() || (std::string(clip.name) == "fields.m2v" && !HaveMpeg2enc()))
        GTEST_SKIP() << "ffmpeg or mpeg2enc is not installed";
    auto path = MakeClip(clip.name, clip.command);
    ASSERT_FALSE(path.empty());
    CClipReader r(path, clip);
    ASSERT_EQ(r.m_open, 0);
    for (int f = 0; f < 17; ++f)
        ASSERT_EQ(r.Next(), f);
    for (int f = 15; f >= 11; --f) {
        ASSERT_EQ(r.m_reader.StepBack(), 0);
        EXPECT_EQ(r.Next(), f);
    }
    EXPECT_EQ(r.Next(), 12) << "playing on after stepping back";

    const int target = clip.frames / 2 + 1;
    ASSERT_EQ(r.m_reader.SeekAndDecode(r.MsOf(target), false), 0);
    ASSERT_EQ(r.m_reader.StepBack(), 0) << "right after a seek: the frame before the one sought";
    EXPECT_EQ(r.Next(), target - 1);
    ASSERT_EQ(r.m_reader.StepBack(), 0);
    EXPECT_EQ(r.Next(), target - 2);

    ASSERT_EQ(r.m_reader.SeekAndDecode(r.MsOf(1), false), 0);
    EXPECT_EQ(r.Next(), 1);
    ASSERT_EQ(r.m_reader.StepBack(), 0);
    EXPECT_EQ(r.Next(), 0);
    EXPECT_EQ(r.m_reader.StepBack(), E_FAIL) << "nothing before the first frame";
}

INSTANTIATE_TEST_SUITE_P(Made, MpegReaderClips, ::testing::ValuesIn(kClips), [](const auto& info) {
    std::string n = info.param.name;
    n[n.find('.')] = '_';
    return n;
});

TEST(MpegReaderDurations, RepeatedFieldsAndJoinedStreamsCountAsShown)
{
    // 3:2 pulldown: 48 film frames with repeat_first_field flags show as 60 frames at 29.97;
    // two joined streams whose time codes each start at 0 last as long as both.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // mpeg2enc here writes no repeat flags, so the flags go into an ffmpeg film stream (one GOP)
    // as telecine equipment sets them: 29.97 frames per second, an interlaced sequence, and every
    // other picture shown for three fields.
    auto film = MakeClip("film.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=176x144:rate=24000/1001 "
                                     "-frames:v 48 -c:v mpeg2video -q:v 3 -g 60 -bf 0 -f mpeg2video $OUT");
    ASSERT_FALSE(film.empty());
    auto bytes = ReadFileBytes(film);
    int temporalReference = 0, repeated = 0;
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1)
            continue;
        const uint8_t code = bytes[i + 3];
        if (code == 0xB3)
            bytes[i + 7] = static_cast<uint8_t>((bytes[i + 7] & 0xF0) | 4); // frame_rate_code 29.97
        else if (code == 0x00)
            temporalReference = (bytes[i + 4] << 2) | (bytes[i + 5] >> 6);
        else if (code == 0xB5 && (bytes[i + 4] >> 4) == 1)
            bytes[i + 5] &= ~0x08; // progressive_sequence 0
        else if (code == 0xB5 && (bytes[i + 4] >> 4) == 8 && temporalReference % 2 == 0) {
            bytes[i + 7] |= 0x02; // repeat_first_field
            ++repeated;
        }
    }
    ASSERT_EQ(repeated, 24);
    auto pulldown = TestFolder("mpegreader-display") / "pulldown.m2v";
    std::ofstream(pulldown, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    CMpegReader reader;
    ASSERT_EQ(reader.Open(pulldown.c_str()), 0);
    EXPECT_NEAR(reader.GetDuration(), 60 * 1001 / 30.0, 1.0);

    auto a = MakeClip("join-a.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=176x144:rate=25:duration=2 "
                                    "-c:v mpeg2video -q:v 3 -g 12 -bf 2 -f mpeg2video $OUT");
    auto b = MakeClip("join-b.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=176x144:rate=25:duration=1 "
                                    "-c:v mpeg2video -q:v 3 -g 12 -bf 2 -f mpeg2video $OUT");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    auto joined = TestFolder("mpegreader-display") / "joined.m2v";
    {
        auto bytes = ReadFileBytes(a);
        auto more = ReadFileBytes(b);
        bytes.insert(bytes.end(), more.begin(), more.end());
        std::ofstream(joined, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    CMpegReader both;
    ASSERT_EQ(both.Open(joined.c_str()), 0);
    EXPECT_NEAR(both.GetDuration(), 3000, 1.0);
    // A time in the second stream shows its frame (testsrc2 there, testsrc in the first).
    const SClip clip{"joined.m2v", "", 176, 144, 75, 25};
    CClipReader r(joined, clip);
    ASSERT_EQ(r.m_frames.size(), 75u);
    ASSERT_EQ(r.m_reader.SeekAndDecode(r.MsOf(60), false), 0);
    EXPECT_EQ(r.Next(), 60);
}

namespace {

// NTSC drop-frame labels counted frame by frame: after 29 comes 0 of the next second, and each
// minute not divisible by ten starts at frame 2.
struct SLabel
{
    int h = 0, m = 0, s = 0, p = 0;
};
std::vector<SLabel> DropFrameLabels(int count)
{
    std::vector<SLabel> labels(static_cast<size_t>(count));
    SLabel l;
    for (int f = 0; f < count; ++f) {
        labels[static_cast<size_t>(f)] = l;
        if (++l.p < 30)
            continue;
        l.p = 0;
        if (++l.s < 60)
            continue;
        l.s = 0;
        if (++l.m == 60) {
            l.m = 0;
            ++l.h;
        }
        if (l.m % 10 != 0)
            l.p = 2;
    }
    return labels;
}

} // namespace

TEST(MpegReaderDropFrame, AnHourOfNtscLandsOnEveryAskedFrame)
{
    // One GOP of 15 tiny frames by ffmpeg at 29.97, repeated with drop-frame time codes to a
    // little over an hour: the duration is the frames' real length, and seeks anywhere (the last
    // frame included) show the asked frame (its place in the GOP by ffmpeg's decode of that
    // picture, its GOP by the time code the reader found).
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto gop = MakeClip("ntsc-gop.m2v", "ffmpeg -nostdin -y -f lavfi -i testsrc=size=32x32:rate=30000/1001 "
                                        "-frames:v 15 -c:v mpeg2video -q:v 8 -g 15 -bf 0 -sc_threshold 1000000000 "
                                        "-f mpeg2video $OUT");
    ASSERT_FALSE(gop.empty());
    const auto bytes = ReadFileBytes(gop);
    auto find = [&](uint8_t code) {
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == code)
                return i;
        return bytes.size();
    };
    const size_t gopStart = find(0xB8), endCode = find(0xB7);
    ASSERT_LT(gopStart, endCode);
    constexpr int kGops = 7193, kFrames = 15 * kGops; // 107895 frames, 1 h 0 min 0.1 s
    const auto labels = DropFrameLabels(kFrames);
    std::vector<uint8_t> stream(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(gopStart));
    for (int k = 0; k < kGops; ++k) {
        const size_t at = stream.size();
        stream.insert(stream.end(), bytes.begin() + static_cast<ptrdiff_t>(gopStart),
                      bytes.begin() + static_cast<ptrdiff_t>(endCode));
        const SLabel& l = labels[static_cast<size_t>(15 * k)];
        // drop_frame_flag, hours, minutes, marker, seconds, pictures, closed_gop.
        const uint32_t word = ((1u << 24 | uint32_t(l.h) << 19 | uint32_t(l.m) << 13 | 1u << 12 | uint32_t(l.s) << 6
                                | uint32_t(l.p)) << 7) | 1u << 6;
        for (int b = 0; b < 4; ++b)
            stream[at + 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(word >> (24 - 8 * b));
    }
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB7});
    auto path = TestFolder("mpegreader-display") / "ntsc-hour.m2v";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                static_cast<std::streamsize>(stream.size()));

    const SClip clip{"ntsc-gop.m2v", "", 32, 32, 15, 30000 / 1001.0};
    CClipReader r(gop, clip);
    ASSERT_EQ(r.m_frames.size(), 15u);
    ASSERT_EQ(r.m_reader.Open(path.c_str()), 0);
    r.m_reader.SetOutputFormat(0, 3, 32);
    EXPECT_EQ(r.m_reader.GetDuration(), 3600096); // 107895 x 1001 / 30 ms
    for (int f : {45, 1799, 1800, 1801, 17982, 17983, 53950, 107880, 107893, 107894}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const int ms = static_cast<int>((int64_t(f) * 1001 + 29) / 30);
        ASSERT_EQ(r.m_reader.SeekAndDecode(ms, false), 0);
        if (f % 15 != 14) {
            // The picture parsed is the one after the target, in the target's GOP.
            const uint32_t word = r.m_reader.Decoder()->GopWord();
            const SLabel& l = labels[static_cast<size_t>(f - f % 15)];
            EXPECT_EQ((word >> 21) & 31, uint32_t(l.h));
            EXPECT_EQ((word >> 15) & 63, uint32_t(l.m));
            EXPECT_EQ((word >> 8) & 63, uint32_t(l.s));
            EXPECT_EQ((word >> 2) & 63, uint32_t(l.p));
        }
        EXPECT_EQ(r.Next(), f % 15);
    }
    HRESULT end = 0;
    EXPECT_EQ(r.Next(&end), -1);
    EXPECT_EQ(end, 1) << "after the last frame";
}
