#include "Main/media/readers/VideoFrameGrabber.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/media/readers/FrameFit.h"
#include "MediaFixtures.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
const char* const kClips[] = {"clip.avi", "clip.wmv", "clip.mp4", "clip.mov", "clip.mkv", "silent.mov", "late-pictures.avi"};

double FramePsnr(CRasterImage& picture, const SReferenceFrames& ref, size_t index)
{
    return Psnr(picture.pixels, picture.pitch, ref.Frame(index), kWidth * 4, kWidth, kHeight);
}

// ffmpeg's own decode of a fixture as planar 4:2:2 in video range, its scaler's bicubic filter
// taking the chroma across (what the YUY2 request asks of the grabber): every frame's Y, then Cb,
// then Cr planes, one after the other.
std::string FfmpegYuv422(const std::string& file)
{
    return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(MediaFixture(file)) +
                      " -map 0:v:0 -fps_mode passthrough -vf scale=out_range=tv:flags=bicubic,format=yuv422p"
                      " -f rawvideo -");
}

// The PSNR of each plane of a 4:2:2 picture (Y, Cb, Cr) against frame `index` of FfmpegYuv422's
// output: a frame whose colour planes are swapped, shifted or left grey shows in the chroma's.
std::array<double, 3> PlanePsnrs(const CYUV& yuv, const std::string& frames, size_t index, int width, int height)
{
    const int chromaWidth = (width + 1) / 2;
    const size_t frameBytes = static_cast<size_t>(width + 2 * chromaWidth) * height;
    std::array<double, 3> psnr{};
    if (frames.size() < (index + 1) * frameBytes)
        return psnr;
    const auto* reference = reinterpret_cast<const uint8_t*>(frames.data()) + index * frameBytes;
    const uint8_t* planes[3] = {yuv.buffer, yuv.UPlane(), yuv.VPlane()};
    const int pitches[3] = {yuv.yPitch, yuv.uPitch, yuv.vPitch};
    for (int plane = 0; plane < 3; ++plane)
    {
        const int w = plane == 0 ? width : chromaWidth;
        double squares = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x)
            {
                const double d = planes[plane][y * pitches[plane] + x] - reference[y * w + x];
                squares += d * d;
            }
        psnr[plane] = 10 * std::log10(255.0 * 255.0 / (squares / (w * height) + 1e-9));
        reference += static_cast<size_t>(w) * height;
    }
    return psnr;
}

} // namespace

// Every container and codec opens with the duration from its first picture to ffprobe's end, and
// stepping through it a frame duration at a time from the first picture gives, at each step,
// ffmpeg's frame shown in the middle of it: every frame in order, one held where the next starts
// later (a frame the file left out), then the end. The file's clock starts at its first picture,
// also where the sound starts before it.
TEST(VideoFrameGrabber, StepsThroughFfmpegsFrames)
{
    for (const char* file : kClips)
    {
        SCOPED_TRACE(file);
        const SReferenceFrames ref = ReferenceFrames(file, kWidth, kHeight);
        CVideoFrameGrabber grabber;
        int32_t yuy2 = 0;
        ASSERT_EQ(grabber.Open(MediaFixture(file).c_str(), &yuy2), S_OK);
        EXPECT_EQ(yuy2, 0);
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_EQ(grabber.GetFrameSize(&width, &height), S_OK);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(grabber.GetFrameBitCount(), 32);
        EXPECT_EQ(grabber.GetFrameDuration(), 400000);
        // To the end of the later stream: ffprobe's, or the last frame's where the pictures start
        // late in an AVI file (ffprobe's end counts them from 0).
        const SProbeInfo probe = ProbeInfo(file);
        const double end = std::max(probe.start + probe.duration, ref.times.back() + 0.040);
        EXPECT_NEAR(static_cast<double>(grabber.GetDuration()), (end - ref.times.front()) * 1000, 1.0);
        EXPECT_TRUE(grabber.CanSeek());
        CRasterImage picture(kWidth, kHeight, 32);
        size_t steps = 0;
        size_t shown = 0; // the frames shown so far
        HRESULT hr = S_OK;
        while ((hr = grabber.GrabNextFrame(&picture)) == S_OK && steps < ref.times.size() + 5)
        {
            const double step = steps * 0.040;
            const size_t expected = ref.IndexAt(ref.times.front() + step + 0.020);
            EXPECT_GE(FramePsnr(picture, ref, expected), 40.0) << "step " << steps << ", frame " << expected;
            EXPECT_NEAR(static_cast<double>(grabber.GetCurrentTime()), step * 1000, 20.0) << "step " << steps;
            EXPECT_LE(expected, shown) << "no frame left out before step " << steps;
            shown = std::max(shown, expected + 1);
            ++steps;
        }
        EXPECT_EQ(hr, MS_S_ENDOFSTREAM);
        EXPECT_EQ(shown, ref.times.size());
        EXPECT_NEAR(static_cast<double>(steps), (ref.times.back() - ref.times.front()) / 0.040 + 1, 0.5);
    }
}

// Seeking forward and back lands on the frame ffmpeg shows at that time after the first picture,
// the next step goes on from there, and the index counts frame durations.
TEST(VideoFrameGrabber, SeekLandsOnTheFrameShown)
{
    const int64_t times[] = {1000, 520, 1970, 0, 1330, 1350, 60};
    for (const char* file : kClips)
    {
        SCOPED_TRACE(file);
        const SReferenceFrames ref = ReferenceFrames(file, kWidth, kHeight);
        CVideoFrameGrabber grabber;
        ASSERT_EQ(grabber.Open(MediaFixture(file).c_str(), nullptr), S_OK);
        CRasterImage picture(kWidth, kHeight, 24);
        CRasterImage frame32(kWidth, kHeight, 32);
        for (int64_t ms : times)
        {
            SCOPED_TRACE(ms);
            int64_t index = -1;
            ASSERT_EQ(grabber.Seek(ms, &index), S_OK);
            EXPECT_EQ(index, ms / 40);
            ASSERT_EQ(grabber.GrabNextFrame(&frame32), S_OK);
            const double at = ref.times.front() + ms / 1000.0;
            const size_t expected = ref.IndexAt(at);
            EXPECT_GE(FramePsnr(frame32, ref, expected), 40.0) << "expected frame " << expected;
            // The next step, a frame duration on, also into a 24-bit picture: the frame after it,
            // or the same again while the next starts more than half a frame later.
            const size_t next = expected + 1 < ref.times.size() && ref.times[expected + 1] <= at + 0.060 + 1e-6
                                    ? expected + 1
                                    : expected;
            if (expected + 1 < ref.times.size())
            {
                ASSERT_EQ(grabber.GrabNextFrame(&picture), S_OK);
                CRasterImage widened(kWidth, kHeight, 32);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        for (int c = 0; c < 3; ++c)
                            widened.pixels[y * widened.pitch + x * 4 + c] = picture.pixels[y * picture.pitch + x * 3 + c];
                EXPECT_GE(FramePsnr(widened, ref, next), 40.0) << "expected frame " << next;
            }
        }
    }
}

// The YUY2 request gives planar 4:2:2 frames whose luma is the reference's.
TEST(VideoFrameGrabber, Yuy2ModeGivesYuv422)
{
    const SReferenceFrames ref = ReferenceFrames("clip.mp4", kWidth, kHeight);
    CVideoFrameGrabber grabber;
    int32_t yuy2 = 1;
    ASSERT_EQ(grabber.Open(MediaFixture("clip.mp4").c_str(), &yuy2), S_OK);
    EXPECT_EQ(yuy2, 1);
    EXPECT_EQ(grabber.GetFrameBitCount(), 16);
    ASSERT_EQ(grabber.Seek(1000, nullptr), S_OK);
    CYUV picture(kWidth, kHeight, eYuv422);
    ASSERT_EQ(grabber.GrabNextFrame(&picture), S_OK);
    CImageBase* frame = nullptr;
    ASSERT_EQ(grabber.GetFrame(&frame, true), S_OK);
    EXPECT_EQ(frame->kind, eImageYuv);
    const uint8_t* bgr = ref.Frame(ref.IndexAt(1.0));
    double squares = 0;
    for (int i = 0; i < kWidth * kHeight; ++i)
    {
        const uint8_t* p = bgr + i * 4;
        const double y = 16 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255.0;
        squares += (y - picture.buffer[i]) * (y - picture.buffer[i]);
    }
    EXPECT_GE(10 * std::log10(255.0 * 255.0 / (squares / (kWidth * kHeight) + 1e-9)), 35.0);
    const std::array<double, 3> planes = PlanePsnrs(picture, FfmpegYuv422("clip.mp4"), ref.IndexAt(1.0), kWidth, kHeight);
    for (int plane = 0; plane < 3; ++plane)
        EXPECT_GE(planes[plane], 40.0) << "plane " << plane;
}

// A frame of an odd width (13 pixels: no whole number of the scaler's blocks) is ffmpeg's frame in
// both modes, and the pictures the grabber reads it into keep exactly their size.
TEST(VideoFrameGrabber, OddWidthFramesAreFfmpegsFrames)
{
    constexpr int w = 13;
    constexpr int h = 8;
    const SReferenceFrames ref = ReferenceFrames("odd.avi", w, h);
    ASSERT_FALSE(ref.times.empty());
    const std::string ffmpegYuv = FfmpegYuv422("odd.avi");
    for (int32_t mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        CVideoFrameGrabber grabber;
        int32_t yuy2 = mode;
        ASSERT_EQ(grabber.Open(MediaFixture("odd.avi").c_str(), &yuy2), S_OK);
        EXPECT_EQ(yuy2, mode);
        int32_t width = 0;
        int32_t height = 0;
        grabber.GetFrameSize(&width, &height);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        size_t count = 0;
        while (grabber.NextFrame() == S_OK && count < ref.times.size())
        {
            CImageBase* frame = nullptr;
            ASSERT_EQ(grabber.GetFrame(&frame, true), S_OK);
            const uint8_t* bgr = ref.Frame(count);
            if (mode == 0)
            {
                auto* rgb = static_cast<CRasterImage*>(frame);
                ASSERT_EQ(rgb->size, w * h * 4);
                EXPECT_GE(Psnr(rgb->pixels, rgb->pitch, bgr, w * 4, w, h), 40.0) << "frame " << count;
            }
            else
            {
                auto* yuv = static_cast<CYUV*>(frame);
                ASSERT_EQ(yuv->yPitch, w);
                ASSERT_EQ(yuv->uPitch, (w + 1) / 2);
                double squares = 0;
                for (int i = 0; i < w * h; ++i)
                {
                    const uint8_t* p = bgr + i * 4;
                    const double y = 16 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255.0;
                    squares += (y - yuv->buffer[i]) * (y - yuv->buffer[i]);
                }
                EXPECT_GE(10 * std::log10(255.0 * 255.0 / (squares / (w * h) + 1e-9)), 35.0) << "frame " << count;
                const std::array<double, 3> planes = PlanePsnrs(*yuv, ffmpegYuv, count, w, h);
                for (int plane = 0; plane < 3; ++plane)
                    EXPECT_GE(planes[plane], 40.0) << "frame " << count << " plane " << plane;
            }
            ++count;
        }
        EXPECT_EQ(count, ref.times.size());
    }
}

// Bad paths, files without video and calls before Open fail cleanly; long paths are fine.
TEST(VideoFrameGrabber, RefusalsAndLongPaths)
{
    CVideoFrameGrabber grabber;
    EXPECT_EQ(grabber.GetFrameBitCount(), 32);
    EXPECT_EQ(grabber.NextFrame(), E_FAIL);
    CImageBase* frame = nullptr;
    EXPECT_EQ(grabber.GetFrame(&frame, false), E_FAIL);
    EXPECT_EQ(grabber.Open(nullptr, nullptr), E_INVALIDARG);
    EXPECT_TRUE(FAILED(grabber.Open((MediaFixtureDir() + "/missing.avi").c_str(), nullptr)));
    EXPECT_TRUE(FAILED(grabber.Open(MediaFixture("tone.wav").c_str(), nullptr)));
    EXPECT_TRUE(FAILED(grabber.Open(MediaFixture("empty.wav").c_str(), nullptr)));
    int32_t w = 0;
    EXPECT_EQ(grabber.GetFrameSize(&w, nullptr), E_FAIL);

    std::string deep = ::testing::TempDir() + "tavelor_long_" + std::to_string(getpid());
    const std::string top = deep;
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    const std::string path = deep + "/clip.avi";
    std::filesystem::create_symlink(MediaFixture("clip.avi"), path);
    CVideoFrameGrabber longPath;
    EXPECT_EQ(longPath.Open(path.c_str(), nullptr), S_OK);
    EXPECT_EQ(longPath.GetFrameDuration(), 400000);
    longPath.Close();
    std::filesystem::remove_all(top);
}

// The frame size for a box: fitted, reduced by a power of two, halved once more unless exact.
TEST(VideoFrameGrabber, FitFrameSize)
{
    struct Case { const char* name; int fw, fh, w, h; bool exact; int ow, oh, shift; };
    const Case cases[] = {
        {"720x480 into 100x100", 720, 480, 100, 100, false, 90, 60, 3},
        {"720x480 into 100x100 exact", 720, 480, 100, 100, true, 180, 120, 2},
        {"fits already", 96, 64, 200, 200, false, 96, 64, 0},
        {"half", 640, 480, 320, 240, false, 320, 240, 1},
        {"2000x1500 into 200x200", 2000, 1500, 200, 200, true, 250, 188, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t w = c.w;
        int32_t h = c.h;
        EXPECT_EQ(FitFrameShrink(c.fw, c.fh, &w, &h, c.exact), c.shift);
        EXPECT_EQ(w, c.ow);
        EXPECT_EQ(h, c.oh);
    }
}

namespace {

// The platform's stream, except that it cannot tell the time per frame.
class CNoFrameRateStream final : public IAMMultiMediaStream, public IDirectDrawMediaStream
{
public:
    HRESULT Initialize(STREAM_TYPE type, uint32_t flags) override { return m_inner->Initialize(type, flags); }
    HRESULT AddMediaStream(MSPID purpose, uint32_t flags) override { return m_inner->AddMediaStream(purpose, flags); }
    HRESULT OpenFile(const char* path, uint32_t flags) override { return m_inner->OpenFile(path, flags); }
    IAudioMediaStream* GetAudioMediaStream() override { return nullptr; }
    IDirectDrawMediaStream* GetDirectDrawMediaStream() override { return m_inner->GetDirectDrawMediaStream() ? this : nullptr; }
    HRESULT SetState(STREAM_STATE state) override { return m_inner->SetState(state); }
    HRESULT GetState(STREAM_STATE* state) override { return m_inner->GetState(state); }
    HRESULT Seek(STREAM_TIME t) override { return m_inner->Seek(t); }
    HRESULT GetDuration(STREAM_TIME* d) override { return m_inner->GetDuration(d); }
    HRESULT GetTime(STREAM_TIME* t) override { return m_inner->GetTime(t); }
    bool CanSeekAbsolute() override { return m_inner->CanSeekAbsolute(); }
    HRESULT GetFormat(int32_t* w, int32_t* h) override { return m_inner->GetDirectDrawMediaStream()->GetFormat(w, h); }
    HRESULT GetTimePerFrame(STREAM_TIME*) override { return E_FAIL; }
    HRESULT CreateSample(const SVideoFrameBuffer& surface, uint32_t flags,
                         std::unique_ptr<IDirectDrawStreamSample>* sample) override
    {
        return m_inner->GetDirectDrawMediaStream()->CreateSample(surface, flags, sample);
    }

private:
    std::unique_ptr<IAMMultiMediaStream> m_inner = CreateMultiMediaStream();
};

} // namespace

// Without a time per frame from the stream, an AVI file's frame duration is its duration over
// the header's frame count; other files stay at 0, and the seek index counts 40 ms frames.
TEST(VideoFrameGrabber, FrameDurationWithoutRate)
{
    CVideoFrameGrabber::SetStreamFactoryForTesting([]() -> std::unique_ptr<IAMMultiMediaStream> {
        return std::make_unique<CNoFrameRateStream>();
    });
    CVideoFrameGrabber avi;
    const HRESULT aviOpened = avi.Open(MediaFixture("clip.avi").c_str(), nullptr);
    CVideoFrameGrabber wmv;
    const HRESULT wmvOpened = wmv.Open(MediaFixture("clip.wmv").c_str(), nullptr);
    CVideoFrameGrabber::SetStreamFactoryForTesting(nullptr);
    ASSERT_EQ(aviOpened, S_OK);
    ASSERT_EQ(wmvOpened, S_OK);
    const int64_t count = GetAviVideoFrameCount(MediaFixture("clip.avi").c_str());
    ASSERT_GT(count, 0);
    EXPECT_EQ(avi.GetFrameDuration(), avi.GetDuration() * 10000 / count);
    EXPECT_EQ(wmv.GetFrameDuration(), 0);
    int64_t index = 0;
    ASSERT_EQ(wmv.Seek(1000, &index), S_OK);
    EXPECT_EQ(index, 25);
    ASSERT_EQ(wmv.Seek(990, &index), S_OK);
    EXPECT_EQ(index, 24);
}

// The index of a time that is a picture's very start is that picture, at a rate whose duration in
// 100-ns units is rounded up (29.97: 333,667), and a time just before it is the picture before.
TEST(VideoFrameGrabber, IndexOfAPicturesStartIsThatPicture)
{
    CVideoFrameGrabber grabber;
    ASSERT_EQ(grabber.Open(MediaFixture("rate-30000.mov").c_str(), nullptr), S_OK);
    ASSERT_EQ(grabber.GetFrameDuration(), 333667);
    const struct
    {
        int64_t ms, index;
    } rows[] = {{0, 0}, {1000, 29}, {1001, 30}, {1034, 30}, {1035, 31}, {1968, 58}, {1969, 59}, {2001, 59}, {2002, 60}};
    for (const auto& r : rows)
    {
        int64_t index = -1;
        ASSERT_EQ(grabber.Seek(r.ms, &index), S_OK);
        EXPECT_EQ(index, r.index) << r.ms << " ms";
    }
}

// The index of the picture shown at a time, over hours of a file at every rate cameras and
// editors write: at each picture's start (the first whole millisecond at or after it) the index is
// that picture, a millisecond before it the one before, at every picture of stretches at the
// start, an hour, three hours and ten hours in. Picture n starts at n * den / num seconds.
TEST(VideoFrameGrabber, PictureAtCountsTheRateAsAFraction)
{
    const struct
    {
        int64_t num, den;
    } rates[] = {{25, 1}, {30000, 1001}, {24000, 1001}, {12, 1}, {15, 1}, {30, 1}, {60000, 1001}};
    for (const auto& r : rates)
    {
        SCOPED_TRACE(std::to_string(r.num) + "/" + std::to_string(r.den));
        for (const int64_t hours : {0, 1, 3, 10})
        {
            const int64_t first = hours * 3600 * r.num / r.den;
            int wrong = 0;
            for (int64_t n = std::max<int64_t>(first - 1500, 1); n < first + 1500; ++n)
            {
                // In whole milliseconds, rounded up: the first millisecond the picture shows.
                const int64_t starts = (n * r.den * 1000 + r.num - 1) / r.num;
                wrong += CVideoFrameGrabber::PictureAt(starts, r.num, r.den) != n;
                wrong += CVideoFrameGrabber::PictureAt(starts - 1, r.num, r.den) != n - 1;
            }
            EXPECT_EQ(wrong, 0) << hours << " h in";
        }
    }
    EXPECT_EQ(CVideoFrameGrabber::PictureAt(0, 25, 1), 0);
    EXPECT_EQ(CVideoFrameGrabber::PictureAt(-5, 25, 1), 0);
    // A day of a rate with a large fraction (a stream's time base taken as its rate).
    EXPECT_EQ(CVideoFrameGrabber::PictureAt(86400000, 90000, 3003), 2589410);
}

// An hour into a 25 a second AVI file, the grabber's index is the number ffmpeg drew into the
// picture it grabbed, at every millisecond of three pictures: a picture at time n / 25 s carries
// n as white squares (bit k at column 8k).
TEST(VideoFrameGrabber, IndexAnHourInIsThePictureShown)
{
    CTempFolder folder;
    const std::string file = folder.Path("hour.avi");
    std::string filter = "color=c=black:s=136x8:r=25:d=3601";
    for (int bit = 0; bit < 17; ++bit)
        filter += ",drawbox=x=" + std::to_string(8 * bit) + ":y=0:w=8:h=8:c=white:t=fill:enable='bitand(n\\," +
                  std::to_string(1 << bit) + ")'";
    int code = 0;
    RunCommand("ffmpeg -nostdin -v error -y -threads 1 -f lavfi -i " + ShellQuote(filter) +
                   " -c:v mpeg4 -q:v 3 -g 25 " + ShellQuote(file) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    // ffmpeg's own clock: a picture starts at 3600 s (the interval is read from the key frame before).
    const std::string times = RunCommand("ffprobe -v error -read_intervals 3599.9%+#40 -select_streams v "
                                         "-show_entries frame=pts_time -of csv=p=0 " + ShellQuote(file));
    ASSERT_NE(times.find("3600.000000"), std::string::npos) << times;
    CVideoFrameGrabber grabber;
    ASSERT_EQ(grabber.Open(file.c_str(), nullptr), S_OK);
    CRasterImage picture(136, 8, 32);
    for (int64_t ms = 3599960; ms < 3600080; ++ms)
    {
        int64_t index = -1;
        ASSERT_EQ(grabber.Seek(ms, &index), S_OK);
        ASSERT_EQ(grabber.GrabNextFrame(&picture), S_OK);
        int64_t drawn = 0;
        for (int bit = 0; bit < 17; ++bit)
            drawn |= static_cast<int64_t>(picture.pixels[4 * picture.pitch + (8 * bit + 4) * 4 + 1] > 128) << bit;
        EXPECT_EQ(index, drawn) << ms << " ms";
    }
}

// A caller's picture of another size gets the frame scaled into it.
TEST(VideoFrameGrabber, GrabsScaledIntoSmallerPicture)
{
    const SReferenceFrames ref = ReferenceFrames("clip.mp4", kWidth, kHeight);
    CVideoFrameGrabber grabber;
    ASSERT_EQ(grabber.Open(MediaFixture("clip.mp4").c_str(), nullptr), S_OK);
    ASSERT_EQ(grabber.Seek(1000, nullptr), S_OK);
    CRasterImage half(kWidth / 2, kHeight / 2, 32);
    ASSERT_EQ(grabber.GrabNextFrame(&half), S_OK);
    // The reference reduced by 2 x 2 averages.
    const uint8_t* full = ref.Frame(ref.IndexAt(1.0));
    std::vector<uint8_t> reduced(static_cast<size_t>(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += full[((2 * y + dy) * kWidth + 2 * x + dx) * 4 + c];
                reduced[static_cast<size_t>((y * half.width + x) * 4 + c)] = static_cast<uint8_t>((sum + 2) / 4);
            }
    EXPECT_GE(Psnr(half.pixels, half.pitch, reduced.data(), half.width * 4, half.width, half.height), 25.0);
}
