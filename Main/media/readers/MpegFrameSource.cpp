#include "Main/media/readers/MpegFrameSource.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/readers/FrameFit.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/readers/MpegTimeline.h"
#include "Main/media/video/MpegDisplayCrop.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>
#include <cmath>

CMpegFrameSource::CMpegFrameSource() = default;

CMpegFrameSource::~CMpegFrameSource()
{
    if (m_decoder)
        m_decoder->FreeFrameBuffers();
    m_decoder.reset();
    m_demuxer.reset();
}

HRESULT CMpegFrameSource::GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        return m_demuxer->GetAudioInfo(type, rate, layer, bitRate, channels) == 0 ? 0 : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

int CMpegFrameSource::ShiftForWidth(int pictureWidth, int frameWidth)
{
    if (pictureWidth >= frameWidth)
        return 0;
    if (2 * pictureWidth >= frameWidth)
        return 1;
    if (4 * pictureWidth >= frameWidth)
        return 2;
    return 3;
}

bool CMpegFrameSource::GetAspectCode(int* code) const
{
    if (!m_decoder)
        return false;
    *code = m_decoder->AspectRatioInformation();
    return true;
}

bool CMpegFrameSource::GetDisplaySize(int* displayWidth, int* displayHeight) const
{
    int code = 0;
    if (!displayWidth || !displayHeight || width <= 0 || height <= 0 || !GetAspectCode(&code))
        return false;
    DisplaySizeOf(code, width, height, displayWidth, displayHeight);
    return true;
}

void CMpegFrameSource::DisplaySizeOf(int code, int width, int height, int* displayWidth, int* displayHeight)
{
    // Codes 2 to 4 name the display's shape, as MPEG-2 has them (and as the items show them); the
    // codes only MPEG-1 uses give the height of a pel over its width (ISO/IEC 11172-2: 8 is the
    // 625-line 4:3 raster, 12 the 525-line one). Whether a stream is MPEG-2 is known only once its
    // first extension is read, which a still's size cannot wait for.
    constexpr double kPelAspect[15] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                       0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
    double shape = 0; // display width over display height
    if (code == 2)
        shape = 4.0 / 3.0;
    else if (code == 3)
        shape = 16.0 / 9.0;
    else if (code == 4)
        shape = 2.21;
    else if (code >= 5 && code <= 14)
        shape = static_cast<double>(width) / (static_cast<double>(height) * kPelAspect[code]);
    *displayHeight = height;
    *displayWidth = shape > 0 ? std::max(1, static_cast<int>(std::lround(height * shape))) : width;
}

bool CMpegFrameSource::ConvertPlanes(CImageBase* image, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                     int width, int height)
{
    if (!image || !y || !u || !v || width <= 0 || height <= 0)
        return false;
    if (image->kind != eImageRaster && image->kind != eImageSurface)
        return true; // YUV pictures are not this source's to fill
    const int level = CCpuInfo().level;
    // A picture of the planes' own size is converted into straight away: the copy through a
    // frame of that size would give the same bytes.
    if (image->kind == eImageRaster && (image->bpp == 24 || image->bpp == 32) && image->width == width &&
        image->height == height) {
        CPixelLock lock(image);
        if (!lock.bits)
            return false;
        const auto& kernels = image->bpp == 24 ? g_yuv420ToBgr24Kernels : g_yuv420ToBgrx32Kernels;
        kernels[level](y, u, v, width, height, lock.bits, image->pitch);
        return true;
    }
    // The planes are converted at the size they were decoded at, then scaled into the caller's
    // picture, so nothing is read beyond them whatever size the picture has.
    CRasterImage frame(width, height, image->bpp == 24 ? 24 : 32);
    uint8_t* bits = nullptr;
    if (frame.Lock(&bits) != S_OK || !bits) {
        frame.Unlock();
        return false;
    }
    const auto& kernels = image->bpp == 24 ? g_yuv420ToBgr24Kernels : g_yuv420ToBgrx32Kernels;
    kernels[level](y, u, v, width, height, bits, frame.pitch);
    frame.Unlock();
    return ConvertImage(image, nullptr, &frame, nullptr) == 1;
}

// ---- First frame ------------------------------------------------------------------------------

CMpegFirstFrameSource::CMpegFirstFrameSource() = default;
CMpegFirstFrameSource::~CMpegFirstFrameSource() = default;

int CMpegFirstFrameSource::Open(const char* path, int flags, CByteStream* given)
{
    if (m_decoder)
        m_decoder->FreeFrameBuffers();
    m_decoder.reset();
    m_demuxer.reset();
    if (!AttachStream(path, flags, given))
        return 0;
    try {
        m_fileSize = stream->GetSize();
        m_demuxer = std::make_unique<CMpegDemuxer>(stream);
        m_decoder = std::make_unique<CMpegVideoDecoder>(m_demuxer.get());
    } catch (...) {
        m_decoder.reset();
        m_demuxer.reset();
        return 0;
    }
    m_demuxer->SetSkipAudio(true);
    const SMpegDisplaySize size = MpegDisplaySize(*m_decoder, 0);
    width = size.width;
    height = size.height;
    bpp = 24;
    return 1;
}

int CMpegFirstFrameSource::Read(CImageBase* image)
{
    if (!m_decoder || !image || image->width <= 0 || image->height <= 0)
        return 0;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    std::vector<uint8_t> cropped[3];
    SMpegDisplaySize size;
    try {
        const int shift = ShiftForWidth(image->width, width);
        m_demuxer->SetSkipAudio(true);
        m_decoder->AllocateFrameBuffers(shift, 0, 0);
        m_demuxer->SetPosition(0);
        m_decoder->ResetBitReader();
        if (m_decoder->NextPicture(1, true) != 1)
            return 0;
        m_decoder->DecodePicturePlanes(&y, &u, &v);
        size = MpegDisplaySize(*m_decoder, shift);
        if (size.width != m_decoder->ScaledWidth() || size.height != m_decoder->ScaledHeight()) {
            const uint8_t* const from[3] = {y, u, v};
            CropMpegPlanes(from, m_decoder->ScaledWidth(), m_decoder->ChromaWidth(), size.width, size.height,
                           (size.width + 1) / 2, (size.height + 1) / 2, cropped);
            y = cropped[0].data();
            u = cropped[1].data();
            v = cropped[2].data();
        }
    } catch (...) {
        return 0;
    }
    return ConvertPlanes(image, y, u, v, size.width, size.height) ? 1 : 0;
}

int64_t CMpegFirstFrameSource::GetDuration()
{
    if (!m_decoder)
        return 0;
    try {
        const int64_t measured = MeasureMpegTimeline(*m_demuxer, *m_decoder).DurationMs();
        if (measured <= 0 && m_decoder->IsMpeg2() && m_demuxer->NavigationPacketsSeen())
            return static_cast<int64_t>(static_cast<double>(m_fileSize / 2048) * 146.1 / 90
                                        + 35000 / std::max(1, m_decoder->FrameRate() >> 10));
        return measured;
    } catch (...) {
        return 0;
    }
}

HRESULT CMpegFirstFrameSource::GetFrameRate(double* rate) const
{
    if (!m_decoder)
        return E_FAIL;
    *rate = m_decoder->FrameRate() / 1024.0;
    return 0;
}

int CMpegFirstFrameSource::FitFrameSize(int* w, int* h, bool exact) const
{
    if (!m_decoder)
        return 0;
    return FitFrameShrink(width, height, w, h, exact);
}

// ---- Seek -------------------------------------------------------------------------------------

CMpegSeekFrameSource::CMpegSeekFrameSource() = default;

CMpegSeekFrameSource::~CMpegSeekFrameSource()
{
    if (m_reader)
        m_reader->Close();
}

int CMpegSeekFrameSource::Open(const char* path, int, CByteStream*)
{
    auto reader = std::make_unique<CMpegReader>();
    if (reader->Open(path) != 0)
        return 0;
    int w = 0, h = 0;
    if (reader->GetFrameSize(&w, &h) != 0)
        return 0;
    m_reader = std::move(reader);
    width = w;
    height = h;
    bpp = 24;
    return 1;
}

bool CMpegSeekFrameSource::GetAspectCode(int* code) const
{
    return m_reader && m_reader->GetAspectRatioCode(code) == 0;
}

int CMpegSeekFrameSource::SetStartFrame(int ms)
{
    if (!m_reader)
        return 0;
    m_startTime = ms;
    return 1;
}

int CMpegSeekFrameSource::Read(CImageBase* image)
{
    if (!m_reader || !image || image->width <= 0 || image->height <= 0)
        return 0;
    const int shift = ShiftForWidth(image->width, width);
    m_reader->EnableAudio(false);
    // A failed seek or decode leaves planes of another picture (or none): that is a failure, not
    // a picture to show.
    if (m_reader->SetOutputFormat(shift, 0, 0) != 0 || m_reader->SeekAndDecode(m_startTime, false) != 0)
        return 0;
    m_reader->EnableAudio(false);
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int w = 0, h = 0;
    if (m_reader->GetDecodedPlanes(&y, &u, &v, true) != 0 || m_reader->GetOutputSize(&w, &h) != 0)
        return 0;
    return ConvertPlanes(image, y, u, v, w, h) ? 1 : 0;
}
