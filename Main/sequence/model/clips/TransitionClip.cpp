/*
 * Plays a transition as a clip of its own: ReadFrame blends two pictures supplied through
 * SetImages, at a progress taken from the elapsed time, and moves that time on by one frame. Open
 * also opens and prepares the clip that follows, and Seek moves both neighbours to the same
 * sequence time. Prepare works on the format that Open stored, so it comes after Open. Neighbours
 * and pictures are held as plain pointers and must outlive their use here.
 */
#include "Main/sequence/model/clips/TransitionClip.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/effects/transitions/Transition.h"

#include <algorithm>

CTransitionClip::CTransitionClip(int type) : CClip(eClipTransition), m_type(type), m_transition(CreateTransition(type))
{
}

CTransitionClip::~CTransitionClip() = default;

void CTransitionClip::SetSides(CClip* before, CClip* after, std::uint32_t ms)
{
    prev = before;
    next = after;
    length = ms;
}

void CTransitionClip::SetImages(CImageBase* a, CImageBase* b)
{
    m_sideA = a;
    m_sideB = b;
}

int CTransitionClip::Seek(std::uint32_t t)
{
    // The subtraction is unsigned, so a time before the start wraps to a huge value and is refused
    // by the same test: start 5000 and t 4000 give 4294966296.
    if (t - start > length)
        return 0;
    MediaFormat f;
    for (CClip* side : {prev, next})
        if (side && (!side->GetFormat(&f) || !side->Seek(t)))
            return 0;
    m_elapsed = t - start;
    return 1;
}

int CTransitionClip::Open(int mode, const MediaFormat* request, std::uint32_t startAt, std::uint32_t,
                          std::uint32_t*, std::uint32_t*)
{
    if (mode == eOpenPassThrough || !request)
        return 0;
    m_request = *request;
    if (next) {
        // Preview is tried first and decoding is the fallback; the mode that succeeded is also the
        // one handed to Prepare.
        int nextMode = eOpenPreview;
        if (!next->Open(nextMode, request, 0, 0xFFFFFFFFu, nullptr, nullptr)) {
            nextMode = eOpenDecoded;
            if (!next->Open(nextMode, request, 0, 0xFFFFFFFFu, nullptr, nullptr))
                return 0;
        }
        // From the sequence time it is opened at: where the transition begins between two
        // pictures, its first picture shows the clip after it that far in.
        if (!next->Prepare(nextMode, startAt, 1, m_flags))
            return 0;
    }
    m_segmentMode = 0;
    return 1;
}

int CTransitionClip::GetFormat(MediaFormat* out)
{
    if (!out)
        return 0;
    *out = m_request;
    out->sourceKind = eSourceTransition;
    return 1;
}

int CTransitionClip::Prepare(int, std::uint32_t, int, int flags)
{
    m_elapsed = 0;
    m_request.frameRate = ClipFrameRate(m_request.frameRate);
    m_frameInterval = ClipFrameInterval(m_request.frameRate);
    m_flags = flags;
    return 1;
}

std::uint32_t CTransitionClip::Span() const
{
    // A length of 2000 at an interval of 40 gives 1960, the time of the last of 50 frames, so that
    // frame reaches full progress.
    const long long span = static_cast<long long>(length) - m_frameInterval;
    return static_cast<std::uint32_t>(std::max(1LL, span));
}

int CTransitionClip::NextProgress() const
{
    const std::uint32_t span = Span();
    return TransitionProgress(std::min(m_elapsed, span), span);
}

int CTransitionClip::ReadFrame(void* target, int, int* videoBytes, void*, int, int* audioBytes, int*,
                               std::uint32_t*, int*, std::uint32_t*)
{
    if (audioBytes)
        *audioBytes = 0;
    auto* out = static_cast<CImageBase*>(target);
    const std::uint32_t span = Span();
    // Reads past the end stay at the span and repeat the finished picture.
    m_elapsed = std::min(m_elapsed, span);
    if (m_transition && m_sideA && m_sideB && out)
        m_transition->Apply(m_sideA, m_sideB, out, TransitionProgress(m_elapsed, span));
    if (videoBytes)
        *videoBytes = out ? out->size : 0;
    m_elapsed += m_frameInterval;
    return 1;
}

int CTransitionClip::GetFrameSize(int* width, int* height)
{
    if (prev && prev->kind == eClipVideo)
        return prev->GetFrameSize(width, height);
    if (next && next->kind == eClipVideo)
        return next->GetFrameSize(width, height);
    if (width)
        *width = m_request.width;
    if (height)
        *height = m_request.height;
    return 1;
}

int CTransitionClip::GrabFrame(CImageBase* picture)
{
    if (!picture)
        return -1;
    const int w = m_sideA ? m_sideA->width : picture->width;
    const int h = m_sideA ? m_sideA->height : picture->height;
    // The blend is drawn at side A's size and the screen's depth, then converted to whatever the
    // caller's picture has.
    CRasterImage frame(w, h, GetScreenFormat().bitsPerPixel);
    ReadFrame(&frame, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ConvertImage(picture, nullptr, &frame, nullptr);
    m_elapsed -= m_frameInterval;
    return 1;
}

int CTransitionClip::GetAspectRatio(int* x, int* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 1;
}
