/*
 * Fills a caller's image with one picture of an MPEG video: decoded 4:2:0 planes are cropped to
 * the display size, converted to RGB and scaled where the sizes differ. One source drives its own
 * demultiplexer and decoder to the first key frame; the other hands the file to a CMpegReader and
 * seeks to a start time. Both take the reduction for decoding from the caller's width against the
 * frame width that Open stored, so Open has to succeed before Read. The seek source leaves the
 * base's demultiplexer and decoder null, so it answers the aspect code from its reader.
 */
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
#include <cstdlib>
#include <initializer_list>
#include <numeric>
#include <utility>

CMpegFrameSource::CMpegFrameSource() = default;

CMpegFrameSource::~CMpegFrameSource()
{
    if (m_decoder)
        m_decoder->FreeFrameBuffers();
    // The decoder was built on a raw pointer to the demultiplexer, so it goes first.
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

// Only widths count. For a 720 wide frame, pictures from 720 up give 0, 360 to 719 give 1, 180 to
// 359 give 2 and narrower ones 3; ConvertPlanes makes up the remaining difference by scaling.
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

bool CMpegFrameSource::GetAspectCode(int* code, bool* mpeg2) const
{
    if (!m_decoder)
        return false;
    *code = m_decoder->AspectRatioInformation();
    *mpeg2 = m_decoder->IsMpeg2();
    return true;
}

bool CMpegFrameSource::GetDisplaySize(int* displayWidth, int* displayHeight) const
{
    int code = 0;
    bool mpeg2 = false;
    // The code is fetched last, so on failure neither output has been touched.
    if (!displayWidth || !displayHeight || width <= 0 || height <= 0 || !GetAspectCode(&code, &mpeg2))
        return false;
    DisplaySizeOf(code, mpeg2, width, height, displayWidth, displayHeight);
    return true;
}

void CMpegFrameSource::DisplayShapeOf(int code, bool mpeg2, int width, int height, int* a, int* b)
{
    *a = *b = 0;
    // Code 1 means square samples in both standards, so the raster is its own shape, left
    // unreduced (720:480).
    if (code == 1 && width > 0 && height > 0) {
        *a = width, *b = height;
        return;
    }
    // MPEG-2 codes name the display's shape outright, so the raster's size plays no part from
    // here.
    if (mpeg2) {
        switch (code) {
        case 2: *a = 4, *b = 3; break;
        case 3: *a = 16, *b = 9; break;
        case 4: *a = 221, *b = 100; break;
        default: break;
        }
        return;
    }
    // MPEG-1's codes give the height of a sample over its width in ten-thousandths (ISO/IEC
    // 11172-2); a sample that much narrower than tall makes the picture that much wider.
    constexpr int kPelHeight[15] = {0,    10000, 6735, 7031,  7615,  8055,  8437, 8935,
                                    9157, 9815,  10255, 10695, 10950, 11575, 12015};
    // This also keeps the table index in range, and the positive sizes keep both products and
    // their divisor above zero.
    if (code < 2 || code > 14 || width <= 0 || height <= 0)
        return;
    const long long across = 10000LL * width, down = static_cast<long long>(kPelHeight[code]) * height;
    // At their rasters' sizes the TV codes are 4:3 or 16:9 to a few thousandths (8 and 12 on a
    // Video CD, 3 and 6 at 720 samples a line): within 1 % a shape is the TV's, so such a picture
    // fills a TV frame without a line of bar.
    for (const auto& [tvA, tvB] : {std::pair{4, 3}, std::pair{16, 9}}) {
        // Cross-multiplied to stay in integers. Code 8 at 352 x 288 gives across 3520000 and down
        // 2637216; against 4:3 that is 10560000 to 10548864, about 0.1 % apart, so it becomes 4:3.
        if (std::llabs(across * tvB - down * tvA) * 100 < down * tvA) {
            *a = tvA, *b = tvB;
            return;
        }
    }
    // Shapes near neither TV format are kept exactly, in lowest terms: code 2 at 352 x 288 gives
    // 22000:12123.
    const long long divisor = std::gcd(across, down);
    *a = static_cast<int>(across / divisor), *b = static_cast<int>(down / divisor);
}

// The height stays and the width is height * a / b rounded to nearest, by adding half a divisor:
// 480 rows at 16:9 give (15360 + 9) / 18 = 853. A 0:0 shape keeps the coded width.
void CMpegFrameSource::DisplaySizeOf(int code, bool mpeg2, int width, int height, int* displayWidth,
                                     int* displayHeight)
{
    int a = 0, b = 0;
    DisplayShapeOf(code, mpeg2, width, height, &a, &b);
    *displayHeight = height;
    *displayWidth = a > 0 && b > 0
                        ? std::max(1, static_cast<int>((static_cast<long long>(height) * a * 2 + b) / (2LL * b)))
                        : width;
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
    // Chosen by the same test as the frame's depth: any picture that is not 24 bits goes through a
    // 32 bit frame, and ConvertImage brings it to the caller's format.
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
    // The old decoder and demultiplexer read the previous stream, so they go before another is
    // attached.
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
        // Either constructor may have thrown; clearing both leaves the source as if unopened,
        // which the other methods detect by the null decoder.
        m_decoder.reset();
        m_demuxer.reset();
        return 0;
    }
    m_demuxer->SetSkipAudio(true);
    // Shift 0 gives the unreduced display size, the width Read later compares the caller's picture
    // with.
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
    // Declared outside the try block because y, u and v may point into these vectors until
    // ConvertPlanes has run.
    std::vector<uint8_t> cropped[3];
    SMpegDisplaySize size;
    try {
        const int shift = ShiftForWidth(image->width, width);
        m_demuxer->SetSkipAudio(true);
        m_decoder->AllocateFrameBuffers(shift, 0, 0);
        // Rewinding makes each Read start over, also after GetDuration has moved through the file.
        // The bit reader is reset after the move, or it would go on with bytes from the old
        // position.
        m_demuxer->SetPosition(0);
        m_decoder->ResetBitReader();
        if (m_decoder->NextPicture(1, true) != 1)
            return 0;
        m_decoder->DecodePicturePlanes(&y, &u, &v);
        size = MpegDisplaySize(*m_decoder, shift);
        // Decoded planes span whole macroblocks, so 1080 rows come as 1088. The rows and columns
        // beyond the display size are cut off before scaling, or they would show at the edges;
        // chroma sizes round up, so 45 columns keep 23.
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
        // For DVD files whose time codes give no length, it is estimated from the count of 2048
        // byte sectors. At 25 frames a second (25600 >> 10), 1000 sectors give 1623.3 + 1400 =
        // 3023 ms. CMpegReader::MeasureLength uses the same formula, so the two must change
        // together.
        if (measured <= 0 && m_decoder->IsMpeg2() && m_demuxer->NavigationPacketsSeen())
            return static_cast<int64_t>(static_cast<double>(m_fileSize / 2048) * 146.1 / 90
                                        + 35000 / std::max(1, m_decoder->FrameRate() >> 10));
        return measured;
    } catch (...) {
        return 0;
    }
}

// The decoder counts in 1024ths of a frame a second: 25600 is 25.0.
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
    // The reader's destructor closes again, which then finds nothing left to release.
    if (m_reader)
        m_reader->Close();
}

// The reader opens the path itself; flags and stream are ignored. It is built aside and moved in
// only once its size is known, so a failed Open keeps the file opened before.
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

bool CMpegSeekFrameSource::GetAspectCode(int* code, bool* mpeg2) const
{
    int isMpeg2 = 0;
    if (!m_reader || m_reader->GetAspectRatioCode(code) != 0 || m_reader->IsMpeg2(&isMpeg2) != 0)
        return false;
    *mpeg2 = isMpeg2 != 0;
    return true;
}

// Only stores the time. Read's seek checks it: a time past the file's length fails there, and a
// negative one acts as 0.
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
    // The reduction has to be set before the seek, since seeking already decodes reference
    // pictures into the buffers it sizes.
    const int shift = ShiftForWidth(image->width, width);
    m_reader->EnableAudio(false);
    // A failed seek or decode leaves planes of another picture (or none): that is a failure, not
    // a picture to show.
    if (m_reader->SetOutputFormat(shift, 0, 0) != 0 || m_reader->SeekAndDecode(m_startTime, false) != 0)
        return 0;
    // A successful seek switches the sound back on, so it is turned off again before the last
    // decode.
    m_reader->EnableAudio(false);
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    int w = 0, h = 0;
    // With true, the reader first decodes the picture the seek left parsed. The planes stay the
    // reader's memory, and w and h are the reduced display size, not the frame's.
    if (m_reader->GetDecodedPlanes(&y, &u, &v, true) != 0 || m_reader->GetOutputSize(&w, &h) != 0)
        return 0;
    return ConvertPlanes(image, y, u, v, w, h) ? 1 : 0;
}
