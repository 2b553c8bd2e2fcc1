/*
 * Plays a QuickTime movie as a video item and makes its still pictures. The picture and thumbnail
 * methods each open a reader of their own, apart from the playing one in m_movie. For playing,
 * OpenReader settles the rate, sound block and range, Seek fixes the starting time, and
 * DecodeNextFrame then delivers a picture with its share of sound. After a good seek the pictures
 * are chosen by movie time, which OutputTime derives from m_seekAt and the count of pictures put
 * out; without one they are read in sequence.
 */
#include "Main/library/items/QuickTimeVideoItem.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/items/VideoItemSupport.h"
#include "Main/media/readers/QuickTimeReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kStartThumbnailSide = 96;

// The pictures' own rate: a single frame counts as one frame over the whole movie.
double PictureRate(const CQuickTimeReader& movie)
{
    const std::int64_t duration = movie.GetDuration();
    // With fewer than two frames the rate comes from the duration: one picture lasting 4000 ms
    // gives 1000 / 4000 = 0.25 frames a second. A duration of 0 gives 0, which avoids the
    // division.
    if (movie.GetFrameCount() < 2)
        return duration > 0 ? 1000.0 / static_cast<double>(duration) : 0;
    return movie.GetFrameRate();
}

} // namespace

CQuickTimeVideoItem::CQuickTimeVideoItem(const char* path, int rangeStart, int rangeLength)
    : CFrameVideoItem(path, rangeStart, rangeLength)
{
}

CQuickTimeVideoItem::~CQuickTimeVideoItem()
{
    // A virtual call in a destructor reaches this class's own version. It has to run here, while
    // m_movie still exists; the base destructor can no longer reach it.
    CloseReaders();
}

// ---- Media item ----------------------------------------------------------------------------------

std::unique_ptr<CImageBase> CQuickTimeVideoItem::LoadPicture(int width, int height, int bitsPerPixel,
                                                             CDDrawDisplay* display)
{
    CQuickTimeReader movie;
    if (FAILED(movie.Open(fileInfo.path.c_str(), 0)))
        return nullptr;
    std::int32_t w = width, h = height;
    // A width or height of 0 or less asks for the movie's own frame size. Otherwise FitFrameSize
    // may change both numbers, so the picture can differ from the size asked for.
    if (w <= 0 || h <= 0)
        movie.GetFrameSize(&w, &h);
    else
        movie.FitFrameSize(&w, &h, true);
    std::unique_ptr<CImageBase> picture = CreateImage(w, h, bitsPerPixel, display, false, false);
    if (!picture)
        return nullptr;
    // The still's place is the range start plus the picture offset, in milliseconds: 2000 and 500
    // seek to 2500. At 0 no seek is needed, and the freshly opened movie's current frame is drawn.
    const int still = fileInfo.rangeStart + fileInfo.pictureOffset;
    const HRESULT hr = still != 0 ? (SUCCEEDED(movie.Seek(still)) ? movie.ReadNextFrame(picture.get()) : E_FAIL)
                                  : movie.RenderCurrentFrame(picture.get());
    return SUCCEEDED(hr) ? std::move(picture) : nullptr;
}

int CQuickTimeVideoItem::MakeThumbnail(int thumbWidth, int thumbHeight, int, int minWidth, int minHeight, int)
{
    if (!BeginThumbnail())
        return 0;
    CQuickTimeReader movie;
    if (FAILED(movie.Open(fileInfo.path.c_str(), 0)))
        return 0;
    std::int32_t frameWidth = 0, frameHeight = 0;
    movie.GetFrameSize(&frameWidth, &frameHeight);
    std::int32_t w = thumbWidth, h = thumbHeight;
    movie.FitFrameSize(&w, &h, true);
    const std::int64_t duration = std::clamp<std::int64_t>(movie.GetDuration(), 0, INT32_MAX);
    // A refusal by RecordFrame skips the picture but not the sound format and frame rate below,
    // which are recorded either way.
    if (RecordFrame(frameWidth, frameHeight, duration, minWidth, minHeight)) {
        if (thumbWidth > 0 && thumbHeight > 0) {
            auto picture = std::make_unique<CRasterImage>(w, h, ScreenPictureBits());
            if (picture->pixels && SUCCEEDED(movie.RenderCurrentFrame(picture.get())))
                thumbnail = std::move(picture);
        }
    }
    WAVEFORMATEX wave;
    if (movie.HasSound() && SUCCEEDED(movie.GetAudioFormat(&wave))) {
        fileInfo.sampleRate = wave.nSamplesPerSec;
        fileInfo.channels = wave.nChannels;
        fileInfo.bitsPerSample = wave.wBitsPerSample;
        fileInfo.audioType = 3;
    }
    // Kept in thousandths of a frame a second: 25 becomes 25000, and a single picture over 4000 ms
    // becomes 250.
    fileInfo.frameRate = duration > 0 ? static_cast<std::int32_t>(PictureRate(movie) * 1000) : 0;
    movie.Close();
    // The result tells whether the item has a thumbnail, not whether the record was filled.
    return thumbnail ? 1 : 0;
}

bool CQuickTimeVideoItem::MakeStartThumbnail()
{
    // The old thumbnail goes first, so a failure further down leaves none rather than a picture of
    // an earlier range start.
    thumbnail.reset();
    CQuickTimeReader movie;
    if (FAILED(movie.Open(fileInfo.path.c_str(), 0)))
        return false;
    std::int32_t w = kStartThumbnailSide, h = kStartThumbnailSide;
    movie.FitFrameSize(&w, &h, true);
    auto picture = std::make_unique<CRasterImage>(w, h, ScreenPictureBits());
    if (!picture->pixels)
        return false;
    if (fileInfo.rangeStart != 0 && FAILED(movie.Seek(fileInfo.rangeStart)))
        return false;
    if (FAILED(movie.ReadNextFrame(picture.get())))
        return false;
    thumbnail = std::move(picture);
    return true;
}

// ---- Source --------------------------------------------------------------------------------------

int CQuickTimeVideoItem::OpenReader()
{
    // A reader that is already open is kept, together with its position and seek time.
    if (m_readerOpen && m_movie)
        return 1;
    if (!HasExtensionOf(fileInfo.path.c_str(), {".mov", ".qt"})) {
        m_readState = 0;
        return 0;
    }
    CloseReaders();
    // The new reader stays local until the setup is complete. An early return therefore destroys
    // it and leaves m_movie empty, as CloseReaders left it.
    auto movie = std::make_unique<CQuickTimeReader>();
    if (FAILED(movie->Open(fileInfo.path.c_str(), 0)))
        return 0;
    const std::int64_t duration = movie->GetDuration();
    double fps = duration > 0 ? PictureRate(*movie) : 0;
    // The floor of 5 keeps the divisions below from meeting 0 and limits the sound block. A single
    // picture over 10 seconds has a rate of 0.1; at 5 and 44100 Hz the block is 4 * 8820 = 35280
    // bytes.
    if (fps < 5)
        fps = 5;
    WAVEFORMATEX wave;
    if (FAILED(movie->GetAudioFormat(&wave)))
        return 0;
    // Four bytes make one 16-bit stereo sample. The division is cut to whole samples before the
    // multiplication, so the block never splits one: 44100 Hz at 25 frames gives 4 * 1764 = 7056
    // bytes.
    m_soundBlock = 4 * static_cast<int>(wave.nSamplesPerSec / fps);
    m_sound = movie->HasSound() && m_soundBlock > 0 && SUCCEEDED(movie->SetAudioReadSize(m_soundBlock));
    // Without usable sound the block is still sized, at 44100 Hz, because DecodeNextFrame supplies
    // silence only when m_soundBlock is above 0.
    if (!m_sound)
        m_soundBlock = 4 * static_cast<int>(44100 / fps);
    m_soundRate = m_sound ? static_cast<int>(wave.nSamplesPerSec) : 44100;

    std::int32_t width = 0, height = 0;
    movie->GetFrameSize(&width, &height);
    SetFileFormat(width, height, fps, eSourceQuickTimeItem, wave);
    SettleRange(static_cast<int>(std::clamp<std::int64_t>(duration, 0, INT32_MAX)));
    m_movie = std::move(movie);
    m_readerOpen = true;
    return 1;
}

void CQuickTimeVideoItem::CloseReaders()
{
    // The seek time belongs to the reader being closed; -1 keeps OutputTime from applying it to
    // the next one.
    m_seekAt = -1;
    if (m_movie)
        m_movie->Close();
    m_movie.reset();
    CMpegVideoItem::CloseReaders();
}

int CQuickTimeVideoItem::Open(int, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*,
                              std::uint32_t*)
{
    if (!BeginOpen(request))
        return 0;
    // The frame picture is needed when output does not go to a surface: DecodeNextFrame draws into
    // it when it is given none.
    return m_surfaceOutput || MakeFramePicture() ? 1 : 0;
}

int CQuickTimeVideoItem::GetFormat(MediaFormat* format)
{
    if (!format)
        return 0;
    *format = m_sourceFormat;
    // The output side repeats the source's channels and bits, so no sound conversion is announced.
    format->outChannels = m_sourceFormat.channels;
    format->outBits = m_sourceFormat.bits;
    return 1;
}

int CQuickTimeVideoItem::Seek(std::uint32_t ms)
{
    if (!m_movie)
        return 0;
    // The caller's time counts from the range start: 1000 in a range starting at 5000 is 6000 in
    // the file. The sum is made in 64 bits so that it cannot wrap.
    const std::int64_t at = static_cast<std::int64_t>(ms) + fileInfo.rangeStart;
    const bool sought = SUCCEEDED(m_movie->Seek(at));
    ResetCounts(ms);
    // After a failed seek this is -1, and decoding goes on picture by picture through
    // ReadNextFrame.
    m_seekAt = sought ? at : -1;
    // The reader stands on the picture shown at the time, its sound with that picture's start: the
    // sound before the time is left out, and the pictures after it are timed from where it began,
    // or a clip met between two of its pictures would play up to a picture late.
    const double rate = m_movie->GetFrameRate();
    if (sought && rate > 0) {
        const double shown = static_cast<double>(m_movie->GetFrameIndex()) / rate;
        // Example at 25 frames a second: a seek to 1050 ms stands on picture 26, which begins at
        // 1040 ms, so the phase is 0.01 s. At 44100 Hz that skips 441 samples, or 1764 bytes. The
        // clamp keeps the phase within one picture where the stamps stray from the average rate.
        m_seekPhase = std::clamp(static_cast<double>(at) / 1000.0 - shown, 0.0, 1.0 / rate);
        const int skip = 4 * static_cast<int>(std::lround(m_seekPhase * m_soundRate));
        if (m_sound && skip > 0 && skip <= CQuickTimeReader::kMaxAudioReadSize &&
            SUCCEEDED(m_movie->SetAudioReadSize(skip))) {
            std::vector<std::uint8_t> before(static_cast<std::size_t>(skip));
            std::int32_t got = skip;
            // The bytes are thrown away; reading them moves the sound on to the seek time. The
            // small read size does not last, since DecodeNextFrame sets its own before it reads.
            m_movie->ReadAudio(before.data(), &got);
        }
    }
    return 1;
}

std::int64_t CQuickTimeVideoItem::OutputTime() const
{
    if (!m_movie || m_seekAt < 0)
        return -1;
    // Worked out from the seek time and the count of pictures put out, so Seek must set both
    // before this time means anything.
    return m_movie->MovieTime(m_seekAt, m_outputCount, SourceRateOr25() + m_rateDifference);
}

void CQuickTimeVideoItem::HoldPicture()
{
    // The output's rate is converted by the average rates, the picture by the stamps.
    const std::int64_t time = OutputTime();
    // Without a valid time the frame picture keeps what it shows.
    if (time >= 0 && m_framePicture)
        m_movie->DrawShownAt(time, m_framePicture.get());
}

CImageBase* CQuickTimeVideoItem::GetFrameImage(std::unique_ptr<CImageBase>& made)
{
    if (!m_movie)
        return nullptr;
    auto picture = std::make_unique<CRasterImage>(m_sourceFormat.width, m_sourceFormat.height, ScreenPictureBits());
    if (!picture->pixels || FAILED(m_movie->CopyLastFrame(picture.get())))
        return nullptr;
    // The caller's pointer owns the picture, and the returned address is good only while it does.
    // On failure `made` is left as it was.
    made = std::move(picture);
    return made.get();
}

int CQuickTimeVideoItem::DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes)
{
    *audioBytes = 0;
    CImageBase* picture = surface ? surface : m_framePicture.get();
    if (!m_movie || !picture)
        return E_FAIL;
    // Each output picture shows the movie's picture shown at its time, on the movie's own stamps:
    // counting its pictures from a seek would put one on the wrong side of an output picture's
    // time where the stamps do not keep to the average rate.
    const std::int64_t time = OutputTime();
    // Here 0 means a picture was drawn and 1 that none was. E_FAIL above is kept for having no
    // movie or nothing to draw into.
    int result = SUCCEEDED(time >= 0 ? m_movie->DrawShownAt(time, picture) : m_movie->ReadNextFrame(picture)) ? 0 : 1;
    if (!audioBuffer || m_soundBlock <= 0)
        return result;
    auto* out = static_cast<std::uint8_t*>(audioBuffer);
    // The frame's share of the sound, the fraction kept (16-bit stereo).
    const int want = 4 * SoundSamplesOfFrame(m_decodedCount);
    std::int32_t got = 0;
    if (m_sound && SUCCEEDED(m_movie->SetAudioReadSize(want))) {
        got = want;
        if (FAILED(m_movie->ReadAudio(out, &got)))
            got = 0;
        // Keeps the reported count within the block, so the silence written after it can neither
        // start outside the buffer nor have a negative length.
        got = std::clamp(got, 0, want);
    }
    // A short or failed read, or a movie without sound, gives a silent block.
    std::memset(out + got, 0, static_cast<std::size_t>(want - got));
    *audioBytes = want;
    // Sound that runs on past the last picture plays to its end under that picture.
    if (result != 0 && got == want && want > 0 && SUCCEEDED(m_movie->CopyLastFrame(picture)))
        result = 0;
    // A last, partly filled sound block does not extend the movie: with 3000 of 7056 bytes read,
    // 4056 are silenced and the result stays 1.
    return result;
}
