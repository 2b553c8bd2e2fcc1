/*
 * Draws a title card as video frames without sound. Open takes over the requested format and
 * derives the frame interval, Seek and Prepare set the clip time, and ReadFrame paints a blue
 * card, lets the caption draw on it, sends it through the picture effect or a plain conversion
 * into the target, and then moves the time on by one interval. Open has to come first, because the
 * interval that paces the frames is set there.
 */
#include "Main/sequence/model/clips/TextClip.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"

CTextClip::CTextClip() : CClip(eClipText) { m_attach.captionFlag = 1; }

CTextClip::~CTextClip() = default;

CImageBase* CTextClip::LoadBackground()
{
    m_background = LoadBmpImage(backgroundPath.c_str(), 24);
    return m_background.get();
}

void CTextClip::SettleSize()
{
    if (m_format.width <= 0 || m_format.height <= 0) {
        m_format.width = 240;
        m_format.height = 320;
    }
}

int CTextClip::Seek(std::uint32_t t)
{
    // The caller passes sequence time while the drawing runs on clip time: with a start of 3000, a
    // seek to 5000 gives 2000.
    m_clipTime = t - start;
    SettleSize();
    return 1;
}

int CTextClip::Open(int mode, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*,
                    std::uint32_t*)
{
    if (mode == eOpenPassThrough || !request)
        return 0;
    m_segmentMode = 0;
    m_format = *request;
    m_format.sourceKind = eSourceText;
    m_format.frameRate = ClipFrameRate(m_format.frameRate);
    m_frameInterval = ClipFrameInterval(m_format.frameRate);
    return 1;
}

int CTextClip::GetFormat(MediaFormat* out)
{
    if (!out)
        return 0;
    *out = m_format;
    return 1;
}

int CTextClip::Prepare(int segmentMode, std::uint32_t, int, int)
{
    m_segmentMode = segmentMode;
    SettleSize();
    m_clipTime = 0;
    return 1;
}

int CTextClip::ReadFrame(void* target, int, int* videoBytes, void*, int, int* audioBytes, int*, std::uint32_t*,
                         int*, std::uint32_t*)
{
    if (audioBytes)
        *audioBytes = 0;
    auto* out = static_cast<CImageBase*>(target);
    if (!out)
        return -1;
    const SRgbColor blue{0, 0, 200};
    // At the target's depth, so the effect can draw it straight into the target.
    std::unique_ptr<CRasterImage> card = CRasterImage::CreateFilled(out->width, out->height, out->bpp, &blue);
    if (!card)
        return -1;
    // With a length of 3000 and an interval of 40, the frame at 2920 is drawn at its own time,
    // while the one at 2960 gets 3000, since no full frame follows it.
    if (m_attach.caption) {
        // The last frame shows the caption's end state.
        const std::uint32_t t = m_clipTime + m_frameInterval < length ? m_clipTime : length;
        m_attach.caption->Apply(card.get(), card.get(), t);
    }
    if (m_attach.effect)
        m_attach.effect->Apply(card.get(), out, m_clipTime);
    else
        ConvertImage(out, nullptr, card.get(), nullptr);
    if (videoBytes)
        *videoBytes = out->size;
    m_clipTime += m_frameInterval;
    return 1;
}

void CTextClip::Close()
{
    m_clipTime = 0;
    if (m_attach.caption)
        m_attach.caption->ReleaseTextImages();
    if (m_attach.effect)
        m_attach.effect->ResetTransition();
}

int CTextClip::GetFrameSize(int* width, int* height)
{
    if (width)
        *width = m_format.width;
    if (height)
        *height = m_format.height;
    return 1;
}

int CTextClip::GrabFrame(CImageBase* picture)
{
    if (!picture)
        return -1;
    ReadFrame(picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    // ReadFrame has moved the time on after drawing; taking the step back keeps a grab from
    // shifting playback.
    m_clipTime -= m_frameInterval;
    return 1;
}

int CTextClip::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 1;
}
