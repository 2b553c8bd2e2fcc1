#pragma once

// Draws a caption onto pictures: up to 101 texts in one font, a text colour and a back colour, and
// one of 36 caption effects animated over the caption's duration. Each text is rendered once into a
// cached coverage mask (blue on black), by the text drawing the program installs
// (CaptionTextDrawing.h), and drawn in the text colour on every frame.

#include "Main/effects/captions/CaptionText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CImageBase;

constexpr int kCaptionSlotCount = 101;
constexpr int kCaptionEffectCount = 36; // ids 0 to 35; 36 takes the default routine

class CEffectRenderer
{
public:
    CEffectRenderer();
    ~CEffectRenderer();
    CEffectRenderer(const CEffectRenderer&) = delete;
    CEffectRenderer& operator=(const CEffectRenderer&) = delete;

    // Ids outside 0 to 36 are ignored. Effects 0 to 2 draw vertical text; the others horizontal
    // text in the regular style.
    void SetEffect(int id);
    int GetEffect() const { return m_effect; }

    // Puts the text into the slot (0 to 100); an empty text empties it. A negative slot appends.
    // False for a null text, a slot above 100 or an append to a full caption.
    bool SetText(const char* text, int slot, int unused = 0);
    // The slot's text, or null when it is empty or outside the slots in use.
    const char* GetText(int slot) const;
    int GetSlotCount() const { return m_slotCount; }

    // Colours are 0x00RRGGBB.
    void SetTextColor(std::uint32_t colour) { m_textColour = colour & 0xFFFFFF; }
    std::uint32_t GetTextColor() const { return m_textColour; }
    void SetBackColor(std::uint32_t colour) { m_backColour = colour & 0xFFFFFF; }
    std::uint32_t GetBackColor() const { return m_backColour; }

    // Keeps a clone of the family; when cloning fails the family's status records it.
    void SetFontFamily(CFontFamily* family);
    std::unique_ptr<CFontFamily> GetFontFamily() const;
    void SetFontStyle(int style);
    int GetFontStyle() const { return m_fontStyle; }
    // Answers the status; a failing one is also kept as the format's last status.
    int SetAlignment(const int* alignment);
    int GetAlignment() const { return m_alignment; }
    void SetFontSize(float size) { m_fontSize = size; }
    float GetFontSize() const { return m_fontSize; }
    float GetScaledFontSize() const { return m_scaledFontSize; }
    const SStringFormat& GetStringFormat() const { return m_format; }

    // Draws the caption at time t of a caption lasting `total` ms into the picture. False when
    // nothing could be drawn because of an error, or without the text drawing.
    bool Apply(CImageBase* picture, int t, int total);

    // Builds the pictures of slots first to first + count - 1 and drops those of the other slots,
    // keeping slot 0's (built when missing) unless told to skip it.
    void BuildTextImages(int first, int count, bool skipFirstSlot);
    void BuildTitleImage();
    // Drops every cached picture (after the font or the effect changed).
    void ResetTextImages();
    // Drops the cached pictures; the next Apply rebuilds them.
    void ReleaseTextImages();
    // Takes the texts and settings of another caption (one clip split in two); not its pictures.
    void CopyFrom(const CEffectRenderer& other);
    // The cached picture of a slot, or null.
    CImageBase* GetTextImage(int slot) const;

    // The text as a coverage mask: blue 255 inside the glyphs, antialiased edges, black elsewhere.
    // Null for an empty text, without the text drawing or when drawing fails. The caller owns it.
    static CImageBase* RenderText(const char* text, const CFontFamily* family, float size, int style,
                                  const float* layout, const SStringFormat* format);

private:
    void ApplyTextDirection(bool appending);
    void DropImage(int slot);
    void BuildImage(int slot);
    std::size_t BufferSize(int slot) const;

    // One-line effects.
    void DrawBottomLeft(CImageBase* picture);
    void DrawTopCorner(CImageBase* picture, int side);
    void DrawCorner(CImageBase* picture, int corner, int t, int total, bool box);
    void DrawTopCentre(CImageBase* picture);
    void DrawBottomCentre(CImageBase* picture);
    void DrawTicker(CImageBase* picture, int t, int total, bool band);
    void DrawCentredTicker(CImageBase* picture, int t, int total);
    void DrawDiagonalFly(CImageBase* picture, int t, int total);
    void DrawLowerBand(CImageBase* picture);
    void DrawPictureInPicture(CImageBase* picture, int t, int total);
    void DrawZoomFade(CImageBase* picture, int t, int total);
    void DrawRiseFade(CImageBase* picture, int t, int total);
    void DrawConverge(CImageBase* picture, int t, int total);
    void DrawFade(CImageBase* picture, int t, int total);
    void DrawPlacement(CImageBase* picture, int id);
    void DrawCrossing(CImageBase* picture, int t, int total, bool bandAtBottom);
    void DrawGrowFade(CImageBase* picture, int t, int total, int id);
    // Title and subtitle effects.
    void DrawTitlePanel(CImageBase* picture, int t, int total, int bottom);
    void DrawTitleFades(CImageBase* picture, int t, int total);
    void DrawTitleSlideIn(CImageBase* picture, int t, int total, int subtitleSlides);
    void DrawTitleFadeSlideOut(CImageBase* picture, int t, int total);
    void DrawTitleSlides(CImageBase* picture, int t, int total);
    void DrawTitleCrossSlides(CImageBase* picture, int t, int total);
    void DrawTitleMoves(CImageBase* picture, int t, int total, int id);
    // Multi-line effects.
    void DrawLinePairsConverge(CImageBase* picture, int t, int total);
    void DrawLinePairsFade(CImageBase* picture, int t, int total);
    void DrawLinePairsSplit(CImageBase* picture, int t, int total);
    void DrawLinePairsStagger(CImageBase* picture, int t, int total);
    void DrawCreditsCentred(CImageBase* picture, int t, int total);
    void DrawCreditsColumns(CImageBase* picture, int t, int total);
    void DrawBoxedCreditsColumns(CImageBase* picture, int t, int total);
    void DrawBoxedCreditsCentred(CImageBase* picture, int t, int total);
    void DrawBoxedCreditsRight(CImageBase* picture, int t, int total);
    void DrawLinePairs(CImageBase* picture, int t, int total, int id);
    void DrawCredits(CImageBase* picture, int t, int total, bool columns);
    void DrawBoxedCredits(CImageBase* picture, int t, int total, int id);

    std::array<std::unique_ptr<char[]>, kCaptionSlotCount> m_texts;
    std::array<std::unique_ptr<CImageBase>, kCaptionSlotCount> m_images;
    int m_slotCount = 0;
    std::uint32_t m_textColour = 0xFFFFFF;
    std::uint32_t m_backColour = 0xFF0000;
    int m_effect = 0;
    std::unique_ptr<CFontFamily> m_family;
    float m_fontSize = 30.0f;
    float m_scaledFontSize = 30.0f;
    int m_fontStyle = 0;
    int m_alignment = kAlignCenter;
    SStringFormat m_format;
};
