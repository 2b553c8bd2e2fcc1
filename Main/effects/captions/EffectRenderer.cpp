/*
 * Keeps the texts, font and format of a caption, turns each text into a mask image and draws the
 * chosen effect onto a picture. Texts sit in slots, and m_slotCount is one past the last slot in
 * use, though slots below it may be empty. Apply works out the font size, builds the missing masks
 * for most effects and hands over to one draw method. A mask stays cached until its slot is
 * dropped, so a later change of font, style, alignment or size shows only in masks built after a
 * drop. Choose the effect before the style and the texts, since it resets style bits and decides
 * buffer sizes.
 */
#include "Main/effects/captions/EffectRenderer.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/effects/captions/CaptionTextDrawing.h"

#include <algorithm>
#include <cstring>

namespace {

// Both sizes include the terminator, so the longest texts are 1023 and 259 bytes.
constexpr std::size_t kLongTextBytes = 1024;
constexpr std::size_t kShortTextBytes = 260;

// Cuts a UTF-8 text to fit the buffer without splitting a character.
CaptionTextDrawing g_textDrawing = nullptr;

std::size_t FittingLength(const char* text, std::size_t bufferSize)
{
    std::size_t length = std::strlen(text);
    if (length < bufferSize)
        return length;
    length = bufferSize - 1;
    // text[length] is the first byte left out; while it is a continuation byte, the cut would
    // split a character. With a buffer of 4 and "ab" followed by a three-byte character, the cut
    // moves from 3 to 2 and only "ab" stays.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

// The pointer is stored without a lock, hence the rule to install it before other threads draw.
void SetCaptionTextDrawing(CaptionTextDrawing drawing) { g_textDrawing = drawing; }

CaptionTextDrawing GetCaptionTextDrawing() { return g_textDrawing; }

CEffectRenderer::CEffectRenderer() : m_family(std::make_unique<CFontFamily>("Arial"))
{
    m_format.alignment = m_alignment;
}

CEffectRenderer::~CEffectRenderer()
{
    for (auto& image : m_images)
        image.reset();
}

// The answer depends on the current effect: slot 1 gets 1024 bytes under effect 25 and 260 under
// 26. Buffers already stored are not resized when the effect changes.
std::size_t CEffectRenderer::BufferSize(int slot) const
{
    // The first two slots hold long texts (a caption and its subtitle); the multi-line effects'
    // lines are short.
    if (slot == 0 || (slot == 1 && m_effect <= 25))
        return kLongTextBytes;
    return kShortTextBytes;
}

// Flags and style are shared by all slots, so appending one text also changes how the others are
// drawn once their masks are rebuilt.
void CEffectRenderer::ApplyTextDirection(bool appending)
{
    if (m_effect <= 2) {
        m_format.flags = kFormatRightToLeft | kFormatVertical;
        m_format.alignment = kAlignNear;
        if (m_effect == 0) {
            if (appending)
                m_fontStyle = 0;
        } else {
            // Appending leaves underline as the only style, while choosing the effect adds it to
            // the style in force: bold and italic (3) become 7 in SetEffect but 4 on an append.
            m_fontStyle = appending ? kFontStyleUnderline : (m_fontStyle | kFontStyleUnderline);
        }
    } else {
        m_format.flags = kFormatNoFitBlackBox;
        // Clears whatever SetFontStyle had set, so the style has to be set again after choosing
        // such an effect or appending a text.
        m_fontStyle = 0;
    }
}

void CEffectRenderer::SetEffect(int id)
{
    // An id out of range is ignored and the current effect stays.
    if (id < 0 || id > kCaptionEffectCount)
        return;
    m_effect = id;
    ApplyTextDirection(false);
}

// A negative slot appends after the last one in use. The unnamed last parameter has no effect.
bool CEffectRenderer::SetText(const char* text, int slot, int)
{
    if (!text || slot >= kCaptionSlotCount)
        return false;
    try {
        if (slot < 0) {
            if (m_slotCount >= kCaptionSlotCount)
                return false;
            ApplyTextDirection(true);
            slot = m_slotCount;
        }
        // BuildImage skips a slot that has a mask, so without this the old text would stay on
        // screen. If the allocation below throws, the old text is still there and its mask can be
        // built again.
        DropImage(slot);
        if (!*text) {
            m_texts[slot].reset();
            // The count drops by one at most. With three slots in use, clearing slot 1 keeps the
            // count at 3, and clearing slot 2 afterwards gives 2 although slot 1 is empty.
            if (slot == m_slotCount - 1)
                --m_slotCount;
            return true;
        }
        const std::size_t size = BufferSize(slot);
        const std::size_t length = FittingLength(text, size);
        auto buffer = std::make_unique<char[]>(size);
        std::memcpy(buffer.get(), text, length);
        buffer[length] = '\0';
        m_texts[slot] = std::move(buffer);
        // Setting slot 5 when two are in use raises the count to 6; slots 2 to 4 hold null, which
        // GetText returns and BuildImage skips.
        m_slotCount = std::max(m_slotCount, slot + 1);
        return true;
    } catch (...) {
        return false;
    }
}

// The pointer belongs to the renderer and is valid until the slot is set or cleared again.
const char* CEffectRenderer::GetText(int slot) const
{
    if (slot < 0 || slot >= m_slotCount)
        return nullptr;
    return m_texts[slot].get();
}

CImageBase* CEffectRenderer::RenderText(const char* text, const CFontFamily* family, float size, int style,
                                        const float* layout, const SStringFormat* format)
{
    if (!text || !*text || !g_textDrawing)
        return nullptr;
    return g_textDrawing(text, family, size, style, layout, format);
}

CImageBase* CEffectRenderer::GetTextImage(int slot) const
{
    return slot >= 0 && slot < kCaptionSlotCount ? m_images[slot].get() : nullptr;
}

void CEffectRenderer::SetFontFamily(CFontFamily* family)
{
    if (!family)
        return;
    // The renderer keeps its own copy, and a family that cannot be cloned leaves the current one
    // in place.
    if (auto clone = family->Clone())
        m_family = std::move(clone);
}

std::unique_ptr<CFontFamily> CEffectRenderer::GetFontFamily() const
{
    return m_family ? m_family->Clone() : nullptr;
}

// Effects 1 and 2 keep their underline whatever is asked for: bold (1) is stored as 5.
void CEffectRenderer::SetFontStyle(int style)
{
    m_fontStyle = style;
    if (m_effect == 1 || m_effect == 2)
        m_fontStyle |= kFontStyleUnderline;
}

int CEffectRenderer::SetAlignment(const int* alignment)
{
    if (!alignment)
        return kTextInvalidParameter;
    if (*alignment < kAlignNear || *alignment > kAlignFar) {
        m_format.lastStatus = kTextInvalidParameter;
        return kTextInvalidParameter;
    }
    m_alignment = *alignment;
    // Drawing reads only the format's copy, which effects 0 to 2 overwrite; m_alignment keeps the
    // value set here.
    m_format.alignment = *alignment;
    return kTextOk;
}

void CEffectRenderer::DropImage(int slot)
{
    if (slot >= 0 && slot < kCaptionSlotCount)
        m_images[slot].reset();
}

void CEffectRenderer::BuildImage(int slot)
{
    // An existing mask is kept, so repeated frames cost no new drawing. A drawing that failed left
    // null behind and is tried again on the next call.
    if (slot < 0 || slot >= m_slotCount || m_images[slot] || !m_texts[slot] || !m_texts[slot][0])
        return;
    m_images[slot].reset(RenderText(m_texts[slot].get(), m_family.get(), m_scaledFontSize, m_fontStyle, nullptr, &m_format));
}

void CEffectRenderer::BuildTitleImage() { BuildImage(0); }

// Keeps masks only for a window of lines, plus slot 0 unless skipFirstSlot is set. With 10 slots,
// first = 3 and count = 4, it keeps slot 0, drops 1 and 2, builds 3 to 6 and drops 7 to 9.
void CEffectRenderer::BuildTextImages(int first, int count, bool skipFirstSlot)
{
    int start = 0;
    if (!skipFirstSlot) {
        BuildTitleImage();
        start = 1;
    }
    first = std::clamp(first, 0, kCaptionSlotCount);
    for (int slot = start; slot < first; ++slot)
        DropImage(slot);
    const int end = std::min(first + std::max(count, 0), m_slotCount);
    for (int slot = first; slot < end; ++slot)
        BuildImage(slot);
    // Starting no lower than start protects the title: with first = 0 and count = 0, end is 0 and
    // slot 0 would otherwise be dropped right after being built.
    for (int slot = std::max(end, start); slot < m_slotCount; ++slot)
        DropImage(slot);
}

void CEffectRenderer::ResetTextImages()
{
    // Unlike ReleaseTextImages, this also restores the format of effects 0 to 2, so an alignment
    // set since then goes back to near before the masks are rebuilt.
    if (m_effect <= 2) {
        m_format.flags = kFormatRightToLeft | kFormatVertical;
        m_format.alignment = kAlignNear;
        if (m_effect >= 1)
            m_fontStyle |= kFontStyleUnderline;
    }
    for (int slot = 0; slot < m_slotCount; ++slot)
        DropImage(slot);
}

void CEffectRenderer::ReleaseTextImages()
{
    for (int slot = 0; slot < m_slotCount; ++slot)
        DropImage(slot);
}

void CEffectRenderer::CopyFrom(const CEffectRenderer& other)
{
    // The loop below resets each own text before reading the other's, so copying from itself would
    // lose them all.
    if (&other == this)
        return;
    // Count and effect come first because the loop tests slots against the count and BufferSize
    // reads the effect. Masks are not copied; they are built again when needed.
    m_slotCount = other.m_slotCount;
    m_effect = other.m_effect;
    for (int slot = 0; slot < kCaptionSlotCount; ++slot) {
        DropImage(slot);
        m_texts[slot].reset();
        const char* text = other.m_texts[slot].get();
        if (slot >= m_slotCount || !text)
            continue;
        const std::size_t size = BufferSize(slot);
        // The text may be cut here: one of 1000 bytes stored in slot 1 under effect 20 shrinks to
        // at most 259 if the effect has since become 26.
        const std::size_t length = FittingLength(text, size);
        m_texts[slot] = std::make_unique<char[]>(size);
        std::memcpy(m_texts[slot].get(), text, length);
        m_texts[slot][length] = '\0';
    }
    m_textColour = other.m_textColour;
    m_backColour = other.m_backColour;
    if (other.m_family)
        if (auto clone = other.m_family->Clone())
            m_family = std::move(clone);
    m_fontSize = other.m_fontSize;
    m_fontStyle = other.m_fontStyle;
    SetAlignment(&other.m_alignment);
}

// True means that no exception was thrown, not that something was drawn: a title effect outside
// its time leaves the picture alone and still gives true.
bool CEffectRenderer::Apply(CImageBase* picture, int t, int total)
{
    if (!picture)
        return false;
    // Without the text drawing nothing of a caption can be drawn.
    if (!g_textDrawing)
        return false;
    try {
        const int w = picture->width, h = picture->height;
        const SScreenFormat screen = GetScreenFormat();
        const bool nominal = (w == screen.width && h == screen.height) || (w == 320 && h == 240);
        // 0.003125 is 1/320, so the font size is meant for a picture 320 wide: size 20 becomes 40
        // at width 640. A picture of exactly the screen's size takes the size unscaled, and a
        // result of 0 falls back to it too.
        const double scaled = static_cast<double>(m_fontSize) * w * 0.003125;
        m_scaledFontSize = nominal || scaled == 0.0 ? m_fontSize : static_cast<float>(scaled);
        // Effects 26 to 34 get no masks built at this point.
        if (m_effect < 26 || m_effect == 35)
            for (int slot = 0; slot < m_slotCount; ++slot)
                BuildImage(slot);

        // Where ids share a method, the subtraction gives its variant: 18 passes 0 for the top
        // panel and 19 passes 1 for the bottom one. An id without a case, such as 7, goes to the
        // default.
        switch (m_effect) {
        case 0: DrawBottomLeft(picture); break;
        case 1: case 2: DrawTopCorner(picture, m_effect - 1); break;
        case 3: case 4: case 5: case 6: DrawCorner(picture, m_effect - 3, t, total, false); break;
        case 8: DrawBottomCentre(picture); break;
        case 9: DrawTicker(picture, t, total, true); break;
        case 10: DrawDiagonalFly(picture, t, total); break;
        case 11: DrawLowerBand(picture); break;
        case 12: DrawPictureInPicture(picture, t, total); break;
        case 13: DrawZoomFade(picture, t, total); break;
        case 14: DrawRiseFade(picture, t, total); break;
        case 15: DrawConverge(picture, t, total); break;
        case 16: DrawCentredTicker(picture, t, total); break;
        case 17: DrawFade(picture, t, total); break;
        case 18: case 19: DrawTitlePanel(picture, t, total, m_effect - 18); break;
        case 20: DrawTitleFades(picture, t, total); break;
        case 21: case 22: DrawTitleSlideIn(picture, t, total, m_effect - 21); break;
        case 23: DrawTitleFadeSlideOut(picture, t, total); break;
        case 24: DrawTitleSlides(picture, t, total); break;
        case 25: DrawTitleCrossSlides(picture, t, total); break;
        case 26: DrawLinePairsConverge(picture, t, total); break;
        case 27: DrawLinePairsFade(picture, t, total); break;
        case 28: DrawLinePairsSplit(picture, t, total); break;
        case 29: DrawLinePairsStagger(picture, t, total); break;
        case 30: DrawCreditsCentred(picture, t, total); break;
        case 31: DrawCreditsColumns(picture, t, total); break;
        case 32: DrawBoxedCreditsColumns(picture, t, total); break;
        case 33: DrawBoxedCreditsCentred(picture, t, total); break;
        case 34: DrawBoxedCreditsRight(picture, t, total); break;
        case 35: DrawCorner(picture, 0, t, total, true); break;
        default: DrawTopCentre(picture); break;
        }
        return true;
    } catch (...) {
        return false;
    }
}
