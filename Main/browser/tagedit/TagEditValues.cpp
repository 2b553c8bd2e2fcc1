/*
 * Makes the texts of the tag boxes canonical, divides them among boxes and builds names from
 * captions and years. The value list functions share one splitter at "&", which keeps empty
 * pieces; each caller decides whether an empty piece is a blank box or is dropped. Trimming and
 * case folding work byte by byte, while length cuts fall between UTF-8 characters.
 */
#include "Main/browser/tagedit/TagEditValues.h"

#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Trim(const std::string& text)
{
    // The unsigned char matters: isspace is undefined for negative values, which bytes above 0x7F
    // can be as plain char.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && space(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && space(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Always gives at least one piece: "a&&b" gives "a", "" and "b", and an empty text gives one empty
// piece.
std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = text.find('&', start);
        out.push_back(Trim(text.substr(start, amp == std::string::npos ? std::string::npos : amp - start)));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return out;
}

} // namespace

// "Tom & ann & TOM" loses its third piece as a repeat and is sorted to "ann & Tom". A text of
// nothing but "&" and blanks becomes empty.
std::string NormalizeValueList(const std::string& text)
{
    const std::string trimmed = Trim(text);
    if (trimmed.find('&') == std::string::npos)
        return CutUtf8(trimmed, kMaxValueText);
    std::vector<std::string> set;
    for (const std::string& piece : Pieces(trimmed)) {
        if (piece.empty())
            continue;
        const std::string key = Lower(piece);
        if (std::none_of(set.begin(), set.end(), [&](const std::string& s) { return Lower(s) == key; }))
            set.push_back(piece);
    }
    std::stable_sort(set.begin(), set.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    std::string out;
    for (const std::string& piece : set)
        out += (out.empty() ? "" : " & ") + piece;
    return CutUtf8(out, kMaxValueText);
}

std::vector<std::string> SplitValueText(const std::string& text, int boxes)
{
    if (boxes <= 1)
        return {text};
    std::vector<std::string> pieces = Pieces(text);
    // The resize both pads and cuts: "a & b & c" fills two boxes with "a" and "b", while four
    // boxes leave the last one empty.
    pieces.resize(static_cast<std::size_t>(boxes));
    return pieces;
}

std::string JoinBoxTexts(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts) {
        if (t.empty())
            continue;
        if (!out.empty())
            out += "&";
        out += t;
    }
    return CutUtf8(out, kMaxValueText);
}

// "AC/DC: live." becomes "AC_DC_ live". With ".jpg" 251 bytes are left for the name.
std::string CaptionFileName(const std::string& caption, const std::string& extension)
{
    std::string name;
    for (unsigned char c : caption) {
        const bool bad = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
        name += bad ? '_' : static_cast<char>(c);
    }
    const auto trimmable = [](char c) { return c == ' ' || c == '.'; };
    while (!name.empty() && trimmable(name.back()))
        name.pop_back();
    std::size_t begin = 0;
    while (begin < name.size() && trimmable(name[begin]))
        ++begin;
    name.erase(0, begin);
    const std::size_t room = extension.size() < 255 ? 255 - extension.size() : 0;
    name = CutUtf8(name, room);
    // The cut can leave a space or dot at the end again, hence the second trim.
    while (!name.empty() && trimmable(name.back()))
        name.pop_back();
    return name;
}

// Four digits always, so 987 becomes "0987"; the range check also keeps the text within the
// buffer.
std::string YearTagName(int year)
{
    if (year < 1 || year > 9999)
        return {};
    char out[8];
    std::snprintf(out, sizeof out, "%04d", year);
    return out;
}
