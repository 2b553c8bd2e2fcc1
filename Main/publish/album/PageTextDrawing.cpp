#include "Main/publish/album/PageTextDrawing.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/imageops/ImageOps.h"

namespace {

int TextWidth(const std::string& text, const LOGFONT& font)
{
    RECT r{};
    MeasureTextGdi(&r, text.c_str(), &font);
    return r.right - r.left;
}

} // namespace

std::string FitTextToWidth(const std::string& text, const LOGFONT& font, int width)
{
    if (TextWidth(text, font) <= width)
        return text;
    // Cut at character starts only, so a UTF-8 sequence stays whole.
    std::string cut = text;
    while (!cut.empty()) {
        do
            cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
        if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0)
            cut.pop_back();
        if (TextWidth(cut + "...", font) <= width)
            return cut + "...";
    }
    return TextWidth("...", font) <= width ? "..." : std::string();
}

void DrawTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                    std::uint32_t colour, ETextAlign align, CDDrawDisplay* display)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!target || text.empty() || w <= 0 || h <= 0)
        return;
    const std::string shown = FitTextToWidth(text, font, w);
    if (shown.empty())
        return;
    RECT size{};
    MeasureTextGdi(&size, shown.c_str(), &font);
    const int tw = size.right - size.left, th = size.bottom - size.top;
    int x = rect.left;
    if (align == eTextCentre)
        x += (w - tw) / 2;
    else if (align == eTextRight)
        x += w - tw;
    const int y = align == eTextLeft ? rect.top : rect.top + (h - th) / 2;
    DrawTextOnImage(target, x, y, shown.c_str(), &font, SwapRedBlue(colour), display);
}

void DrawCornerText(CImageBase* target, const std::string& text, int width, CDDrawDisplay* display)
{
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    DrawTextInRect(target, RECT{width - 145, 5, width - 25, 22}, text, font, 0, eTextRight, display);
}
