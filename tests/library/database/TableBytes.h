/*
 * Builds complete table files in memory as strings of bytes, from plain structs that a test fills
 * in. CBytes appends the primitive values; the functions for a file info, a record and a whole
 * table nest on top of it, and the version argument selects the header text and the parts that
 * differ between 1.0 and 1.1. Counts, slots and links are written as given, without checks, so a
 * test can also describe a damaged file. The last helper feeds shortened copies of such a file to
 * a loader and expects each one to be refused.
 */
#pragma once

// Media.hmd and Tag.tab built byte by byte from their documented layouts, independently of the
// library's writers, so that tests can compare what the writers produce with what they should.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace table_bytes {

// These values just select a layout and are never written; in the file the version shows in the
// header text.
constexpr int kVersion10 = 1;
constexpr int kVersion11 = 2;
constexpr std::uint16_t kNone = 0xFFFF;

// Append-only buffer whose methods return the object itself, so the order of a call chain is the
// order of the bytes in the file.
class CBytes
{
public:
    CBytes& U8(unsigned v)
    {
        s += static_cast<char>(v & 0xFF);
        return *this;
    }
    // Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Higher bits are
    // dropped, so 65536 is written as 0.
    CBytes& U16(unsigned v) { return U8(v).U8(v >> 8); }
    CBytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // The cast keeps the bit pattern: -1 becomes four FF bytes.
    CBytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    CBytes& Raw(const std::string& bytes)
    {
        s += bytes;
        return *this;
    }
    // The text in a field of n bytes, zero-padded.
    CBytes& Fixed(const std::string& text, std::size_t n)
    {
        // A text of n bytes or more fills the field completely and leaves no terminating zero.
        s += text.substr(0, n);
        // Taking the smaller size keeps the unsigned subtraction from wrapping when the text is
        // longer than the field. "abc" in 5 bytes gets 2 zeros.
        s.append(n - std::min(n, text.size()), '\0');
        return *this;
    }
    // The count includes the terminating zero, which keeps an absent text (count 0) apart from an
    // empty one (count 1, then the zero). "abc" gives 04 00, the letters and 00. The count has 16
    // bits, so a text must stay below 65535 bytes.
    CBytes& Counted(const std::optional<std::string>& text)
    {
        if (!text)
            return U16(0);
        return U16(static_cast<unsigned>(text->size() + 1)).Raw(*text).U8(0);
    }

    std::string s;
};

// ---- Media.hmd ----

struct SFileInfo
{
    std::string path = "/photos/a.jpg";
    std::uint32_t size = 1234;
    std::uint32_t times[6] = {1, 2, 3, 4, 5, 6};
    std::int32_t ranges[4] = {0, 0, 0, 0};
    std::uint16_t width = 640;
    std::uint16_t height = 480;
    std::optional<std::string> title;
    std::optional<std::string> comment;
    std::optional<std::string> keywords;
    // Version 1.1 only.
    std::uint16_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint8_t audioType = 0;
    std::uint16_t frameRate = 0xFFFF;
    // 18 IPTC texts when present.
    std::optional<std::vector<std::optional<std::string>>> iptc;
};

inline std::string FileInfoBytes(int version, const SFileInfo& info)
{
    CBytes b;
    // The part up to the height takes 260 + 4 + 24 + 16 + 4 = 308 bytes in both versions; the
    // layouts part after it.
    b.Fixed(info.path, 260).U32(info.size);
    for (std::uint32_t t : info.times)
        b.U32(t);
    for (std::int32_t r : info.ranges)
        b.I32(r);
    b.U16(info.width).U16(info.height);
    // Eight filler bytes that version 1.1 lacks. They are not zero, so a reader that failed to
    // skip them would take 0x5A5A as the title's length.
    if (version == kVersion10)
        b.Raw(std::string(8, '\x5A'));
    b.Counted(info.title).Counted(info.comment).Counted(info.keywords);
    if (version == kVersion11)
        b.U16(info.sampleRate).U16(info.channels).U16(info.bits).U8(info.audioType).U16(info.frameRate);
    // The flag byte is followed by the texts without a count, so the vector must hold exactly as
    // many entries as the reader expects.
    b.U8(info.iptc ? 1 : 0);
    if (info.iptc)
        for (const auto& text : *info.iptc)
            b.Counted(text);
    return b.s;
}

struct SRecord
{
    std::uint32_t kind = 0;
    std::int32_t thumbnail = -1;
    std::int32_t largeThumbnail = -1;
    std::int32_t face = -1;
    std::vector<std::uint16_t> values;
    // Version 1.1 only.
    std::uint32_t flags = 0;
    SFileInfo info;
};

inline std::string RecordBytes(int version, const SRecord& r)
{
    CBytes b;
    // The number of values comes before the values, as 32 bits although each value has 16.
    b.U32(r.kind).I32(r.thumbnail).I32(r.largeThumbnail).I32(r.face).I32(static_cast<std::int32_t>(r.values.size()));
    for (std::uint16_t v : r.values)
        b.U16(v);
    if (version == kVersion11)
        b.U32(r.flags);
    return b.s + FileInfoBytes(version, r.info);
}

inline std::string MediaHeader(int version)
{
    return CBytes().Fixed(version == kVersion10 ? "Avren 1.0 media tag file" : "Avren 1.1 media tag file", 256).s;
}

// Slots without a record get the marker 0.
inline std::string MediaTableBytes(int version, const std::vector<std::int16_t>& columns,
                                   const std::vector<std::optional<SRecord>>& slots, std::uint32_t portable = 0)
{
    CBytes b;
    // The column list is announced twice, by its count and by its size in bytes: 3 columns give 3
    // and then 6.
    b.Raw(MediaHeader(version))
        .U16(static_cast<unsigned>(columns.size()))
        .U32(static_cast<std::uint32_t>(2 * columns.size()))
        .U32(static_cast<std::uint32_t>(slots.size()));
    for (std::int16_t c : columns)
        b.U16(static_cast<std::uint16_t>(c));
    b.U32(portable);
    for (const auto& slot : slots) {
        // An empty slot takes this one byte but still counts as a slot, so later records keep
        // their numbers.
        b.U8(slot ? 1 : 0);
        if (slot)
            b.Raw(RecordBytes(version, *slot));
    }
    return b.s;
}

// ---- Tag.tab ----

struct STag
{
    // The position in which the tag is written. The index below is what the tag says of itself,
    // and the links use that number; the two may differ.
    int slot;
    std::string name;
    std::uint16_t index;
    std::uint16_t parent = kNone;
    std::uint16_t next = kNone;
    std::uint16_t child = kNone;
};

struct SField
{
    int slot;
    std::string name;
    std::uint32_t flags = 0;
    std::uint16_t first = kNone;
    // The number of slots written, used or not; a tag whose slot is not below it is left out of
    // the bytes.
    int tagSlots = 0;
    std::vector<STag> tags;
};

inline std::string TagHeader(int version)
{
    return CBytes().Fixed(version == kVersion10 ? "Avren 1.0 tag table file" : "Avren 1.1 tag table file", 256).s;
}

// Fields without icons; version 1.1 gets the role table (the identity when none is given).
inline std::string TagTableBytes(int version, int fieldCount, int fieldSlots, const std::vector<SField>& fields,
                                 const std::optional<std::array<int, 256>>& roles = std::nullopt)
{
    CBytes b;
    // The field count is written as given and not taken from the list, so it can disagree with it.
    // The first slot marker follows at 256 + 2 + 2 = 260.
    b.Raw(TagHeader(version)).U16(static_cast<unsigned>(fieldCount)).U16(static_cast<unsigned>(fieldSlots));
    for (int i = 0; i < fieldSlots; ++i) {
        const SField* field = nullptr;
        // Slots are written in ascending order whatever the order of the list; if two fields name
        // one slot, the later one wins.
        for (const SField& f : fields)
            if (f.slot == i)
                field = &f;
        b.U8(field ? 1 : 0);
        if (!field)
            continue;
        b.Fixed(field->name, 256).U16(0).U16(static_cast<unsigned>(field->tagSlots)).U32(field->flags).U16(field->first);
        for (int j = 0; j < field->tagSlots; ++j) {
            const STag* tag = nullptr;
            for (const STag& t : field->tags)
                if (t.slot == j)
                    tag = &t;
            b.U8(tag ? 1 : 0);
            // A tag takes 256 + 4 + 5 * 2 = 270 bytes after its marker.
            if (tag)
                b.Fixed(tag->name, 256).U32(0).U16(tag->index).U16(tag->parent).U16(tag->next).U16(tag->child).U16(0);
        }
    }
    // The table adds 256 * 4 = 1024 bytes at the end of the file; for version 1.0, roles passed in
    // are ignored.
    if (version == kVersion11)
        for (int r = 0; r < 256; ++r)
            b.I32(roles ? (*roles)[static_cast<std::size_t>(r)] : r);
    return b.s;
}

// Every head of a whole file shorter than the file, written and loaded (every `step` bytes after the
// first 600), must be refused with the exception E.
template <class E>
void ExpectEveryCutRefused(const std::string& whole, const std::function<void(const std::string&)>& writeAndLoad,
                           std::size_t step = 1)
{
    // The whole file itself is not tried. With a step of 7 the cuts run 598, 599, 600, 607, 614.
    for (std::size_t n = 0; n < whole.size(); n += n < 600 ? 1 : step) {
        try {
            writeAndLoad(whole.substr(0, n));
            // Reached when nothing was thrown. The failure does not end the loop, so one run
            // reports every accepted cut, whereas an exception of another type leaves the
            // function.
            ADD_FAILURE() << "a file cut at " << n << " of " << whole.size() << " bytes was accepted";
        } catch (const E&) {
        }
    }
}

} // namespace table_bytes
