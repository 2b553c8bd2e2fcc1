#include "Main/publish/web/WebPageText.h"

#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string CaptionHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "<br>";
        else if (c != '\r')
            out += HtmlEscape(std::string(1, c));
    }
    return out;
}

std::string FitCaption(const std::string& text)
{
    if (text.size() <= kMaxCaptionBytes)
        return text;
    const std::string mark = "...";
    std::string cut = CutUtf8(text, kMaxCaptionBytes - mark.size());
    // A word that runs on past the cut goes whole: back to the blank (or line end) before it.
    const char* blanks = " \t\r\n";
    if (std::strchr(blanks, text[cut.size()]) == nullptr) {
        const std::size_t blank = cut.find_last_of(blanks);
        if (blank != std::string::npos && cut.find_first_not_of(blanks) < blank)
            cut.erase(blank);
    }
    cut.erase(cut.find_last_not_of(blanks) + 1);
    return cut + mark;
}

std::string UrlPath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string HtmlColour(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (rgb >> 16) & 255u, (rgb >> 8) & 255u, rgb & 255u);
    return text;
}

namespace {

double Luminance(std::uint32_t rgb)
{
    auto channel = [](std::uint32_t value) {
        const double c = static_cast<double>(value & 255u) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

} // namespace

double ContrastRatio(std::uint32_t a, std::uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool ReadablePlateColour(std::uint32_t text, std::uint32_t backdrop, std::uint32_t* plateColour, int* opacityTenths)
{
    if (ContrastRatio(text, backdrop) >= 4.5)
        return false;
    const bool dark = ContrastRatio(text, 0x000000) >= ContrastRatio(text, 0xFFFFFF);
    const std::uint32_t plate = dark ? 0x000000 : 0xFFFFFF;
    // As transparent as still reads over the backdrop's mean: four fifths lets the page's texture
    // show and keeps even white text over the palest paper at a ratio of about 10; a middle grey
    // text needs the plate whole.
    int tenths = 8;
    for (; tenths < 10; ++tenths) {
        std::uint32_t mixed = 0;
        for (int shift : {16, 8, 0}) {
            const std::uint32_t over = ((plate >> shift) & 255u) * static_cast<std::uint32_t>(tenths) +
                                       ((backdrop >> shift) & 255u) * static_cast<std::uint32_t>(10 - tenths);
            mixed |= (over / 10) << shift;
        }
        if (ContrastRatio(text, mixed) >= 4.5)
            break;
    }
    *plateColour = plate;
    *opacityTenths = tenths;
    return true;
}

std::string ReadablePlate(std::uint32_t text, std::uint32_t backdrop)
{
    std::uint32_t plate = 0;
    int tenths = 10;
    if (!ReadablePlateColour(text, backdrop, &plate, &tenths))
        return {};
    const bool dark = plate == 0;
    const char* colour = dark ? "0,0,0" : "255,255,255";
    return std::string("background-color:rgba(") + colour + (tenths == 10 ? ",1);" : ",0." + std::to_string(tenths) + ");");
}
