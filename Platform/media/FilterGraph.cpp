/*
 * Plays the sound and pictures of one file, each from a decoder of its own, on a shared position.
 * RenderFile opens the decoders, the SDL device and a clock thread; Run, Pause and Stop then
 * switch the playing on and off. With a device, SDL's audio thread pulls samples through Fill and
 * advances the position by what it read; without one, the position follows the steady clock. The
 * clock thread, in Tick, passes the frame due at that position to the video sink. Whichever side
 * keeps the time also queues the completion event that GetEvent hands out.
 */
#include "Platform/media/FilterGraph.h"

#include "Platform/media/AvDecoders.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The sound system starts once and stays up: graphs come and go with every file played, and
// shutting SDL's audio down each time would cost a stop hundreds of milliseconds.
bool StartSdlAudio()
{
    // Initialised on the first call, even if several threads arrive together. A failure is
    // remembered as well: later calls return false without another try.
    static const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return started;
}

// Callers, SDL's audio thread and the clock thread meet here. m_mutex guards the position, run
// state, sound decoder and events; m_videoMutex guards the picture decoding, m_pixels and the
// sink. m_mutex is the innermost lock: calls that wait for SDL's device or for the clock thread
// are made without it.
class CSdlFilterGraph final : public CFilterGraph
{
public:
    CSdlFilterGraph() = default;
    ~CSdlFilterGraph() override
    {
        // Both threads use the members, so they must be finished before any member is destroyed.
        StopClock();
        CloseDevice();
        // Graphs live on worker threads, which SDL did not start: free what it keeps for this one.
        SDL_TLSCleanup();
    }

    HRESULT RenderFile(const char* path) override
    {
        if (!path)
            return E_POINTER;
        // The old file's threads end before m_mutex is taken, since each may need it to finish.
        // After this the decoders can be replaced.
        StopClock();
        CloseDevice();
        std::lock_guard lock(m_mutex);
        m_decoder = std::make_unique<avmedia::CAvAudioDecoder>();
        // Sixteen-bit stereo is asked for whatever the source, because the device and the 4-byte
        // frames in Fill count on it. One decoder may fail: a file with only sound or only
        // pictures still opens.
        if (FAILED(m_decoder->Open(path, true)))
            m_decoder.reset();
        m_video = std::make_unique<avmedia::CAvVideoDecoder>();
        if (FAILED(m_video->Open(path)) || m_video->Width() <= 0 || m_video->Height() <= 0)
            m_video.reset();
        if (!m_decoder && !m_video)
            return E_FAIL;
        // The longer of the two tracks sets the duration, and playing stops there until
        // SetPositions gives an earlier stop.
        m_duration = std::max(m_decoder ? m_decoder->Duration() : 0, m_video ? m_video->Duration() : 0);
        m_stop = m_duration;
        m_position = 0;
        m_ended = false;
        m_running = false;
        m_shownTime = -1;
        if (m_video) {
            // Four bytes per pixel, matching the pitch ShowFrameAt hands to the decoder.
            m_pixels.assign(static_cast<std::size_t>(m_video->Width()) * m_video->Height() * 4, 0);
        }
        if (m_decoder) {
            const WAVEFORMATEX& f = m_decoder->Format();
            m_rate = static_cast<int>(f.nSamplesPerSec);
            SDL_AudioSpec want{};
            want.freq = m_rate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            // Chunks of about 20 ms: closing the device waits for the chunk in flight.
            want.samples = 256;
            // Doubles until a chunk lasts at least 20 ms or reaches 4096 frames. At 44100 Hz, 512
            // * 50 = 25600 is too few and 1024 * 50 = 51200 is enough, so 1024 frames, about 23
            // ms.
            while (want.samples < 4096 && want.samples * 50 < m_rate)
                want.samples = static_cast<Uint16>(want.samples * 2);
            want.callback = &CSdlFilterGraph::Pull;
            want.userdata = this;
            SDL_AudioSpec have{};
            // Without a sound device the file still plays, silently, timed by the clock.
            m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        // StopClock left this set, and a new thread would quit at once. The thread idles until
        // Run, and the device likewise opens paused.
        m_quit = false;
        m_clock = std::thread([this] { Tick(); });
        return S_OK;
    }

    HRESULT Run() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_decoder && !m_video)
                return E_FAIL;
            m_running = true;
            // The pair of start time and start position lets Position work out the time when no
            // device counts samples.
            m_runStart = std::chrono::steady_clock::now();
            m_runFrom = m_position;
            m_wake.notify_all();
        }
        // Outside m_mutex, as in Halt: the sound thread holds the device's lock while it pulls, and
        // the pull takes m_mutex.
        if (m_device)
            SDL_PauseAudioDevice(m_device, 0);
        return S_OK;
    }

    HRESULT Pause() override
    {
        if (!Halt())
            return E_FAIL;
        // A paused graph shows the frame of its position, as a cued one does.
        ShowFrameAt(Position());
        return S_OK;
    }

    HRESULT Stop() override { return Halt() ? S_OK : E_FAIL; }

    // Stops the clock and the sound; false without an open file.
    bool Halt()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_decoder && !m_video)
                return false;
            m_running = false;
        }
        if (m_device)
            SDL_PauseAudioDevice(m_device, 1);
        return true;
    }

    HRESULT GetVideoSize(int* width, int* height) override
    {
        if (!width || !height)
            return E_POINTER;
        if (!m_video)
            return E_NOINTERFACE;
        *width = m_video->Width();
        *height = m_video->Height();
        return S_OK;
    }

    void SetVideoSink(VideoSink sink) override
    {
        // Waits for a frame being delivered, so the old sink is not called after this returns. The
        // sink runs under this same mutex and must not call SetVideoSink or Pause itself.
        std::lock_guard lock(m_videoMutex);
        m_sink = std::move(sink);
    }

    HRESULT GetDuration(STREAM_TIME* duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!m_decoder && !m_video)
            return E_FAIL;
        *duration = m_duration;
        return S_OK;
    }

    HRESULT GetCurrentPosition(STREAM_TIME* position) override
    {
        if (!position)
            return E_POINTER;
        if (!m_decoder && !m_video)
            return E_FAIL;
        *position = Position();
        return S_OK;
    }

    int GetCapabilities() override
    {
        std::lock_guard lock(m_mutex);
        // The sound decoder decides when there is one, because SetPositions seeks it at once and
        // fails if it cannot.
        const bool can = m_decoder ? m_decoder->CanSeek() : m_video && m_video->CanSeek();
        return can ? AM_SEEKING_CanSeekAbsolute : 0;
    }

    HRESULT SetPositions(STREAM_TIME current, STREAM_TIME stop) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_decoder && !m_video)
            return E_FAIL;
        current = std::clamp<STREAM_TIME>(current, 0, m_duration);
        // Sought before any state changes, so a failed seek leaves the position and stop as they
        // were.
        if (m_decoder && FAILED(m_decoder->Seek(current)))
            return E_FAIL;
        m_position = current;
        m_runFrom = current;
        m_runStart = std::chrono::steady_clock::now();
        m_shownTime = -1;
        // The picture decoder belongs to m_videoMutex, which may not be taken after m_mutex, so
        // its seek is left to the next ShowFrameAt. On a halted graph that comes with Run or
        // Pause.
        m_seekVideo = true;
        // A negative stop keeps the present one.
        if (stop >= 0)
            m_stop = std::min(stop, m_duration);
        m_ended = false;
        return S_OK;
    }

    HRESULT PutVolume(long volume) override
    {
        m_volume = std::clamp(volume, -10000L, 0L);
        return S_OK;
    }

    long GetVolume() const override { return m_volume; }

    HRESULT GetEvent(long* code) override
    {
        if (!code)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        if (m_events.empty())
            return S_FALSE;
        *code = m_events.front();
        m_events.pop_front();
        return S_OK;
    }

private:
    static void Pull(void* self, Uint8* stream, int bytes)
    {
        static_cast<CSdlFilterGraph*>(self)->Fill(stream, bytes);
    }

    void Fill(Uint8* stream, int bytes)
    {
        // Silence first, so that whatever the decoder does not fill, and each pull after the end,
        // is quiet.
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        std::lock_guard lock(m_mutex);
        if (!m_decoder || m_ended)
            return;
        const STREAM_TIME left = m_stop - m_position;
        // The bytes left before the stop: 5000000 units (half a second) at 44100 Hz are 22050
        // frames, or 88200 bytes.
        const auto allowed = static_cast<std::int64_t>(left * m_rate / 10000000) * 4;
        const auto want = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(bytes, allowed)));
        std::uint32_t got = 0;
        if (want > 0)
            m_decoder->Read(stream, want, &got);
        // Counted from the frames really read: 1024 frames at 44100 Hz move the position on by
        // 232199 units, about 23 ms.
        m_position += static_cast<STREAM_TIME>(got / 4) * 10000000 / m_rate;
        if (m_volume < 0) {
            // Hundredths of a decibel: -600 gives a gain of about 0.501, so a sample of 10000
            // becomes 5011.
            const double gain = std::pow(10.0, m_volume / 2000.0);
            auto* samples = reinterpret_cast<std::int16_t*>(stream);
            for (std::uint32_t i = 0; i < got / 2; ++i)
                samples[i] = static_cast<std::int16_t>(samples[i] * gain);
        }
        // The end is a pull with nothing allowed or with less read than asked. When the stop falls
        // inside a chunk and all allowed bytes arrive, the rest stays silent and a later pull
        // finds the end.
        if (got < static_cast<std::uint32_t>(bytes) && (want == 0 || got < want)) {
            // The sound ran out or reached the stop: the rounding of the counted samples aside,
            // the position is there.
            m_position = std::min(m_stop, m_duration);
            // Keeps later pulls from queuing the event again; SetPositions clears it.
            m_ended = true;
            m_events.push_back(EC_COMPLETE);
        }
    }

    void CloseDevice()
    {
        // Must be called without m_mutex: closing waits for a running Fill, which takes it.
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

    // The play position: counted by the sound device when there is one, else by the clock.
    STREAM_TIME Position()
    {
        std::lock_guard lock(m_mutex);
        if (!m_device && m_running) {
            // Microseconds times ten are 100-ns units: 1.5 s after a run from 20000000 the
            // position is 35000000, capped at the stop.
            const auto ran = std::chrono::steady_clock::now() - m_runStart;
            const auto units = std::chrono::duration_cast<std::chrono::microseconds>(ran).count() * 10;
            m_position = std::min(m_stop, m_runFrom + units);
        }
        return m_position;
    }

    void ShowFrameAt(STREAM_TIME t)
    {
        std::lock_guard lock(m_videoMutex);
        // Returns before the seek flag is taken, so without a sink a pending seek stays pending.
        if (!m_video || !m_sink)
            return;
        bool seek = false;
        {
            std::lock_guard positionLock(m_mutex);
            seek = m_seekVideo;
            m_seekVideo = false;
        }
        SVideoFrameBuffer to;
        to.width = m_video->Width();
        to.height = m_video->Height();
        to.planes[0] = m_pixels.data();
        to.pitches[0] = to.width * 4;
        STREAM_TIME shown = 0;
        // Decoding only moves forward, so a seek is needed when one was asked for, when no frame
        // is on show yet, or when t lies before the frame on show.
        if (seek || m_shownTime < 0 || t < m_shownTime) {
            if (FAILED(m_video->Seek(t)) || m_video->ReadFrame(to, &shown) != S_OK)
                return;
        } else {
            // On from the frame on show, through every frame that starts by t.
            bool advanced = false;
            // With frames at 0, 400000 and 800000, the first on show and t at 900000, both later
            // ones are read into m_pixels and only the last reaches the sink. If no new frame is
            // due, the sink is not called.
            for (;;) {
                STREAM_TIME next = 0;
                if (m_video->NextFrameTime(m_shownTime, false, &next) != S_OK || next > t ||
                    m_video->ReadFrame(to, &shown) != S_OK)
                    break;
                m_shownTime = shown;
                advanced = true;
            }
            if (!advanced)
                return;
        }
        m_shownTime = shown;
        // The pixels are overwritten by the next frame, so the sink has to use or copy them during
        // the call.
        m_sink(m_pixels.data(), to.width, to.height, to.pitches[0], shown);
    }

    // The graph's own thread: the clock of files without sound, the pictures, the end.
    void Tick()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // Only m_quit ends the wait early; otherwise the thread looks at the position
                // about every 10 ms.
                m_wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_quit; });
                if (m_quit)
                    return;
                if (!m_running)
                    continue;
            }
            const STREAM_TIME now = Position();
            ShowFrameAt(now);
            std::lock_guard lock(m_mutex);
            // With a device, Fill reports the end instead. m_ended keeps this to one event until a
            // seek or a new file.
            if (!m_device && m_running && now >= m_stop && !m_ended) {
                m_ended = true;
                m_events.push_back(EC_COMPLETE);
            }
        }
    }

    void StopClock()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_wake.notify_all();
        }
        // Joined after m_mutex is released, because Tick needs it to see m_quit. A graph that has
        // opened no file has no thread to join.
        if (m_clock.joinable())
            m_clock.join();
    }

    std::mutex m_mutex;
    std::mutex m_videoMutex; // taken before m_mutex, never after it
    std::condition_variable m_wake;
    std::thread m_clock;
    bool m_quit = false;
    bool m_running = false;
    bool m_seekVideo = false;
    std::chrono::steady_clock::time_point m_runStart;
    STREAM_TIME m_runFrom = 0;
    // Start of the frame on show, -1 when the next one must be found by a seek.
    STREAM_TIME m_shownTime = -1;
    std::unique_ptr<avmedia::CAvVideoDecoder> m_video;
    std::vector<std::uint8_t> m_pixels;
    VideoSink m_sink;
    std::unique_ptr<avmedia::CAvAudioDecoder> m_decoder;
    // 0 when there is no sound or no device could be opened; the clock then keeps the time.
    SDL_AudioDeviceID m_device = 0;
    int m_rate = 44100;
    STREAM_TIME m_duration = 0;
    STREAM_TIME m_stop = 0;
    STREAM_TIME m_position = 0;
    long m_volume = 0;
    bool m_ended = false;
    std::deque<long> m_events;
};

} // namespace

std::unique_ptr<CFilterGraph> CFilterGraph::Create()
{
    // Null only when SDL's audio cannot start at all; a device that fails to open later leaves the
    // graph playing silently.
    if (!StartSdlAudio())
        return nullptr;
    return std::make_unique<CSdlFilterGraph>();
}
