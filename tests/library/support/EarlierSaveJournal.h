#pragma once

// A save journal as the versions before the digests wrote it: "TvSaveJ1", u32 file count, then per
// file u64 size and the two paths (u32 length and bytes each), little-endian. Made here from the
// journal a save left, so that a start meets what an upgrade after a crash meets.

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// Rewrites the journal at the path without its digests: false when it is none of this layout
// ("TvSaveJ2") or cannot be rewritten. `size`, when given, may change each file's size, by the
// replaced file's path.
inline bool DropJournalDigests(const std::string& path,
                               const std::function<void(const std::string& target, std::uint64_t& size)>& size = {})
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.compare(0, 8, "TvSaveJ2") != 0 || bytes.size() < 12)
        return false;
    std::size_t at = 12;
    const auto u32 = [&](std::size_t from) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t{static_cast<unsigned char>(bytes[from + static_cast<std::size_t>(i)])} << (8 * i);
        return value;
    };
    std::string out = "TvSaveJ1" + bytes.substr(8, 4);
    for (std::uint32_t n = u32(8); n > 0; --n) {
        // The size stays; the digest after it goes; the two paths stay.
        if (at + 16 > bytes.size())
            return false;
        std::uint64_t fileSize = 0;
        for (int i = 0; i < 8; ++i)
            fileSize |= std::uint64_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])} << (8 * i);
        std::size_t end = at + 16;
        for (int text = 0; text < 2; ++text) {
            if (end + 4 > bytes.size() || end + 4 + u32(end) > bytes.size())
                return false;
            end += 4 + u32(end);
        }
        if (size)
            size(bytes.substr(at + 20, u32(at + 16)), fileSize);
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>(fileSize >> (8 * i) & 0xFF);
        out += bytes.substr(at + 16, end - at - 16);
        at = end;
    }
    if (at != bytes.size())
        return false;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
    return true;
}
