/*
 * Compiles the text description of a skin layout into the bytes of a binary skin file.
 * CompileSkinSource reads the source line by line into a list of elements, where a group collects
 * the elements up to its 'end', and gets pictures through the loader it is handed. Only when the
 * whole source has passed does it write the header and let PutEntry write each element, with
 * groups writing their children in turn. Any error in the source throws with its line number, so
 * no partial result is returned.
 */
#include "Tools/skin/SkinCompiler.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/imageops/ConvertImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

namespace {

// The 22 characters go into the file without the closing zero.
constexpr char kMagic[] = "Solvarin WUI File 1.01";
constexpr std::size_t kEntryHeader = 56;

// One type serves all four kinds; PutEntry writes the common fields and then only those of the
// element's own kind. The unique_ptr members make it movable but not copyable, so it is moved into
// the lists.
struct Element
{
    std::string kind; // group, button, scroll, rect
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    // Stays -1 when the source gives no split, and is written as such.
    std::int32_t split = -1;
    std::uint32_t anchor = 0;
    // group
    std::uint32_t stretchAxis = 1;
    std::int32_t split2 = -1;
    std::unique_ptr<CRasterImage> background;
    std::vector<Element> children;
    // button: 8 states; scroll: tracks and thumbs
    std::unique_ptr<CRasterImage> pictures[8];
    std::int32_t scrollAxis = -1;
    std::unique_ptr<CRasterImage> tracks[8];
    std::unique_ptr<CRasterImage> thumbs[8];
    // rect
    std::uint32_t extra = 0;
};

// Appends the low byte first on any machine: 260 becomes 04 01 00 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Overwrites four bytes that are already there and does not grow the buffer, so a Put32 must have
// reserved the place.
void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A blob starts with its size, which counts the size word itself. A missing picture is therefore
// just the number 4, and a present one takes 16 bytes of header plus its rows. Pixels are expected
// at 24 bits, which the picture helper in CompileSkinSource checks.
void PutBlob(std::vector<std::uint8_t>& out, CRasterImage* picture)
{
    if (!picture) {
        Put32(out, 4);
        return;
    }
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(ImageRowStride(picture->width, 24));
    Put32(out, 16 + rowBytes * static_cast<std::uint32_t>(picture->height));
    Put32(out, static_cast<std::uint32_t>(picture->width));
    Put32(out, static_cast<std::uint32_t>(picture->height));
    Put32(out, 24);
    // Copied row by row because the pitch in memory need not equal the row length in the file.
    for (int row = 0; row < picture->height; ++row) {
        const std::uint8_t* src = picture->pixels + static_cast<std::size_t>(row) * picture->pitch;
        out.insert(out.end(), src, src + static_cast<std::size_t>(picture->width) * 3);
        // Pads the row with zeros up to rowBytes; a row of 10 pixels has 30 bytes, so a stride of
        // 32 adds 2.
        out.insert(out.end(), rowBytes - static_cast<std::size_t>(picture->width) * 3, 0);
    }
}

// The last value stands for "rect": CompileSkinSource has already refused every other word.
int KindCode(const std::string& kind)
{
    if (kind == "button")
        return 0;
    if (kind == "scroll")
        return 2;
    if (kind == "group")
        return 3;
    return 4;
}

// Writes a common part of 56 bytes, then the part that depends on the kind. For a group that part
// ends with its children, written by this same function.
void PutEntry(std::vector<std::uint8_t>& out, Element& e)
{
    const std::size_t start = out.size();
    Put32(out, 0); // patched below
    char name[32] = {};
    // At most 31 characters are copied into the zeroed field, so the name always ends in a zero.
    std::memcpy(name, e.name.data(), std::min<std::size_t>(e.name.size(), 31));
    out.insert(out.end(), name, name + 32);
    Put32(out, static_cast<std::uint32_t>(KindCode(e.kind)));
    // The casts to 16 bits lose nothing, as the parser admits only 0 to 65535.
    Put16(out, static_cast<std::uint16_t>(e.x));
    Put16(out, static_cast<std::uint16_t>(e.y));
    Put16(out, static_cast<std::uint16_t>(e.width));
    Put16(out, static_cast<std::uint16_t>(e.height));
    Put32(out, static_cast<std::uint32_t>(e.split));
    Put32(out, e.anchor);
    if (e.kind == "button") {
        // All eight states are written, absent ones as empty blobs, so that a picture's position
        // tells its state.
        for (auto& p : e.pictures)
            PutBlob(out, p.get());
    } else if (e.kind == "scroll") {
        Put32(out, static_cast<std::uint32_t>(e.scrollAxis));
        // Track and thumb alternate, index by index, rather than forming two separate runs.
        for (int i = 0; i < 8; ++i) {
            PutBlob(out, e.tracks[i].get());
            PutBlob(out, e.thumbs[i].get());
        }
    } else if (e.kind == "group") {
        Put32(out, e.stretchAxis);
        Put32(out, static_cast<std::uint32_t>(e.split2));
        PutBlob(out, e.background.get());
        Put32(out, static_cast<std::uint32_t>(e.children.size()));
        for (auto& c : e.children)
            PutEntry(out, c);
    } else {
        Put32(out, e.extra);
    }
    // The length is known only now. It covers the size word itself and, for a group, all its
    // children, so adding it to the start of an entry leads to the next one.
    Patch32(out, start, static_cast<std::uint32_t>(out.size() - start));
}

// Marked noreturn so that Number can end in a call to it without returning a value.
[[noreturn]] void Fail(int line, const std::string& why)
{
    throw CSkinSourceError("line " + std::to_string(line) + ": " + why);
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" are both 16, while "010" is octal
// and gives 8.
long long Number(int line, const std::string& text)
{
    try {
        std::size_t used = 0;
        long long v = std::stoll(text, &used, 0);
        // stoll stops quietly at the first character it cannot use, so "12px" would pass as 12
        // without this test.
        if (used != text.size())
            Fail(line, "not a number: " + text);
        return v;
    } catch (const std::logic_error&) {
        Fail(line, "not a number: " + text);
    }
}

// Takes either a number, used as the flags directly, or words joined by '|': "right|bottom" gives
// 1 + 2 = 3. An empty word between two bars is refused as unknown.
std::uint32_t Anchor(int line, const std::string& text)
{
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0]))))
        return static_cast<std::uint32_t>(Number(line, text));
    std::uint32_t flags = 0;
    std::stringstream words(text);
    std::string word;
    while (std::getline(words, word, '|')) {
        if (word == "right")
            flags |= 1;
        else if (word == "bottom")
            flags |= 2;
        else if (word == "centrex")
            flags |= 4;
        else if (word == "centrey")
            flags |= 8;
        else
            Fail(line, "unknown anchor: " + word);
    }
    return flags;
}

} // namespace

// The folder is captured by value, so the loader stays usable after the caller's string is gone.
SkinPictureLoader FolderPictureLoader(const std::string& folder)
{
    return [folder](const std::string& name) -> std::unique_ptr<CRasterImage> {
        const std::string path = folder + "/" + name + ".UI";
        return LoadBmpImage(path.c_str(), 24);
    };
}

std::vector<std::uint8_t> CompileSkinSource(const std::string& source, const SkinPictureLoader& loader)
{
    std::stringstream lines(source);
    std::string text;
    int lineNo = 0;
    bool haveLayout = false;
    std::uint32_t layoutWidth = 0, layoutHeight = 0;
    std::vector<Element> top;
    // Points to the open group inside top. That is sound because elements go into the group's
    // children while it is open, so top does not grow and move its contents.
    Element* group = nullptr;

    // A missing picture is an error only when it is required; otherwise the result is null. One
    // that did load must have 24 bits and pixels in either case, since PutBlob copies three bytes
    // a pixel.
    auto picture = [&](const std::string& name, bool required) {
        auto p = loader(name);
        if (!p && required)
            Fail(lineNo, "no picture " + name);
        if (p && (p->bpp != 24 || !p->pixels))
            Fail(lineNo, "picture " + name + " is not a 24-bit picture");
        return p;
    };

    while (std::getline(lines, text)) {
        // Counted before blank lines and comments are skipped, so messages match the line in the
        // source text.
        ++lineNo;
        // Everything from the first '#' is dropped, so neither names nor values can contain that
        // character.
        if (auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::stringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string& keyword = w[0];
        if (keyword == "layout") {
            if (w.size() != 4 || haveLayout)
                Fail(lineNo, "expected one 'layout <name> <width> <height>'");
            // The layout's name in w[1] is required but not kept; only the two sizes reach the
            // file.
            layoutWidth = static_cast<std::uint32_t>(Number(lineNo, w[2]));
            layoutHeight = static_cast<std::uint32_t>(Number(lineNo, w[3]));
            haveLayout = true;
            continue;
        }
        if (keyword == "end") {
            if (!group)
                Fail(lineNo, "'end' without a group");
            group = nullptr;
            continue;
        }
        if (keyword != "group" && keyword != "button" && keyword != "scroll" && keyword != "rect")
            Fail(lineNo, "unknown element kind " + keyword);
        if (!haveLayout)
            Fail(lineNo, "the source starts with 'layout'");
        if (w.size() < 6)
            Fail(lineNo, "expected '" + keyword + " <name> <x> <y> <width> <height>'");
        Element e;
        e.kind = keyword;
        e.name = w[1];
        if (e.name.size() > 31)
            Fail(lineNo, "name longer than 31 characters: " + e.name);
        int* geometry[4] = {&e.x, &e.y, &e.width, &e.height};
        for (int i = 0; i < 4; ++i) {
            long long v = Number(lineNo, w[2 + i]);
            // PutEntry stores these in 16 bits, where a larger value would wrap round.
            if (v < 0 || v > 65535)
                Fail(lineNo, "coordinate out of range: " + w[2 + i]);
            *geometry[i] = static_cast<int>(v);
        }
        std::map<std::string, std::string> options;
        for (std::size_t i = 6; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0)
                Fail(lineNo, "expected key=value: " + w[i]);
            // Splits at the first '=', so a value may contain more of them. When a key is repeated
            // the last value counts.
            options[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        // Removes the option it returns, so whatever is left at the end was not known to this
        // kind. An option with an empty value, like "split=", is used up too and counts as not
        // given.
        auto take = [&](const std::string& key) -> std::string {
            auto it = options.find(key);
            if (it == options.end())
                return {};
            std::string v = it->second;
            options.erase(it);
            return v;
        };
        if (auto v = take("anchor"); !v.empty())
            e.anchor = Anchor(lineNo, v);
        if (auto v = take("split"); !v.empty())
            e.split = static_cast<std::int32_t>(Number(lineNo, v));
        if (keyword == "group") {
            if (group)
                Fail(lineNo, "groups do not nest");
            const std::string background = take("background");
            if (background.empty())
                Fail(lineNo, "a group needs background=<picture>");
            e.background = picture(background, true);
            if (auto v = take("split2"); !v.empty())
                e.split2 = static_cast<std::int32_t>(Number(lineNo, v));
            if (auto v = take("axis"); !v.empty()) {
                if (v != "horizontal" && v != "vertical")
                    Fail(lineNo, "axis is horizontal or vertical");
                e.stretchAxis = v == "horizontal" ? 1 : 0;
            }
        } else if (keyword == "button") {
            static const char* const kStateKeys[8] = {"normal",  "hover",        "down",        "disabled",
                                                      "checked", "checkedhover", "checkeddown", "checkeddisabled"};
            static const char* const kSuffixes[8] = {"_normal",  "_highlight",        "_down",        "_disable",
                                                     "_checked", "_checkedhighlight", "_checkeddown", "_checkeddisable"};
            // "pictures=ok" looks for ok_normal, ok_highlight, ok_down and so on. Only the normal
            // state has to exist; the others may stay empty.
            if (auto base = take("pictures"); !base.empty())
                for (int i = 0; i < 8; ++i)
                    e.pictures[i] = picture(base + kSuffixes[i], i == 0);
            // Runs after the common prefix, so a state named on its own replaces the picture found
            // through it.
            for (int i = 0; i < 8; ++i)
                if (auto v = take(kStateKeys[i]); !v.empty())
                    e.pictures[i] = picture(v, true);
        } else if (keyword == "scroll") {
            if (auto v = take("axis"); !v.empty())
                e.scrollAxis = static_cast<std::int32_t>(Number(lineNo, v));
            for (int i = 0; i < 8; ++i) {
                if (auto v = take("track" + std::to_string(i)); !v.empty())
                    e.tracks[i] = picture(v, true);
                if (auto v = take("thumb" + std::to_string(i)); !v.empty())
                    e.thumbs[i] = picture(v, true);
            }
        } else {
            if (auto v = take("extra"); !v.empty())
                e.extra = static_cast<std::uint32_t>(Number(lineNo, v));
        }
        // Reports the first leftover key in alphabetical order, as the map is sorted, and not the
        // first one in the line.
        if (!options.empty())
            Fail(lineNo, "unknown option " + options.begin()->first + " for " + keyword);
        if (group) {
            group->children.push_back(std::move(e));
        } else {
            // Groups and rects may stand at the top level; buttons and scrolls are accepted only
            // while a group is open.
            if (keyword == "button" || keyword == "scroll")
                Fail(lineNo, "controls live inside a group");
            top.push_back(std::move(e));
            // Taken from top after the move, because e itself is gone at the end of this pass.
            if (keyword == "group")
                group = &top.back();
        }
    }
    if (group)
        Fail(lineNo, "group " + group->name + " has no 'end'");
    if (!haveLayout)
        Fail(lineNo, "no 'layout' line");

    // The header is 22 + 4 * 4 = 38 bytes long, and the first entry follows directly.
    std::vector<std::uint8_t> out(kMagic, kMagic + 22);
    Put32(out, layoutWidth);
    Put32(out, layoutHeight);
    Put32(out, 0);
    Put32(out, 0);
    for (auto& e : top)
        PutEntry(out, e);
    return out;
}
