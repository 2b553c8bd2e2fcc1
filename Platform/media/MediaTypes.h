#pragma once
// Result codes beyond the common ones, time units and the PCM format record of the media stand-ins.

#include "Platform/base/WinTypes.h"

#include <cstdint>

inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

// Media time in 100-ns units, as the stream interfaces count it.
using STREAM_TIME = int64_t;
inline constexpr STREAM_TIME kStreamTimePerMs = 10000;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The PCM format record handed out by the readers: the 18 bytes of the platform's wave format
// followed by 2 zero bytes (the trailing field), 20 bytes in all.
struct WAVEFORMATEX
{
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    uint16_t reserved = 0;
};
static_assert(sizeof(WAVEFORMATEX) == 20, "the format record is 20 bytes");

// A PCM record with the derived fields filled in.
inline WAVEFORMATEX MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<uint16_t>(bits / 8 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// In-memory stand-in for the surface a decoded video frame lands in: rows top-down, the planes
// and their pitches as the picture that owns the memory lays them out.
struct SVideoFrameBuffer
{
    enum class eFormat
    {
        Bgrx32,       // blue, green, red and an unused byte per pixel, one plane
        Yuv422Planar, // Y, then U and V at half width, full height
    };
    eFormat format = eFormat::Bgrx32;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* planes[3] = {};
    int32_t pitches[3] = {};
};
