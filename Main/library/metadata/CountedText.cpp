/*
 * Reads and writes length-prefixed texts, and copies them into fixed buffers. Both ways of
 * shortening a text go through Utf8PrefixLength, so a cut never splits a UTF-8 character.
 */
#include "Main/library/metadata/CountedText.h"

#include "Main/core/io/ByteStream.h"

#include <cstring>
#include <utility>

namespace {

// The count is length + 1 and 0xFFFF reads as none.
constexpr std::size_t kMaxCountedText = 65533;

} // namespace

int ReadCountedText(int handle, OptionalText& text)
{
    CHandleStream stream(handle);
    return ReadCountedText(&stream, text);
}

int ReadCountedText(CByteStream* stream, OptionalText& text)
{
    std::uint8_t count[2];
    if (!stream || stream->Read(count, 2) != 2)
        return 0;
    unsigned n = count[0] | count[1] << 8;
    if (n == 0 || n == 0xFFFF) {
        text.reset();
        return 1;
    }
    std::string bytes(n, '\0');
    if (stream->Read(bytes.data(), static_cast<int>(n)) != static_cast<int>(n))
        return 0;
    // The count includes the final NUL, which is dropped here; a count of 1 gives an empty text,
    // distinct from none.
    bytes.resize(strnlen(bytes.data(), n));
    text.emplace(std::move(bytes));
    return 1;
}

std::size_t Utf8PrefixLength(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t n = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte: 61 C3
    // A9 with limit 2 gives 1.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void AppendCountedText(std::string& out, const OptionalText& text)
{
    if (!text) {
        out.append(2, '\0');
        return;
    }
    // At the limit the count is 65534, just below the reserved 0xFFFF.
    std::size_t n = Utf8PrefixLength(*text, kMaxCountedText);
    std::size_t count = n + 1;
    out += static_cast<char>(count & 0xFF);
    out += static_cast<char>(count >> 8);
    out.append(*text, 0, n);
    out += '\0';
}

void CopyTextToBuffer(const OptionalText& text, char* buffer, int capacity)
{
    if (!buffer || capacity < 1)
        return;
    std::size_t n = text ? Utf8PrefixLength(*text, static_cast<std::size_t>(capacity - 1)) : 0;
    if (n)
        std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
}
