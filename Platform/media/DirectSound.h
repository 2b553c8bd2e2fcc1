#pragma once
// Stand-in for the DirectSound device and its looping secondary buffers, played through SDL2.
// The SDL driver is SDL's choice (SDL_AUDIODRIVER=dummy or disk in tests).

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <memory>

class CAutoResetEvent;

inline constexpr HRESULT DS_NO_VIRTUALIZATION = static_cast<HRESULT>(0x0878000Au);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);

inline constexpr uint32_t DSSCL_PRIORITY = 2;

inline constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
inline constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

inline constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
inline constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x00000002;
inline constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;

inline constexpr int32_t DSBVOLUME_MIN = -10000;
inline constexpr int32_t DSBVOLUME_MAX = 0;

struct DSBUFFERDESC
{
    uint32_t dwSize = sizeof(DSBUFFERDESC);
    uint32_t dwFlags = 0;
    uint32_t dwBufferBytes = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
};

struct DSBPOSITIONNOTIFY
{
    uint32_t dwOffset = 0;
    CAutoResetEvent* hEventNotify = nullptr;
};

class IDirectSoundNotify
{
public:
    // The event of each position is set when the play cursor passes that byte. Only while the
    // buffer is stopped.
    virtual HRESULT SetNotificationPositions(uint32_t count, const DSBPOSITIONNOTIFY* positions) = 0;

protected:
    ~IDirectSoundNotify() = default;
};

// A looping ring of PCM bytes. Destroying it stops the sound and releases the device side.
class IDirectSoundBuffer
{
public:
    virtual ~IDirectSoundBuffer() = default;
    virtual HRESULT GetStatus(uint32_t* status) = 0;
    virtual HRESULT Restore() = 0;
    // One or two regions (the second when the range wraps). The caller copies in, then Unlocks
    // with the same regions, on the same thread, soon: the player waits meanwhile.
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                         void** region2, uint32_t* bytes2, uint32_t flags) = 0;
    virtual HRESULT Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) = 0;
    virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(uint32_t playPosition) = 0;
    virtual HRESULT GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) = 0;
    // Attenuation in hundredths of a decibel, DSBVOLUME_MIN..DSBVOLUME_MAX.
    virtual HRESULT SetVolume(int32_t volume) = 0;
    // The buffer's notification interface; null unless created with DSBCAPS_CTRLPOSITIONNOTIFY.
    virtual IDirectSoundNotify* GetNotify() = 0;
};

class IDirectSound
{
public:
    virtual ~IDirectSound() = default;
    virtual HRESULT SetCooperativeLevel(const void* window, uint32_t level) = 0;
    // PCM of 1 or 2 channels at 8 or 16 bits only.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, std::unique_ptr<IDirectSoundBuffer>* buffer) = 0;
};

// The default device (device must be null). Fails with DSERR_NODRIVER when SDL has no audio.
HRESULT DirectSoundCreate(const void* device, std::unique_ptr<IDirectSound>* directSound);
