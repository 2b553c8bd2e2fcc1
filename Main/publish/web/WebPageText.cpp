#include "Main/publish/web/WebPageText.h"

#include <cstdio>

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
        else if (c == ' ')
            out += "&nbsp;";
        else if (c != '\r')
            out += HtmlEscape(std::string(1, c));
    }
    return out;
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
