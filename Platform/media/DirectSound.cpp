/*
 * Plays a ring of PCM bytes through an SDL audio device behind the DirectSound interfaces.
 * DirectSoundCreate starts SDL's audio and hands out a device object, whose CreateSoundBuffer
 * checks the format and makes a buffer that opens an SDL device of its own. The caller writes into
 * the ring between Lock and Unlock, while SDL's audio thread pulls from it through Render, which
 * moves the cursor and sets the events of the positions it passes. One mutex per buffer guards the
 * ring, cursor, flags, gain and positions between those threads.
 */
#include "Platform/media/DirectSound.h"

#include "Platform/media/AutoResetEvent.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// SDL counts its subsystem starts without a lock of its own, so starts and stops from several
// threads take turns here.
std::mutex g_sdlInitMutex;

bool StartSdlAudio()
{
    std::lock_guard lock(g_sdlInitMutex);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Gives back one start. SDL shuts its audio down when the count falls to zero, so this must be
// paired with a successful StartSdlAudio.
void StopSdlAudio()
{
    std::lock_guard lock(g_sdlInitMutex);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// SDL asks for sound in chunks; a chunk of at most half a notification segment keeps every
// segment end its own callback, so each crossing sets the event once.
uint16_t ChunkFrames(uint32_t bufferFrames)
{
    uint32_t frames = 4096;
    // A ring of 22050 frames allows 22050 / 12 = 1837, so 4096 halves to 2048 and then to 1024.
    // The result stays a power of two and stops at 64, however short the ring.
    while (frames > 64 && frames > bufferFrames / 12)
        frames /= 2;
    return static_cast<uint16_t>(frames);
}

class CSdlSoundBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify
{
public:
    // The ring starts as silence, which is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit
    // ones.
    CSdlSoundBuffer(const WAVEFORMATEX& format, uint32_t bytes, bool notify)
        : m_format(format), m_ring(bytes, format.wBitsPerSample == 8 ? 0x80 : 0), m_notify(notify)
    {
    }

    ~CSdlSoundBuffer() override
    {
        // Closing waits for a running callback, and has to happen before the ring and mutex that
        // Render uses are destroyed.
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
    }

    HRESULT OpenDevice()
    {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(m_format.nSamplesPerSec);
        want.format = m_format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(m_format.nChannels);
        // SDL counts this in whole frames, hence the ring's bytes over the block size. The device
        // opens paused, so Render is not called before Play.
        want.samples = ChunkFrames(static_cast<uint32_t>(m_ring.size() / m_format.nBlockAlign));
        want.callback = &CSdlSoundBuffer::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts for the hardware, so our bytes stay as written.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        return m_device != 0 ? S_OK : DSERR_NODRIVER;
    }

    HRESULT GetStatus(uint32_t* status) override
    {
        if (!status)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        *status = m_playing ? (DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0)) : 0;
        return S_OK;
    }

    HRESULT Restore() override { return S_OK; }

    HRESULT Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                 uint32_t* bytes2, uint32_t /*flags*/) override
    {
        const auto size = static_cast<uint32_t>(m_ring.size());
        if (!region1 || !bytes1 || offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        // The mutex stays held until Unlock, so Render cannot read half-written bytes; the thread
        // must not call another locking method in between. The failure above returns before this
        // point and must not be followed by Unlock.
        m_mutex.lock();
        // In a ring of 1000 bytes, 300 bytes from offset 900 give a first region of 100 bytes and
        // a second of 200 at the ring's start.
        const uint32_t first = std::min(bytes, size - offset);
        *region1 = m_ring.data() + offset;
        *bytes1 = first;
        if (region2 && bytes2)
        {
            *region2 = first < bytes ? m_ring.data() : nullptr;
            *bytes2 = bytes - first;
        }
        return S_OK;
    }

    HRESULT Unlock(void* /*region1*/, uint32_t /*bytes1*/, void* /*region2*/, uint32_t /*bytes2*/) override
    {
        m_mutex.unlock();
        return S_OK;
    }

    HRESULT Play(uint32_t /*reserved*/, uint32_t /*priority*/, uint32_t flags) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_playing = true;
            m_looping = (flags & DSBPLAY_LOOPING) != 0;
        }
        // Done with the mutex released: SDL holds the device's lock while it runs Render, and
        // Render waits for the mutex, so holding both in the other order could deadlock.
        SDL_PauseAudioDevice(m_device, 0);
        return S_OK;
    }

    HRESULT Stop() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        std::lock_guard lock(m_mutex);
        // The cursor is left alone, so a later Play goes on from the same byte.
        m_playing = false;
        return S_OK;
    }

    HRESULT SetCurrentPosition(uint32_t playPosition) override
    {
        std::lock_guard lock(m_mutex);
        if (playPosition >= m_ring.size())
            return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame to keep channels and sample bytes in step: with 4-byte
        // frames, 1003 becomes 1000.
        m_cursor = playPosition - playPosition % m_format.nBlockAlign;
        return S_OK;
    }

    HRESULT GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override
    {
        std::lock_guard lock(m_mutex);
        // Both cursors are the next byte Render will copy. It moves a piece at a time as SDL asks,
        // ahead of what is heard.
        if (playCursor)
            *playCursor = m_cursor;
        if (writeCursor)
            *writeCursor = m_cursor;
        return S_OK;
    }

    HRESULT SetVolume(int32_t volume) override
    {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(m_mutex);
        // Hundredths of a decibel: amplitude 10^(volume / 2000); the lowest step is silence.
        m_gain = volume == DSBVOLUME_MIN ? 0.0 : std::pow(10.0, volume / 2000.0);
        return S_OK;
    }

    IDirectSoundNotify* GetNotify() override { return m_notify ? this : nullptr; }

    HRESULT SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* positions) override
    {
        if (count > 0 && !positions)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        if (m_playing)
            return E_FAIL;
        // The whole list is checked before it replaces the old one, so a bad entry leaves the
        // earlier positions in force. A count of 0 clears them.
        for (uint32_t i = 0; i < count; ++i)
            if (positions[i].dwOffset >= m_ring.size() || !positions[i].hEventNotify)
                return DSERR_INVALIDPARAM;
        m_positions.assign(positions, positions + count);
        return S_OK;
    }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int length)
    {
        static_cast<CSdlSoundBuffer*>(self)->Render(stream, static_cast<uint32_t>(length));
    }

    void Render(uint8_t* stream, uint32_t length)
    {
        std::vector<CAutoResetEvent*> crossed;
        {
            std::lock_guard lock(m_mutex);
            uint32_t done = 0;
            const auto size = static_cast<uint32_t>(m_ring.size());
            while (m_playing && done < length)
            {
                // A piece ends with the chunk or with the ring: with 100 bytes left in the ring
                // and 300 asked, 100 are copied, the cursor wraps and, when looping, 200 follow.
                // The cursor is below the size here, so n is at least 1.
                const uint32_t n = std::min(length - done, size - m_cursor);
                CopyOut(stream + done, m_ring.data() + m_cursor, n);
                for (const DSBPOSITIONNOTIFY& p : m_positions)
                    if (p.dwOffset >= m_cursor && p.dwOffset < m_cursor + n)
                        crossed.push_back(p.hEventNotify);
                m_cursor += n;
                done += n;
                if (m_cursor == size)
                {
                    m_cursor = 0;
                    if (!m_looping)
                        m_playing = false;
                }
            }
            // SDL hands over the chunk uncleared, so what a stopped or finished buffer did not
            // fill must become silence.
            std::memset(stream + done, m_format.wBitsPerSample == 8 ? 0x80 : 0, length - done);
        }
        // Set once the mutex is free, so that a woken writer can Lock without waiting for Render.
        for (CAutoResetEvent* event : crossed)
            event->Set();
    }

    void CopyOut(uint8_t* to, const uint8_t* from, uint32_t bytes) const
    {
        if (m_gain == 1.0)
        {
            std::memcpy(to, from, bytes);
            return;
        }
        if (m_format.wBitsPerSample == 8)
        {
            // Unsigned samples swing about 128, so the gain scales the distance from it: 228 at
            // gain 0.5 gives 100 * 0.5 + 128 = 178.
            for (uint32_t i = 0; i < bytes; ++i)
                to[i] = static_cast<uint8_t>(std::lround((from[i] - 128) * m_gain) + 128);
            return;
        }
        for (uint32_t i = 0; i + 1 < bytes; i += 2)
        {
            // Joined and split low byte first, as AUDIO_S16LSB has it, whatever the machine's byte
            // order. The gain is at most 1, so the result fits 16 bits.
            const auto s = static_cast<int16_t>(static_cast<uint16_t>(from[i] | (from[i + 1] << 8)));
            const auto v = static_cast<int32_t>(std::lround(s * m_gain));
            to[i] = static_cast<uint8_t>(v & 0xFF);
            to[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        }
    }

    const WAVEFORMATEX m_format;
    std::mutex m_mutex;
    std::vector<uint8_t> m_ring;
    std::vector<DSBPOSITIONNOTIFY> m_positions;
    const bool m_notify;
    uint32_t m_cursor = 0;
    bool m_playing = false;
    bool m_looping = false;
    double m_gain = 1.0;
    SDL_AudioDeviceID m_device = 0;
};

class CSdlDirectSound final : public IDirectSound
{
public:
    ~CSdlDirectSound() override
    {
        // Returns the start taken in DirectSoundCreate. Buffers hold no start of their own, so
        // they should be destroyed before this object.
        StopSdlAudio();
        // Render threads are not SDL's: free what it keeps for the thread closing the device.
        SDL_TLSCleanup();
    }

    HRESULT SetCooperativeLevel(const void* /*window*/, uint32_t /*level*/) override
    {
        // SDL shares the device among applications; there is no level to set.
        return S_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, std::unique_ptr<IDirectSoundBuffer>* buffer) override
    {
        if (!d || !buffer)
            return E_POINTER;
        buffer->reset();
        const WAVEFORMATEX* f = d->lpwfxFormat;
        if (d->dwSize != sizeof(DSBUFFERDESC) || !f)
            return DSERR_INVALIDPARAM;
        // The block size must agree with channels and bits, for example 2 * 16 / 8 = 4; the buffer
        // later divides by it and relies on whole frames.
        if (f->wFormatTag != WAVE_FORMAT_PCM || (f->nChannels != 1 && f->nChannels != 2)
            || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 1000
            || f->nSamplesPerSec > 192000 || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
            return DSERR_BADFORMAT;
        // Four seconds at the largest rate are plenty for any looping buffer.
        if (d->dwBufferBytes < f->nBlockAlign || d->dwBufferBytes > 4u * 192000 * 4
            || d->dwBufferBytes % f->nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        auto made = std::make_unique<CSdlSoundBuffer>(*f, d->dwBufferBytes,
                                                      (d->dwFlags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0);
        const HRESULT hr = made->OpenDevice();
        if (FAILED(hr))
            return hr;
        *buffer = std::move(made);
        return S_OK;
    }
};

} // namespace

HRESULT DirectSoundCreate(const void* device, std::unique_ptr<IDirectSound>* directSound)
{
    if (!directSound)
        return E_POINTER;
    directSound->reset();
    if (device)
        return DSERR_INVALIDPARAM;
    // Taken before the object exists, because its destructor gives the start back.
    if (!StartSdlAudio())
        return DSERR_NODRIVER;
    *directSound = std::make_unique<CSdlDirectSound>();
    return S_OK;
}
