#include "Main/sequence/slideshow/SlideshowMusic.h"

#include "Main/sequence/player/DShowAudioSession.h"

#include <chrono>
#include <memory>

namespace {
constexpr int kPauseCheckMs = 100;
constexpr int kTrackCheckMs = 10;
} // namespace

CSlideshowMusic::~CSlideshowMusic() { Stop(); }

void CSlideshowMusic::SetState(int state)
{
    {
        std::lock_guard lock(m_mutex);
        m_state.store(state);
    }
    m_changed.notify_all();
}

void CSlideshowMusic::Wait(int ms, int seen)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_state.load() != seen; });
}

void CSlideshowMusic::Start(const std::vector<std::string>& playlist, int play)
{
    Stop();
    if (playlist.empty())
        return;
    m_opened = 0;
    m_track = -1;
    {
        std::lock_guard lock(m_mutex);
        m_played.clear();
    }
    SetState(play == 1 ? eRun : ePause);
    m_thread = std::thread([this, playlist] { Loop(playlist); });
}

std::vector<int> CSlideshowMusic::GetPlayed()
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

void CSlideshowMusic::Stop()
{
    if (!m_thread.joinable())
        return;
    SetState(eStop);
    m_thread.join();
    m_sounding = false;
}

void CSlideshowMusic::Loop(std::vector<std::string> playlist)
{
    std::unique_ptr<CDShowAudioSession> session;
    bool needTrack = true;
    int index = -1;
    while (m_state.load() != eStop) {
        const int state = m_state.load();
        if (state == ePause) {
            if (session && session->IsRunning())
                session->PlayPause();
            m_sounding = false;
            Wait(kPauseCheckMs, ePause);
            continue;
        }
        if (session && !needTrack && !session->IsRunning())
            session->PlayPause();
        if (needTrack) {
            index = index + 1 >= static_cast<int>(playlist.size()) ? 0 : index + 1;
            session.reset();
            auto next = std::make_unique<CDShowAudioSession>();
            if (FAILED(next->Create()))
                break;
            if (SUCCEEDED(next->Open(playlist[static_cast<std::size_t>(index)].c_str())) &&
                SUCCEEDED(next->PlayPause())) {
                session = std::move(next);
                needTrack = false;
                m_track = index;
                {
                    std::lock_guard lock(m_mutex);
                    m_played.push_back(index);
                }
                ++m_opened;
            } else {
                // A file that does not play is skipped; the next one is tried on the next pass.
                Wait(kTrackCheckMs, eRun);
                continue;
            }
        }
        m_sounding = session && session->IsRunning();
        if (session && session->CheckCompleted())
            needTrack = true;
        Wait(kTrackCheckMs, eRun);
    }
    m_sounding = false;
    if (session)
        session->Stop();
}
