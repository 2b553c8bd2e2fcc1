#pragma once
// Stand-in for the movie toolbox the movie reader was written against: a movie of tracks with
// a time base, frames drawn at a movie time into memory, and a sound converter that turns a
// sound track into 16-bit stereo. Backed by FFmpeg. One thread at a time per movie.

#include "Platform/media/MediaTypes.h"

#include <cstdint>
#include <memory>

using OSErr = int32_t;
using TimeValue = int64_t;

inline constexpr OSErr noErr = 0;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr invalidMovie = -2010;
inline constexpr OSErr invalidTrack = -2009;
inline constexpr OSErr badFormat = -206;

inline constexpr uint32_t VideoMediaType = 0x76696465; // 'vide'
inline constexpr uint32_t SoundMediaType = 0x736F756E; // 'soun'

inline constexpr uint16_t nextTimeMediaSample = 0x0001;
inline constexpr uint16_t nextTimeEdgeOK = 0x4000;

inline constexpr uint32_t kSoundConverterHasLeftOverData = 2;

// Starting and stopping the toolbox (nothing to do for this stand-in, but kept as calls so the
// reader's process state stays as it was written).
OSErr EnterMovies();
void ExitMovies();

class CSoundConverter
{
public:
    virtual ~CSoundConverter() = default;
    // 16-bit stereo PCM at the integer part of the track's rate.
    virtual const WAVEFORMATEX& OutputFormat() const = 0;
    // The next fill starts at this time of the track's media (movie units).
    virtual OSErr SetMediaTime(TimeValue time) = 0;
    // Up to bytes of whole sample frames; flags get kSoundConverterHasLeftOverData while more
    // sound follows.
    virtual OSErr FillBuffer(uint8_t* buffer, uint32_t bytes, uint32_t* written, uint32_t* flags) = 0;
};

class CMovie
{
public:
    virtual ~CMovie() = default;

    // Opens the movie file for reading (UTF-8 path).
    static OSErr OpenMovieFile(const char* path, std::unique_ptr<CMovie>* movie);

    // Tracks are numbered from 1.
    virtual int32_t GetMovieTrackCount() const = 0;
    virtual uint32_t GetTrackMediaType(int32_t track) const = 0;
    virtual bool IsTrackEnabled(int32_t track) const = 0;
    virtual int64_t GetMediaSampleCount(int32_t track) const = 0;
    // In movie units; 0 when the track does not say.
    virtual TimeValue GetMediaDuration(int32_t track) const = 0;
    // Units per second.
    virtual TimeValue GetMovieTimeScale() const = 0;
    virtual TimeValue GetMovieDuration() const = 0;
    virtual void GetMovieBox(int32_t* width, int32_t* height) const = 0;

    // The video track whose frames are drawn and searched.
    virtual OSErr SetVideoTrack(int32_t track) = 0;
    // The start of the next video sample after time (or at it, with nextTimeEdgeOK); -1 when
    // there is none.
    virtual TimeValue GetMovieNextInterestingTime(uint16_t flags, TimeValue time, double rate) = 0;
    // Draws the frame shown at time into the buffer, scaled to the buffer's size.
    virtual OSErr DrawFrameAt(TimeValue time, const SVideoFrameBuffer& world) = 0;
    // A converter over a sound track; null with an error when it cannot decode it.
    virtual OSErr OpenSoundConverter(int32_t track, std::unique_ptr<CSoundConverter>* converter) = 0;
};
