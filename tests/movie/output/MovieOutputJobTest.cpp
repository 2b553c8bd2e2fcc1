#include "Main/core/image/ImageBase.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/core/util/AppMessages.h"
#include "Main/movie/frontend/MpegEncodeParams.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/library/items/CancellingProgress.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A source that draws a moving gradient (or holds its first picture) with a 440 Hz tone, frame
// after frame at the requested size, rate and sound rate, keeping the sound's fraction. It can
// fail a read, report a segment mode, or stall, at a chosen frame.
class CSyntheticSource : public CMediaSource
{
public:
    std::uint32_t duration = 1000;
    bool still = false;
    int failAt = -1;       // ReadFrame fails at this frame
    int segmentMode = 0;   // what GetSegmentMode answers from frame modeFrom on
    int modeFrom = 0;
    bool acceptsPassThrough = false;
    bool stallDecoded = false; // decoded reads bring nothing from frame modeFrom on
    bool prepares = true;
    int frames = 0;        // frames delivered
    long long samples = 0; // sample pairs delivered

    std::uint32_t GetDuration() override { return duration; }
    int Seek(std::uint32_t ms) override { return ms == 0 ? (frames = 0, samples = 0, 1) : 0; }
    std::uint32_t GetFrameInterval() override { return static_cast<std::uint32_t>(1000 / Fps()); }
    int GetSampleRate() override { return m_request.sampleRate; }
    int Open(int mode, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*) override
    {
        m_request = *request;
        return mode == eOpenDecoded || (mode == eOpenPassThrough && acceptsPassThrough);
    }
    int GetFormat(MediaFormat* format) override { return format ? (*format = m_request, 1) : 0; }
    int Prepare(int, std::uint32_t, int, int) override { return prepares ? 1 : 0; }
    int GetSegmentMode() override { return frames >= modeFrom ? segmentMode : 0; }
    int ReadFrame(void* target, int, int* videoBytes, void* audioBuffer, int audioCapacity, int* audioBytes,
                  int* compressed, std::uint32_t* position, int* repeat, std::uint32_t* interval) override
    {
        *videoBytes = *audioBytes = *compressed = *repeat = 0;
        *interval = GetFrameInterval();
        if (frames == failAt)
            return -1;
        if ((segmentMode == 1 || stallDecoded) && frames >= modeFrom)
            return 0; // a segment that brings nothing
        auto* picture = static_cast<CImageBase*>(target);
        *repeat = still && frames > 0;
        if (!*repeat)
            Draw(picture);
        *videoBytes = picture->width * picture->height * 4;
        const double fps = Fps();
        const long long until = static_cast<long long>(std::floor((frames + 1) * m_request.sampleRate / fps));
        const int count = static_cast<int>(until - samples);
        auto* pcm = static_cast<std::int16_t*>(audioBuffer);
        if (count * 4 <= audioCapacity) {
            for (int i = 0; i < count; ++i)
                pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(
                    8000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(samples + i) / m_request.sampleRate));
            *audioBytes = count * 4;
            samples = until;
        }
        ++frames;
        *position = static_cast<std::uint32_t>(std::lround(frames * 1000.0 / fps));
        return 1;
    }
    void Close() override {}
    int GetFrameSize(int* width, int* height) override
    {
        *width = m_request.width;
        *height = m_request.height;
        return 1;
    }
    int GetSourceKind() override { return eSourcePicture; }
    int GrabFrame(CImageBase*) override { return -1; }
    int GetAspectRatio(int* x, int* y) override { return (*x = 4, *y = 3, 1); }

private:
    double Fps() const { return m_request.frameRate > 0.1 ? m_request.frameRate : 25; }
    void Draw(CImageBase* picture)
    {
        std::uint8_t* bits = nullptr;
        if (FAILED(picture->Lock(&bits)) || !bits)
            return;
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * (picture->bpp / 8);
                p[0] = static_cast<std::uint8_t>(x + 4 * frames);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(128 + 60 * std::sin((x + y + 8 * frames) * 0.05));
            }
        picture->Unlock();
    }
    MediaFormat m_request;
};

MediaFormat FormatOf(int width, int height, double fps, int streamKind, int rate, int tv)
{
    MediaFormat f;
    f.width = width;
    f.height = height;
    f.frameRate = fps;
    f.streamKind = streamKind;
    f.sampleRate = rate;
    f.tvStandard = tv;
    f.channels = 2;
    f.bits = 16;
    f.audioKind = 2;
    return f;
}

// Runs the job to its end into the file, keeping the UI thread's messages flowing; the bound only
// catches a job that never ends (an instrumented build on a busy machine takes minutes).
int RunJob(CMediaSource* source, const MediaFormat& format, const std::string& path,
           CProgressWindow* progress = nullptr, CMovieOutputJob** keep = nullptr, int timeoutMs = 600000)
{
    CBufferedFileWriter sink(path.c_str(), 1 << 16);
    auto job = std::make_unique<CMovieOutputJob>(nullptr, source, &sink, progress, format);
    if (!job->Start())
        return -1;
    EXPECT_TRUE(PumpMessagesUntil([&] { return job->Finished(); }, timeoutMs));
    const int result = job->Result();
    if (keep)
        *keep = job.release();
    return result;
}

// ffprobe's entries of each stream (after counting frames and packets) as key=value maps.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path)
{
    const std::string text = RunCommand("ffprobe -v error -count_frames -count_packets -show_entries "
                                        "stream=codec_type,codec_name,width,height,sample_rate,nb_read_frames,"
                                        "nb_read_packets,id -of compact=p=0 " +
                                        ShellQuote(path));
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|'))
            if (const auto eq = part.find('='); eq != std::string::npos)
                fields[part.substr(0, eq)] = part.substr(eq + 1);
        streams.push_back(fields);
    }
    return streams;
}

const std::map<std::string, std::string>* StreamOf(const std::vector<std::map<std::string, std::string>>& streams,
                                                   const std::string& type)
{
    for (const auto& s : streams)
        if (s.count("codec_type") && s.at("codec_type") == type)
            return &s;
    return nullptr;
}

using Bytes = std::vector<std::uint8_t>;

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The coded pictures of a video elementary stream, each picture header with its slices (and the
// extensions that follow it), without the sequence and group headers in between.
std::vector<Bytes> PicturesOf(const Bytes& stream)
{
    std::vector<Bytes> pictures;
    std::size_t from = 0;
    bool open = false;
    for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const std::uint8_t code = stream[i + 3];
        if ((code >= 0x01 && code <= 0xAF) || code == 0xB2 || code == 0xB5)
            continue;
        if (open)
            pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                  stream.begin() + static_cast<std::ptrdiff_t>(i));
        open = code == 0x00;
        from = i;
    }
    if (open)
        pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end());
    return pictures;
}

// The progress window as a user drives it: at the chosen report the user has cancelled, and the
// question is answered as scripted.
class CScriptedProgress : public CProgressWindow
{
public:
    CScriptedProgress(int cancelAt, bool confirm)
        : CProgressWindow(nullptr)
        , m_cancelAt(cancelAt)
        , m_confirm(confirm)
    {
    }
    int SetPos(std::uint32_t position, std::uint32_t) override
    {
        EXPECT_TRUE(IsUiThread());
        ++reports;
        lastPosition = position;
        return reports == m_cancelAt ? 0 : 1;
    }
    int ConfirmCancel(const char*) override
    {
        EXPECT_TRUE(IsUiThread());
        ++questions;
        return m_confirm ? 1 : 0;
    }
    int reports = 0;
    int questions = 0;
    std::uint32_t lastPosition = 0;

private:
    int m_cancelAt;
    bool m_confirm;
};

} // namespace

// Each of the five stream kinds: a one-second source read back by ffprobe with its picture size,
// every picture delivered, and every sample coded (the last frame filled up with silence).
TEST(MovieOutputJob, EachStreamKindReadsBackWithEveryPictureAndSample)
{
    struct SCase
    {
        int preset, width, height, streamKind, rate, tv;
        double fps;
        const char* video;
    } cases[] = {
        {0, 192, 144, 2, 44100, 1, 25.0, "mpeg1video"},
        {1, 352, 288, 2, 44100, 1, 25.0, "mpeg1video"},
        {2, 320, 240, 1, 48000, 2, 29.9697265625, "mpeg2video"},
        {3, 480, 576, 1, 44100, 1, 25.0, "mpeg2video"},
        {4, 720, 480, 1, 48000, 2, 29.9697265625, "mpeg2video"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset);
        const MediaFormat format = FormatOf(c.width, c.height, c.fps, c.streamKind, c.rate, c.tv);
        ASSERT_EQ(CMpegEncodeParams(c.streamKind, c.width, c.height, c.tv, c.rate).preset, c.preset);
        CSyntheticSource source;
        const std::string path = folder.Path("kind" + std::to_string(c.preset) + ".mpg");
        ASSERT_EQ(RunJob(&source, format, path), kMovieDone);
        const int pictures = static_cast<int>(std::ceil(1000 * c.fps / 1000.0 - 1e-9));
        EXPECT_EQ(source.frames, pictures);
        const auto streams = ProbeStreams(path);
        const auto* video = StreamOf(streams, "video");
        const auto* audio = StreamOf(streams, "audio");
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->at("codec_name"), c.video);
        EXPECT_EQ(video->at("id"), "0x1e0");
        EXPECT_EQ(audio->at("id"), "0x1c0");
        EXPECT_EQ(audio->at("codec_name"), "mp2");
        EXPECT_EQ(std::stoi(video->at("width")), c.width);
        EXPECT_EQ(std::stoi(video->at("height")), c.height);
        EXPECT_EQ(std::stoi(video->at("nb_read_frames")), pictures);
        EXPECT_EQ(std::stoi(audio->at("sample_rate")), c.rate);
        EXPECT_EQ(std::stoll(audio->at("nb_read_packets")), (source.samples + 1151) / 1152);
        // The file lasts as long as its pictures, give or take a sound frame.
        const double seconds = std::stod(RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                    ShellQuote(path)));
        EXPECT_NEAR(seconds, pictures / c.fps, 1152.0 / c.rate + 1 / c.fps);
    }
}

// A picture held for many frames is converted once and copied into the other slots of the ring
// (three copies with four slots); later repeats cost nothing, and the stream still has them all.
TEST(MovieOutputJob, AHeldStillIsConvertedOnceAndCopiedThreeTimes)
{
    CTempFolder folder;
    CSyntheticSource source;
    source.still = true;
    CMovieOutputJob* job = nullptr;
    const std::string path = folder.Path("still.mpg");
    ASSERT_EQ(RunJob(&source, FormatOf(352, 288, 25, 2, 44100, 1), path, nullptr, &job), kMovieDone);
    std::unique_ptr<CMovieOutputJob> owned(job);
    EXPECT_EQ(job->ConvertedPictures(), 1);
    EXPECT_EQ(job->CopiedPictures(), 3);
    EXPECT_EQ(job->OpenMode(), eOpenDecoded);
    const auto streams = ProbeStreams(path);
    const auto* video = StreamOf(streams, "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(std::stoi(video->at("nb_read_frames")), 25);
}

// Ten minutes at 29.97 pictures a second (asked as the export asks, rounded) with 48 kHz sound:
// the sound keeps pace with the pictures to the end. Each stream's length (ffprobe's time stamps,
// the last picture's and sound frame's length added) and the sound is at most the one frame that
// fills up its last samples longer than the pictures.
TEST(MovieOutputJob, SoundAndPicturesStayInStepOverTenMinutes)
{
    CTempFolder folder;
    CSyntheticSource source;
    source.still = true;
    source.duration = 600000;
    const std::string path = folder.Path("ten.mpg");
    ASSERT_EQ(RunJob(&source, FormatOf(320, 240, 29.9697265625, 1, 48000, 2), path, nullptr, nullptr, 600000),
              kMovieDone);
    // Pictures may carry no time stamp of their own (a packet stamps only the first picture that
    // starts in it): the decoding stamps, which ffprobe fills in for every picture, measure them.
    std::map<std::string, double> starts, ends;
    std::istringstream packets(RunCommand("ffprobe -v error -show_entries packet=codec_type,dts_time,duration_time "
                                          "-of csv=p=0 " + ShellQuote(path)));
    for (std::string line; std::getline(packets, line);) {
        std::istringstream fields(line);
        std::string type, dts, length;
        std::getline(fields, type, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, length, ',');
        if (dts.empty() || dts == "N/A" || length.empty() || length == "N/A")
            continue;
        const double at = std::stod(dts);
        starts[type] = starts.count(type) ? std::min(starts[type], at) : at;
        ends[type] = std::max(ends[type], at + std::stod(length));
    }
    ASSERT_EQ(ends.size(), 2u);
    const double ntsc = 30000.0 / 1001;
    const double frame = 1152.0 / 48000;
    const double video = ends["video"] - starts["video"];
    const double audio = ends["audio"] - starts["audio"];
    EXPECT_EQ(source.frames, static_cast<int>(std::ceil(600 * ntsc - 1e-9)));
    EXPECT_NEAR(video, source.frames / ntsc, 1e-3);
    EXPECT_GE(audio, video - 1e-3) << "video " << video << " s, audio " << audio << " s";
    EXPECT_LT(audio, video + frame) << "video " << video << " s, audio " << audio << " s";
}

// How a job ends: at its source's end (also a source of no length, after one pass), or failed when
// a read fails, a source brings nothing any more, or a segment mode is unknown; a failure is never
// reported as done nor as cancelled, also before the first report.
TEST(MovieOutputJob, EndsDoneOnlyAtTheSourcesEnd)
{
    struct SCase
    {
        const char* name;
        std::uint32_t duration;
        int failAt, segmentMode, modeFrom;
        int result;
        bool stallDecoded = false;
    } cases[] = {
        {"whole", 400, -1, 0, 0, kMovieDone},
        {"no length", 0, -1, 0, 0, kMovieDone},
        {"failed read", 400, 4, 0, 0, kMovieFailed},
        {"failed first read", 400, 0, 0, 0, kMovieFailed},
        {"pass-through stall", 400, -1, 1, 3, kMovieFailed},
        {"decoded stall", 400, -1, 0, 3, kMovieFailed, true},
        {"unknown segment mode", 400, -1, 5, 3, kMovieFailed},
        {"unknown first segment mode", 400, -1, 5, 0, kMovieFailed},
    };
    CTestSkin skin;
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSyntheticSource source;
        source.duration = c.duration;
        source.failAt = c.failAt;
        source.segmentMode = c.segmentMode;
        source.modeFrom = c.modeFrom;
        source.stallDecoded = c.stallDecoded;
        CScriptedProgress progress(-1, false);
        EXPECT_EQ(RunJob(&source, FormatOf(192, 144, 25, 2, 44100, 1), folder.Path("end.mpg"), &progress), c.result);
        if (c.result == kMovieDone && c.duration) {
            EXPECT_EQ(progress.lastPosition, c.duration);
        }
        // What was written stays a readable stream.
        if (c.failAt != 0 && !(c.segmentMode == 5 && c.modeFrom == 0)) {
            EXPECT_NE(StreamOf(ProbeStreams(folder.Path("end.mpg")), "video"), nullptr);
        }
    }
    CSyntheticSource refusing;
    refusing.prepares = false;
    CBufferedFileWriter sink(folder.Path("refused.mpg").c_str(), 0);
    CMovieOutputJob job(nullptr, &refusing, &sink, nullptr, FormatOf(192, 144, 25, 2, 44100, 1));
    EXPECT_EQ(job.Start(), 0);
}

// The user's cancel is confirmed on the UI thread while the job waits: No goes on to the end, Yes
// ends the job as cancelled, and the owner hears of it by UM_PLAYER_POSITION.
TEST(MovieOutputJob, CancelAnsweredNoGoesOnAndYesEndsCancelled)
{
    CTestSkin skin;
    CTempFolder folder;
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "yes" : "no");
        CSyntheticSource source;
        source.duration = 2000;
        CScriptedProgress progress(5, confirm);
        EXPECT_EQ(RunJob(&source, FormatOf(192, 144, 25, 2, 44100, 1), folder.Path("cancel.mpg"), &progress),
                  confirm ? kMovieCancelled : kMovieDone);
        EXPECT_EQ(progress.questions, 1);
        EXPECT_EQ(source.frames, confirm ? 5 : 50);
        EXPECT_EQ(progress.reports, source.frames);
    }

    // The end message.
    struct COwner : CWnd
    {
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == UM_PLAYER_POSITION)
                ends.push_back({static_cast<int>(wParam), static_cast<int>(lParam)});
            return CWnd::WindowProc(message, wParam, lParam);
        }
        std::vector<std::pair<int, int>> ends;
    } owner;
    ASSERT_TRUE(owner.Create("", WS_POPUP, RECT{0, 0, 1, 1}, nullptr));
    CSyntheticSource source;
    source.duration = 2000;
    CScriptedProgress progress(3, true);
    CBufferedFileWriter sink(folder.Path("owned.mpg").c_str(), 0);
    CMovieOutputJob job(owner.m_hWnd, &source, &sink, &progress, FormatOf(192, 144, 25, 2, 44100, 1));
    ASSERT_EQ(job.Start(), 1);
    EXPECT_TRUE(PumpMessagesUntil([&] { return !owner.ends.empty(); }, 60000));
    EXPECT_EQ(owner.ends, (std::vector<std::pair<int, int>>{{0, kMovieCancelled}}));
    owner.DestroyWindow();
}

// Saving to a file: an existing file is replaced only by a whole stream; a cancelled or failed
// save leaves it as it was and leaves no temporary file behind.
TEST(MovieOutputJob, SaveReplacesTheFileOnlyWhenDone)
{
    CTestSkin skin;
    CTempFolder folder;
    const std::string path = folder.Path("movie.mpg");
    const std::string before = "the user's own file";
    std::ofstream(path) << before;
    auto content = [&] { return RunCommand("cat " + ShellQuote(path)); };
    const MediaFormat format = FormatOf(192, 144, 25, 2, 44100, 1);
    {
        CSyntheticSource source;
        CScriptedProgress progress(2, true);
        EXPECT_EQ(SaveMovieFile(&source, format, path, &progress), kMovieCancelled);
        EXPECT_EQ(content(), before);
    }
    {
        CSyntheticSource source;
        source.failAt = 10;
        EXPECT_EQ(SaveMovieFile(&source, format, path, nullptr), kMovieFailed);
        EXPECT_EQ(content(), before);
    }
    {
        CSyntheticSource source;
        source.prepares = false;
        EXPECT_EQ(SaveMovieFile(&source, format, path, nullptr), -1);
        EXPECT_EQ(content(), before);
    }
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie.mpg\n");
    CSyntheticSource source;
    EXPECT_EQ(SaveMovieFile(&source, format, path, nullptr), kMovieDone);
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie.mpg\n");
    const auto streams = ProbeStreams(path);
    const auto* video = StreamOf(streams, "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(std::stoi(video->at("nb_read_frames")), 25);
    EXPECT_EQ(SaveMovieFile(&source, format, folder.Path("missing/movie.mpg"), nullptr), -2);
}

// A DVD clip in a DVD export is not coded again: its pictures reach the new stream byte for byte,
// and its sound frames with them.
TEST(MovieOutputJob, ADvdClipPassesThroughWithItsPicturesUnchanged)
{
    CTempFolder folder;
    const std::string clipPath = folder.Path("clip.mpg");
    int code = 0;
    RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=2 -f lavfi -i "
               "sine=frequency=440:sample_rate=48000:duration=2 -target pal-dvd -c:a mp2 -b:a 224k -ac 2 " +
                   ShellQuote(clipPath) + " 2>&1",
               &code);
    ASSERT_EQ(code, 0);
    CMediaSequence sequence(6);
    auto clip = std::make_unique<CItemClip>(clipPath.c_str(), 0, 2000);
    ASSERT_TRUE(clip->IsValid());
    clip->length = 2000;
    sequence.InsertClip(std::move(clip), 0);
    const std::string path = folder.Path("out.mpg");
    CMovieOutputJob* job = nullptr;
    ASSERT_EQ(RunJob(&sequence, FormatOf(720, 576, 25, 1, 48000, 1), path, nullptr, &job), kMovieDone);
    std::unique_ptr<CMovieOutputJob> owned(job);
    EXPECT_EQ(job->OpenMode(), eOpenPassThrough);
    EXPECT_EQ(job->ConvertedPictures(), 0);
    sequence.Close();
    auto video = [&](const std::string& from, const std::string& to) {
        RunCommand("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(from) + " -an -c:v copy -f mpeg2video " +
                   ShellQuote(to));
        return PicturesOf(FileBytes(to));
    };
    const std::vector<Bytes> original = video(clipPath, folder.Path("clip.m2v"));
    const std::vector<Bytes> copied = video(path, folder.Path("out.m2v"));
    ASSERT_EQ(original.size(), 50u);
    ASSERT_EQ(copied.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_TRUE(copied[i] == original[i]) << "picture " << i;
    const auto streams = ProbeStreams(path);
    const auto* audio = StreamOf(streams, "audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->at("codec_name"), "mp2");
    EXPECT_NEAR(std::stoi(audio->at("nb_read_packets")), 2000 * 48 / 1152, 2);
}
