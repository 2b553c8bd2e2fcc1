/*
 * Turns a block of album entries into the text a drag carries, and back. The writer puts the kind
 * first and then the entries, passing over music paths that the line format cannot hold. The
 * reader walks a single pointer through the bytes: ReadNumber takes each number and the caller
 * checks the separator behind it. It fills a local block and hands that over only once the whole
 * text has parsed, so a failure halfway leaves the caller's block empty.
 */
#include "Main/sequence/albums/AlbumDragBlock.h"

#include <charconv>
#include <cstddef>

namespace {

constexpr int kMaxId = 0xFFFF;
constexpr std::uint32_t kMaxLength = 0x7FFFFFFF;
// The longest path the system opens.
constexpr std::ptrdiff_t kMaxPath = 4096;

// A decimal number at `at` up to `end` (no sign, no leading blanks) not above `most`; `at` moves past it.
bool ReadNumber(const char*& at, const char* end, std::uint32_t most, std::uint32_t* value)
{
    if (at == end || *at < '0' || *at > '9')
        return false;
    std::uint64_t v = 0;
    // Parsing in 64 bits lets 4294967296 fail the test against `most`; a longer run that overflows
    // even this comes back as an error.
    const auto [next, error] = std::from_chars(at, end, v);
    if (error != std::errc() || v > most)
        return false;
    at = next;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace

std::string WriteAlbumDragBlock(const SAlbumDragBlock& block)
{
    std::string out = std::to_string(block.kind) + ":";
    // `out` is never empty, as it starts with a prefix such as "4:", so the entries written are
    // counted instead.
    std::size_t written = 0;
    for (const SAlbumDragEntry& e : block.entries) {
        if (block.kind == kAlbumMusic) {
            if (e.path.empty() || e.path.find_first_of("\r\n") != std::string::npos)
                continue;
            out += std::to_string(e.length) + "," + e.path + "\n";
        } else {
            out += std::to_string(e.id) + ",";
        }
        ++written;
    }
    return written ? out : std::string();
}

bool ReadAlbumDragBlock(const std::string& bytes, SAlbumDragBlock* block)
{
    *block = SAlbumDragBlock();
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    std::uint32_t kind = 0;
    if (!ReadNumber(at, end, kAlbumMusic, &kind) || kind < 1 || at == end || *at++ != ':')
        return false;
    SAlbumDragBlock read;
    read.kind = static_cast<int>(kind);
    while (at != end) {
        if (read.entries.size() == kMaxAlbumDragEntries)
            return false;
        SAlbumDragEntry e;
        std::uint32_t number = 0;
        if (read.kind == kAlbumMusic) {
            if (!ReadNumber(at, end, kMaxLength, &number) || at == end || *at++ != ',')
                return false;
            const char* line = at;
            while (at != end && *at != '\n' && *at != '\r' && *at != '\0')
                ++at;
            // A line has to end in '\n': a '\r', a zero byte or the end of the data refuses the
            // block.
            if (at == end || *at != '\n' || at == line || at - line > kMaxPath)
                return false;
            e.length = number;
            e.path.assign(line, at);
            ++at;
        } else {
            if (!ReadNumber(at, end, kMaxId, &number) || at == end || *at++ != ',')
                return false;
            e.id = static_cast<int>(number);
        }
        read.entries.push_back(std::move(e));
    }
    if (read.entries.empty())
        return false;
    *block = std::move(read);
    return true;
}
