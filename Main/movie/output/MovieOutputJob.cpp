#include "Main/movie/output/MovieOutputJob.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/frontend/MpegEncoder.h"
#include "Main/movie/video/MpegEncoderSettings.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr int kPassThroughPictureBytes = 0x40000;
constexpr int kPassThroughAudioBytes = 25000;
// A decoded frame's sound: far more than one frame of 48 kHz stereo at the slowest frame rate.
constexpr int kDecodedAudioBytes = 0x10000;
// Passes in a row that bring nothing (or fail) before the source counts as stalled.
constexpr int kStallPasses = 10;
constexpr double kNtscFrameRate = 30000.0 / 1001.0;

// The coder times its pictures at 25 a second for PAL and 30000/1001 for NTSC. A movie's rate
// that names one of them chooses it: a 320 x 240 clip at 25 pictures a second (240 lines read as
// NTSC) saved in its own format would otherwise have its copied pictures shown at 29.97, ahead of
// their sound.
eTvSystem CoderTvSystem(const MediaFormat& format)
{
    if (std::fabs(format.frameRate - 25.0) < 0.01)
        return eTvPal;
    if (std::fabs(format.frameRate - kNtscFrameRate) < 0.01)
        return eTvNtsc;
    return format.tvStandard;
}

} // namespace

CMovieOutputJob::CMovieOutputJob(CMediaSource* source, CBinaryOutput* sink, IMovieOutputReports* reports,
                                 const MediaFormat& format, eMpegPreset preset)
    : m_reports(reports)
    , m_source(source)
    , m_sink(sink)
    , m_format(format)
    , m_preset(preset)
{
    // The coder times NTSC pictures at exactly 30000/1001 a second. Asked for a rounded 29.97, the
    // source would bring 1601.62 samples a picture instead of 1601.6 at 48 kHz, and the sound would
    // outlast the pictures by 11 ms every 10 minutes. The same holds for every rate MPEG names.
    if (std::fabs(m_format.frameRate - kNtscFrameRate) < 0.01)
        m_format.frameRate = kNtscFrameRate;
    else if (const int code = MpegFrameRateCode(m_format.frameRate))
        m_format.frameRate = MpegFrameRate(code);
    SetCopyLimits(m_preset, &m_format);
    // The sources are asked for the shape the coder gives the movie, its TV's 4:3 when the request
    // names none (or a code the kind lacks): a clip of another shape is coded again, not copied.
    const bool mpeg2 = m_preset > eMpegPresetVcd;
    if (m_format.aspectCode < 1 || m_format.aspectCode > (mpeg2 ? 4 : 14))
        m_format.aspectCode = TvAspectCode(mpeg2, CoderTvSystem(m_format));
}

CMovieOutputJob::~CMovieOutputJob()
{
    m_stopRequested = true;
    if (m_thread.joinable()) {
        // A report waiting for this thread would never be answered while it waits for the job.
        if (m_reports && !m_finished)
            m_reports->Abandon();
        m_thread.join();
    }
    m_encoder.reset();
}

std::int32_t CMovieOutputJob::DecoderHeldBytes() { return m_encoder ? m_encoder->DecoderHeldBytes() : -1; }

int CMovieOutputJob::Start()
{
    if (m_thread.joinable())
        return 0;
    m_openMode = 0;
    if (m_source->Open(eOpenPassThrough, &m_format, 0, 0xFFFFFFFFu, nullptr, nullptr))
        m_openMode = eOpenPassThrough;
    else if (m_source->Open(eOpenDecoded, &m_format, 0, 0xFFFFFFFFu, nullptr, nullptr))
        m_openMode = eOpenDecoded;
    CMpegEncodeParams params(m_preset, m_format.width, m_format.height, CoderTvSystem(m_format),
                             m_format.sampleRate);
    // A rate MPEG names is coded as it is (a 60 a second piece is not stamped 29.97); the coder
    // takes any other as its TV system's.
    params.frameRate = m_format.frameRate;
    // A piece keeps its clip's shape (square samples, 16:9), which the preset's TV shape would change.
    params.aspectRatioCode = m_format.aspectCode;
    m_videoQueue = std::make_unique<CVideoFrameQueue>(repeatRatio, m_format.width, m_format.height);
    const double rate = m_format.frameRate > 0 ? m_format.frameRate : 25.0;
    m_audioQueue = std::make_unique<CAudioSampleQueue>(repeatRatio, m_format.sampleRate, rate,
                                                       m_format.channels > 0 ? m_format.channels : 2);
    m_encoder.reset();
    m_encoder = std::make_unique<CMpegEncoder>(params, m_videoQueue.get(), m_audioQueue.get(), m_sink);
    // A clip copied after other pictures is judged from what they leave in the decoder's buffer.
    m_source->SetCopyOutput(this);
    m_reason.clear();
    if (m_source->Prepare(m_openMode, 0, 1, 1) != 1) {
        m_source->SetCopyOutput(nullptr);
        m_reason = "The movie's pictures and sound could not be prepared.";
        return 0;
    }
    m_source->Seek(m_stretches.empty() ? 0 : m_stretches.front().start);
    m_finished = false;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        // The source outlives a job that never ran.
        m_source->SetCopyOutput(nullptr);
        throw;
    }
    return 1;
}

int CMovieOutputJob::Fail(const char* what, std::uint32_t position)
{
    char text[160];
    const unsigned tenths = position / 100;
    std::snprintf(text, sizeof text, "%s at %u:%02u.%u of the movie.", what, tenths / 600, tenths / 10 % 60,
                  tenths % 10);
    m_reason = text;
    return kMovieFailed;
}

int CMovieOutputJob::Report(std::uint32_t position, std::uint32_t total)
{
    if (m_stopRequested)
        return -1;
    if (m_reports && !m_reports->Progress(position, total))
        return m_stopRequested ? -1 : 0;
    return 1;
}

void CMovieOutputJob::Run()
{
    int result = kMovieFailed;
    try {
        result = RunLoop();
        // The end of the stream is written here; a sink that failed makes the whole job fail.
        if (m_encoder->Finish() != 1 && result == kMovieDone) {
            result = kMovieFailed;
            m_reason = "The end of the movie could not be written.";
        }
    } catch (const std::bad_alloc&) {
        result = kMovieFailed;
        m_reason = "There was not enough memory to make the movie.";
    } catch (...) {
        // A source that raised: leaving the thread, it would end the program.
        result = kMovieFailed;
        m_reason = "The movie's source failed while it was read.";
    }
    // Every failure says why.
    if (result == kMovieFailed && m_reason.empty())
        m_reason = "The movie could not be made.";
    // The source may outlive the job, and may not: it is left without the output here.
    m_source->SetCopyOutput(nullptr);
    m_encoder.reset();
    m_result = result;
    if (m_reports)
        m_reports->Ended(result);
    m_finished = true;
}

int CMovieOutputJob::RunLoop()
{
    std::unique_ptr<CRasterImage> rgb;
    if (m_format.imageKind == 0) {
        rgb = std::make_unique<CRasterImage>(m_format.width, m_format.height, 32);
        if (!rgb->pixels)
            return Fail("There was not enough memory for a picture", 0);
        rgb->Clear();
    }
    std::vector<std::uint8_t> passPicture, passAudio;
    std::vector<std::uint8_t> pcm(kDecodedAudioBytes);
    const std::uint32_t total = m_source->GetDuration();
    std::uint32_t position = 0;
    int previousMode = -1;
    int repeatCount = 0;
    // Counts the passes in a row that failed or brought nothing.
    int idle = 0;
    auto stalled = [&idle](bool brought) {
        idle = brought ? 0 : idle + 1;
        return idle > kStallPasses;
    };
    bool stop = false;
    std::size_t stretch = 0;
    int stretchPictures = 0;
    do {
        int videoBytes = 0, audioBytes = 0, audioCompressed = 0, repeat = 0;
        std::uint32_t interval = 0;
        const int mode = m_source->GetSegmentMode();
        if (mode == 0) {
            if (previousMode == 1)
                m_encoder->SwitchMode(1);
            CYUV* slot = m_videoQueue->SlotAt(-1);
            int read;
            if (!rgb) {
                read = m_source->ReadFrame(slot, 0, &videoBytes, pcm.data(), static_cast<int>(pcm.size()), &audioBytes,
                                           &audioCompressed, &position, &repeat, &interval);
            } else {
                read = m_source->ReadFrame(rgb.get(), 0, &videoBytes, pcm.data(), static_cast<int>(pcm.size()),
                                           &audioBytes, &audioCompressed, &position, &repeat, &interval);
                if (videoBytes > 0) {
                    if (repeat == 0) {
                        ConvertFrameToYuv(slot, rgb.get());
                        ++m_converted;
                        repeatCount = 0;
                    } else if (repeatCount < repeatRatio - 1) {
                        // After repeatRatio - 1 copies every slot of the ring holds the picture.
                        m_videoQueue->RepeatPrevious();
                        ++m_copied;
                        ++repeatCount;
                    }
                }
            }
            if (read < 0 && videoBytes == 0 && audioBytes == 0)
                break;
            if (videoBytes > 0)
                m_videoQueue->Advance();
            if (audioBytes > 0 && m_encoder->PushAudio(pcm.data(), audioBytes, 0) != 0)
                return Fail("The sound could not be coded", position);
            if (m_encoder->EncodeStep(videoBytes > 0, 0) != 0)
                return Fail("The pictures could not be coded", position);
            if (stalled((videoBytes > 0 || audioBytes > 0) && read >= 0))
                return Fail("No picture or sound could be read", position);
        } else if (mode == 1) {
            if (passPicture.empty()) {
                passPicture.resize(kPassThroughPictureBytes);
                passAudio.resize(kPassThroughAudioBytes);
            }
            if (previousMode != 1)
                m_encoder->SwitchMode(0);
            const int read = m_source->ReadFrame(passPicture.data(), kPassThroughPictureBytes, &videoBytes,
                                                 passAudio.data(), kPassThroughAudioBytes, &audioBytes,
                                                 &audioCompressed, &position, &repeat, &interval);
            if (videoBytes > 0 && m_encoder->PushCompressedPicture(passPicture.data(), videoBytes) != 0)
                stop = true;
            if (audioBytes > 0 && m_encoder->PushAudio(passAudio.data(), audioBytes, audioCompressed != 0) != 0)
                stop = true;
            if (stop)
                return Fail("A copied picture or its sound could not be written", position);
            // A source that brings nothing, or keeps failing, has stalled: that is not its end.
            if (stalled((videoBytes > 0 || audioBytes > 0) && read >= 0))
                return Fail("No copied picture or sound could be read", position);
        } else {
            return Fail("The source gave neither pictures nor copied data", position);
        }
        previousMode = mode;
        if (!m_stretches.empty() && videoBytes > 0 && ++stretchPictures >= m_stretches[stretch].pictures) {
            if (++stretch == m_stretches.size())
                return kMovieDone;
            stretchPictures = 0;
            m_source->Seek(m_stretches[stretch].start);
        }
        const int answer = Report(position, total);
        if (answer == 0)
            return kMovieCancelled;
        if (answer < 0)
            return Fail("The movie was stopped", position);
    } while (position < total);
    return position >= total ? kMovieDone : Fail("The source could not be read on", position);
}
