#include "Main/library/items/MpegVideoItem.h"

#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/SurfaceOps.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/MyError.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/VideoItemSupport.h"
#include "Main/media/demux/MpegStreamParser.h"
#include "Main/media/readers/FrameFit.h"
#include "Main/media/readers/MpegFrameSource.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pictures of a frame take the shape the frame is shown at, not the coded one: a DVD frame of
// 720 x 480 is 4:3 or 16:9, and printed or listed at its pixels' shape it would be 12 % too wide
// or a quarter too narrow. The box (the shown size when empty) gets the decoder's reduction of
// that shape, never enlarged.
void FitShownFrame(const CMpegFrameSource& source, int* w, int* h)
{
    int shownW = source.width, shownH = source.height;
    source.GetDisplaySize(&shownW, &shownH);
    if (*w <= 0 || *h <= 0) {
        *w = shownW;
        *h = shownH;
    }
    FitFrameShrink(shownW, shownH, w, h, true);
}

constexpr int kStartThumbnailSide = 96;
// Room for the largest sound block of one frame any reader makes (96 kHz stereo down to 1 fps).
constexpr std::size_t kSoundBlockBytes = 0x100000;
constexpr std::size_t kParserReadBuffer = 0x200000;
// A seek this far from the current position goes by the byte estimate of the time.
constexpr std::int64_t kFarSeekMs = 1001;
constexpr int kFrameDurationUnitsPerSecond = 10000000; // DirectShow's 100-ns units
constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool RatesClose(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

// Whether the file's streams keep within the limits the request sets for copied data: video that
// declares more than the kind carries would arrive late all through the copy, and sound of
// another rate or layer would change its rate where coded sound takes over.
bool WithinCopyLimits(const MediaFormat& source, const MediaFormat& request)
{
    if (request.videoBitRate > 0 && (source.videoBitRate <= 0 || source.videoBitRate > request.videoBitRate))
        return false;
    if (request.videoBuffer > 0 && (source.videoBuffer <= 0 || source.videoBuffer > request.videoBuffer))
        return false;
    if (request.audioBitRate > 0 && source.audioBitRate != request.audioBitRate)
        return false;
    return request.audioLayer <= 0 || source.audioLayer == request.audioLayer;
}

// Whether the picture repeats a field (film pulled down to 29.97 by its pictures' flags): its
// picture coding extension, before the first slice, has repeat_first_field as bit 1 of its fourth
// byte.
bool RepeatsField(const std::uint8_t* p, std::size_t bytes)
{
    for (std::size_t i = 0; i + 7 < bytes; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const std::uint8_t code = p[i + 3];
        if (code >= 0x01 && code <= 0xAF)
            return false;
        if (code == 0xB5 && p[i + 4] >> 4 == 8 && (p[i + 7] >> 1 & 1))
            return true;
    }
    return false;
}

// The sequence and GOP headers the output writes before a copied I picture, at most (MPEG-2's
// sequence extensions included).
constexpr double kCopiedHeaderBytes = 64;

// Whether the picture the parser delivered is an I picture: only those come after the sequence
// header that loads their matrices, the others start with their own header.
bool IntraPicture(const std::uint8_t* p, std::size_t bytes)
{
    return bytes >= 6 && (p[3] == 0xB3 || ((p[5] >> 3) & 7) == 1);
}

// What reading a stretch found: it can be copied; a picture would come late (from another level
// it might not); or it can never be copied as it stands.
enum class eStretch
{
    Copyable,
    Late,
    Refused,
};

// Whether the stretch the parser stands at can be copied as it stands (eStretch); reads it to
// its end, or to the first picture that refuses it. A picture that repeats a field refuses it:
// copied, its pictures would be stamped a frame apart while they show for three fields, the
// movie's pictures running ahead of their sound. So does a picture that would not reach the
// output's decoder by the time it is decoded, one after another at the frame rate, fed as the
// request says: its copyBitRate into its copyBuffer while there is room, the first picture taken
// copyDelayMs after the bytes begin to come; or, where the stretch joins pictures the output
// wrote before it, from the `held` bytes they leave (-1: none), into its copyJoinBuffer. Only
// what the pictures carry counts: a clip may declare a rate and buffer far from them.
eStretch CopyableStretch(CMpegStreamParser& parser, const MediaFormat& request, double frameRate, std::int32_t held)
{
    const bool joined = held >= 0;
    const double buffer =
        joined && request.copyJoinBuffer > 0 ? request.copyJoinBuffer : static_cast<double>(request.copyBuffer);
    const bool timed = request.copyBitRate > 0 && buffer > 0 && frameRate > 0;
    std::vector<std::uint8_t> picture(CMpegStreamParser::kUnitBufferBytes), sound(picture.size());
    const double bytesPerSecond = static_cast<double>(request.copyBitRate) / 8;
    const double perPicture = timed ? bytesPerSecond / frameRate : 0;
    const double spare = joined ? 2.0 * std::max(0, request.copyJoinPacket) : 0;
    double level = std::min(buffer, joined ? static_cast<double>(held) : bytesPerSecond * request.copyDelayMs / 1000);
    for (;;) {
        std::size_t pictureBytes = 0, soundBytes = 0;
        if (FAILED(parser.ReadFrameData(picture.data(), sound.data(), &pictureBytes, &soundBytes)))
            return eStretch::Refused;
        if (pictureBytes == 0 && soundBytes == 0)
            return eStretch::Copyable;
        if (pictureBytes == 0)
            continue;
        // An I picture may come after the sequence header that loads its matrices, which holds no
        // picture coding extension.
        if (RepeatsField(picture.data(), pictureBytes))
            return eStretch::Refused;
        if (!timed)
            continue;
        double bytes = static_cast<double>(pictureBytes);
        if (IntraPicture(picture.data(), pictureBytes))
            bytes += kCopiedHeaderBytes;
        if (level < bytes + spare)
            return eStretch::Late;
        level = std::min(buffer, level - bytes + perPicture);
    }
}

} // namespace

eTvSystem MpegTvStandard(int height, double frameRate, int videoFormat)
{
    // The stream's video_format: 2 is NTSC.
    constexpr int kVideoFormatNtsc = 2;
    if (height == 480 || height == 240)
        return eTvNtsc;
    if (height == 576 || height == 288)
        return eTvPal;
    if (RatesClose(frameRate, 25, 0.01) || RatesClose(frameRate, 50, 0.01))
        return eTvPal;
    for (double ntsc : {30.0, 30000 / 1001.0, 24.0, 24000 / 1001.0, 60.0, 60000 / 1001.0})
        if (RatesClose(frameRate, ntsc, 0.01))
            return eTvNtsc;
    return videoFormat == kVideoFormatNtsc ? eTvNtsc : eTvPal;
}

CMpegVideoItem::CMpegVideoItem(const char* path, int rangeStart, int rangeLength) : CMediaItem(path)
{
    kind = eMediaVideo;
    format = VideoFormatOfPath(fileInfo.path.c_str());
    fileInfo.rangeStart = rangeStart;
    fileInfo.rangeLength = rangeLength;
}

CMpegVideoItem::~CMpegVideoItem()
{
    try {
        CloseReaders();
    } catch (...) {
    }
}

// ---- Range, picture effect and caption -------------------------------------------------------

bool CMpegVideoItem::SetRange(int start, int length)
{
    fileInfo.rangeStart = start;
    fileInfo.rangeLength = length;
    return true;
}

void CMpegVideoItem::GetRange(int* start, int* length) const
{
    if (start)
        *start = fileInfo.rangeStart;
    if (length)
        *length = fileInfo.rangeLength;
}

void CMpegVideoItem::SettleRange(int fileLengthMs)
{
    if (fileInfo.fileLength <= 0)
        fileInfo.fileLength = fileLengthMs;
    const int fileLength = fileInfo.fileLength;
    fileInfo.rangeStart = std::clamp(fileInfo.rangeStart, 0, std::max(fileLength, 0));
    const int left = fileLength - fileInfo.rangeStart;
    if (fileInfo.rangeLength <= 0 || fileInfo.rangeLength > left)
        fileInfo.rangeLength = std::max(left, 0);
}

void CMpegVideoItem::SetTransition(std::unique_ptr<CTransitionHolder> holder) { m_transition = std::move(holder); }
void CMpegVideoItem::ClearTransition() { m_transition.reset(); }
void CMpegVideoItem::SetEffect(std::unique_ptr<CEffectHandle> effect) { m_effect = std::move(effect); }
void CMpegVideoItem::ClearEffect() { m_effect.reset(); }

// ---- Media item ----------------------------------------------------------------------------------

std::unique_ptr<CImageBase> CMpegVideoItem::LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display)
{
    const char* path = fileInfo.path.c_str();
    const int still = fileInfo.rangeStart + fileInfo.pictureOffset;
    if (still == 0) {
        CMpegFirstFrameSource first;
        if (!first.Open(path, 0, nullptr))
            return nullptr;
        int w = width, h = height;
        FitShownFrame(first, &w, &h);
        std::unique_ptr<CImageBase> picture = CreateImage(w, h, bitsPerPixel, display, false, false);
        if (!picture)
            return nullptr;
        return first.Read(picture.get()) ? std::move(picture) : nullptr;
    }

    // The seek source knows the frame's size: the first key frame is not opened for it.
    CMpegSeekFrameSource seek;
    if (!seek.Open(path, 0, nullptr) || !seek.SetStartFrame(still))
        return nullptr;
    int w = width, h = height;
    FitShownFrame(seek, &w, &h);
    std::unique_ptr<CImageBase> picture = CreateImage(w, h, bitsPerPixel, display, false, false);
    if (!picture)
        return nullptr;
    // A 32-bit picture at the frame's own size takes the decoded frame as it is.
    if (picture->kind == eImageRaster && picture->bpp == 32 && w == seek.width && h == seek.height)
        return seek.Read(picture.get()) ? std::move(picture) : nullptr;
    CRasterImage full(seek.width, seek.height, 32);
    if (!full.pixels || !seek.Read(&full) || !ConvertImage(picture.get(), nullptr, &full, nullptr))
        return nullptr;
    return picture;
}

bool CMpegVideoItem::BeginThumbnail()
{
    thumbnail.reset();
    CWin32FileStream stream(fileInfo.path.c_str(), 0);
    if (stream.GetHandle() <= 0)
        return false;
    fileInfo.ReadFileTimes(&stream);
    return true;
}

bool CMpegVideoItem::RecordFrame(int width, int height, std::int64_t durationMs, int minWidth, int minHeight)
{
    fileInfo.width = static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF));
    fileInfo.height = static_cast<std::uint16_t>(std::clamp(height, 0, 0xFFFF));
    if (width < minWidth || height < minHeight)
        return false;
    const auto duration = static_cast<std::int32_t>(std::clamp<std::int64_t>(durationMs, 0, INT32_MAX));
    fileInfo.rangeLength = duration;
    fileInfo.fileLength = duration;
    return true;
}

int CMpegVideoItem::MakeThumbnail(int thumbWidth, int thumbHeight, int, int minWidth, int minHeight, int)
{
    if (!BeginThumbnail())
        return 0;
    CMpegFirstFrameSource source;
    if (!source.Open(fileInfo.path.c_str(), 0, nullptr))
        return 0;
    int w = thumbWidth, h = thumbHeight;
    FitShownFrame(source, &w, &h);
    if (RecordFrame(source.width, source.height, source.GetDuration(), minWidth, minHeight)) {
        if (fileInfo.fileLength != 0 && thumbWidth > 0 && thumbHeight > 0) {
            auto picture = std::make_unique<CRasterImage>(w, h, ScreenPictureBits());
            if (picture->pixels && source.Read(picture.get()))
                thumbnail = std::move(picture);
        }
    }
    int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
    if (source.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels) == 0) {
        fileInfo.sampleRate = static_cast<std::uint32_t>(std::max(rate, 0));
        fileInfo.channels = static_cast<std::uint32_t>(std::max(channels, 0));
        fileInfo.bitsPerSample = 16;
        fileInfo.audioType = static_cast<std::uint32_t>(type);
    }
    double fps = 0;
    if (source.GetFrameRate(&fps) == 0)
        fileInfo.frameRate = static_cast<std::int32_t>(fps * 1000);
    return thumbnail ? 1 : 0;
}

bool CMpegVideoItem::MakeStartThumbnail()
{
    thumbnail.reset();
    CMpegSeekFrameSource source;
    if (!source.Open(fileInfo.path.c_str(), 0, nullptr))
        return false;
    int w = kStartThumbnailSide, h = kStartThumbnailSide;
    FitShownFrame(source, &w, &h);
    auto picture = std::make_unique<CRasterImage>(w, h, ScreenPictureBits());
    if (!picture->pixels)
        return false;
    if (fileInfo.rangeStart != 0 && !source.SetStartFrame(fileInfo.rangeStart))
        return false;
    if (!source.Read(picture.get()))
        return false;
    thumbnail = std::move(picture);
    return true;
}

int CMpegVideoItem::DrawStartFrame(CImageBase* picture, RECT* placed, int scaled)
{
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return 0;
    if (scaled) {
        std::unique_ptr<CImageBase> still = LoadPicture(fileInfo.width ? fileInfo.width : -1,
                                                        fileInfo.height ? fileInfo.height : -1, 32, nullptr);
        if (placed)
            *placed = RECT{0, 0, picture->width, picture->height};
        return still && ConvertImage(picture, nullptr, still.get(), nullptr) ? 1 : 0;
    }
    std::unique_ptr<CImageBase> still = LoadPicture(picture->width, picture->height, 32, nullptr);
    if (!still)
        return 0;
    const RECT box{0, 0, std::min(still->width, picture->width), std::min(still->height, picture->height)};
    CImageView view(picture, &box);
    if (!ConvertImage(&view, nullptr, still.get(), nullptr))
        return 0;
    if (placed)
        *placed = box;
    return 1;
}

// ---- Opening the reader --------------------------------------------------------------------------

double CMpegVideoItem::SourceRateOr25() const
{
    return m_sourceFormat.frameRate < 1 ? 25.0 : m_sourceFormat.frameRate;
}

int CMpegVideoItem::SoundSamplesOfFrame(std::int64_t frame) const
{
    const double perFrame = (m_soundRate > 0 ? m_soundRate : 44100) / SourceRateOr25();
    const auto at = [perFrame](std::int64_t n) {
        return static_cast<std::int64_t>(std::floor(static_cast<double>(n) * perFrame + 1e-9));
    };
    return static_cast<int>(at(frame + 1) - at(frame));
}

double CMpegVideoItem::TargetRate() const
{
    return m_targetFormat.frameRate < 1 ? 25.0 : m_targetFormat.frameRate;
}

int CMpegVideoItem::OpenReader()
{
    if (m_readerOpen && m_reader)
        return 1;
    if (!HasExtensionOf(fileInfo.path.c_str(), {".mpg", ".mpeg", ".vob", ".dat"})) {
        m_readState = 0;
        return 0;
    }
    try {
        m_reader.reset();
        m_seekPicturePending = false;
        m_seekStanding = false;
        // A new reader stands at the start: a position left from reading before (copied pictures
        // included) would make the next seek step back from where this reader never was.
        m_position = 0;
        m_seekPhase = 0;
        auto reader = std::make_unique<CMpegReader>();
        if (reader->Open(fileInfo.path.c_str(), m_knownMeasure.get()) != 0)
            return 0;
        // A read is a frame of the clip's clock: film pulled down by repeated fields shows each
        // picture for the frames it lasts, in step with its sound.
        reader->SetFrameClock(true);
        int width = 0, height = 0;
        reader->GetFrameSize(&width, &height);
        m_sourceFormat = MediaFormat{};
        m_sourceFormat.width = width;
        m_sourceFormat.height = height;
        int pitch = 0;
        if (m_surfaceOutput) {
            m_sourceFormat.imageKind = eImageYuy2Overlay;
            // The decoder writes into the caller's surface at the row pitch of the display's surfaces.
            pitch = SurfacePitch(width, 16, kFourCCYuy2);
            reader->SetOutputFormat(0, 4, pitch);
        } else {
            const int bits = ScreenPictureBits();
            m_sourceFormat.imageKind = bits == 32 ? 0 : 1;
            pitch = static_cast<int>(ImageRowStride(width, bits));
            reader->SetOutputFormat(0, bits == 32 ? 0 : 1, pitch);
        }

        int type = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
        m_sound = reader->GetAudioInfo(&type, &rate, &layer, &bitRate, &channels) == 0 && rate > 0;
        if (!m_sound) {
            rate = 44100;
            channels = 2;
            type = 0;
        }
        double fps = 0;
        reader->GetFrameRate(&fps);
        m_sourceFormat.frameRate = fps;
        m_sourceFormat.sampleRate = rate;
        m_sourceFormat.channels = channels;
        m_sourceFormat.bits = 16;
        m_soundRate = rate;
        if (m_sound)
            reader->SetAudioOutput(2 * SoundSamplesOfFrame(0), 4);

        // A range that starts later in the file (a piece split off a clip) is sought before any
        // picture of it is shown: the file's first key frame would be decoded for nothing.
        if (fileInfo.rangeStart <= 0)
            reader->DecodeKeyFrame();
        int aspect = 0, mpeg2 = 0, videoFormat = 0;
        reader->GetAspectRatioCode(&aspect);
        reader->IsMpeg2(&mpeg2);
        reader->GetVideoFormat(&videoFormat);
        m_aspectCode = aspect;
        m_sourceFormat.aspectCode = aspect >= 1 && aspect <= 14 ? aspect : 0;
        m_sourceFormat.audioKind = type;
        if (m_sound) {
            m_sourceFormat.audioBitRate = bitRate;
            m_sourceFormat.audioLayer = layer;
        }
        int64_t videoRate = 0;
        int vbvBytes = 0;
        if (reader->GetVideoRates(&videoRate, &vbvBytes) == 0) {
            m_sourceFormat.videoBitRate = videoRate;
            m_sourceFormat.videoBuffer = vbvBytes;
        }
        m_sourceFormat.sourceKind = eSourceMpegItem;
        m_sourceFormat.streamKind = mpeg2 ? 1 : 2;
        // The disc standards name the TV system by the line count; other streams by their rate.
        m_sourceFormat.tvStandard = MpegTvStandard(height, fps, videoFormat);
        SettleRange(reader->GetDuration());
        m_reader = std::move(reader);
        m_readerOpen = true;
        return 1;
    } catch (const EMyError&) {
        m_reader.reset();
        return 0;
    }
}

std::shared_ptr<const SMpegFileMeasure> CMpegVideoItem::FileMeasure() const
{
    if (!m_readerOpen || !m_reader)
        return nullptr;
    return std::make_shared<const SMpegFileMeasure>(m_reader->Measurement());
}

void CMpegVideoItem::CloseReaders()
{
    m_seekPicturePending = false;
    m_seekStanding = false;
    m_framePicture.reset();
    m_framePixels.reset();
    m_reader.reset();
    if (m_parser)
        m_parser->Close();
    m_parser.reset();
}

int CMpegVideoItem::GetFormat(MediaFormat* format)
{
    if (!format)
        return 0;
    if (!m_readerOpen && !OpenReader())
        return 0;
    *format = m_sourceFormat;
    format->outChannels = 2;
    format->outBits = m_sourceFormat.bits;
    return 1;
}

bool CMpegVideoItem::BeginOpen(const MediaFormat* request)
{
    if (!request)
        return false;
    m_targetFormat = *request;
    m_surfaceOutput = request->imageKind == eImageYuy2Overlay;
    if (!OpenReader())
        return false;
    m_readState = 1;
    return true;
}

bool CMpegVideoItem::MakeFramePicture()
{
    const int width = m_sourceFormat.width, height = m_sourceFormat.height, bits = ScreenPictureBits();
    const std::size_t bytes = width > 0 && height > 0 ? ImageRowStride(width, bits) * static_cast<std::size_t>(height) : 0;
    if (bytes < kHugePage) {
        auto frame = std::make_unique<CRasterImage>(width, height, bits);
        if (!frame->pixels)
            return false;
        m_framePicture = std::move(frame);
        m_framePixels.reset();
        return true;
    }
    // A large picture in whole huge pages: the first picture decoded into it (a freshly opened
    // piece, the player just put on it) would otherwise fault its pages in one by one.
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    std::unique_ptr<std::uint8_t, SFreePixels> pixels(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, whole)));
    if (!pixels)
        return false;
    AdviseHugePages(pixels.get(), whole);
    std::unique_ptr<CRasterImage> frame = CRasterImage::AttachBuffer(width, height, bits, pixels.get());
    if (!frame)
        return false;
    m_framePicture = std::move(frame);
    m_framePixels = std::move(pixels);
    return true;
}

int CMpegVideoItem::Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
                         std::uint32_t* actualStart, std::uint32_t* actualLength)
{
    if (!BeginOpen(request))
        return 0;

    const MediaFormat& s = m_sourceFormat;
    const MediaFormat& t = *request;
    // The coded streams alone decide: the kind of picture the decoder would draw follows the
    // screen's depth (24 bits on most X displays), which has nothing to do with copying them.
    const bool same = s.width == t.width && s.height == t.height && RatesClose(s.frameRate, t.frameRate, 0.1) &&
                      s.sourceKind == t.sourceKind && s.streamKind == t.streamKind && s.tvStandard == t.tvStandard &&
                      s.channels == t.channels && s.sampleRate == t.sampleRate && s.bits == t.bits &&
                      s.audioKind == t.audioKind && AspectCodesAgree(s.aspectCode, t);
    if (mode == eOpenPassThrough) {
        // Every disc carries 4:2:0 pictures: a 4:2:2 clip (422P cameras) is coded again.
        const CMpegVideoDecoder* decoder = m_reader ? m_reader->Decoder() : nullptr;
        if (!same || !WithinCopyLimits(s, t) || !decoder || decoder->ChromaFormat() != 1)
            return 0;
        m_readState = 2;
        const std::int64_t whole = m_reader->GetDuration();
        const std::int64_t wanted = length == 0xFFFFFFFFu ? whole : static_cast<std::int64_t>(length);
        auto parser = std::make_unique<CMpegStreamParser>();
        if (FAILED(parser->Open(fileInfo.path.c_str(), s.frameRate, fileInfo.fileLength, m_sound, kParserReadBuffer)))
            return 0;
        // The copy begins with a GOP's first picture that can be decoded from the GOP alone: an
        // open GOP's I picture, not the B pictures shown before it. The GOP at or before the time
        // is taken while that picture is not before it, else the next one.
        std::int64_t gopTime = 0;
        std::uint64_t gopPosition = 0;
        int lead = 0;
        const auto leadMs = [&s](int pictures) { return std::llround(pictures * 1000.0 / s.frameRate); };
        const bool before = SUCCEEDED(parser->SeekTime(start, &gopTime, &gopPosition, false)) &&
                            SUCCEEDED(parser->PeekEntry(gopPosition, &lead)) &&
                            gopTime + leadMs(lead) + 1 >= static_cast<std::int64_t>(start);
        if (!before) {
            if (FAILED(parser->SeekTime(start, &gopTime, &gopPosition, true)))
                return 0;
            // At the end of the file there is no GOP to enter.
            if (FAILED(parser->PeekEntry(gopPosition, &lead)))
                lead = 0;
        }
        m_passGopTime = gopTime;
        m_passStart = gopTime + leadMs(lead);
        // Past the last GOP the seek answers the one before the time: nothing is copied from there.
        if (m_passStart + 1 < static_cast<std::int64_t>(start))
            return 0;
        m_passPosition = gopPosition;
        const double interval = 1000.0 / TargetRate();
        std::int64_t end = 0;
        if (wanted < interval) {
            end = static_cast<std::int64_t>(start) + wanted;
        } else {
            std::uint64_t endPosition = 0;
            if (FAILED(parser->SeekTime(static_cast<std::int64_t>(start) + wanted, &end, &endPosition, true)))
                return 0;
            // No GOP at or after the copy's end (the seek answers the last one before it): the
            // copy runs to the end of the file, its last GOP whole.
            if (end <= m_passStart || end < static_cast<std::int64_t>(start) + wanted)
                end = std::max<std::int64_t>(whole, fileInfo.fileLength);
            if (end <= m_passStart)
                return 0;
        }
        m_passLength = end - m_passStart;
        // The pictures asked for are counted from the copy's first.
        m_passShown = std::min<std::int64_t>(wanted, fileInfo.fileLength - m_passStart);
        // A copy entered after pictures coded up to it starts from the level those leave, not the
        // one the output is at now: it is judged again when it is reached.
        std::int32_t held = -1;
        const std::int64_t halfPicture = static_cast<std::int64_t>(interval / 2) + 1;
        if (t.copyOutput && m_passStart <= static_cast<std::int64_t>(start) + halfPicture)
            held = t.copyOutput->DecoderHeldBytes();
        // A stretch the parser cannot stand at is refused when it is prepared, as before.
        while (SUCCEEDED(parser->SetPosition(m_passGopTime, m_passPosition, m_passShown))) {
            const eStretch judged = CopyableStretch(*parser, t, t.frameRate > 0 ? t.frameRate : s.frameRate, held);
            if (judged == eStretch::Copyable)
                break;
            if (judged == eStretch::Refused || held < 0)
                return 0;
            // From what the output holds where it joins, the first GOP would come late (after
            // another copied stretch that ends on large pictures): its pictures are coded again,
            // which the coder fits to the buffer, and the copy enters at the next GOP.
            std::int64_t nextTime = 0;
            std::uint64_t nextPosition = 0;
            if (FAILED(parser->SeekTime(m_passStart + 1, &nextTime, &nextPosition, true)) ||
                nextPosition <= m_passPosition || FAILED(parser->PeekEntry(nextPosition, &lead)))
                return 0;
            m_passGopTime = nextTime;
            m_passPosition = nextPosition;
            m_passStart = nextTime + leadMs(lead);
            if (m_passStart >= end)
                return 0;
            m_passLength = end - m_passStart;
            m_passShown = std::min<std::int64_t>(wanted - (m_passStart - static_cast<std::int64_t>(start)),
                                                 fileInfo.fileLength - m_passStart);
            // An entry past the pictures asked for copies none of them.
            if (m_passShown <= 0)
                return 0;
            held = -1;
        }
        m_parser = std::move(parser);
        // An entry less than a millisecond before the time (both rounded down) is the picture
        // shown at it.
        if (actualStart)
            *actualStart = static_cast<std::uint32_t>(std::max<std::int64_t>(m_passStart, start));
        if (actualLength)
            *actualLength = static_cast<std::uint32_t>(std::max<std::int64_t>(m_passLength, 0));
    }
    m_targetFormat = *request;
    return m_surfaceOutput || MakeFramePicture() ? 1 : 0;
}

int CMpegVideoItem::Prepare(int segmentMode, std::uint32_t position, int timing, int flags)
{
    // A source handing out compressed data stays in that mode until it is closed.
    if (!m_readerOpen || (segmentMode != m_segmentMode && m_segmentMode != 2 && m_segmentMode != 0))
        return 0;
    m_segmentMode = segmentMode;
    m_segmentValue = flags;
    m_conversion = timing;
    if (segmentMode == 1) {
        if (!m_parser || fileInfo.fileLength - m_passStart <= 0)
            return 0;
        if (FAILED(m_parser->SetPosition(m_passGopTime, m_passPosition, m_passShown)))
            return 0;
        m_readState = 2;
        return 1;
    }
    m_readState = 1;
    if (m_targetFormat.frameRate <= 0)
        m_targetFormat.frameRate = 25;
    m_rateDifference = timing == 1 ? m_targetFormat.frameRate - m_sourceFormat.frameRate : 0;
    // A far seek only reaches the key frame before the time; reading from here (the rest of a clip
    // after its copied pictures) must start at the picture at the time, so the seek is made exact.
    if (Seek(position) && !m_seekStanding)
        Seek(position);
    return 1;
}

// ---- Reading ---------------------------------------------------------------------------------------

void CMpegVideoItem::ResetCounts(std::uint32_t ms)
{
    m_outputCount = 0;
    m_decodedCount = 0;
    m_position = ms;
    m_afterSeek = true;
}

int CMpegVideoItem::Seek(std::uint32_t ms)
{
    if (!m_readerOpen || !m_reader || static_cast<std::int64_t>(ms) + fileInfo.rangeStart >= fileInfo.fileLength)
        return 0;
    if (!m_surfaceOutput && !m_framePicture && !MakeFramePicture())
        return 0;
    // The reader already stands at this position with nothing read since (a prepare at a
    // position followed by the player's seek there): seeking again would decode the same pictures.
    if (m_seekStanding && ms == m_position) {
        ResetCounts(ms);
        return 1;
    }
    const double interval = 1000.0 / TargetRate();
    const double back = static_cast<double>(m_position) - ms;
    const std::int64_t target = static_cast<std::int64_t>(ms) + fileInfo.rangeStart;
    bool sought = false, standsExactly = false;
    double phase = 0;
    if (back > interval && back <= 2 * interval) {
        sought = m_reader->StepBack() == 0;
    } else {
        const bool far = std::fabs(back) >= kFarSeekMs;
        sought = m_reader->SeekAndDecode(static_cast<int>(target), far) == 0;
        // Only a seek that a second one to the same time would repeat exactly (a far seek shows
        // the key frame; the second, no longer far, the picture at the time).
        standsExactly = !far || target <= 0;
        // The picture at the time began to be shown a little before it: the pictures after it are
        // timed from where it began.
        double shown = 0;
        if (sought && !far && target > 0 && m_reader->GetShownStart(&shown) == 0)
            phase = std::clamp(static_cast<double>(target) / 1000.0 - shown, 0.0, 1.0 / SourceRateOr25());
        // The picture at the new position is converted only when a frame is grabbed before the
        // next read; the next read decodes its own picture.
        m_seekPicturePending = !m_surfaceOutput;
    }
    ResetCounts(ms);
    m_seekPhase = phase;
    m_seekStanding = sought && standsExactly;
    return 1;
}

void CMpegVideoItem::ConvertSeekPicture()
{
    if (!m_seekPicturePending)
        return;
    m_seekPicturePending = false;
    std::uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    if (m_reader && m_framePicture && m_reader->GetDecodedPlanes(&y, &u, &v, false) == 0)
        ConvertYuv420Planes(m_framePicture.get(), y, u, v, m_sourceFormat.width, m_sourceFormat.height);
}

int CMpegVideoItem::DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes)
{
    *audioBytes = 0;
    CImageBase* picture = surface ? surface : m_framePicture.get();
    if (!m_reader || !picture)
        return E_FAIL;
    const bool withSound = m_sound && audioBuffer;
    // Stereo samples, the frame's share with the fraction kept.
    const int samples = 2 * SoundSamplesOfFrame(m_decodedCount);
    if (withSound)
        m_reader->SetAudioPortion(samples);
    HRESULT hr;
    {
        CPixelLock lock(picture);
        if (!lock.bits)
            return E_FAIL;
        int decoded = 0;
        hr = m_reader->DecodeFrame(&decoded, lock.bits, withSound ? static_cast<std::int16_t*>(audioBuffer) : nullptr,
                                   withSound ? 1 : 0);
    }
    if (audioBuffer && (m_sound || m_surfaceOutput)) {
        *audioBytes = 2 * samples;
        // A block reported without sound decoded into it must still be silence, not stale bytes.
        if (!withSound)
            std::memset(audioBuffer, 0, static_cast<std::size_t>(*audioBytes));
    }
    return hr == 0 ? 0 : hr == 1 ? 1 : E_FAIL;
}

void CMpegVideoItem::GetDisplayAspect(int* a, int* b) const
{
    // Until the stream is read its system is not known: the default code reads as a TV's 4:3.
    CMpegFrameSource::DisplayShapeOf(m_aspectCode, m_sourceFormat.streamKind != 2, m_sourceFormat.width,
                                     m_sourceFormat.height, a, b);
}

void CMpegVideoItem::ComposeFrame(CImageBase* frame, CImageBase* output)
{
    if (!frame || !output)
        return;
    if (m_conversion == 3) {
        ConvertImage(output, nullptr, frame, nullptr);
        return;
    }
    int a = 0, b = 0;
    GetDisplayAspect(&a, &b);
    // Square samples into a frame of their own size: the clip's own picture (its player, a
    // snapshot, a disc of its size whose copied pictures it joins), whole. A frame of that size
    // with a shape of its own (a 16:9 DVD) takes it between bars.
    if (m_aspectCode == 1 && frame->width == output->width && frame->height == output->height &&
        (m_targetFormat.aspectCode == 0 || AspectCodesAgree(1, m_targetFormat)))
        a = b = 0;
    // A player (no MPEG stream asked for) shows a frame of the clip's own size as it is: a clip
    // whose samples are square (a 16:9 QuickTime or AVI) fills it rather than taking a TV's 4:3.
    if (m_targetFormat.streamKind < 0 && frame->width == output->width && frame->height == output->height && a > 0 &&
        b > 0 && static_cast<long long>(a) * frame->height == static_cast<long long>(b) * frame->width)
        a = b = 0;
    // The movie's frame is a TV's 4:3, or the shape its request's aspect code gives it (a piece
    // saved in its clip's own format): a wider or narrower picture keeps all of itself between
    // black bars rather than losing its sides (a 16:9 clip a quarter of its width) to a centre cut.
    int c = 4, d = 3;
    if (m_targetFormat.aspectCode != 0)
        CMpegFrameSource::DisplayShapeOf(m_targetFormat.aspectCode, m_targetFormat.streamKind == 1, m_targetFormat.width,
                                         m_targetFormat.height, &c, &d);
    if (!c)
        c = 4, d = 3;
    if (!a)
        c = 0;
    if (!m_transition && !m_effect) {
        DrawImageLetterboxed(frame, a, b, output, c, d);
        return;
    }
    // The effects draw between pictures of one size and depth: the output's, or 32 bits.
    const int bits = !output->IsYuvImage() && (output->bpp == 24 || output->bpp == 32) ? output->bpp : 32;
    CRasterImage first(output->width, output->height, bits);
    CRasterImage second(output->width, output->height, bits);
    if (!first.pixels || !second.pixels)
        return;
    DrawImageLetterboxed(frame, a, b, &first, c, d);
    CImageBase* current = &first;
    if (m_transition) {
        CImageBase* into = m_effect || bits != output->bpp || output->IsYuvImage() ? &second : output;
        m_transition->Apply(current, into, m_position);
        current = into;
    }
    if (m_effect)
        m_effect->Apply(current, output, m_position);
    else if (current != output)
        ConvertImage(output, nullptr, current, nullptr);
}

int CMpegVideoItem::ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer,
                              int audioCapacity, int* audioBytes, int* audioCompressed, std::uint32_t* position,
                              int* repeat, std::uint32_t* interval)
{
    if (videoBytes)
        *videoBytes = 0;
    if (audioBytes)
        *audioBytes = 0;
    if (audioCompressed)
        *audioCompressed = 0;
    if (repeat)
        *repeat = 0;
    // Nothing is read before Prepare.
    if (m_segmentMode == 2)
        return 0;
    const double sourceRate = SourceRateOr25();

    if (m_readState == 2) {
        if (!m_parser || !target || !audioBuffer)
            return 0;
        constexpr auto kUnit = static_cast<int>(CMpegStreamParser::kUnitBufferBytes);
        if (targetCapacity < kUnit || audioCapacity < kUnit)
            return -1;
        std::size_t pictureBytes = 0, soundBytes = 0;
        if (FAILED(m_parser->ReadFrameData(static_cast<std::uint8_t*>(target), static_cast<std::uint8_t*>(audioBuffer),
                                           &pictureBytes, &soundBytes)))
            return -1;
        if (videoBytes)
            *videoBytes = static_cast<int>(pictureBytes);
        if (audioBytes)
            *audioBytes = static_cast<int>(soundBytes);
        if (audioCompressed)
            *audioCompressed = 1;
        const std::uint32_t step = pictureBytes ? static_cast<std::uint32_t>(1000 / sourceRate) : 0;
        m_position += step;
        if (position)
            *position = m_position;
        if (interval)
            *interval = step;
        return 1;
    }
    if (m_readState != 1)
        return 0;

    m_seekStanding = false;
    auto* output = static_cast<CImageBase*>(target);
    const double targetRate = sourceRate + m_rateDifference;
    bool repeated = false, dropped = false;
    if (std::fabs(m_rateDifference) >= 0.01) {
        // Each frame of the request shows the file's frame shown at its start: the next one is
        // not decoded before it starts, nor one shown before the next one starts.
        const double shift = m_seekPhase * sourceRate;
        const auto decoded = static_cast<double>(m_decodedCount) - shift, output = static_cast<double>(m_outputCount);
        if (targetRate > sourceRate)
            repeated = decoded * targetRate > output * sourceRate + 1e-6;
        else
            dropped = (decoded + 1) * targetRate <= output * sourceRate + 1e-6;
    }
    // A frame right after a seek is always shown, so a seek never leaves the old picture up.
    if (dropped && m_afterSeek)
        dropped = false;

    int result = 0;
    int soundBytes = 0;
    if (!repeated) {
        if (audioBuffer && m_soundBlock.empty())
            m_soundBlock.resize(kSoundBlockBytes);
        result = DecodeNextFrame(m_surfaceOutput ? output : nullptr, audioBuffer ? m_soundBlock.data() : nullptr,
                                 &soundBytes);
        // A picture decoded replaces the sought one; without one the sought picture is shown.
        if (result == 0)
            m_seekPicturePending = false;
        else
            ConvertSeekPicture();
        if (result != 0 && !PathExists(fileInfo.path.c_str())) {
            FillImageRect(m_surfaceOutput ? output : FramePicture(), 0, 0, 0x7FFF, 0x7FFF, 0);
            if (output && !m_surfaceOutput)
                FillImageRect(output, 0, 0, 0x7FFF, 0x7FFF, 0);
            return -1;
        }
        ++m_decodedCount;
    }

    if (repeated && !m_surfaceOutput)
        HoldPicture();
    if (!dropped) {
        ConvertSeekPicture();
        if (!m_surfaceOutput)
            ComposeFrame(FramePicture(), output);
        else if (result != 0 && output)
            FillImageRect(output, 0, 0, 0x7FFF, 0x7FFF, 0);
        ++m_outputCount;
        if (videoBytes && output)
            *videoBytes = output->size;
    }
    if (repeated)
        soundBytes = 0;
    if (soundBytes > 0) {
        if (soundBytes > audioCapacity)
            return -1;
        std::memcpy(audioBuffer, m_soundBlock.data(), static_cast<std::size_t>(soundBytes));
    }
    if (audioBytes)
        *audioBytes = soundBytes;
    if (repeat)
        *repeat = repeated ? 1 : 0;

    std::uint32_t step = 0;
    if (m_conversion == 0 || m_conversion == 3)
        step = static_cast<std::uint32_t>(1000 / sourceRate);
    else if (!dropped)
        step = static_cast<std::uint32_t>(1000 / targetRate);
    m_position += step;
    if (result == 1)
        m_position = static_cast<std::uint32_t>(std::max(fileInfo.rangeLength, 0));
    if (position)
        *position = m_position;
    if (interval)
        *interval = step;
    m_afterSeek = false;
    return 1;
}

void CMpegVideoItem::Close()
{
    try {
        CloseReaders();
    } catch (...) {
    }
    if (m_effect)
        m_effect->ReleaseTextImages();
    if (m_transition)
        m_transition->ResetTransition();
    m_readerOpen = false;
    m_segmentMode = 2;
}

// ---- Small source answers ------------------------------------------------------------------------

std::uint32_t CMpegVideoItem::GetDuration()
{
    return static_cast<std::uint32_t>(std::max(fileInfo.rangeLength, 0));
}

std::uint32_t CMpegVideoItem::GetFrameInterval()
{
    const double rate = m_sourceFormat.frameRate < 1 ? 25 : m_sourceFormat.frameRate;
    return static_cast<std::uint32_t>(1000 / rate);
}

int CMpegVideoItem::GetSampleRate() { return m_sourceFormat.sampleRate; }

int CMpegVideoItem::GetFrameSize(int* width, int* height)
{
    if (width)
        *width = m_sourceFormat.width;
    if (height)
        *height = m_sourceFormat.height;
    return 1;
}

CImageBase* CMpegVideoItem::GetFrameImage(std::unique_ptr<CImageBase>& made)
{
    if (!m_surfaceOutput) {
        ConvertSeekPicture();
        return m_framePicture.get();
    }
    if (!m_reader)
        return nullptr;
    const int bits = ScreenPictureBits();
    auto picture = std::make_unique<CRasterImage>(m_sourceFormat.width, m_sourceFormat.height, bits);
    {
        CPixelLock lock(picture.get());
        if (!lock.bits || m_reader->OutputFrame(lock.bits, bits == 32 ? 0 : 1) != 0)
            return nullptr;
    }
    made = std::move(picture);
    return made.get();
}

int CMpegVideoItem::GrabFrame(CImageBase* picture)
{
    if (!picture)
        return -1;
    std::unique_ptr<CImageBase> made;
    CImageBase* frame = GetFrameImage(made);
    if (!frame)
        return -1;
    return DrawVideoFrame(picture, frame) ? 1 : -1;
}

int CMpegVideoItem::GetAspectRatio(int* x, int* y)
{
    if (!x || !y)
        return -2;
    GetDisplayAspect(x, y);
    return 1;
}
