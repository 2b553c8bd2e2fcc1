/*
 * Moves one media record between memory and its stored bytes and guards the changes made to it in
 * between. Reading goes front to back through the head, the values, the flags and the file
 * information, and raises an error at the first part that is short or out of range. Writing
 * appends the same parts in the same order, so a change to one side needs the same change to the
 * other. Values are addressed by column position, and matching finds that position from a field id
 * first.
 */
#include "Main/library/database/MediaRecord.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/LittleEndian.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/DamagedFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr int kVersion10 = 1;
constexpr std::uint32_t kMaxKind = 255;
// Kind, three store indexes and the value count.
constexpr int kHeadBytes = 20;

// The tags are copied as one block between the vector and the stored bytes, so another byte order
// would swap each of them.
static_assert(std::endian::native == std::endian::little, "record values are read and written in memory order");

[[noreturn]] void Damaged(CByteStream* stream, const char* reason)
{
    RaiseDamagedFile("Media.hmd", stream->Tell(), reason);
}

} // namespace

CMediaRecord::CMediaRecord(int valueCount) : values(static_cast<std::size_t>(valueCount > 0 ? valueCount : 0), kNoValue)
{
}

void CMediaRecord::Read(CByteStream* stream, int version, int columnCount)
{
    std::uint8_t head[kHeadBytes];
    if (stream->Read(head, kHeadBytes) != kHeadBytes)
        Damaged(stream, "a record is cut short");
    kind = GetLittleU32(head);
    if (kind > kMaxKind)
        Damaged(stream, "a record's kind is above 255");
    thumbnailIndex = static_cast<std::int32_t>(GetLittleU32(head + 4));
    largeThumbnailIndex = static_cast<std::int32_t>(GetLittleU32(head + 8));
    faceIndex = static_cast<std::int32_t>(GetLittleU32(head + 12));
    // Kept signed so that a stored count of 0x80000000 or more turns negative and is refused
    // before it sizes the read.
    auto count = static_cast<std::int32_t>(GetLittleU32(head + 16));
    // Every column has a value in every record: more values than columns would belong to no field.
    if (count < 0 || count > columnCount)
        Damaged(stream, "a record's value count does not fit the columns");

    // Sized by the table's columns, not by the stored count: with 5 columns and a count of 3, six
    // bytes fill the first three values and the last two stay 0xFFFF.
    values.assign(static_cast<std::size_t>(columnCount), kNoValue);
    int valueBytes = 2 * count;
    if (valueBytes > 0 && stream->Read(values.data(), valueBytes) != valueBytes)
        Damaged(stream, "a record's values are cut short");
    // Cleared first because version 1.0 stores no flags, and a record read a second time would
    // otherwise keep its old ones.
    flags = 0;
    if (version != kVersion10) {
        std::uint8_t stored[4];
        if (stream->Read(stored, 4) != 4)
            Damaged(stream, "a record's flags are cut short");
        flags = GetLittleU32(stored);
    }
    if (info.Read(stream, version) < 0)
        Damaged(stream, "a record's file information is cut short");
    // Set last, so a new record whose reading raised an error stays not valid.
    valid = 1;
}

void CMediaRecord::Write(std::string& out, int portable, int folderColumn) const
{
    AppendLittleU32(out, kind);
    AppendLittleU32(out, static_cast<std::uint32_t>(thumbnailIndex));
    AppendLittleU32(out, static_cast<std::uint32_t>(largeThumbnailIndex));
    AppendLittleU32(out, static_cast<std::uint32_t>(faceIndex));
    AppendLittleU32(out, static_cast<std::uint32_t>(values.size()));
    // An offset, not a pointer, because the append may move the string's buffer; the string may
    // already hold earlier data.
    std::size_t at = out.size();
    out.append(values.size() * 2, '\0');
    if (!values.empty())
        std::memcpy(out.data() + at, values.data(), values.size() * 2);
    // Patches the output, not the record: folder column 2 overwrites bytes 4 and 5 of the values
    // with 0xFF, which read back as "no value".
    if (portable && folderColumn >= 0 && static_cast<std::size_t>(folderColumn) < values.size()) {
        std::size_t folder = at + 2 * static_cast<std::size_t>(folderColumn);
        out[folder] = out[folder + 1] = static_cast<char>(0xFF);
    }
    AppendLittleU32(out, flags);
    info.AppendTo(out, portable);
}

bool CMediaRecord::PathFits(int portable) const
{
    // The portable form stores only the last folder and the file name, so a path too long in full
    // can still fit there.
    std::size_t length = portable ? std::strlen(FindParentAndFileName(info.path.c_str())) : info.path.size();
    return length <= static_cast<std::size_t>(kMaxStoredPath);
}

int CMediaRecord::GetValue(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= values.size())
        return -1;
    return values[static_cast<std::size_t>(column)];
}

void CMediaRecord::SetValue(int column, std::uint16_t value)
{
    if (column >= 0 && static_cast<std::size_t>(column) < values.size())
        values[static_cast<std::size_t>(column)] = value;
}

// All fields must match, so an empty list gives 1. A field without a column leaves the position at
// -1, which GetValue answers with -1, and the match fails. A tag of "no value" is 65535 here and
// is compared like any other tag.
int CMediaRecord::MatchValues(const std::int16_t* columns, int columnCount, int n, const int* fields,
                              const std::uint16_t* wanted, const std::uint8_t* allowTables) const
{
    for (int i = 0; i < n; ++i) {
        int column = -1;
        for (int c = 0; c < columnCount; ++c)
            if (columns[c] == fields[i]) {
                column = c;
                break;
            }
        int value = GetValue(column);
        if (value < 0)
            return 0;
        // Each field has its own table of 65536 bytes: tag 5 of the second field is byte 65541.
        bool allowed = allowTables && allowTables[static_cast<std::size_t>(i) * 65536 + static_cast<std::size_t>(value)];
        if (value != wanted[i] && !allowed)
            return 0;
    }
    return 1;
}

void CMediaRecord::SetHidden(int hidden)
{
    // Changes the hidden bit alone, so the upright flag survives: flags 3 become 2 when the media
    // is shown again.
    flags = hidden ? (flags | kHiddenFlag) : (flags & ~kHiddenFlag);
}

void CMediaRecord::SetTimes(std::int32_t rangeStart, std::int32_t rangeLength, std::int32_t fileLength,
                            std::int32_t pictureOffset)
{
    if (rangeStart >= 0)
        info.rangeStart = rangeStart;
    if (rangeLength >= 0)
        info.rangeLength = rangeLength;
    if (pictureOffset >= 0)
        info.pictureOffset = pictureOffset;
    if (fileLength > 0)
        info.fileLength = fileLength;
}

void CMediaRecord::SetDimensions(int width, int height)
{
    // Capped before narrowing: a width of 70000 is kept as 65535 instead of wrapping to 4464.
    if (width > 0)
        info.width = static_cast<std::uint16_t>(std::min(width, 0xFFFF));
    if (height > 0)
        info.height = static_cast<std::uint16_t>(std::min(height, 0xFFFF));
}

void CMediaRecord::SetFileSize(std::int64_t size)
{
    info.size = size;
}

void CMediaRecord::SetModifiedTime(const FILETIME& time)
{
    // Both halves are tested because a real time can have a low half of 0.
    if (time.dwLowDateTime || time.dwHighDateTime)
        info.modificationTime = time;
}

void CMediaRecord::SetFrameRate(std::int32_t rate)
{
    // Taken without a check, since -1 is itself a frame rate value, the one an empty record starts
    // with.
    info.frameRate = rate;
}
