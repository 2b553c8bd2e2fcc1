#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/movie/output/MovieSizeProbe.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The reports as an owner hears them: every position, an answer that cancels at a chosen report,
// and the end, which the test waits for.
class CRecordedReports : public IMovieOutputReports
{
public:
    explicit CRecordedReports(int cancelAt = -1)
        : m_cancelAt(cancelAt)
    {
    }
    bool Progress(std::uint32_t position, std::uint32_t) override
    {
        ++reports;
        lastPosition = position;
        return reports != m_cancelAt;
    }
    void Ended(int result) override
    {
        std::lock_guard lock(m_mutex);
        ends.push_back(result);
        m_ended.notify_all();
    }
    // The bound only catches a job that never ends (an instrumented build on a busy machine takes
    // minutes).
    bool WaitForEnd(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !ends.empty(); });
    }

    int reports = 0;
    std::uint32_t lastPosition = 0;
    std::vector<int> ends;

private:
    int m_cancelAt;
    std::mutex m_mutex;
    std::condition_variable m_ended;
};

// Runs the job to its end into the file: its end code, -1 when it did not start. `inspect` looks at
// the ended job before it goes.
int RunJob(CMediaSource* source, const MediaFormat& format, eMpegPreset preset, const std::string& path,
           CRecordedReports* reports = nullptr, const std::function<void(const CMovieOutputJob&)>& inspect = {},
           int timeoutMs = 600000)
{
    CRecordedReports own;
    if (!reports)
        reports = &own;
    CBufferedFileWriter sink(path.c_str(), 1 << 16);
    CMovieOutputJob job(source, &sink, reports, format, preset);
    if (!job.Start())
        return -1;
    EXPECT_TRUE(reports->WaitForEnd(timeoutMs));
    if (inspect)
        inspect(job);
    EXPECT_EQ(reports->ends.size(), 1u);
    return reports->ends.empty() ? -1 : reports->ends.front();
}

} // namespace

// Each of the five stream kinds: a one-second source read back by ffprobe with its picture size,
// every picture delivered, and every sample coded (the last frame filled up with silence).
TEST(MovieOutputJob, EachStreamKindReadsBackWithEveryPictureAndSample)
{
    struct SCase
    {
        eMpegPreset preset;
        int width, height, streamKind, rate;
        eTvSystem tv;
        double fps;
        const char* video;
    } cases[] = {
        {eMpegPresetMpeg1, 192, 144, 2, 44100, eTvPal, 25.0, "mpeg1video"},
        {eMpegPresetVcd, 352, 288, 2, 44100, eTvPal, 25.0, "mpeg1video"},
        {eMpegPresetMpeg2, 320, 240, 1, 48000, eTvNtsc, 29.9697265625, "mpeg2video"},
        {eMpegPresetSvcd, 480, 576, 1, 44100, eTvPal, 25.0, "mpeg2video"},
        {eMpegPresetDvd, 720, 480, 1, 48000, eTvNtsc, 29.9697265625, "mpeg2video"},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset);
        const MediaFormat format = FormatOf(c.width, c.height, c.fps, c.streamKind, c.rate, c.tv);
        EXPECT_EQ(PresetForStream(c.streamKind, c.width, c.height, c.rate), c.preset);
        CSyntheticSource source;
        const std::string path = folder.Path("kind" + std::to_string(c.preset) + ".mpg");
        ASSERT_EQ(RunJob(&source, format, c.preset, path), kMovieDone);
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

// The job codes the preset it is handed, not one guessed back from the picture size: a DVD-sized
// MPEG-2 format coded as generic MPEG-2 has none of the DVD's navigation packs (private stream 2,
// 00 00 01 BF), which the same format coded as DVD carries.
TEST(MovieOutputJob, CodesThePresetItIsGivenWhateverTheSize)
{
    CTempFolder folder;
    const MediaFormat format = FormatOf(720, 576, 25, 1, 48000, eTvPal);
    ASSERT_EQ(PresetForStream(format.streamKind, format.width, format.height, format.sampleRate), eMpegPresetDvd);
    for (const eMpegPreset preset : {eMpegPresetDvd, eMpegPresetMpeg2}) {
        SCOPED_TRACE(testing::Message() << "preset " << preset);
        CSyntheticSource source;
        source.duration = 400;
        const std::string path = folder.Path("dvd-size" + std::to_string(preset) + ".mpg");
        ASSERT_EQ(RunJob(&source, format, preset, path), kMovieDone);
        const std::string bytes = CTempFolder::Get(path);
        std::size_t navigation = 0;
        for (std::size_t at = bytes.find(std::string("\0\0\1\xBF", 4)); at != std::string::npos;
             at = bytes.find(std::string("\0\0\1\xBF", 4), at + 4))
            ++navigation;
        if (preset == eMpegPresetDvd)
            EXPECT_GT(navigation, 0u);
        else
            EXPECT_EQ(navigation, 0u);
        const auto streams = ProbeStreams(path);
        const auto* video = StreamOf(streams, "video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->at("codec_name"), "mpeg2video");
        EXPECT_EQ(std::stoi(video->at("width")), 720);
    }
}

// A picture held for many frames is converted once and copied into the other slots of the ring
// (three copies with four slots); later repeats cost nothing, and the stream still has them all.
TEST(MovieOutputJob, AHeldStillIsConvertedOnceAndCopiedThreeTimes)
{
    CTempFolder folder;
    CSyntheticSource source;
    source.still = true;
    const std::string path = folder.Path("still.mpg");
    int converted = -1, copied = -1, openMode = -1;
    ASSERT_EQ(RunJob(&source, FormatOf(352, 288, 25, 2, 44100, eTvPal), eMpegPresetVcd, path, nullptr,
                     [&](const CMovieOutputJob& job) {
                         converted = job.ConvertedPictures();
                         copied = job.CopiedPictures();
                         openMode = job.OpenMode();
                     }),
              kMovieDone);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(openMode, eOpenDecoded);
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
    ASSERT_EQ(RunJob(&source, FormatOf(320, 240, 29.9697265625, 1, 48000, eTvNtsc), eMpegPresetMpeg2, path, nullptr,
                     {}, 600000),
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
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSyntheticSource source;
        source.duration = c.duration;
        source.failAt = c.failAt;
        source.segmentMode = c.segmentMode;
        source.modeFrom = c.modeFrom;
        source.stallDecoded = c.stallDecoded;
        CRecordedReports reports;
        EXPECT_EQ(RunJob(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, folder.Path("end.mpg"),
                         &reports),
                  c.result);
        if (c.result == kMovieDone && c.duration) {
            EXPECT_EQ(reports.lastPosition, c.duration);
        }
        // What was written stays a readable stream.
        if (c.failAt != 0 && !(c.segmentMode == 5 && c.modeFrom == 0)) {
            EXPECT_NE(StreamOf(ProbeStreams(folder.Path("end.mpg")), "video"), nullptr);
        }
    }
    CSyntheticSource refusing;
    refusing.prepares = false;
    CBufferedFileWriter sink(folder.Path("refused.mpg").c_str(), 0);
    CMovieOutputJob job(&refusing, &sink, nullptr, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1);
    EXPECT_EQ(job.Start(), 0);
}

// The reports' answer stops the job as cancelled at that very step (the source reads no further),
// and the end is reported once, with that code; a job its reports never stop runs to the end.
TEST(MovieOutputJob, ReportsThatAnswerStopEndItCancelledAtThatStep)
{
    CTempFolder folder;
    for (const int cancelAt : {5, -1}) {
        SCOPED_TRACE(cancelAt);
        CSyntheticSource source;
        source.duration = 2000;
        CRecordedReports reports(cancelAt);
        EXPECT_EQ(RunJob(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, folder.Path("cancel.mpg"),
                         &reports),
                  cancelAt > 0 ? kMovieCancelled : kMovieDone);
        EXPECT_EQ(source.frames, cancelAt > 0 ? 5 : 50);
        EXPECT_EQ(reports.reports, source.frames);
    }
}

// A job destroyed while its reports wait for the owner's thread (as the progress window's cancel
// question does) asks them to give up before it waits for its own thread, and ends failed.
TEST(MovieOutputJob, DestroyedWhileAReportWaitsAbandonsTheReports)
{
    class CWaitingReports : public IMovieOutputReports
    {
    public:
        bool Progress(std::uint32_t, std::uint32_t) override
        {
            std::unique_lock lock(m_mutex);
            waiting = true;
            m_changed.notify_all();
            // The bound only keeps a broken destructor from hanging the test program.
            released = m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return abandoned; });
            return false;
        }
        void Ended(int result) override
        {
            std::lock_guard lock(m_mutex);
            ends.push_back(result);
        }
        void Abandon() override
        {
            std::lock_guard lock(m_mutex);
            abandoned = true;
            m_changed.notify_all();
        }
        bool WaitUntilWaiting()
        {
            std::unique_lock lock(m_mutex);
            return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return waiting; });
        }

        bool waiting = false;
        bool abandoned = false;
        bool released = false;
        std::vector<int> ends;

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
    };

    CTempFolder folder;
    CSyntheticSource source;
    CWaitingReports reports;
    {
        CBufferedFileWriter sink(folder.Path("abandoned.mpg").c_str(), 0);
        auto job = std::make_unique<CMovieOutputJob>(&source, &sink, &reports, FormatOf(192, 144, 25, 2, 44100, eTvPal),
                                                     eMpegPresetMpeg1);
        ASSERT_EQ(job->Start(), 1);
        ASSERT_TRUE(reports.WaitUntilWaiting());
        job.reset();
    }
    EXPECT_TRUE(reports.released);
    EXPECT_EQ(reports.ends, std::vector<int>{kMovieFailed});
    EXPECT_EQ(source.frames, 1);
}

// A movie's size is measured on stretches of it: up to 540 pictures the whole is coded; one more
// and 36 of the movie's GOPs are, one from the middle of each 36th of it, at 25 and 29.97 pictures
// a second; with the kinds of its GOPs known, each kind in its share. The job codes exactly the stretches' pictures, each from its place in
// the source, and ends done.
TEST(MovieOutputJob, StretchesForTheSizeMeasure)
{
    for (const double fps : {25.0, 30000.0 / 1001})
        for (const int pictures : {1, 539, 540, 541, 5000}) {
            SCOPED_TRACE(std::to_string(pictures) + " pictures at " + std::to_string(fps));
            const auto ms = static_cast<std::uint32_t>(std::floor(pictures * 1000 / fps));
            const std::vector<SMovieStretch> stretches = CMovieSizeProbe::Stretches(ms, fps);
            if (pictures <= CMovieSizeProbe::kMeasuredPictures) {
                ASSERT_EQ(stretches.size(), 1u);
                EXPECT_EQ(stretches[0].start, 0u);
                EXPECT_EQ(stretches[0].pictures, pictures);
                continue;
            }
            constexpr int kCount = CMovieSizeProbe::kMeasuredPictures / 15;
            ASSERT_EQ(stretches.size(), static_cast<std::size_t>(kCount));
            for (std::size_t i = 0; i < stretches.size(); ++i) {
                // The picture the stretch's start falls in: the first of a GOP, in its part.
                const int first = static_cast<int>(std::floor(stretches[i].start * fps / 1000));
                EXPECT_EQ(first % 15, 0) << i;
                EXPECT_GE(first + 15, static_cast<int>(pictures * i / kCount)) << i;
                EXPECT_LE(first, static_cast<int>(pictures * (i + 1) / kCount)) << i;
                EXPECT_EQ(stretches[i].pictures, std::min(15, pictures - first)) << i;
                if (i > 0) {
                    EXPECT_GT(stretches[i].start, stretches[i - 1].start) << "stretches do not overlap";
                }
            }
        }

    // A storyboard that repeats itself every ten GOPs, one of them dear (a dissolve), in step with
    // GOPs taken at even times: listed by kind, the dear ones are measured in their share.
    std::vector<std::int64_t> kinds(360);
    for (std::size_t g = 0; g < kinds.size(); ++g)
        kinds[g] = g % 10 == 0 ? 4 : 0;
    for (const bool known : {false, true}) {
        int dear = 0;
        for (const SMovieStretch& s :
             CMovieSizeProbe::Stretches(360 * 15 * 40, 25.0, known ? kinds : std::vector<std::int64_t>{}))
            dear += s.start / 40 % 150 == 0 ? 1 : 0;
        if (known)
            EXPECT_NEAR(dear, CMovieSizeProbe::kMeasuredPictures / 15 / 10.0, 0.5) << "a tenth, the dear GOPs by their kind";
        else
            EXPECT_EQ(dear, 0) << "GOPs taken at even times, in step with the storyboard";
    }

    CTempFolder folder;
    CSyntheticSource source;
    source.duration = 24000;
    const std::vector<SMovieStretch> stretches = CMovieSizeProbe::Stretches(source.duration, 25.0);
    const std::string path = folder.Path("stretches.mpg");
    CRecordedReports reports;
    CBufferedFileWriter sink(path.c_str(), 1 << 16);
    {
        CMovieOutputJob job(&source, &sink, &reports, FormatOf(352, 288, 25, 2, 44100, eTvPal), eMpegPresetVcd);
        job.SetStretches(stretches);
        ASSERT_EQ(job.Start(), 1);
        ASSERT_TRUE(reports.WaitForEnd(60000));
        EXPECT_EQ(reports.ends, std::vector<int>{kMovieDone});
    }
    std::vector<std::uint32_t> starts;
    for (const SMovieStretch& s : stretches)
        starts.push_back(s.start);
    EXPECT_EQ(source.seeks, starts);
    const auto streams = ProbeStreams(path);
    const auto* video = StreamOf(streams, "video");
    ASSERT_TRUE(video);
    int measured = 0;
    for (const SMovieStretch& s : stretches)
        measured += s.pictures;
    EXPECT_EQ(std::stoi(video->at("nb_read_frames")), measured);
}
