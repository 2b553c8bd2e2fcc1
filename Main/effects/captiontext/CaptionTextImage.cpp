// Rendering a caption text into its coverage mask through the window layer's text drawing.

#include "Main/effects/captiontext/CaptionTextImage.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/effects/captions/CaptionTextDrawing.h"
#include "Platform/base/TextCodec.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Texts are cut to 259 characters, the length of the system's wide text buffer less its terminator.
constexpr std::size_t kMaxTextCharacters = 259;
// Used for both layout width and height when the caller passes no layout. Word breaking stays on,
// so such a text still wraps once a line exceeds this width.
constexpr float kLayoutSize = 10000.0f;

LOGFONT CaptionLogFont(const CFontFamily* family, float size, int style)
{
    LOGFONT lf{};
    // A negative height asks for the character height rather than the cell height. Clamping comes
    // before rounding, a size that is not finite counts as 1, and the lower bound of 1 avoids
    // height 0, which would select a default size. So 30.4 gives -30, and 0.3 gives -1.
    lf.lfHeight = -std::max(1L, std::lround(std::isfinite(size) ? std::clamp(size, 0.0f, 4096.0f) : 1.0f));
    lf.lfWeight = (style & kFontStyleBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & kFontStyleItalic) ? 1 : 0;
    lf.lfUnderline = (style & kFontStyleUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style & kFontStyleStrikeout) ? 1 : 0;
    lf.lfQuality = 4; // antialiased
    const std::string& face = family && family->IsAvailable() ? family->name : std::string("Arial");
    // A longer name is cut. The structure started zeroed, so its last character remains the
    // terminator.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

UINT DrawFlags(int alignment)
{
    // DT_NOPREFIX keeps an ampersand in the text as a character instead of an underline mark.
    UINT flags = DT_NOPREFIX | DT_WORDBREAK;
    if (alignment == kAlignCenter)
        flags |= DT_CENTER;
    else if (alignment == kAlignFar)
        flags |= DT_RIGHT;
    return flags;
}

// Blue text on black in a 32-bit picture of the size.
bool DrawBlueText(std::uint8_t* bits, int width, int height, int pitch, const std::string& text, CFont* font, UINT flags)
{
    CPictureDC dc(bits, width, height, pitch, 32);
    if (!dc.IsValid())
        return false;
    dc.SelectObject(font);
    dc.SetTextColor(RGB(0, 0, 255));
    // Only the glyphs are painted, so the pixels around them keep the black already in the
    // picture.
    dc.SetBkMode(TRANSPARENT);
    RECT area{0, 0, width, height};
    dc.DrawText(text.c_str(), -1, &area, flags);
    return true;
}

// Works in two passes with one font and one set of flags: the first measures the text, the second
// draws it into a mask of the measured size.
CImageBase* DrawCaptionText(const char* text, const CFontFamily* family, float size, int style, const float* layout,
                            const SStringFormat* format)
{
    // Fonts need the window system.
    if (!text || !*text || !EnsureUiApplication())
        return nullptr;
    try {
        // The cut is made on the wide form because cutting the UTF-8 bytes could split a multibyte
        // character.
        std::wstring wide = Utf8ToWide(text);
        if (wide.size() > kMaxTextCharacters)
            wide.resize(kMaxTextCharacters);
        const std::string shown = WideToUtf8(wide);

        // Declared before the measuring context, so it is destroyed after the context that has it
        // selected.
        CFont font;
        LOGFONT lf = CaptionLogFont(family, size, style);
        if (!font.CreateFontIndirect(&lf))
            return nullptr;
        const int alignment = format ? format->alignment : kAlignNear;
        const bool vertical = format && (format->flags & kFormatVertical);
        const UINT flags = DrawFlags(alignment);

        // Measured as laid out in the layout rectangle; vertical text is the horizontal layout turned
        // a quarter clockwise, its lines running from right to left.
        const float layoutWidth = layout ? layout[2] : kLayoutSize, layoutHeight = layout ? layout[3] : kLayoutSize;
        // Vertical lines run down the layout, so its height limits their length: a layout 200 wide
        // and 600 high is measured as a box 600 wide and 200 high.
        RECT box{0, 0, static_cast<LONG>(vertical ? layoutHeight : layoutWidth),
                 static_cast<LONG>(vertical ? layoutWidth : layoutHeight)};
        CMemoryDC measure(1, 1);
        measure.SelectObject(&font);
        // DT_CALCRECT only adjusts the box and paints nothing, so a 1 by 1 context is enough.
        measure.DrawText(shown.c_str(), -1, &box, flags | DT_CALCRECT);
        const int lineWidth = box.right - box.left, lineHeight = box.bottom - box.top;
        if (lineWidth <= 0 || lineHeight <= 0)
            return nullptr;
        // A measured text of 120 by 40 gives a mask of 122 by 40, or of 42 by 122 when vertical.
        const int width = (vertical ? lineHeight : lineWidth) + 2;
        const int height = vertical ? lineWidth + 2 : lineHeight;

        std::unique_ptr<CImageBase> mask = CRasterImage::CreateFilled(width, height, 32, nullptr);
        std::uint8_t* bits = nullptr;
        if (!mask || mask->bpp != 32 || mask->Lock(&bits) != S_OK || !bits)
            return nullptr;
        // Cleared by rows through the pitch, since a row may occupy more bytes than its pixels.
        for (int y = 0; y < height; ++y)
            std::memset(bits + static_cast<std::ptrdiff_t>(y) * mask->pitch, 0, static_cast<std::size_t>(width) * 4);
        bool drawn;
        if (!vertical) {
            drawn = DrawBlueText(bits, width, height, mask->pitch, shown, &font, flags);
        } else {
            // Drawn across, then turned: the first line becomes the rightmost column.
            auto across = CRasterImage::CreateFilled(height, width, 32, nullptr);
            drawn = across && DrawBlueText(across->pixels, across->width, across->height, across->pitch, shown, &font,
                                           flags);
            if (drawn)
                for (int ty = 0; ty < across->height; ++ty) {
                    const auto* row = reinterpret_cast<const std::uint32_t*>(across->pixels +
                                                                             static_cast<std::ptrdiff_t>(ty) * across->pitch);
                    for (int tx = 0; tx < across->width; ++tx) {
                        auto* out = reinterpret_cast<std::uint32_t*>(bits + static_cast<std::ptrdiff_t>(tx) * mask->pitch);
                        // Pixel (tx, ty) moves to column width - 1 - ty, row tx. In a mask 42
                        // wide, row 0 fills column 41 and row 41 fills column 0.
                        out[width - 1 - ty] = row[tx];
                    }
                }
        }
        mask->Unlock();
        // Ownership passes to the caller only on success; otherwise the smart pointer deletes the
        // mask.
        return drawn ? mask.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void InstallCaptionTextImages() { SetCaptionTextDrawing(&DrawCaptionText); }
