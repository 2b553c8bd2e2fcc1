/*
 * Reads pictures and sound out of one video file through two readers, a frame grabber and an audio
 * stream reader. Stills and thumbnails each open a grabber of their own, so they leave the
 * playback position alone. For playback, Open notes the wanted picture kind, OpenReader sets up
 * both readers and the source format, Seek places them at one time, and DecodeNextFrame then
 * delivers a picture with its share of sound on each call. Sound read ahead of its picture waits
 * in m_soundCarry, which ties these calls together and has to be emptied whenever the position
 * jumps.
 */
#include "Main/library/items/DShowVideoItem.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/items/VideoItemSupport.h"
#include "Main/media/audio/AudioConverter.h"
#include "Main/media/readers/AudioStreamReader.h"
#include "Main/media/readers/VideoFrameGrabber.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kStartThumbnailSide = 96;

// Only MakeThumbnail asks this; an ".avi" file passes there whether or not DirectX 9 is present.
bool NeedsNewReaders(const char* path)
{
    return HasExtensionOf(path, {".wmv", ".asf"});
}

} // namespace

CDShowVideoItem::CDShowVideoItem(const char* path, int rangeStart, int rangeLength)
    : CFrameVideoItem(path, rangeStart, rangeLength)
{
}

CDShowVideoItem::~CDShowVideoItem()
{
    // The base destructor can no longer reach this class's override, so the readers have to be
    // closed here.
    CloseReaders();
}

// ---- Media item ----------------------------------------------------------------------------------

std::unique_ptr<CImageBase> CDShowVideoItem::LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display)
{
    CVideoFrameGrabber grabber;
    if (FAILED(grabber.Open(fileInfo.path.c_str(), nullptr)))
        return nullptr;
    // One missing side is enough to get the file's own frame size; only a request with both sides
    // positive is fitted.
    std::int32_t w = width, h = height;
    if (w <= 0 || h <= 0)
        grabber.GetFrameSize(&w, &h);
    else
        grabber.FitFrameSize(&w, &h, true);
    std::unique_ptr<CImageBase> picture = CreateImage(w, h, bitsPerPixel, display, false, false);
    if (!picture)
        return nullptr;
    // The still is picked by its offset from the start of the range: a range starting at 5000 ms
    // with an offset of 1200 shows the picture at 6200 ms. At 0 the freshly opened grabber needs
    // no seek.
    const int still = fileInfo.rangeStart + fileInfo.pictureOffset;
    if (still != 0 && FAILED(grabber.Seek(still, nullptr)))
        return nullptr;
    if (FAILED(grabber.GrabNextFrame(picture.get())))
        return nullptr;
    return picture;
}

// Fills in the file's facts as well as the picture. A result of 0 therefore says only that there
// is no thumbnail; size, sound format and frame rate may have been recorded all the same.
int CDShowVideoItem::MakeThumbnail(int thumbWidth, int thumbHeight, int, int minWidth, int minHeight, int)
{
    if (!BeginThumbnail())
        return 0;
    if (NeedsNewReaders(fileInfo.path.c_str()) && !CVideoFrameGrabber::IsDirectX9Available())
        return 0;
    CVideoFrameGrabber grabber;
    if (FAILED(grabber.Open(fileInfo.path.c_str(), nullptr)))
        return 0;
    std::int32_t frameWidth = 0, frameHeight = 0;
    grabber.GetFrameSize(&frameWidth, &frameHeight);
    std::int32_t w = thumbWidth, h = thumbHeight;
    grabber.FitFrameSize(&w, &h, true);
    if (RecordFrame(frameWidth, frameHeight, grabber.GetDuration(), minWidth, minHeight)) {
        // A thumbnail size of 0 records the facts without decoding a picture. The picture taken is
        // the file's first, as no seek comes before it, whatever the range start is.
        if (thumbWidth > 0 && thumbHeight > 0) {
            auto picture = std::make_unique<CRasterImage>(w, h, grabber.GetFrameBitCount());
            if (picture->pixels && SUCCEEDED(grabber.GrabNextFrame(picture.get())))
                thumbnail = std::move(picture);
        }
    }
    // Sound is optional here: when the reader finds none, the sound fields keep their values and
    // the thumbnail still counts.
    CAudioStreamReader sound(fileInfo.path.c_str());
    WAVEFORMATEX wave;
    if (sound.GetState() == 1 && SUCCEEDED(sound.GetFormat(&wave))) {
        fileInfo.sampleRate = wave.nSamplesPerSec;
        fileInfo.channels = wave.nChannels;
        fileInfo.bitsPerSample = wave.wBitsPerSample;
        fileInfo.audioType = 3;
    }
    const std::int64_t frameDuration = grabber.GetFrameDuration();
    // The duration is in units of 100 ns and the stored rate in thousandths of a frame per second:
    // 400000 gives 25000, for 25 frames a second. A duration of 0 would divide by zero, so it is
    // stored as rate 0.
    fileInfo.frameRate = frameDuration > 0 ? static_cast<std::int32_t>(10000000000LL / frameDuration) : 0;
    grabber.Close();
    return thumbnail ? 1 : 0;
}

// Shows the picture at the range start, without the picture offset that LoadPicture adds. The old
// thumbnail is dropped first, so a failure leaves none instead of one from an earlier range.
bool CDShowVideoItem::MakeStartThumbnail()
{
    thumbnail.reset();
    CVideoFrameGrabber grabber;
    if (FAILED(grabber.Open(fileInfo.path.c_str(), nullptr)))
        return false;
    std::int32_t w = kStartThumbnailSide, h = kStartThumbnailSide;
    grabber.FitFrameSize(&w, &h, true);
    auto picture = std::make_unique<CRasterImage>(w, h, grabber.GetFrameBitCount());
    if (!picture->pixels)
        return false;
    if (fileInfo.rangeStart != 0 && FAILED(grabber.Seek(fileInfo.rangeStart, nullptr)))
        return false;
    if (FAILED(grabber.GrabNextFrame(picture.get())))
        return false;
    thumbnail = std::move(picture);
    return true;
}

// ---- Source --------------------------------------------------------------------------------------

int CDShowVideoItem::OpenReader()
{
    if (m_readerOpen && m_grabber)
        return 1;
    if (!HasExtensionOf(fileInfo.path.c_str(), {".avi", ".wmv", ".asf"})) {
        m_readState = 0;
        return 0;
    }
    CloseReaders();
    auto grabber = std::make_unique<CVideoFrameGrabber>();
    // The flag goes in as the wish and comes back as what the grabber really delivers. If YUY2 was
    // not granted, overlay surface output is switched off too, and Open then settles for RGB.
    std::int32_t yuy2 = m_yuy2Wanted ? 1 : 0;
    if (FAILED(grabber->Open(fileInfo.path.c_str(), &yuy2)))
        return 0;
    m_yuy2InUse = yuy2 != 0;
    if (!m_yuy2InUse)
        m_surfaceOutput = false;
    if (grabber->GetFrameDuration() <= 0)
        return 0;
    // The file's own rate (30000/1001, not a duration rounded to 100 ns): the sound of each frame
    // is counted from it.
    std::int64_t rateNumerator = 0, rateDenominator = 0;
    grabber->GetFrameRate(&rateNumerator, &rateDenominator);
    double fps = static_cast<double>(rateNumerator) / static_cast<double>(rateDenominator);
    if (fps < 0.01)
        fps = 15;

    auto audio = std::make_unique<CAudioStreamReader>(fileInfo.path.c_str());
    WAVEFORMATEX wave;
    // The wave format is used below even when the file turns out to have no readable sound, so
    // failing to get it ends the open.
    if (FAILED(audio->GetFormat(&wave)))
        return 0;
    const int frameBytes = wave.wBitsPerSample * wave.nChannels / 8;
    // Whole samples only: 44100 Hz at 30000/1001 frames a second is 1471.47 samples, cut to 1471,
    // which is 5884 bytes in 16-bit stereo. DecodeNextFrame makes up for the lost fraction.
    m_soundBlock = static_cast<int>(wave.nSamplesPerSec / fps) * frameBytes;
    m_sound = audio->GetState() == 1 && m_soundBlock > 0 && SUCCEEDED(audio->PrepareRead(m_soundBlock));
    // Without sound the block must still be above 0, or DecodeNextFrame would hand out no silence;
    // 44100 Hz stands in for the missing rate.
    if (!m_sound)
        m_soundBlock = frameBytes * static_cast<int>(44100 / fps);
    m_soundRate = m_sound ? static_cast<int>(wave.nSamplesPerSec) : 44100;
    m_soundCarry.clear();

    std::int32_t width = 0, height = 0;
    grabber->GetFrameSize(&width, &height);
    SetFileFormat(width, height, fps, eSourceDShowItem, wave);
    std::int32_t sampleX = 1, sampleY = 1;
    grabber->GetSampleAspect(&sampleX, &sampleY);
    SetSampleAspect(sampleX, sampleY);
    // The duration is 64-bit and the range counts in int, so it is clamped before the cast.
    SettleRange(static_cast<int>(std::clamp<std::int64_t>(grabber->GetDuration(), 0, INT32_MAX)));
    m_grabber = std::move(grabber);
    m_audio = std::move(audio);
    m_readerOpen = true;
    return 1;
}

void CDShowVideoItem::CloseReaders()
{
    if (m_grabber)
        m_grabber->Close();
    m_grabber.reset();
    if (m_audio)
        m_audio->Close();
    m_audio.reset();
    m_soundBuffer.clear();
    CMpegVideoItem::CloseReaders();
}

int CDShowVideoItem::Open(int, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*)
{
    // OpenReader reads this flag when it creates the grabber, so it has to be set before the
    // opening starts.
    m_yuy2Wanted = request && request->imageKind == eImageYuy2Overlay;
    if (!BeginOpen(request))
        return 0;
    // Without overlay surfaces the frames come as the grabber's own RGB pictures.
    if (!m_surfaceOutput)
        m_targetFormat.imageKind = 0;
    return 1;
}

int CDShowVideoItem::GetFormat(MediaFormat* format)
{
    if (!format)
        return 0;
    *format = m_sourceFormat;
    // The output is announced as 16-bit stereo whatever the file holds; the 4 bytes a sample that
    // DecodeNextFrame uses for silence match this.
    format->outChannels = 2;
    format->outBits = 16;
    return 1;
}

int CDShowVideoItem::Seek(std::uint32_t ms)
{
    if (!m_grabber || static_cast<std::int64_t>(ms) + fileInfo.rangeStart >= fileInfo.fileLength)
        return 0;
    const std::int64_t at = static_cast<std::int64_t>(ms) + fileInfo.rangeStart;
    if (m_sound && m_audio)
        m_audio->Seek(at);
    // The carried bytes belong to the old position; kept, they would play first and push all later
    // sound back.
    m_soundCarry.clear();
    std::int64_t shown = 0;
    const bool sought = SUCCEEDED(m_grabber->Seek(at, &shown));
    ResetCounts(ms);
    // The grabber stands on the picture shown at the time and the sound at the time itself: the
    // pictures after it are timed from where it began, or a clip met between two of its pictures
    // (a 15 a second clip after one that ends between two of the movie's) would show each picture
    // up to a picture late against its sound.
    const double rate = m_sourceFormat.frameRate;
    // `shown` counts pictures, hence the division by the rate. At 25 a second, a seek to 1050 ms
    // that lands on picture 26 (1.04 s) gives a phase of 0.01 s; the clamp keeps it within one
    // picture's length.
    if (sought && rate > 0)
        m_seekPhase = std::clamp(static_cast<double>(at) / 1000.0 - static_cast<double>(shown) / rate, 0.0, 1.0 / rate);
    else
        m_seekPhase = 0;
    return 1;
}

CImageBase* CDShowVideoItem::FramePicture()
{
    CImageBase* frame = nullptr;
    if (!m_grabber || FAILED(m_grabber->GetFrame(&frame, false)))
        return nullptr;
    return frame;
}

// `made` is left alone, because the picture comes straight from the grabber and no new one is
// created for the caller.
CImageBase* CDShowVideoItem::GetFrameImage(std::unique_ptr<CImageBase>&)
{
    return FramePicture();
}

// Answers 0 for a new picture, 1 when the grabber succeeds without S_OK, and E_FAIL on failure.
// The sound part runs in all three cases once a grabber exists, so sound can go on after the last
// picture.
int CDShowVideoItem::DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes)
{
    *audioBytes = 0;
    if (!m_grabber)
        return E_FAIL;
    const HRESULT hr = m_grabber->NextFrame();
    const int result = hr == S_OK ? 0 : SUCCEEDED(hr) ? 1 : E_FAIL;
    if (surface && result == 0)
        DrawVideoFrame(surface, FramePicture());
    if (!audioBuffer || m_soundBlock <= 0)
        return result;

    auto* out = static_cast<std::uint8_t*>(audioBuffer);
    const int bits = m_sourceFormat.bits;
    const int sampleBytes = m_sound ? bits * m_sourceFormat.channels / 8 : 4;
    // The file gives blocks of whole samples; each frame takes its share with the fraction kept,
    // the rest waits for the next frame.
    const int want = SoundSamplesOfFrame(m_decodedCount) * sampleBytes;
    // The buffer serves twice, for a block read from the file and then for this frame's share, so
    // it must hold the larger of the two.
    m_soundBuffer.resize(static_cast<std::size_t>(std::max(want, m_soundBlock)));
    // Suppose 5888 bytes are wanted and blocks are 5884: the first read falls 4 short, the second
    // brings the carry to 11768, 5888 go out and 5880 wait. A failed or empty read ends the loop
    // and silence fills the gap.
    while (m_sound && static_cast<int>(m_soundCarry.size()) < want) {
        std::int32_t got = m_soundBlock;
        if (FAILED(m_audio->Read(m_soundBuffer.data(), &got)) || got <= 0)
            break;
        got = std::min(got, m_soundBlock);
        m_soundCarry.insert(m_soundCarry.end(), m_soundBuffer.begin(), m_soundBuffer.begin() + got);
    }
    const int got = std::min(static_cast<int>(m_soundCarry.size()), want);
    std::copy(m_soundCarry.begin(), m_soundCarry.begin() + got, m_soundBuffer.begin());
    m_soundCarry.erase(m_soundCarry.begin(), m_soundCarry.begin() + got);
    // The block is reported whole: what the file did not give is silence, not stale bytes.
    // Unsigned 8-bit sound is silent at its middle value.
    std::memset(m_soundBuffer.data() + got, bits == 8 && m_sound ? 0x80 : 0, static_cast<std::size_t>(want - got));
    const bool direct = !m_sound || (m_sourceFormat.channels == m_targetFormat.channels && bits == m_targetFormat.bits);
    if (direct) {
        std::memcpy(out, m_soundBuffer.data(), static_cast<std::size_t>(want));
        *audioBytes = want;
        return result;
    }
    // `want` counts bytes in the file's format, so the converted size can differ and is what gets
    // reported. If the conversion fails, the count stays 0.
    std::int32_t converted = 0;
    if (CAudioConverter::Convert(m_soundBuffer.data(), out, want, m_sourceFormat.channels, bits, &converted))
        *audioBytes = converted;
    return result;
}
