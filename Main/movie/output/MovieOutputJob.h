#pragma once

// Renders a timed source (the storyboard, or a sequence made of one video clip range) into an MPEG
// program stream on a thread of its own: pictures and sound are decoded and coded, or the coded
// pictures and sound of MPEG clips pass through unchanged. The job owns the encoder and its queues;
// the bytes go to a sink the caller owns.
//
// Progress goes to the UI thread, which draws it into the progress window; when the user cancels
// there, the question is asked on the UI thread while the job waits for the answer. At the end the
// owner gets UM_PLAYER_POSITION with wParam 0 and lParam the end code: 1 the whole source was
// written, 2 the user cancelled, 0 it failed (a read that failed, a source that stalled, the
// encoder or the sink failing). The owner destroys the job after that message; destroying it
// earlier stops the thread first.

#include "Main/media/readers/MediaSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

struct HWND__;
using HWND = HWND__*;
class CAudioSampleQueue;
class CBinaryOutput;
class CMpegEncoder;
class CProgressWindow;
class CVideoFrameQueue;

constexpr int kMovieFailed = 0;
constexpr int kMovieDone = 1;
constexpr int kMovieCancelled = 2;

class CMovieOutputJob
{
public:
    // Nothing runs yet; the format is copied. The progress window may be null (no reports).
    CMovieOutputJob(HWND owner, CMediaSource* source, CBinaryOutput* sink, CProgressWindow* progress,
                    const MediaFormat& format);
    ~CMovieOutputJob();
    CMovieOutputJob(const CMovieOutputJob&) = delete;
    CMovieOutputJob& operator=(const CMovieOutputJob&) = delete;

    // Opens and prepares the source, makes the encoder and starts the thread: 1, or 0 when the
    // source refused to prepare. UI thread, once.
    int Start();

    // Whether the thread has ended, and its end code (meaningful once ended). Any thread.
    bool Finished() const { return m_finished.load(); }
    int Result() const { return m_result.load(); }
    // Pictures converted from the source's RGB frames, and held pictures copied from the slot
    // before (a held still costs at most repeatRatio - 1 copies).
    int ConvertedPictures() const { return m_converted; }
    int CopiedPictures() const { return m_copied; }
    // The open mode the source took: 1 pass-through, 2 decoded, 0 neither.
    int OpenMode() const { return m_openMode; }

    static constexpr int repeatRatio = 4;

private:
    class CProgressRelay;

    void Run();
    int RunLoop();
    // 1 go on, 0 stop as cancelled (after the user confirmed), -1 stop as failed.
    int Report(std::uint32_t position, std::uint32_t total);

    HWND m_owner;
    CProgressWindow* m_progress;
    CMediaSource* m_source;
    std::unique_ptr<CMpegEncoder> m_encoder;
    CBinaryOutput* m_sink;
    std::unique_ptr<CVideoFrameQueue> m_videoQueue;
    std::unique_ptr<CAudioSampleQueue> m_audioQueue;
    MediaFormat m_format;
    std::thread m_thread;
    std::unique_ptr<CProgressRelay> m_relay;
    HWND m_relayWindow = nullptr;
    int m_openMode = 0;
    int m_converted = 0;
    int m_copied = 0;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_result{kMovieFailed};
};

// Writes the source as an MPEG file while the UI keeps running, and answers when it is written:
// the stream goes to a temporary file in the path's folder, which replaces the file at the path
// only when the whole source was written; otherwise it is deleted and a file that was there stays
// as it was. The progress window (may be null) shows the progress and asks the cancel question.
// Answers kMovieDone, kMovieCancelled or kMovieFailed, or -1 when the source refused to prepare
// and -2 when no file could be made in that folder (nothing was written then). UI thread.
int SaveMovieFile(CMediaSource* source, const MediaFormat& format, const std::string& path,
                  CProgressWindow* progress);
