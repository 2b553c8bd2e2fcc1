#pragma once

// Renders a timed source (the storyboard, or a sequence made of one video clip range) into an MPEG
// program stream on a thread of its own: pictures and sound are decoded and coded, or the coded
// pictures and sound of MPEG clips pass through unchanged. The job owns the encoder and its queues;
// the bytes go to a sink the caller owns.
//
// The job reports to the IMovieOutputReports its owner hands it: the position after every step,
// whose answer may stop it as cancelled, and its end code as its last act: kMovieDone the whole
// source was written, kMovieCancelled the reports asked it to stop, kMovieFailed it failed (a read
// that failed, a source that stalled, the encoder or the sink failing). Destroying the job while it
// runs stops the thread first.

#include "Main/media/readers/MediaSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CAudioSampleQueue;
class CBinaryOutput;
class CMpegEncoder;
class CVideoFrameQueue;

constexpr int kMovieFailed = 0;
constexpr int kMovieDone = 1;
constexpr int kMovieCancelled = 2;

// What a movie output job reports, implemented by its owner. Progress and Ended are called on the
// job's thread.
class IMovieOutputReports
{
public:
    // The source's position and length in milliseconds after each step: true goes on, false stops
    // the job as cancelled. It may wait for the owner's thread (to ask the user).
    virtual bool Progress(std::uint32_t position, std::uint32_t total) = 0;
    // The job's last act, with its end code. The job may be destroyed from then on, on another
    // thread (never from inside this call).
    virtual void Ended(int result) = 0;
    // Called by the job's destructor on the owner's thread before it waits for a job that still
    // runs: a Progress waiting for this thread must return now, and later ones at once.
    virtual void Abandon() {}

protected:
    ~IMovieOutputReports() = default;
};

// A stretch of the source to code: that many pictures from `start` (ms).
struct SMovieStretch
{
    std::uint32_t start = 0;
    int pictures = 0;
};

class CMovieOutputJob : private ICopyOutput
{
public:
    // Nothing runs yet; the format is copied, and the encoder codes it with the preset. The reports
    // may be null (none are made); they must outlive the job.
    CMovieOutputJob(CMediaSource* source, CBinaryOutput* sink, IMovieOutputReports* reports,
                    const MediaFormat& format, eMpegPreset preset);
    ~CMovieOutputJob();
    CMovieOutputJob(const CMovieOutputJob&) = delete;
    CMovieOutputJob& operator=(const CMovieOutputJob&) = delete;

    // Opens and prepares the source, makes the encoder and starts the thread: 1, or 0 when the
    // source refused to prepare. The owner's thread, once.
    int Start();
    // Before Start: only these stretches are coded, one after another as if cut together, and the
    // job is done after the last (a movie's size is measured so). None: the whole source.
    void SetStretches(std::vector<SMovieStretch> stretches) { m_stretches = std::move(stretches); }

    // Whether the thread has ended, and its end code (meaningful once ended). Any thread.
    bool Finished() const { return m_finished.load(); }
    int Result() const { return m_result.load(); }
    // Pictures converted from the source's RGB frames, and held pictures copied from the slot
    // before (a held still costs at most repeatRatio - 1 copies).
    int ConvertedPictures() const { return m_converted; }
    int CopiedPictures() const { return m_copied; }
    // The open mode the source took: 1 pass-through, 2 decoded, 0 neither.
    int OpenMode() const { return m_openMode; }
    // Why the job failed, in a sentence naming the step and the source's time; empty unless it
    // ended with kMovieFailed or Start answered 0. Once ended (or after Start), any thread.
    const std::string& FailureReason() const { return m_reason; }

    static constexpr int repeatRatio = 4;

private:
    // The level the encoder's output leaves, for the stretches the source copies next.
    std::int32_t DecoderHeldBytes() override;
    void Run();
    int RunLoop();
    // 1 go on, 0 stop as cancelled (the reports asked to), -1 stop as failed (the job is being
    // destroyed).
    int Report(std::uint32_t position, std::uint32_t total);
    // Records why the job fails at the source's position and answers kMovieFailed.
    int Fail(const char* what, std::uint32_t position);

    IMovieOutputReports* m_reports;
    CMediaSource* m_source;
    std::unique_ptr<CMpegEncoder> m_encoder;
    CBinaryOutput* m_sink;
    std::unique_ptr<CVideoFrameQueue> m_videoQueue;
    std::unique_ptr<CAudioSampleQueue> m_audioQueue;
    MediaFormat m_format;
    eMpegPreset m_preset;
    std::vector<SMovieStretch> m_stretches;
    std::thread m_thread;
    std::string m_reason;
    int m_openMode = 0;
    int m_converted = 0;
    int m_copied = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_result{kMovieFailed};
};
