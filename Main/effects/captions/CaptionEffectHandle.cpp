/*
 * Keeps one caption renderer together with the clip's timing and lets callers draw it on pictures
 * of differing kinds. Settings and text go straight to the renderer, with red and blue swapped on
 * the way in and out because it orders colours the other way round. Drawing converts the source
 * into a temporary raster picture, lets the renderer paint on that, then converts the result into
 * the destination. Timing has to be set before drawing, since a limit of 0 pins the time to 0.
 * Once the renderer is destroyed, setters do nothing and getters return fixed defaults.
 */
#include "Main/effects/captions/CaptionEffectHandle.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/effects/captions/EffectRenderer.h"

#include <algorithm>
#include <climits>

CEffectHandle::CEffectHandle(int effect) : m_renderer(std::make_unique<CEffectRenderer>())
{
    m_renderer->SetEffect(effect);
}

CEffectHandle::~CEffectHandle() = default;

void CEffectHandle::SetTiming(std::uint32_t limit, std::uint32_t frameInterval)
{
    m_limit = limit;
    m_frameInterval = frameInterval;
}

bool CEffectHandle::SetText(const char* text, int slot, int unused)
{
    return text && m_renderer && m_renderer->SetText(text, slot, unused);
}

const char* CEffectHandle::GetText(int slot) const { return m_renderer ? m_renderer->GetText(slot) : nullptr; }

void CEffectHandle::SetTextColor(COLORREF colour)
{
    // The mask drops the top byte of the COLORREF, so only the three colour bytes reach the swap.
    if (m_renderer)
        m_renderer->SetTextColor(SwapRedBlue(colour & 0xFFFFFF));
}

COLORREF CEffectHandle::GetTextColor(COLORREF* colour) const
{
    const COLORREF value = m_renderer ? SwapRedBlue(m_renderer->GetTextColor()) : 0;
    if (colour)
        *colour = value;
    return value;
}

void CEffectHandle::SetBackColor(COLORREF colour)
{
    if (m_renderer)
        m_renderer->SetBackColor(SwapRedBlue(colour & 0xFFFFFF));
}

COLORREF CEffectHandle::GetBackColor() const { return m_renderer ? SwapRedBlue(m_renderer->GetBackColor()) : 0; }
int CEffectHandle::GetEffect() const { return m_renderer ? m_renderer->GetEffect() : 0; }

void CEffectHandle::SetFontFamily(CFontFamily* family)
{
    if (m_renderer)
        m_renderer->SetFontFamily(family);
}

std::unique_ptr<CFontFamily> CEffectHandle::GetFontFamily() const
{
    return m_renderer ? m_renderer->GetFontFamily() : nullptr;
}

void CEffectHandle::SetFontStyle(int style)
{
    if (m_renderer)
        m_renderer->SetFontStyle(style);
}

int CEffectHandle::GetFontStyle() const { return m_renderer ? m_renderer->GetFontStyle() : 0; }

int CEffectHandle::SetAlignment(const int* alignment)
{
    return m_renderer ? m_renderer->SetAlignment(alignment) : kTextInvalidParameter;
}

int CEffectHandle::GetAlignment() const { return m_renderer ? m_renderer->GetAlignment() : kAlignNear; }

void CEffectHandle::SetFontSize(float size)
{
    if (m_renderer)
        m_renderer->SetFontSize(size);
}

float CEffectHandle::GetFontSize() const { return m_renderer ? m_renderer->GetFontSize() : 0.0f; }

int CEffectHandle::GetEffectCategory(int effect)
{
    if (effect >= 0 && effect <= 17)
        return 0;
    if (effect >= 18 && effect <= 25)
        return 1;
    return 2;
}

void CEffectHandle::ReleaseTextImages()
{
    if (m_renderer)
        m_renderer->ReleaseTextImages();
}

int CEffectHandle::Apply(CImageBase* source, CImageBase* destination, std::uint32_t t)
{
    if (!source || !destination)
        return 0;
    // The last frame shows the end state; the sum cannot wrap around.
    if (static_cast<std::uint64_t>(t) + m_frameInterval >= m_limit)
        t = m_limit;
    // The copy takes the source's size but the destination's depth, so the renderer works at the
    // source's resolution and the last conversion has no depth to change.
    CRasterImage copy(source->width, source->height, destination->bpp);
    if (!copy.pixels)
        return 1;
    ConvertImage(&copy, nullptr, source, nullptr);
    // Both times are unsigned here and int in the renderer, so they are capped at INT_MAX rather
    // than turning negative. Without a renderer the source still reaches the destination, just
    // without a caption.
    if (m_renderer)
        m_renderer->Apply(&copy, static_cast<int>(std::min<std::uint32_t>(t, INT_MAX)),
                          static_cast<int>(std::min<std::uint32_t>(m_limit, INT_MAX)));
    ConvertImage(destination, nullptr, &copy, nullptr);
    return 1;
}

void CEffectHandle::Destroy() { m_renderer.reset(); }
