/*
 * Plays the clips of a music track in turn on a worker thread that creates, uses and releases its
 * own audio session. The owner's calls write a shared state, volume and position; the thread polls
 * the first two, opens the clip that fits the position and moves on when the session reports
 * completion. The position may be written only while no thread runs, so seeking stops the thread
 * first, and stopping puts the position back to 0. Waits share one condition variable, so a change
 * of state cuts them short.
 */
#include "Main/sequence/player/SequenceMusicPlayer.h"

#include "Main/core/io/Trace.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/player/DShowAudioSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
enum eMusicState : int
{
    ePlay = 0,
    ePause = 1,
    eStop = 2,
};
} // namespace

// Held through a shared_ptr by the player and by the thread's own argument, so a thread that Stop
// has given up on still finds its mutex and state in place.
struct CSequenceMusicPlayer::SShared
{
    std::atomic<int> state{ePlay};
    std::atomic<int> volume{100};
    std::atomic<bool> volumeChanged{false};
    std::mutex mutex;
    std::condition_variable wake;
    // True before the first Start and again once the thread has finished; read and written under
    // the mutex.
    bool done = true;
    // Read and written by the thread while it runs, by the owner only while it does not.
    std::uint32_t position = 0;
    // The clip taken last. Null makes RunMusic choose by position instead of taking the clip after
    // this one.
    CClip* current = nullptr;
    IMusicWatcher* watcher = nullptr;

    // Sleeps up to ms, waking early when the state leaves `from`.
    void Sleep(int ms, int from)
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.load() != from; });
    }
};

namespace {
// Lets `ms` of playing time go by (paused time does not count); ends early on a stop.
void WaitThroughSilence(CSequenceMusicPlayer::SShared& s, std::uint32_t ms)
{
    using Clock = std::chrono::steady_clock;
    while (ms > 0 && s.state.load() != eStop) {
        if (s.state.load() == ePause) {
            s.Sleep(100, ePause);
            continue;
        }
        const Clock::time_point before = Clock::now();
        s.Sleep(static_cast<int>(std::min<std::uint32_t>(ms, 50)), ePlay);
        const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
        // Clamped to what is left, as ms is unsigned: with 30 left and 52 slept, 30 is taken off
        // and the loop ends at 0 instead of wrapping.
        ms -= static_cast<std::uint32_t>(std::clamp<long long>(slept, 0, ms));
    }
}

void RunMusic(const std::shared_ptr<CSequenceMusicPlayer::SShared>& s, CClipList* track, int loop)
{
    auto session = std::make_unique<CDShowAudioSession>();
    // Run on both ways out of RunMusic. The session is let go first and done is set last, so a
    // Stop that returns true knows the sound has been released.
    auto finish = [&] {
        if (session) {
            session->Stop();
            session->Release();
        }
        std::lock_guard lock(s->mutex);
        s->state = eStop;
        s->done = true;
        s->wake.notify_all();
    };
    if (!track || track->GetCount() == 0 || FAILED(session->Create())) {
        finish();
        return;
    }
    bool needNext = true;
    while (s->state.load() != eStop) {
        if (s->volumeChanged.exchange(false))
            session->SetVolume(s->volume.load());
        if (s->state.load() == ePause) {
            if (session->IsRunning())
                session->PlayPause();
            s->Sleep(100, ePause);
            continue;
        }
        // PlayPause serves both directions, so here and in the pause branch IsRunning is asked
        // first; otherwise a second pass would undo the first.
        if (s->state.load() == ePlay && !session->IsRunning() && !needNext)
            session->PlayPause();
        if (needNext) {
            if (track->GetCount() == 0)
                break;
            if (session->IsRunning()) {
                session->Release();
                if (FAILED(session->Create()))
                    break;
            }
            CClip* next = nullptr;
            if (s->current) {
                // Searched from the middle of the current clip: one at 10000 with length 4000
                // gives 12000, a time inside that clip whatever the position says.
                next = track->NextClipAfter(s->current->start + s->current->length / 2);
                if (!next && loop) {
                    s->position = 0;
                    next = track->ClipAt(0);
                }
                if (!next)
                    break;
                s->position = next->start;
            } else {
                next = track->ClipAt(s->position);
                if (!next)
                    break;
            }
            s->current = next;
            auto* sound = static_cast<CAudioFileClip*>(next);
            if (FAILED(session->Open(sound->GetPath().c_str()))) {
                // A song that cannot be opened (its file gone, or no sound in it) is silence for
                // its length, as in the movie: the songs after it keep their times.
                TraceMessage(0, "Music file %s cannot be played", sound->GetPath().c_str());
                session->Release();
                if (FAILED(session->Create()))
                    break;
                // Only the part not yet passed is waited out: a clip from 10000 to 14000 entered
                // at 12000 gives 2000 ms. As current is already set, the next pass goes on to the
                // clip after it.
                WaitThroughSilence(*s, next->End() - std::max(s->position, next->start));
                needNext = true;
                continue;
            }
            session->SetVolume(s->volume.load());
            // A clip can be joined part-way: position 12500 in a clip starting at 10000 gives 2500
            // ms, turned into stream units. At the clip's exact start the offset is 0.
            const STREAM_TIME offset =
                s->position > next->start && s->position < next->End()
                    ? static_cast<STREAM_TIME>(s->position - next->start) * kStreamTimePerMs
                    : 0;
            const bool sought = SUCCEEDED(session->Seek(offset));
            if (s->watcher)
                s->watcher->FileOpened(sound->GetPath(), offset);
            if (s->state.load() == ePlay)
                session->PlayPause();
            needNext = sought ? session->CheckCompleted() != 0 : false;
        } else {
            needNext = session->CheckCompleted() != 0;
        }
        s->Sleep(10, s->state.load());
    }
    finish();
}
} // namespace

CSequenceMusicPlayer::CSequenceMusicPlayer(CClipList* track, int loop)
    : m_shared(std::make_shared<SShared>()), m_track(track), m_loop(loop)
{
}

CSequenceMusicPlayer::~CSequenceMusicPlayer() { Stop(); }

bool CSequenceMusicPlayer::IsThreadRunning() const
{
    std::lock_guard lock(m_shared->mutex);
    return !m_shared->done;
}

int CSequenceMusicPlayer::Start(int play)
{
    if (!m_track || m_track->GetCount() == 0)
        return 0;
    if (m_thread.joinable())
        Stop();
    {
        // Set before the thread exists, so RunMusic finds the wanted state and its own done = true
        // cannot be overwritten here.
        std::lock_guard lock(m_shared->mutex);
        m_shared->state = play ? ePlay : ePause;
        m_shared->done = false;
    }
    m_thread = std::thread(RunMusic, m_shared, m_track, m_loop);
    return 1;
}

// The time counts only when a thread has to be started; a running one keeps its own place and
// merely leaves the pause.
void CSequenceMusicPlayer::Play(std::uint32_t t)
{
    if (!IsThreadRunning()) {
        if (m_thread.joinable())
            Stop();
        // Written after Stop, which would put it back to 0.
        m_shared->position = t;
        Start(1);
        return;
    }
    if (m_track && m_track->GetCount() > 0) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->state = ePlay;
        m_shared->wake.notify_all();
    }
}

void CSequenceMusicPlayer::Pause()
{
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->done)
        m_shared->state = ePause;
    m_shared->wake.notify_all();
}

bool CSequenceMusicPlayer::Stop()
{
    bool ended = true;
    if (m_thread.joinable()) {
        std::unique_lock lock(m_shared->mutex);
        m_shared->state = eStop;
        m_shared->wake.notify_all();
        ended = m_shared->wake.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return m_shared->done; });
        // Released before m_shared may be replaced below, because the lock refers to the old
        // state's mutex.
        lock.unlock();
        if (ended) {
            m_thread.join();
        } else {
            // The thread keeps the shared state alive; it is never killed.
            TraceMessage(0, "Music thread did not stop within %d ms", kStopWaitMs);
            m_thread.detach();
            m_shared = std::make_shared<SShared>();
        }
    }
    m_shared->current = nullptr;
    m_shared->position = 0;
    return ended;
}

// Leaves the thread stopped. An accepted time waits in position for Start; one at or past the end
// leaves the 0 that Stop wrote.
bool CSequenceMusicPlayer::Seek(std::uint32_t t)
{
    if (!m_track || m_track->GetCount() == 0)
        return false;
    Stop();
    if (t >= m_track->EndTime())
        return false;
    m_shared->current = nullptr;
    m_shared->position = t;
    return true;
}

void CSequenceMusicPlayer::SetVolume(int volume)
{
    // The value goes in before the flag, so a thread that sees the flag reads this volume or a
    // newer one.
    m_shared->volume = volume;
    m_shared->volumeChanged = true;
}

void CSequenceMusicPlayer::SetWatcher(IMusicWatcher* watcher) { m_shared->watcher = watcher; }
