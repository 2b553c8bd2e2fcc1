/*
 * Previews a single media item by letting a media graph play the file, while a thread of the
 * player only follows the graph's position and reports it to the owner. Play, Pause and Stop steer
 * that thread through m_state and the wake condition; m_waitMutex guards the handover between a
 * thread that still lives and one that is done. Positions are milliseconds from the start of the
 * item's range, whereas the graph counts stream time from the start of the file. For video, the
 * graph also hands each picture to OnFrame, which keeps the latest one for CopyShownFrame.
 */
#include "Main/sequence/player/PreviewPlayers.h"

#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItem.h"
#include "Main/sequence/player/DShowAudioSession.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Platform/media/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr int kPositionPollMs = 50;
constexpr int kPausePollMs = 500;

CMediaSource* SourceOf(CMediaItem* item) { return dynamic_cast<CMediaSource*>(item); }
} // namespace

CGraphPreviewPlayer::CGraphPreviewPlayer(CMediaItem* item, IPlayerOwner* owner)
    : CSequencePlayer(SourceOf(item), eModeSlideshow, owner), m_item(item)
{
    m_noImages = true;
    if (m_item)
        m_path = m_item->fileInfo.path;
    ReadRange();
}

CGraphPreviewPlayer::~CGraphPreviewPlayer()
{
    // Run uses m_graph without a lock, so the thread has to end before the graph goes.
    StopThread();
    m_graph.reset();
}

void CGraphPreviewPlayer::ReadRange()
{
    if (!m_item)
        return;
    m_start = static_cast<STREAM_TIME>(std::max(m_item->fileInfo.rangeStart, 0)) * kStreamTimePerMs;
    m_length = static_cast<STREAM_TIME>(std::max(m_item->fileInfo.rangeLength, 0)) * kStreamTimePerMs;
    m_duration = static_cast<STREAM_TIME>(std::max(m_item->fileInfo.fileLength, 0)) * kStreamTimePerMs;
}

bool CGraphPreviewPlayer::CanSeek() const
{
    return m_graph && (m_graph->GetCapabilities() & AM_SEEKING_CanSeekAbsolute);
}

// Needs an open graph. Callers test CanSeek first, which is false without one.
void CGraphPreviewPlayer::Cue()
{
    m_graph->Stop();
    m_graph->SetPositions(m_start, -1);
    m_graph->Pause();
}

// Opens the file on first need. After a failure m_graph is empty and m_graphOpen still false, so
// the next call tries again.
int CGraphPreviewPlayer::OpenGraph()
{
    if (m_graphOpen)
        return 1;
    m_graph = CFilterGraph::Create();
    if (!m_graph || FAILED(m_graph->RenderFile(m_path.c_str()))) {
        m_graph.reset();
        return 0;
    }
    // The cast finds the video player only once its constructor has begun; a graph opened from
    // this class's constructor would get no picture sink.
    if (auto* video = dynamic_cast<CVideoPreviewPlayer*>(this))
        m_graph->SetVideoSink([video](const std::uint8_t* pixels, int width, int height, int pitch, STREAM_TIME) {
            video->OnFrame(pixels, width, height, pitch);
        });
    if (CanSeek()) {
        m_graph->GetDuration(&m_duration);
        // Start 5 s and length 0 in a 20 s file give 15 s. The lower bound of 0 covers a start
        // beyond the end of the file.
        if (m_length <= 0 || m_start + m_length > m_duration)
            m_length = std::max<STREAM_TIME>(0, m_duration - m_start);
        m_graph->SetPositions(m_start, m_start + m_length);
        Cue();
    }
    m_graph->PutVolume(VolumeToAttenuation(m_volume));
    m_graphOpen = true;
    return 1;
}

int CGraphPreviewPlayer::SeekToEnd() { return SeekTo(static_cast<std::uint32_t>(m_length / kStreamTimePerMs), 1); }

int CGraphPreviewPlayer::SeekTo(std::uint32_t t, int)
{
    if (!OpenGraph())
        return 0;
    // Tested after OpenGraph, since CanSeek needs the graph, and before StopThread, so a refused
    // seek leaves a running playback alone.
    if (t > 0 && !CanSeek())
        return 0;
    StopThread();
    m_graph->Stop();
    m_graph->SetPositions(m_start + static_cast<STREAM_TIME>(t) * kStreamTimePerMs, -1);
    m_graph->Pause();
    m_position = t;
    Report(t, 40);
    return 1;
}

int CGraphPreviewPlayer::Play()
{
    {
        std::lock_guard lock(m_waitMutex);
        // A live thread, paused or running, is reused: the graph runs on and the thread is woken.
        if (m_thread.joinable() && !m_threadDone) {
            m_graph->Run();
            m_state = eRun;
            m_wake.notify_all();
            return 1;
        }
    }
    // A thread that ran to its end is still joinable, and assigning a new std::thread over it
    // would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    if (!OpenGraph())
        return 0;
    // Again from the start only once the whole play length has been played.
    if (static_cast<STREAM_TIME>(m_position.load()) * kStreamTimePerMs >= m_length) {
        if (CanSeek())
            Cue();
        m_position = 0;
    }
    {
        std::lock_guard lock(m_waitMutex);
        // Set before the thread starts, because Run leaves its loop at once on eStop.
        m_state = eRun;
        m_threadDone = false;
    }
    m_graph->Run();
    m_thread = std::thread([this] { Run(); });
    return 1;
}

void CGraphPreviewPlayer::Run()
{
    bool ended = false;
    while (m_state.load() != eStop) {
        if (m_state.load() == ePause) {
            // Pause only sets the state; the graph itself is paused here, on the player's thread.
            m_graph->Pause();
            std::unique_lock lock(m_waitMutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kPausePollMs), [&] { return m_state.load() != ePause; });
            continue;
        }
        STREAM_TIME current = 0;
        m_graph->GetCurrentPosition(&current);
        const STREAM_TIME stop = m_start + m_length;
        // With start 5 s and length 10 s, a reading of 15.02 s is cut to 15 s and reported as
        // 10000 ms. The test for current > 0 keeps an empty range at the file's start from ending
        // before anything has played.
        if (current >= stop && current > 0) {
            current = stop;
            ended = true;
        }
        const auto ms = static_cast<std::uint32_t>(std::max<STREAM_TIME>(0, current - m_start) / kStreamTimePerMs);
        m_position = ms;
        Report(ms, 40);
        if (ended)
            break;
        std::unique_lock lock(m_waitMutex);
        // Only eStop cuts this wait short; a pause is noticed when the 50 ms are over.
        m_wake.wait_for(lock, std::chrono::milliseconds(kPositionPollMs), [&] { return m_state.load() == eStop; });
    }
    m_graph->Stop();
    // Runs on the player's thread before it is marked done, so an owner that waited here for the
    // thread to end would wait for itself.
    if (ended && m_owner)
        m_owner->PostEnded(m_position.load());
    std::lock_guard lock(m_waitMutex);
    m_state = eStop;
    // From here on Pause does nothing, and Play joins this thread and starts a new one.
    m_threadDone = true;
    m_wake.notify_all();
}

void CGraphPreviewPlayer::Stop(int rewind)
{
    StopThread();
    m_state = eStop;
    if (!m_graph)
        return;
    m_graph->Stop();
    // Without rewind, or when the graph cannot seek, m_position keeps its value and nothing is
    // reported.
    if (rewind && CanSeek()) {
        m_graph->SetPositions(m_start, -1);
        m_graph->Pause();
        m_position = 0;
        Report(0, 40);
    }
}

void CGraphPreviewPlayer::Pause()
{
    std::lock_guard lock(m_waitMutex);
    if (m_thread.joinable() && !m_threadDone) {
        m_state = ePause;
        m_wake.notify_all();
    }
}

void CGraphPreviewPlayer::SetVolume(int v)
{
    // The input is shifted up by one: -1 gives 0, 0 gives 1, and 99 and 100 both give 100. The
    // value is kept for OpenGraph to apply when there is no graph yet.
    m_volume = std::clamp(v + 1, 0, 100);
    if (m_graph)
        m_graph->PutVolume(VolumeToAttenuation(m_volume));
}

// The sizes are not used; the call just makes sure the graph is open, so that GetOutputSize can
// ask it for the video's size.
void CGraphPreviewPlayer::SetOutputSize(int, int, int) { OpenGraph(); }

void CGraphPreviewPlayer::GetOutputSize(int* width, int* height) const
{
    int w = 320, h = 240;
    if (m_graph && SUCCEEDED(m_graph->GetVideoSize(&w, &h))) {
    } else {
        // Set again in case the failed call changed them.
        w = 320;
        h = 240;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void CGraphPreviewPlayer::ReloadSource()
{
    // Playback ends before the range changes, because Run reads m_start and m_length without a
    // lock. An open graph is kept and given the new range; otherwise OpenGraph applies it later.
    Stop(0);
    ReadRange();
    if (m_graph && CanSeek()) {
        m_graph->GetDuration(&m_duration);
        if (m_length <= 0 || m_start + m_length > m_duration)
            m_length = std::max<STREAM_TIME>(0, m_duration - m_start);
        m_graph->SetPositions(m_start, m_start + m_length);
        Cue();
    }
}

CVideoPreviewPlayer::CVideoPreviewPlayer(CMediaItem* item, IPlayerOwner* owner) : CGraphPreviewPlayer(item, owner)
{
}

CVideoPreviewPlayer::~CVideoPreviewPlayer()
{
    // The graph's sink calls OnFrame on this object, so the graph must go before m_shown and
    // m_frameMutex do; the base destructor would be too late.
    StopThread();
    m_graph.reset();
}

void CVideoPreviewPlayer::OnFrame(const std::uint8_t* pixels, int width, int height, int pitch)
{
    std::lock_guard lock(m_frameMutex);
    if (!m_shown || m_shown->width != width || m_shown->height != height)
        m_shown = std::make_unique<CRasterImage>(width, height, 32);
    if (!m_shown->pixels)
        return;
    // Copied row by row, since the two pitches may differ; a row is width x 4 bytes, 1280 for a
    // width of 320.
    for (int y = 0; y < height; ++y)
        std::memcpy(m_shown->pixels + static_cast<std::ptrdiff_t>(y) * m_shown->pitch,
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(width) * 4);
}

// Gives the caller a picture of its own, which later frames do not overwrite; null before the
// first frame.
std::unique_ptr<CRasterImage> CVideoPreviewPlayer::CopyShownFrame()
{
    std::lock_guard lock(m_frameMutex);
    if (!m_shown || !m_shown->pixels)
        return nullptr;
    auto copy = std::make_unique<CRasterImage>(m_shown->width, m_shown->height, 32);
    if (copy->pixels)
        std::memcpy(copy->pixels, m_shown->pixels, static_cast<std::size_t>(m_shown->size));
    return copy;
}
