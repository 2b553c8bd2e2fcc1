#pragma once

// The keys the library sorts media by, made the same way by the whole-list sort and the
// one-medium comparators so that both put media in one order.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sort_keys {

inline std::uint64_t Ticks(const FILETIME& t)
{
    return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime;
}

// Names compare without regard to ASCII case; other bytes compare as they are.
inline std::string LoweredAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace sort_keys
