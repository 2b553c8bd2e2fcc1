#pragma once

// A caption as clips use it: one renderer with the clip's timing, applied to pictures of any kind
// through a raster copy. Colours cross this interface as COLORREF (0x00BBGGRR).

#include "Main/effects/captions/CaptionText.h"
#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CEffectRenderer;
class CImageBase;

class CEffectHandle
{
public:
    explicit CEffectHandle(int effect);
    ~CEffectHandle();
    CEffectHandle(const CEffectHandle&) = delete;
    CEffectHandle& operator=(const CEffectHandle&) = delete;

    // The caption's duration and the clip's frame interval, in ms.
    void SetTiming(std::uint32_t limit, std::uint32_t frameInterval);
    bool SetText(const char* text, int slot, int unused = 0);
    const char* GetText(int slot) const;
    void SetTextColor(COLORREF colour);
    // Also written through the pointer when given; 0 without a renderer.
    COLORREF GetTextColor(COLORREF* colour = nullptr) const;
    void SetBackColor(COLORREF colour);
    COLORREF GetBackColor() const;
    int GetEffect() const;
    void SetFontFamily(CFontFamily* family);
    // A clone owned by the caller, or null.
    std::unique_ptr<CFontFamily> GetFontFamily() const;
    void SetFontStyle(int style);
    int GetFontStyle() const;
    int SetAlignment(const int* alignment);
    int GetAlignment() const;
    void SetFontSize(float size);
    float GetFontSize() const;
    // 0 for the one-line effects, 1 for the title effects, 2 for the others.
    static int GetEffectCategory(int effect);
    void ReleaseTextImages();
    // Draws the caption at time t (ms) of the source into the destination; the clip's last frame
    // shows the effect's end state. 0 when either picture is null, else 1.
    int Apply(CImageBase* source, CImageBase* destination, std::uint32_t t);
    void Destroy();
    CEffectRenderer* GetRenderer() const { return m_renderer.get(); }

private:
    std::uint32_t m_limit = 0;
    std::uint32_t m_frameInterval = 0;
    std::unique_ptr<CEffectRenderer> m_renderer;
};
