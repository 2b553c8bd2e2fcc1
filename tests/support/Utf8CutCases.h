#pragma once

// Texts around a 255-byte limit and what of each a cut at the last whole UTF-8 character keeps,
// spelt out by hand: ASCII, 2-, 3- and 4-byte characters that end exactly at byte 255 or straddle
// it, and texts of 254, 255 and 256 bytes.

#include <string>
#include <vector>

struct SUtf8CutCase
{
    const char* name;
    std::string text;
    std::string kept; // the head a 255-byte limit keeps
};

inline std::string RepeatText(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

inline std::vector<SUtf8CutCase> Utf8CutCases()
{
    const std::string two = "\xC3\xA9";             // é
    const std::string three = "\xE2\x82\xAC";       // €
    const std::string four = "\xF0\x9F\x93\xB7";    // a camera, beyond the 16-bit plane
    const auto a = [](int n) { return std::string(static_cast<std::size_t>(n), 'a'); };
    return {
        {"ASCII, 254 bytes", a(254), a(254)},
        {"ASCII, 255 bytes", a(255), a(255)},
        {"ASCII, 256 bytes", a(256), a(255)},
        {"2-byte character ending at 255", a(253) + two + two, a(253) + two},
        {"2-byte character across 255", a(254) + two, a(254)},
        {"3-byte character ending at 255", a(252) + three + "b", a(252) + three},
        {"3-byte character across 255, one byte in", a(254) + three, a(254)},
        {"3-byte character across 255, two bytes in", a(253) + three, a(253)},
        {"4-byte character ending at 255", a(251) + four + four, a(251) + four},
        {"4-byte character across 255, three bytes in", a(252) + four, a(252)},
        {"4-byte character across 255, one byte in", a(254) + four, a(254)},
        {"2-byte characters, 254 bytes", RepeatText(two, 127), RepeatText(two, 127)},
        {"3-byte characters, 255 bytes", RepeatText(three, 85), RepeatText(three, 85)},
        {"2-byte characters, 256 bytes", RepeatText(two, 128), RepeatText(two, 127)},
        {"300 bytes of 3-byte characters", RepeatText(three, 100), RepeatText(three, 85)},
        {"300 bytes of 4-byte characters", RepeatText(four, 75), RepeatText(four, 63)},
    };
}
