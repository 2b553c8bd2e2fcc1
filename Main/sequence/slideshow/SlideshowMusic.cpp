/*
 * Plays a list of audio files round and round on a worker thread, which takes its orders from one
 * state word in a block it owns jointly with the controlling object. Start builds a new block for
 * each run, so a thread that Stop gave up on cannot disturb the next run. SetState changes the
 * word and wakes the loop from its wait. The loop reports back through atomics, the played list
 * and the done flag, which Stop waits for before it joins.
 */
#include "Main/sequence/slideshow/SlideshowMusic.h"

#include "Main/core/io/Trace.h"
#include "Main/sequence/player/DShowAudioSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
constexpr int kPauseCheckMs = 100;
constexpr int kTrackCheckMs = 10;
} // namespace

struct CSlideshowMusic::SShared
{
    std::atomic<int> state{eStop};
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> opened{0};
    std::atomic<int> track{-1};
    std::atomic<bool> sounding{false};
    std::vector<int> played; // under mutex
    bool done = false;       // under mutex: the thread has left its loop
    std::function<void(const std::string&)> beforeOpen;

    // Waits up to ms, or until the state word changes.
    void Wait(int ms, int seen)
    {
        std::unique_lock lock(mutex);
        // The state is tested before sleeping, so a change made just before the call ends the wait
        // at once.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state.load() != seen; });
    }
};

CSlideshowMusic::~CSlideshowMusic() { Stop(); }

int CSlideshowMusic::GetState() const { return m_shared ? m_shared->state.load() : eStop; }
int CSlideshowMusic::GetOpenCount() const { return m_shared ? m_shared->opened.load() : 0; }
int CSlideshowMusic::GetTrack() const { return m_shared ? m_shared->track.load() : -1; }
bool CSlideshowMusic::IsSounding() const { return m_shared && m_shared->sounding.load(); }

void CSlideshowMusic::SetState(int state)
{
    // Only the running thread is steered: one that Stop left behind must see nothing but its stop,
    // or a resume would have it play on where no stop reaches it.
    if (!m_shared || !m_thread.joinable())
        return;
    {
        // The word is atomic, yet it is stored under the mutex: otherwise a change could fall
        // between a waiter's test and its sleep, and the notify would be lost until the time ran
        // out.
        std::lock_guard lock(m_shared->mutex);
        m_shared->state.store(state);
    }
    m_shared->changed.notify_all();
}

void CSlideshowMusic::Start(const std::vector<std::string>& playlist, int play)
{
    // Must come first: assigning to a std::thread that is still joinable ends the program.
    Stop();
    if (playlist.empty())
        return;
    m_shared = std::make_shared<SShared>();
    // Copied before the thread exists, so a later change of the member does not reach a running
    // thread.
    m_shared->beforeOpen = beforeOpen;
    m_shared->state.store(play == 1 ? eRun : ePause);
    m_thread = std::thread(&CSlideshowMusic::Loop, m_shared, playlist);
}

std::vector<int> CSlideshowMusic::GetPlayed()
{
    if (!m_shared)
        return {};
    std::lock_guard lock(m_shared->mutex);
    return m_shared->played;
}

void CSlideshowMusic::Stop()
{
    if (!m_thread.joinable())
        return;
    SetState(eStop);
    bool ended = false;
    {
        std::unique_lock lock(m_shared->mutex);
        // A negative limit counts as 0, which tests done once without sleeping. The wait releases
        // the mutex, which the thread needs to set done.
        ended = m_shared->changed.wait_for(lock, std::chrono::milliseconds(std::max(stopLimitMs, 0)),
                                           [&] { return m_shared->done; });
    }
    if (ended) {
        m_thread.join();
    } else {
        // Stuck in the media graph: the show goes on without it; it ends by itself later.
        TraceMessage(0, "Slideshow music did not stop within %d ms", stopLimitMs);
        m_thread.detach();
    }
    m_shared->sounding = false;
}

void CSlideshowMusic::Loop(std::shared_ptr<SShared> shared, std::vector<std::string> playlist)
{
    SShared& s = *shared;
    std::unique_ptr<CDShowAudioSession> session;
    bool needTrack = true;
    int index = -1;
    while (s.state.load() != eStop) {
        const int state = s.state.load();
        if (state == ePause) {
            // PlayPause toggles, so without this test the next pass, 100 ms later, would start the
            // sound again.
            if (session && session->IsRunning())
                session->PlayPause();
            s.sounding = false;
            s.Wait(kPauseCheckMs, ePause);
            continue;
        }
        // Takes up a paused track again; one that has completed is left alone, as needTrack is
        // set.
        if (session && !needTrack && !session->IsRunning())
            session->PlayPause();
        if (needTrack) {
            // Starts from -1 and wraps: three files give 0, 1, 2, 0.
            index = index + 1 >= static_cast<int>(playlist.size()) ? 0 : index + 1;
            session.reset();
            auto next = std::make_unique<CDShowAudioSession>();
            // Without a session no file can play, so this ends the loop instead of skipping a
            // file.
            if (FAILED(next->Create()))
                break;
            const std::string& path = playlist[static_cast<std::size_t>(index)];
            if (s.beforeOpen)
                s.beforeOpen(path);
            // The session is kept only once it plays; on failure needTrack stays true and the wait
            // keeps a list of unplayable files from spinning.
            if (SUCCEEDED(next->Open(path.c_str())) && SUCCEEDED(next->PlayPause())) {
                session = std::move(next);
                needTrack = false;
                s.track = index;
                {
                    std::lock_guard lock(s.mutex);
                    s.played.push_back(index);
                }
                // Raised after the push, so a reader who sees a count of 2 finds at least two
                // entries in played.
                ++s.opened;
            } else {
                // A file that does not play is skipped; the next one is tried on the next pass.
                s.Wait(kTrackCheckMs, eRun);
                continue;
            }
        }
        s.sounding = session && session->IsRunning();
        if (session && session->CheckCompleted())
            needTrack = true;
        s.Wait(kTrackCheckMs, eRun);
    }
    s.sounding = false;
    if (session)
        session->Stop();
    session.reset();
    {
        // Set only after the session is released, so the join in Stop has almost nothing left to
        // wait for.
        std::lock_guard lock(s.mutex);
        s.done = true;
    }
    s.changed.notify_all();
}
