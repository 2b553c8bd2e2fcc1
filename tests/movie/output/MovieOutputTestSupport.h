#pragma once

// Helpers of the movie output tests: a source made in the test, the format a job is asked for,
// ffprobe's view of the streams of a file it wrote, and what the decoders and authoring tools say
// of it.

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    std::vector<std::uint32_t> seeks; // every position sought, in turn
    // To the frame at that time, its sound with it.
    int Seek(std::uint32_t ms) override
    {
        seeks.push_back(ms);
        const double fps = Fps();
        frames = static_cast<int>(std::lround(ms * fps / 1000.0));
        samples = static_cast<long long>(std::floor(frames * m_request.sampleRate / fps));
        return 1;
    }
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

inline MediaFormat FormatOf(int width, int height, double fps, int streamKind, int rate, eTvSystem tv)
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

// ffprobe's entries of each stream (after counting frames and packets) as key=value maps.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path)
{
    const std::string text = RunCommand("ffprobe -v error -count_frames -count_packets -show_entries "
                                        "stream=codec_type,codec_name,width,height,sample_rate,nb_read_frames,"
                                        "nb_read_packets,id,r_frame_rate -of compact=p=0 " +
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

inline const std::map<std::string, std::string>* StreamOf(const std::vector<std::map<std::string, std::string>>& streams,
                                                   const std::string& type)
{
    for (const auto& s : streams)
        if (s.count("codec_type") && s.at("codec_type") == type)
            return &s;
    return nullptr;
}

// libmpeg2 decodes the movie's pictures (as ffmpeg copies them out) to their end, finding no part
// of the stream invalid (which only its verbose listing tells).
inline void ExpectLibmpeg2Takes(const std::string& path, const std::string& video)
{
    int code = 0;
    RunCommand("ffmpeg -nostdin -loglevel error -y -i " + ShellQuote(path) + " -an -c:v copy -f mpeg2video " +
               ShellQuote(video));
    const std::string said = RunCommand("mpeg2dec -v -o null " + ShellQuote(video) + " 2>&1", &code);
    EXPECT_EQ(code, 0) << said;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.find("INVALID") != std::string::npos)
            ADD_FAILURE() << "libmpeg2: " << line;
}

// vcdimager (or dvdauthor) makes a disc of the movie without a warning, in the folder given.
inline void ExpectDiscToolTakes(const std::string& path, eMpegPreset disc, eTvSystem tv, const std::string& dir)
{
    int code = 0;
    std::string said;
    if (disc == eMpegPresetDvd) {
        said = RunCommand(std::string("VIDEO_FORMAT=") + (tv == eTvPal ? "PAL" : "NTSC") + " dvdauthor -o " +
                              ShellQuote(dir + "/dvd") + " -t " + ShellQuote(path) + " 2>&1",
                          &code);
    } else {
        said = RunCommand("rm -rf " + ShellQuote(dir) + " && mkdir -p " + ShellQuote(dir) + " && cd " + ShellQuote(dir) + " && vcdimager -t " +
                              (disc == eMpegPresetVcd ? "vcd2" : "svcd") + " " + ShellQuote(path) + " 2>&1",
                          &code);
    }
    EXPECT_EQ(code, 0) << said;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("shorter than 75 sectors") == std::string::npos) {
            EXPECT_EQ(line.find("WARN"), std::string::npos) << line;
        }
    }
}

// What the decoders and authoring tools users have say of a movie: nothing but accepting it.
inline void ExpectToolsAccept(const std::string& path, eMpegPreset disc, eTvSystem tv, const std::string& dir)
{
    int code = 0;
    RunCommand("mkdir -p " + ShellQuote(dir));
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(path) + " -f null - 2>&1", &code), "");
    EXPECT_EQ(code, 0);
    ExpectLibmpeg2Takes(path, dir + "/video.m2v");
    ExpectDiscToolTakes(path, disc, tv, dir);
}

// A piece of the clip from `fromMs`, `lengthMs` long, as the video control saves it: in the clip's
// own format and kind (`output`), as reading the clip gives them.
inline std::unique_ptr<CItemClip> PieceOfClip(const std::string& clip, int fromMs, int lengthMs, SPieceOutput* output)
{
    auto piece = std::make_unique<CItemClip>(clip.c_str(), fromMs, lengthMs);
    EXPECT_TRUE(piece->IsValid());
    const MediaFormat decoded;
    MediaFormat own;
    EXPECT_TRUE(piece->Open(eOpenDecoded, &decoded, 0, 0xFFFFFFFFu, nullptr, nullptr));
    EXPECT_TRUE(piece->GetFormat(&own));
    piece->Close();
    *output = PieceOutputOf(own);
    piece->length = static_cast<std::uint32_t>(lengthMs);
    return piece;
}

// A stretch of a clip from `inMs`, `lengthMs` long, as Make movie takes it: the piece the video
// control saves (in the clip's own format, which must be the disc's kind) or a storyboard of the
// stretch in the disc's format, with a photo of 600 ms after it when one is named. The format and
// kind the job is asked for go to `format` and `preset`.
inline std::unique_ptr<CMediaSequence> StretchSource(const std::string& clip, std::uint32_t inMs, std::uint32_t lengthMs,
                                                     bool piece, eMpegPreset disc, eTvSystem tv,
                                                     const std::string& photo, MediaFormat* format,
                                                     eMpegPreset* preset)
{
    *preset = disc;
    if (piece) {
        SPieceOutput output;
        auto made = PieceOfClip(clip, static_cast<int>(inMs), static_cast<int>(lengthMs), &output);
        EXPECT_EQ(output.preset, disc);
        *format = output.format;
        *preset = output.preset;
        auto sequence = std::make_unique<CMediaSequence>(6);
        sequence->InsertClip(std::move(made), 0);
        return sequence;
    }
    EXPECT_TRUE(MovieFormatOf(disc, tv, format));
    auto timeline = std::make_unique<CStoryTimeline>();
    auto video = std::make_unique<CItemClip>(clip.c_str(), 0, -1);
    video->GetItem()->MakeThumbnail(0, 0, 0, 0, 0, 0);
    video->length = static_cast<std::uint32_t>(video->GetItem()->fileInfo.fileLength);
    EXPECT_GE(timeline->InsertClip(std::move(video), 0), 0);
    EXPECT_GE(timeline->SetClipDuration(0, inMs, inMs + lengthMs), 0);
    if (!photo.empty()) {
        auto picture = std::make_unique<CImageClip>(photo.c_str());
        picture->length = 600;
        EXPECT_GE(timeline->InsertClip(std::move(picture), 1), 0);
    }
    return timeline;
}

// What Make movie's job made of a source into a file.
struct SMadeMovie
{
    int result = kMovieFailed;
    std::string reason;
    int converted = 0; // pictures coded again
};

// The movie of the source as Make movie writes it, its job on a thread of its own while this one
// waits (so several may be made side by side); the source is closed after.
inline SMadeMovie MakeMovie(CMediaSource* source, const MediaFormat& format, eMpegPreset preset, const std::string& out)
{
    SMadeMovie made;
    {
        CBufferedFileWriter sink(out.c_str(), 1 << 20);
        CMovieOutputJob job(source, &sink, nullptr, format, preset);
        if (job.Start() != 1) {
            made.reason = job.FailureReason();
            return made;
        }
        while (!job.Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        made.result = job.Result();
        made.reason = job.FailureReason();
        made.converted = job.ConvertedPictures();
    }
    source->Close();
    return made;
}
