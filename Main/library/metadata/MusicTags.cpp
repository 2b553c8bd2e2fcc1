#include "Main/library/metadata/MusicTags.h"

#include "Main/core/io/ByteStream.h"
#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kShortText = 30;
constexpr std::size_t kYearText = 4;
constexpr std::size_t kLongText = 259;

// ---- ID3 version 1 genres ----------------------------------------------------------------------

// The list as published with the format, its spellings included, with the player extensions up
// to 147.
constexpr std::array<const char*, 149> kGenres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Accoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhytmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop",
    "Unknown",
};

// ---- Text helpers ---------------------------------------------------------------------------------

// ISO 8859-1 bytes, cut at the first NUL and at `limit` characters, as UTF-8.
std::string Latin1Text(std::string_view bytes, std::size_t limit)
{
    bytes = bytes.substr(0, std::min(bytes.find('\0'), limit));
    std::string text;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The UTF-16LE string at `pos`, up to its 16-bit zero, as UTF-8 of at most `limit` characters.
// False when the zero is not inside the buffer; *end is the offset behind the zero.
bool Utf16Text(const std::vector<std::uint8_t>& buffer, std::size_t pos, std::size_t limit, std::string* text,
               std::size_t* end)
{
    std::wstring wide;
    for (std::size_t i = pos;; i += 2) {
        if (i + 1 >= buffer.size())
            return false;
        std::uint32_t unit = buffer[i] | buffer[i + 1] << 8;
        if (unit == 0) {
            *end = i + 2;
            break;
        }
        // A surrogate pair makes one character; a lone surrogate becomes U+FFFD.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < buffer.size()) {
            const std::uint32_t low = buffer[i + 2] | buffer[i + 3] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit < 0xE000)
            unit = 0xFFFD;
        if (wide.size() < limit)
            wide += static_cast<wchar_t>(unit);
    }
    if (text)
        *text = WideToUtf8(wide);
    return true;
}

// ID3 version 2 text encodings: 0 ISO 8859-1, 1 UTF-16 with a byte-order mark, 2 UTF-16 big-endian,
// 3 UTF-8.
bool IsWideEncoding(int encoding) { return encoding == 1 || encoding == 2; }

// Where the text starting at `from` ends: its terminator (a NUL, or two at an even distance for
// UTF-16), or the end of the bytes.
std::size_t Id3TextEnd(std::string_view bytes, int encoding, std::size_t from)
{
    if (!IsWideEncoding(encoding))
        return std::min(bytes.find('\0', from), bytes.size());
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return i;
    return bytes.size();
}

// The text of an ID3 frame in its encoding as UTF-8 of at most `limit` characters; empty for an
// unknown encoding.
std::string Id3Text(std::string_view bytes, int encoding, std::size_t limit)
{
    bytes = bytes.substr(0, Id3TextEnd(bytes, encoding, 0));
    if (encoding == 0)
        return Latin1Text(bytes, limit);
    if (encoding == 3) {
        std::wstring wide = Utf8ToWide(bytes);
        return WideToUtf8(std::wstring_view(wide).substr(0, limit));
    }
    if (!IsWideEncoding(encoding))
        return {};
    bool bigEndian = encoding == 2;
    if (encoding == 1 && bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            bigEndian = b0 == 0xFE;
            bytes.remove_prefix(2);
        }
    }
    std::vector<std::uint8_t> little(bytes.size() + 2, 0);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        little[i] = static_cast<std::uint8_t>(bytes[bigEndian ? i + 1 : i]);
        little[i + 1] = static_cast<std::uint8_t>(bytes[bigEndian ? i : i + 1]);
    }
    std::string text;
    std::size_t end = 0;
    little.resize((bytes.size() & ~std::size_t{1}) + 2);
    Utf16Text(little, 0, limit, &text, &end);
    return text;
}

// A genre given as a reference to the version 1 list, "(17)" or, in version 2.4, "17", as that
// genre's name; a reference followed by a text of its own ("(17)Rock and roll") gives the text.
std::string ResolveGenre(const std::string& text)
{
    std::size_t digitsStart = text.size() > 2 && text[0] == '(' ? 1 : 0;
    std::size_t digitsEnd = digitsStart;
    while (digitsEnd < text.size() && digitsEnd - digitsStart < 3 && text[digitsEnd] >= '0' && text[digitsEnd] <= '9')
        ++digitsEnd;
    if (digitsEnd == digitsStart)
        return text;
    std::size_t rest = digitsEnd;
    if (digitsStart == 1) {
        if (rest >= text.size() || text[rest] != ')')
            return text;
        ++rest;
    }
    if (rest < text.size())
        return digitsStart == 1 ? text.substr(rest) : text;
    const char* name = Id3v1GenreName(std::stoi(text.substr(digitsStart, digitsEnd - digitsStart)));
    return name ? name : text;
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

std::uint32_t Synchsafe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] & 0x7F) << 21 | (p[1] & 0x7F) << 14 | (p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

bool ReadExactly(CByteStream* stream, void* buffer, int count)
{
    return stream->Read(buffer, count) == count;
}

// ---- ASF ----------------------------------------------------------------------------------------

constexpr std::size_t kAsfWindow = 8192;
// {75B22633-668E-11CF-A6D9-00AA0062CE6C} and {D2D0A440-E307-11D2-97F0-00A0C95EA850} in file order.
constexpr std::uint8_t kContentDescription[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kExtendedDescription[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

// The offset of the 16 bytes in the buffer, or npos.
std::size_t FindGuid(const std::vector<std::uint8_t>& buffer, const std::uint8_t (&guid)[16])
{
    if (buffer.size() < 16)
        return std::string_view::npos;
    for (std::size_t i = 0; i + 16 <= buffer.size(); ++i)
        if (std::memcmp(buffer.data() + i, guid, 16) == 0)
            return i;
    return std::string_view::npos;
}

bool ReadContentDescription(const std::vector<std::uint8_t>& buffer, SMusicTags* tags)
{
    const std::size_t at = FindGuid(buffer, kContentDescription);
    if (at == std::string_view::npos)
        return false;
    // The GUID, the 64-bit object size, then five 16-bit lengths.
    std::size_t pos = at + 16 + 8;
    if (pos + 10 > buffer.size())
        return false;
    std::uint16_t lengths[5];
    for (int i = 0; i < 5; ++i)
        lengths[i] = static_cast<std::uint16_t>(buffer[pos + 2 * i] | buffer[pos + 2 * i + 1] << 8);
    pos += 10;
    // Strings run to their terminating zero; the lengths only say which are present.
    std::string* targets[4] = {&tags->title, &tags->artist, nullptr, &tags->comment};
    const std::size_t limits[4] = {kLongText, kShortText, kLongText, kLongText};
    for (int i = 0; i < 4; ++i) {
        if (lengths[i] == 0)
            continue;
        if (!Utf16Text(buffer, pos, limits[i], targets[i], &pos))
            return false;
    }
    return true;
}

bool ReadExtendedDescription(const std::vector<std::uint8_t>& buffer, SMusicTags* tags)
{
    const std::size_t at = FindGuid(buffer, kExtendedDescription);
    if (at == std::string_view::npos)
        return false;
    bool genre = false, album = false, year = false;
    // The object size and the descriptor count are passed over; names are found by their "WM/".
    for (std::size_t pos = at + 16 + 10; pos + 6 <= buffer.size(); ++pos) {
        if (genre && album && year)
            return true;
        const std::uint8_t* p = buffer.data() + pos;
        if (!(p[0] == 'W' && p[1] == 0 && p[2] == 'M' && p[3] == 0 && p[4] == '/' && p[5] == 0))
            continue;
        std::string name;
        std::size_t nameEnd = 0;
        if (!Utf16Text(buffer, pos + 6, 64, &name, &nameEnd))
            return false;
        std::string* target = nullptr;
        std::size_t limit = kShortText;
        if (name == "Genre")
            target = &tags->genre, genre = true;
        else if (name == "AlbumTitle")
            target = &tags->album, album = true;
        else if (name == "Year")
            target = &tags->year, year = true, limit = kYearText;
        if (!target)
            continue;
        // The value type and the value length stand between the name and the value.
        std::size_t valueEnd = 0;
        if (!Utf16Text(buffer, nameEnd + 4, limit, target, &valueEnd))
            return false;
        pos = valueEnd - 1;
    }
    return genre && album && year;
}

} // namespace

const char* Id3v1GenreName(int number)
{
    return number >= 0 && number < static_cast<int>(kGenres.size()) ? kGenres[number] : nullptr;
}

int ReadId3v2Tag(CByteStream* stream, SMusicTags* tags)
{
    if (!stream || !tags || stream->Seek(0, 0) != 0)
        return 0;
    std::uint8_t header[10];
    if (!ReadExactly(stream, header, 10) || std::memcmp(header, "ID3", 3) != 0 || (header[3] != 3 && header[3] != 4))
        return 0;
    const bool v4 = header[3] == 4;
    std::int64_t remaining = Synchsafe32(header + 6);
    if (stream->GetSize() < remaining + 10)
        return 0;

    if (header[5] & 0x40) {
        std::uint8_t sizeBytes[4];
        if (!ReadExactly(stream, sizeBytes, 4))
            return 0;
        // Version 2.4 counts the size field in the extended header's size; 2.3 does not.
        const std::int64_t whole = v4 ? Synchsafe32(sizeBytes) : static_cast<std::int64_t>(BigEndian32(sizeBytes)) + 4;
        if (whole < 4 || whole > remaining)
            return 0;
        stream->Seek(whole - 4, 1);
        remaining -= whole;
    }

    // Only the head of a frame's body is kept: enough for a 30-character text behind a comment's
    // language and description, whatever size the frame claims.
    constexpr std::int64_t kBodyBytes = 1024;
    std::vector<char> body;
    while (remaining > 10) {
        std::uint8_t frame[10];
        if (!ReadExactly(stream, frame, 10))
            return 0;
        if (frame[0] == 0)
            break;
        const std::int64_t size = v4 ? Synchsafe32(frame + 4) : BigEndian32(frame + 4);
        if (size + 10 > remaining)
            return 0;
        const std::string_view id(reinterpret_cast<const char*>(frame), 4);
        std::string* target = nullptr;
        std::size_t limit = kShortText;
        if (id == "TIT2")
            target = &tags->title;
        else if (id == "TPE1")
            target = &tags->artist;
        else if (id == "TALB")
            target = &tags->album;
        else if (id == "TYER" || (v4 && (id == "TDRC" || (id == "TDRL" && tags->year.empty()))))
            target = &tags->year, limit = kYearText;
        else if (id == "TCON")
            target = &tags->genre;
        else if (id == "COMM")
            target = &tags->comment;
        const std::int64_t kept = target ? std::min(size, kBodyBytes) : 0;
        body.resize(static_cast<std::size_t>(kept));
        if (kept && !ReadExactly(stream, body.data(), static_cast<int>(kept)))
            return 0;
        if (stream->Seek(size - kept, 1) < 0)
            return 0;
        const std::string_view bytes(body.data(), body.size());
        const int encoding = bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
        if (id == "COMM") {
            // Encoding, a three-letter language, a short description, the text. The comment
            // without a description is the one shown; others only fill an empty comment.
            if (bytes.size() >= 4) {
                const std::size_t descriptionEnd = Id3TextEnd(bytes, encoding, 4);
                const std::size_t textStart = descriptionEnd + (IsWideEncoding(encoding) ? 2 : 1);
                if (textStart <= bytes.size() && (descriptionEnd == 4 || tags->comment.empty()))
                    tags->comment = Id3Text(bytes.substr(textStart), encoding, kShortText);
            }
        } else if (target && !bytes.empty()) {
            *target = Id3Text(bytes.substr(1), encoding, limit);
            if (target == &tags->genre)
                tags->genre = ResolveGenre(tags->genre);
        }
        remaining -= size + 10;
    }
    return 1;
}

int ReadId3v1Tag(CByteStream* stream, SMusicTags* tags)
{
    if (!stream || !tags)
        return 0;
    const std::int64_t size = stream->GetSize();
    std::uint8_t tag[128];
    if (size < 128 || stream->Seek(size - 128, 0) < 0 || !ReadExactly(stream, tag, 128) ||
        std::memcmp(tag, "TAG", 3) != 0)
        return 0;
    const auto field = [&](int offset, std::size_t length) {
        return TrimRight(Latin1Text(std::string_view(reinterpret_cast<const char*>(tag + offset), length), length));
    };
    tags->title = field(3, 30);
    tags->artist = field(33, 30);
    tags->album = field(63, 30);
    tags->year = field(93, 4);
    // Version 1.1 keeps a track number in byte 126 behind a zero in byte 125.
    tags->comment = field(97, tag[125] != 0 && tag[126] >= 0x20 ? 30 : 28);
    if (const char* genre = Id3v1GenreName(tag[127]))
        tags->genre = genre;
    return 1;
}

int ReadAsfDescriptions(CByteStream* stream, SMusicTags* tags)
{
    if (!stream || !tags || stream->Seek(0, 0) != 0)
        return 0;
    std::vector<std::uint8_t> buffer(kAsfWindow);
    const int got = stream->Read(buffer.data(), static_cast<int>(buffer.size()));
    // A file shorter than the window is searched as far as it goes.
    buffer.resize(static_cast<std::size_t>(std::max(got, 0)));
    ReadContentDescription(buffer, tags);
    return ReadExtendedDescription(buffer, tags) ? 1 : 0;
}
