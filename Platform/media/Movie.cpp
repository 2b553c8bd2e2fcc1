/*
 * Answers questions about a movie's tracks and delivers its frames and sound through FFmpeg-backed
 * decoders. Opening a movie probes the file once, and the track queries answer from that probe.
 * SetVideoTrack has to succeed before frames can be searched or drawn, because it creates the
 * decoder those calls use. Each sound converter opens the file again with a decoder of its own, so
 * filling one does not move the picture.
 */
#include "Platform/media/Movie.h"

#include "Platform/media/AvDecoders.h"

#include <optional>
#include <string>

namespace {

// Movie time is kept in the media stand-in's own 100-ns units, so frame times pass through
// without rounding.
constexpr TimeValue kTimeScale = 10000000;

class CAvSoundConverter final : public CSoundConverter
{
public:
    OSErr Open(const std::string& path, int stream)
    {
        return FAILED(m_decoder.Open(path, true, stream)) ? badFormat : noErr;
    }

    const WAVEFORMATEX& OutputFormat() const override { return m_decoder.Format(); }

    OSErr SetMediaTime(TimeValue time) override { return FAILED(m_decoder.Seek(time)) ? paramErr : noErr; }

    OSErr FillBuffer(uint8_t* buffer, uint32_t bytes, uint32_t* written, uint32_t* flags) override
    {
        if (!buffer || !written || !flags)
            return paramErr;
        *flags = 0;
        if (FAILED(m_decoder.Read(buffer, bytes, written)))
            return badFormat;
        // The request is cut to whole sample frames before comparing: with 4-byte frames, asking
        // for 1002 bytes and getting 1000 counts as full and raises the flag. A shorter or empty
        // read leaves it clear, which tells the caller to stop.
        if (*written == bytes - bytes % m_decoder.Format().nBlockAlign && *written > 0)
            *flags = kSoundConverterHasLeftOverData;
        return noErr;
    }

private:
    avmedia::CAvAudioDecoder m_decoder;
};

class CAvMovie final : public CMovie
{
public:
    OSErr Open(const char* path)
    {
        m_path = path;
        if (FAILED(m_probe.Open(m_path)))
            return invalidMovie;
        return noErr;
    }

    int32_t GetMovieTrackCount() const override { return static_cast<int32_t>(m_probe.Streams().size()); }

    uint32_t GetTrackMediaType(int32_t track) const override
    {
        const avmedia::SStreamInfo* info = Track(track);
        return !info ? 0 : info->isVideo ? VideoMediaType : SoundMediaType;
    }

    bool IsTrackEnabled(int32_t track) const override
    {
        const avmedia::SStreamInfo* info = Track(track);
        return info && info->enabled;
    }

    int64_t GetMediaSampleCount(int32_t track) const override
    {
        const avmedia::SStreamInfo* info = Track(track);
        return info ? info->sampleCount : 0;
    }

    TimeValue GetMediaDuration(int32_t track) const override
    {
        const avmedia::SStreamInfo* info = Track(track);
        return info ? info->duration : 0;
    }

    TimeValue GetMovieTimeScale() const override { return kTimeScale; }
    TimeValue GetMovieDuration() const override { return m_probe.Duration(); }

    void GetMovieBox(int32_t* width, int32_t* height) const override
    {
        if (width)
            *width = m_video ? m_video->Width() : 0;
        if (height)
            *height = m_video ? m_video->Height() : 0;
    }

    // Selecting again replaces the earlier decoder, and a failed open leaves none, so the movie
    // box then reads 0 by 0 and drawing gives invalidTrack. A bad track number is refused first
    // and keeps the current selection.
    OSErr SetVideoTrack(int32_t track) override
    {
        const avmedia::SStreamInfo* info = Track(track);
        if (!info || !info->isVideo)
            return invalidTrack;
        m_video.emplace();
        if (FAILED(m_video->Open(m_path, info->index)))
        {
            m_video.reset();
            return badFormat;
        }
        return noErr;
    }

    TimeValue GetMovieNextInterestingTime(uint16_t flags, TimeValue time, double /*rate*/) override
    {
        if (!m_video || !(flags & nextTimeMediaSample))
            return -1;
        STREAM_TIME next = -1;
        // S_FALSE is a success code, so the test is against S_OK and not FAILED; any other result
        // becomes -1.
        if (m_video->NextFrameTime(time, (flags & nextTimeEdgeOK) != 0, &next) != S_OK)
            return -1;
        return next;
    }

    OSErr DrawFrameAt(TimeValue time, const SVideoFrameBuffer& world) override
    {
        if (!m_video)
            return invalidTrack;
        // Seeking before each read lets frames be drawn in any order of times.
        if (m_video->Seek(time) != S_OK)
            return paramErr;
        return m_video->ReadFrame(world, nullptr) == S_OK ? noErr : paramErr;
    }

    OSErr OpenSoundConverter(int32_t track, std::unique_ptr<CSoundConverter>* converter) override
    {
        if (!converter)
            return paramErr;
        // Cleared before the track is checked, so after a later error the caller holds null and
        // not an older converter.
        converter->reset();
        const avmedia::SStreamInfo* info = Track(track);
        if (!info || info->isVideo)
            return invalidTrack;
        auto made = std::make_unique<CAvSoundConverter>();
        const OSErr err = made->Open(m_path, info->index);
        if (err != noErr)
            return err;
        *converter = std::move(made);
        return noErr;
    }

private:
    const avmedia::SStreamInfo* Track(int32_t track) const
    {
        // Track numbers start at 1 and the probe's list at 0: with two streams, 1 and 2 give
        // entries 0 and 1, while 0 and 3 give null, which the queries turn into 0 or false.
        if (track < 1 || track > GetMovieTrackCount())
            return nullptr;
        return &m_probe.Streams()[static_cast<size_t>(track - 1)];
    }

    std::string m_path;
    avmedia::CAvProbe m_probe;
    std::optional<avmedia::CAvVideoDecoder> m_video;
};

} // namespace

OSErr EnterMovies()
{
    return noErr;
}

void ExitMovies()
{
}

OSErr CMovie::OpenMovieFile(const char* path, std::unique_ptr<CMovie>* movie)
{
    if (!path || !movie)
        return paramErr;
    movie->reset();
    auto made = std::make_unique<CAvMovie>();
    const OSErr err = made->Open(path);
    // The caller's pointer stays null unless the probe accepted the file.
    if (err != noErr)
        return err;
    *movie = std::move(made);
    return noErr;
}
