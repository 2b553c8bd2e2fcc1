#include "Platform/media/FilterGraph.h"

#include "Platform/media/AvDecoders.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// The sound system starts once and stays up: graphs come and go with every file played, and
// shutting SDL's audio down each time would cost a stop hundreds of milliseconds.
bool StartSdlAudio()
{
    static const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return started;
}

class CSdlFilterGraph final : public CFilterGraph
{
public:
    CSdlFilterGraph() = default;
    ~CSdlFilterGraph() override
    {
        CloseDevice();
        // Graphs live on worker threads, which SDL did not start: free what it keeps for this one.
        SDL_TLSCleanup();
    }

    HRESULT RenderFile(const char* path) override
    {
        if (!path)
            return E_POINTER;
        CloseDevice();
        std::lock_guard lock(m_mutex);
        m_decoder = std::make_unique<avmedia::CAvAudioDecoder>();
        if (FAILED(m_decoder->Open(path, true))) {
            m_decoder.reset();
            return E_FAIL;
        }
        const WAVEFORMATEX& f = m_decoder->Format();
        m_rate = static_cast<int>(f.nSamplesPerSec);
        m_duration = m_decoder->Duration();
        m_stop = m_duration;
        m_position = 0;
        m_ended = false;
        SDL_AudioSpec want{};
        want.freq = m_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // Chunks of about 20 ms: closing the device waits for the chunk in flight.
        want.samples = 256;
        while (want.samples < 4096 && want.samples * 50 < m_rate)
            want.samples = static_cast<Uint16>(want.samples * 2);
        want.callback = &CSdlFilterGraph::Pull;
        want.userdata = this;
        SDL_AudioSpec have{};
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            m_decoder.reset();
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT Run() override
    {
        if (!m_device)
            return E_FAIL;
        SDL_PauseAudioDevice(m_device, 0);
        return S_OK;
    }

    HRESULT Pause() override
    {
        if (!m_device)
            return E_FAIL;
        SDL_PauseAudioDevice(m_device, 1);
        return S_OK;
    }

    HRESULT Stop() override { return Pause(); }

    HRESULT GetDuration(STREAM_TIME* duration) override
    {
        if (!duration)
            return E_POINTER;
        if (!m_decoder)
            return E_FAIL;
        *duration = m_duration;
        return S_OK;
    }

    HRESULT GetCurrentPosition(STREAM_TIME* position) override
    {
        if (!position)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        if (!m_decoder)
            return E_FAIL;
        *position = m_position;
        return S_OK;
    }

    int GetCapabilities() override
    {
        std::lock_guard lock(m_mutex);
        return m_decoder && m_decoder->CanSeek() ? AM_SEEKING_CanSeekAbsolute : 0;
    }

    HRESULT SetPositions(STREAM_TIME current, STREAM_TIME stop) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_decoder)
            return E_FAIL;
        current = std::clamp<STREAM_TIME>(current, 0, m_duration);
        if (FAILED(m_decoder->Seek(current)))
            return E_FAIL;
        m_position = current;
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
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
        std::lock_guard lock(m_mutex);
        if (!m_decoder || m_ended)
            return;
        const STREAM_TIME left = m_stop - m_position;
        const auto allowed = static_cast<std::int64_t>(left * m_rate / 10000000) * 4;
        const auto want = static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(bytes, allowed)));
        std::uint32_t got = 0;
        if (want > 0)
            m_decoder->Read(stream, want, &got);
        m_position += static_cast<STREAM_TIME>(got / 4) * 10000000 / m_rate;
        if (m_volume < 0) {
            const double gain = std::pow(10.0, m_volume / 2000.0);
            auto* samples = reinterpret_cast<std::int16_t*>(stream);
            for (std::uint32_t i = 0; i < got / 2; ++i)
                samples[i] = static_cast<std::int16_t>(samples[i] * gain);
        }
        if (got < static_cast<std::uint32_t>(bytes) && (want == 0 || got < want)) {
            m_ended = true;
            m_events.push_back(EC_COMPLETE);
        }
    }

    void CloseDevice()
    {
        if (m_device)
            SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }

    std::mutex m_mutex;
    std::unique_ptr<avmedia::CAvAudioDecoder> m_decoder;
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
    if (!StartSdlAudio())
        return nullptr;
    return std::make_unique<CSdlFilterGraph>();
}
