#include "Main/publish/album/PageTextDrawing.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/PixelLock.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/publish/web/WebPageText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// The text's size in the font. Captions are measured word by word each time a page is drawn (a
// wrapped caption of 255 bytes takes a few hundred measures), and measuring sets up a drawing
// context and a font: the sizes are kept, per thread, for the texts and fonts seen last.
RECT Measure(const std::string& text, const LOGFONT& font)
{
    thread_local std::map<std::pair<std::string, std::string>, RECT> sizes;
    // The record's fields from the height to the pitch and family (no padding between them), and the
    // face's name.
    static_assert(offsetof(LOGFONT, lfFaceName) == 5 * sizeof(LONG) + 8);
    std::string key(reinterpret_cast<const char*>(&font), offsetof(LOGFONT, lfFaceName));
    key.append(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    auto at = sizes.find({text, key});
    if (at != sizes.end())
        return at->second;
    if (sizes.size() >= 8192)
        sizes.clear();
    RECT r{};
    MeasureTextGdi(&r, text.c_str(), &font);
    sizes.emplace(std::pair{text, std::move(key)}, r);
    return r;
}

int TextWidth(const std::string& text, const LOGFONT& font)
{
    const RECT r = Measure(text, font);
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

std::vector<std::string> WrapText(const std::string& text, const LOGFONT& font, int width)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (!line.empty() && TextWidth(line + " " + word, font) <= width) {
            line += " " + word;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        // A word wider than the line: as many whole characters as fit, then the rest.
        while (TextWidth(word, font) > width) {
            std::size_t cut = 0;
            for (std::size_t next = 1; next <= word.size(); ++next) {
                if (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
                    continue;
                if (TextWidth(word.substr(0, next), font) > width)
                    break;
                cut = next;
            }
            // Not even one character fits: the first one goes alone, whole.
            if (cut == 0)
                while (++cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
                }
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

namespace {

int LineHeight(const std::string& line, const LOGFONT& font)
{
    const RECT size = Measure(line, font);
    return std::max(1, static_cast<int>(size.bottom - size.top));
}

// The mean colour (0xRRGGBB) of the target's pixels in the rectangle; -1 when it holds none.
long MeanColour(CImageBase* target, const RECT& r)
{
    if (target->bpp != 24 && target->bpp != 32)
        return -1;
    const int x0 = std::clamp<int>(r.left, 0, target->width), x1 = std::clamp<int>(r.right, 0, target->width);
    const int y0 = std::clamp<int>(r.top, 0, target->height), y1 = std::clamp<int>(r.bottom, 0, target->height);
    if (x1 <= x0 || y1 <= y0)
        return -1;
    CPixelLock lock(target);
    if (!lock.bits)
        return -1;
    const int step = target->bpp / 8;
    std::uint64_t sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = lock.Row(y) + static_cast<std::size_t>(x0) * static_cast<std::size_t>(step);
        for (int x = x0; x < x1; ++x, p += step)
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
    }
    const std::uint64_t n = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
    // Pixels are stored blue, green, red.
    return static_cast<long>((sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n));
}

// The mean colour of the part of the rectangle that the text colour contrasts least with: the text
// reads over each part, as on a line that runs off the paper onto the page colour. The parts are its
// halves from top to bottom, 16 pixels wide. -1 when it holds no pixel.
long LeastReadableColour(CImageBase* target, const RECT& r, std::uint32_t text)
{
    long least = -1;
    double leastRatio = 0;
    const LONG middle = r.top + (r.bottom - r.top) / 2;
    for (LONG x = r.left; x < r.right; x += 16)
        for (const auto& [top, bottom] : {std::pair{r.top, middle}, std::pair{middle, r.bottom}}) {
            const long mean = MeanColour(target, RECT{x, top, std::min<LONG>(x + 16, r.right), bottom});
            if (mean < 0)
                continue;
            const double ratio = ContrastRatio(text, static_cast<std::uint32_t>(mean));
            if (least < 0 || ratio < leastRatio)
                least = mean, leastRatio = ratio;
        }
    return least;
}

int DrawText(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font, std::uint32_t colour,
             ETextAlign align, CDDrawDisplay* display, bool plate, bool wrap)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!target || text.empty() || w <= 0 || h <= 0)
        return rect.bottom;
    if (wrap && TextWidth(text, font) > w) {
        // Line under line from the rectangle's top, each on its own plate.
        int bottom = rect.top;
        for (const std::string& line : WrapText(text, font, w)) {
            const int th = LineHeight(line, font);
            bottom = DrawText(target, RECT{rect.left, bottom, rect.right, bottom + th}, line, font, colour, align, display, plate,
                              false);
        }
        return std::max<int>(bottom, rect.bottom);
    }
    const std::string shown = FitTextToWidth(text, font, w);
    if (shown.empty())
        return rect.bottom;
    const RECT size = Measure(shown, font);
    const int tw = size.right - size.left, th = size.bottom - size.top;
    int x = rect.left;
    if (align == eTextCentre)
        x += (w - tw) / 2;
    else if (align == eTextRight)
        x += w - tw;
    const int y = align == eTextLeft ? rect.top : rect.top + (h - th) / 2;
    if (plate) {
        // The page's plate reaches a quarter of the text's height beyond it on each side.
        const int pad = std::max(1, th / 4);
        const RECT under{x - pad, y, x + tw + pad, y + th};
        std::uint32_t plateColour = 0;
        int tenths = 10;
        const long mean = LeastReadableColour(target, under, SwapRedBlue(colour));
        if (mean >= 0 && ReadablePlateColour(SwapRedBlue(colour), static_cast<std::uint32_t>(mean), &plateColour, &tenths))
            TintRect(target, under.left, under.top, under.right - under.left, under.bottom - under.top, plateColour, tenths * 256 / 10);
    }
    DrawTextOnImage(target, x, y, shown.c_str(), &font, SwapRedBlue(colour), display);
    return rect.bottom;
}

} // namespace

int WrappedTextBottom(const RECT& rect, const std::string& text, const LOGFONT& font)
{
    const int w = rect.right - rect.left;
    if (text.empty() || w <= 0 || rect.bottom <= rect.top || TextWidth(text, font) <= w)
        return rect.bottom;
    int bottom = rect.top;
    for (const std::string& line : WrapText(text, font, w))
        bottom += LineHeight(line, font);
    return std::max<int>(bottom, rect.bottom);
}

void DrawTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                    std::uint32_t colour, ETextAlign align, CDDrawDisplay* display)
{
    DrawText(target, rect, text, font, colour, align, display, false, false);
}

int DrawReadableTextInRect(CImageBase* target, const RECT& rect, const std::string& text, const LOGFONT& font,
                           std::uint32_t colour, ETextAlign align, CDDrawDisplay* display, bool wrap)
{
    return DrawText(target, rect, text, font, colour, align, display, true, wrap);
}

void DrawCornerText(CImageBase* target, const std::string& text, int width, CDDrawDisplay* display)
{
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    DrawTextInRect(target, RECT{width - 145, 5, width - 25, 22}, text, font, 0, eTextRight, display);
}
