/*
 * Maps typed settings onto the profile functions, which take the path last where these take it
 * first. Numbers, colours and rectangles are stored as decimal text: the writers format it with
 * snprintf, and SplitNumbers takes the comma-separated forms apart again. Text and memory blocks
 * are handed through unchanged. Each call stands alone and shares no state with the others.
 */
#include "Main/core/io/IniFunctions.h"

#include "Platform/base/Profile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The decimal number at the start of each comma-separated part, as atoi reads it, but held at the
// int range where atoi's result would be undefined; parts beyond the text are 0.
void SplitNumbers(const std::string& text, int* values, int count)
{
    // With count 3, "10,,x7" gives 10, 0, 0: an empty part and one that does not start with a
    // number both read as 0.
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        // Only a start beyond size() means the text is used up. After a trailing comma start
        // equals size(), which is still one more, empty part.
        if (start > text.size()) {
            values[i] = 0;
            continue;
        }
        size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // strtol stops at the ends of long by itself, so the clamp gives INT_MIN or INT_MAX even
        // for digits too many for a long.
        const long value = std::strtol(part.c_str(), nullptr, 10);
        values[i] = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    }
}

} // namespace

int ReadIniBool(const char* path, const char* section, const char* key, int defaultValue)
{
    // The default passes the same test as a stored value, so a default of 5 also answers 1.
    return GetPrivateProfileInt(section, key, defaultValue, path) != 0 ? 1 : 0;
}

int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue, path);
}

int ReadIniString(const char* path, const char* section, const char* key, const char* defaultText,
                  std::string& out)
{
    return GetPrivateProfileString(section, key, defaultText, out, path) != 0 ? 1 : 0;
}

int ReadIniColor(const char* path, const char* section, const char* key, int defaultColor)
{
    // The default is turned into text so that it takes the same way back as a stored value:
    // 0xFF8000 becomes "255,128,0" and is packed to 0xFF8000 again. Bits above 23 of the default
    // are dropped.
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "%d,%d,%d", (defaultColor >> 16) & 0xFF, (defaultColor >> 8) & 0xFF,
                  defaultColor & 0xFF);
    std::string text;
    GetPrivateProfileString(section, key, fallback, text, path);
    int rgb[3];
    SplitNumbers(text, rgb, 3);
    // Unsigned arithmetic: the packing spills without masking, and must not overflow signed.
    unsigned packed = ((static_cast<unsigned>(rgb[0]) << 8) + static_cast<unsigned>(rgb[1])) << 8;
    // "1,256,0" packs to 0x20000, the same as "2,0,0", because the 256 carries into red.
    return static_cast<int>(packed + static_cast<unsigned>(rgb[2]));
}

int ReadIniRect(const char* path, const char* section, const char* key, RECT* out)
{
    if (!section || !key || !out)
        return 0;
    std::string text;
    GetPrivateProfileString(section, key, "0,0,0,0", text, path);
    int v[4];
    // The four numbers are taken as they stand; nothing checks that left is below right or top
    // below bottom.
    SplitNumbers(text, v, 4);
    *out = RECT{v[0], v[1], v[2], v[3]};
    return 1;
}

int ReadIniStruct(const char* path, const char* section, const char* key, void* data, unsigned size)
{
    return GetPrivateProfileStruct(section, key, data, size, path);
}

int WriteIniString(const char* path, const char* section, const char* key, const char* text)
{
    return WritePrivateProfileString(section, key, text, path);
}

int WriteIniInt(const char* path, const char* section, const char* key, int value)
{
    // The longest value, -2147483648, takes 11 characters and the NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileString(section, key, text, path);
}

int WriteIniBool(const char* path, const char* section, const char* key, int value)
{
    return WritePrivateProfileString(section, key, value ? "1" : "0", path);
}

int WriteIniStruct(const char* path, const char* section, const char* key, const void* data, unsigned size)
{
    // The block is the caller's raw memory, so changing the layout or padding of a stored
    // structure changes what existing files mean.
    return WritePrivateProfileStruct(section, key, data, size, path);
}

int WriteIniColor(const char* path, const char* section, const char* key, int color)
{
    char text[48];
    // Each component is masked to 0-255, so ReadIniColor unpacks it without a carry: 0x7F102030 is
    // written as "16,32,48" and reads back as 0x102030.
    std::snprintf(text, sizeof text, "%d,%d,%d", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
    return WritePrivateProfileString(section, key, text, path);
}

int WriteIniRect(const char* path, const char* section, const char* key, const RECT* rect)
{
    if (!section || !key || !rect)
        return 0;
    // Four numbers of up to 11 characters, three commas and the NUL need 48 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom);
    return WritePrivateProfileString(section, key, text, path);
}
