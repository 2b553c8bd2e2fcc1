/*
 * Measures text, renders it into mask pictures, and draws coloured text and frames onto pictures.
 * Drawing text goes in two steps: the text is rendered into a temporary mask just large enough for
 * it, then the colour is filled into the target through that mask. The frame routine needs no
 * drawing context and writes 24- or 32-bit pixels directly.
 */
#include "Main/core/display/TextDrawing.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"

#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The screen's pixels per logical inch, as the text sizes of the program assume.
constexpr int kLogPixelsY = 96;

} // namespace

void InitLogFont(LOGFONT* logFont, int height, int weight, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                 BYTE quality, BYTE pitchAndFamily, const char* faceName)
{
    if (!logFont)
        return;
    // Clears the fields not set below and also ends the face name: strncpy writes at most
    // LF_FACESIZE - 1 characters and adds no zero to a longer name.
    std::memset(logFont, 0, sizeof *logFont);
    logFont->lfHeight = height;
    logFont->lfWeight = weight;
    logFont->lfCharSet = charSet;
    logFont->lfOutPrecision = outPrecision;
    logFont->lfClipPrecision = clipPrecision;
    logFont->lfQuality = quality;
    logFont->lfPitchAndFamily = pitchAndFamily;
    std::strncpy(logFont->lfFaceName, faceName ? faceName : "Tahoma", LF_FACESIZE - 1);
}

RECT MeasureTextGdi(RECT* rect, const char* text, const LOGFONT* logFont)
{
    RECT r{0, 0, 100000, 10000};
    CMemoryDC dc(1, 1);
    CFont font;
    if (logFont && font.CreateFontIndirect(logFont))
        dc.SelectObject(&font);
    // DT_CALCRECT replaces the rectangle with the measured size and draws nothing; DT_NOPREFIX
    // makes an ampersand count as an ordinary character. Without a usable font the context's own
    // font is measured.
    dc.DrawText(text ? text : "", -1, &r, DT_CALCRECT | DT_NOPREFIX);
    if (rect)
        *rect = r;
    return r;
}

CImageBase* RenderTextImage(const char* text, const LOGFONT* logFont, CDDrawDisplay* display)
{
    if (!text || !*text || !logFont)
        return nullptr;
    // The text's size in pixels is the record's height taken as points at the screen's resolution
    // (72 / 96 of it), as the program's captions have always been drawn.
    LOGFONT scaled = *logFont;
    // A height of -16 gives 12 and 16 gives -12; both end as -12, the negative form that asks for
    // character height rather than cell height. A height of 0 becomes -1, since 0 would select a
    // default size.
    double pixels = -72.0 * logFont->lfHeight / kLogPixelsY;
    scaled.lfHeight = -static_cast<LONG>(std::lround(std::fabs(pixels)));
    if (scaled.lfHeight == 0)
        scaled.lfHeight = -1;
    CMemoryDC measure(1, 1);
    CFont font;
    if (!font.CreateFontIndirect(&scaled))
        return nullptr;
    measure.SelectObject(&font);
    RECT box{0, 0, 0, 0};
    measure.DrawText(text, -1, &box, DT_CALCRECT | DT_NOPREFIX);
    int width = box.right - box.left, height = box.bottom - box.top;
    // When the scaled font measures as empty, the size comes from the caller's unscaled font
    // instead.
    if (width <= 0 || height <= 0) {
        RECT gdi = MeasureTextGdi(nullptr, text, logFont);
        width = gdi.right - gdi.left;
        height = gdi.bottom - gdi.top;
    }
    if (width <= 0 || height <= 0)
        return nullptr;

    std::unique_ptr<CImageBase> mask;
    if (display)
        mask.reset(display->CreateSurfaceImage(width, height, display->screenBpp, 1, eImageSurface));
    else
        mask = std::make_unique<CRasterImage>(width, height, 32);
    std::uint8_t* bits = nullptr;
    if (!mask || mask->Lock(&bits) != S_OK || !bits)
        return nullptr;
    // Everything the text does not touch must be 0, as the background is not painted in
    // transparent mode.
    std::memset(bits, 0, static_cast<std::size_t>(mask->size));
    {
        // The block ends the context before the picture is unlocked.
        CPictureDC dc(bits, mask->width, mask->height, mask->pitch, mask->bpp);
        dc.SelectObject(&font);
        // Pure blue, which at 24 and 32 bits sits in the first byte of a pixel and leaves the
        // other colour bytes 0.
        dc.SetTextColor(RGB(0, 0, 255));
        dc.SetBkMode(TRANSPARENT);
        RECT area{0, 0, width, height};
        dc.DrawText(text, -1, &area, DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
    }
    mask->Unlock();
    return mask.release();
}

void DrawTextOnImage(CImageBase* picture, int x, int y, const char* text, const LOGFONT* logFont,
                     std::uint32_t colour, CDDrawDisplay* display)
{
    std::unique_ptr<CImageBase> mask(RenderTextImage(text, logFont, display));
    // The mask is null for empty text, a missing font record or a failed rendering, and then the
    // picture stays as it was.
    if (mask && picture)
        FillMaskedColor(picture, x, y, mask.get(), colour, 0x10000);
}

void DrawImageFrame(CImageBase* picture, int left, int top, int right, int bottom, int thickness, COLORREF colour)
{
    if (!picture || bottom < 0 || right < 0 || right <= left || bottom <= top)
        return;
    // Noted before clipping, since afterwards a cut edge would look like one inside the picture.
    // In a 100 x 50 picture the frame (-5, 10, 40, 30) gets no left side, and its top and bottom
    // lines run from x = 0 to 39.
    bool drawLeft = left >= 0, drawTop = top >= 0;
    bool drawRight = right <= picture->width, drawBottom = bottom <= picture->height;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, picture->width);
    bottom = std::min(bottom, picture->height);
    if (right <= left || bottom <= top)
        return;
    // Keeps the lines inside the rectangle: thickness 5 in a frame 3 rows high becomes 3.
    thickness = std::min({thickness, bottom - top, right - left});
    int bytes = picture->bpp / 8;
    if (thickness <= 0 || (bytes != 3 && bytes != 4))
        return;
    std::uint8_t* bits = nullptr;
    if (picture->Lock(&bits) != S_OK || !bits)
        return;
    // Pixels are stored blue, green, red; at 24 bits only these three bytes are copied, at 32 bits
    // the fourth is set to 0.
    const std::uint8_t pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    auto set = [&](int x, int y) { std::memcpy(bits + static_cast<std::size_t>(y) * picture->pitch + x * bytes, pixel, bytes); };
    for (int i = 0; i < thickness; ++i)
        for (int x = left; x < right; ++x) {
            if (drawTop)
                set(x, top + i);
            if (drawBottom)
                set(x, bottom - 1 - i);
        }
    // The sides skip rows already covered by a drawn top or bottom line, but reach the clipped
    // edge where that line is missing. For rows 10 to 30 and thickness 2 they fill rows 12 to 27.
    int rowsFrom = drawTop ? top + thickness : top;
    int rowsTo = drawBottom ? bottom - thickness : bottom;
    for (int y = rowsFrom; y < rowsTo; ++y)
        for (int i = 0; i < thickness; ++i) {
            if (drawLeft)
                set(left + i, y);
            if (drawRight)
                set(right - 1 - i, y);
        }
    picture->Unlock();
}
