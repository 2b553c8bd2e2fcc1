#include "Main/sequence/model/clips/ImageClip.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/sequence/model/clips/ClipMedia.h"

CImageClip::CImageClip(const char* path) : CImageItem(path), CClip(eClipPicture) {}

CImageClip::~CImageClip() = default;

bool CImageClip::GetPictureInfo(std::string* path, std::int64_t* fileValue, int* formatCode, int* width,
                                int* height) const
{
    if (path)
        *path = fileInfo.path;
    if (fileValue)
        *fileValue = fileInfo.size;
    if (formatCode)
        *formatCode = format;
    if (width)
        *width = fileInfo.width;
    if (height)
        *height = fileInfo.height;
    return true;
}

void CImageClip::MakePicture(int width, int height)
{
    // A clip never given a size renders 240 wide and 320 high.
    if (width <= 0 || height <= 0) {
        width = 240;
        height = 320;
        m_format.width = width;
        m_format.height = height;
    }
    m_picture = std::make_unique<CRasterImage>(width, height, GetScreenFormat().bitsPerPixel);
    m_frameState = -1;
}

void CImageClip::SetEnlarge(int value)
{
    if (enlarge != value)
        m_frameState = -1;
    enlarge = value;
}

int CImageClip::Seek(std::uint32_t t)
{
    m_clipTime = t - start;
    MakePicture(m_format.width, m_format.height);
    return 1;
}

int CImageClip::Open(int mode, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*,
                     std::uint32_t*)
{
    if (mode == eOpenPassThrough || !request)
        return 0;
    m_format = *request;
    m_format.sourceKind = eSourcePicture;
    m_format.frameRate = ClipFrameRate(m_format.frameRate);
    m_formatCopy = m_format;
    m_frameInterval = ClipFrameInterval(m_format.frameRate);
    m_segmentMode = 0;
    return 1;
}

int CImageClip::GetFormat(MediaFormat* out)
{
    if (!out)
        return 0;
    *out = m_format;
    return 1;
}

int CImageClip::Prepare(int segmentMode, std::uint32_t, int timing, int flags)
{
    m_segmentMode = segmentMode;
    m_loadFlag = flags;
    m_fillRule = timing;
    MakePicture(m_format.width, m_format.height);
    m_clipTime = 0;
    return 1;
}

int CImageClip::ReadFrame(void* target, int, int* videoBytes, void*, int, int* audioBytes, int*, std::uint32_t*,
                          int* repeat, std::uint32_t*)
{
    if (audioBytes)
        *audioBytes = 0;
    auto* out = static_cast<CImageBase*>(target);
    if (!out)
        return -1;
    if (blank) {
        FillImageRect(out, 0, 0, out->width, out->height, 0);
    } else {
        if (!m_picture || m_picture->width != out->width || m_picture->height != out->height) {
            m_picture = std::make_unique<CRasterImage>(out->width, out->height, out->bpp);
            m_frameState = -1;
            m_format.width = out->width;
            m_format.height = out->height;
        }
        if (m_frameState <= 0) {
            bool drawn = false;
            if (m_loadFlag == 0 || m_loadFlag == 1) {
                const int grow = enlarge >= 0 ? enlarge : (m_fillRule == 1 ? 1 : 0);
                IClipMedia* media = ClipMedia();
                drawn =
                    (media && media->DrawStoredPicture(this, m_picture.get(), displayAspectX, displayAspectY, 1) != 0) ||
                    LoadImageFileInto(fileInfo.path.c_str(), m_picture.get(), displayAspectX, displayAspectY, 0, grow) != 0;
            }
            if (!drawn)
                FillImageRect(m_picture.get(), 0, 0, m_picture->width, m_picture->height, 0);
            m_frameState = 1;
        }
        CTransitionHolder* effect = m_attach.effect.get();
        CEffectHandle* caption = m_attach.caption.get();
        if (effect || caption) {
            CImageBase* drawn = m_picture.get();
            std::unique_ptr<CRasterImage> scratch;
            if (effect) {
                CImageBase* into = out;
                if (caption) {
                    scratch = std::make_unique<CRasterImage>(out->width, out->height, out->bpp);
                    into = scratch.get();
                }
                effect->Apply(m_picture.get(), into, m_clipTime);
                drawn = into;
            }
            if (caption)
                caption->Apply(drawn, out, m_clipTime);
        } else if (!repeat || *repeat != 1) {
            ConvertImage(out, nullptr, m_picture.get(), nullptr);
        }
    }
    if (videoBytes)
        *videoBytes = out->size;
    m_clipTime += m_frameInterval;
    return 1;
}

void CImageClip::Close()
{
    m_frameInterval = 40;
    m_segmentMode = 2;
    m_picture.reset();
    m_frameState = -1;
    if (m_attach.caption)
        m_attach.caption->ReleaseTextImages();
    if (m_attach.effect)
        m_attach.effect->ResetTransition();
}

int CImageClip::GetFrameSize(int* width, int* height)
{
    if (width)
        *width = m_format.width;
    if (height)
        *height = m_format.height;
    return 1;
}

int CImageClip::GrabFrame(CImageBase* picture)
{
    if (!picture)
        return -1;
    ReadFrame(picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_clipTime -= m_frameInterval;
    return 1;
}

int CImageClip::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 1;
}
