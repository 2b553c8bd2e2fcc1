/*
 * Keeps a list of records in memory, each tying a path of field and tag pairs to a layout, a
 * template and an edge value, and moves the list to and from a little-endian file. Load fills the
 * list from the file, Store and Find work on memory alone, and Save writes out what Serialize
 * builds, so a stored change reaches the disk only through Save. Lookups go through FindRecord, a
 * linear search for the exact path, and pairs are built by MakePair so that stored and searched
 * values compare alike.
 */
#include "Main/library/tree/ActiveAlbumList.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/LittleEndian.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/io/Trace.h"

#include "Platform/base/FileSystem.h"

namespace {

constexpr char kFileName[] = "Active.abm";
// A record without pairs: the pair count and the three values.
constexpr std::int64_t kMinRecordBytes = 16;
// Field and tag take four bytes each in the file, though only 16 bits of each are kept in memory.
constexpr std::int64_t kPairBytes = 8;
// Bytes the file may hold after its last record.
constexpr std::int64_t kMostTrailingBytes = 64 * 1024;

bool ReadI32(CByteStream& in, std::int32_t& value)
{
    std::uint8_t bytes[4];
    if (in.Read(bytes, 4) != 4)
        return false;
    value = static_cast<std::int32_t>(GetLittleU32(bytes));
    return true;
}

// Keeps the low 16 bits: a tag of -1 becomes 65535, is saved as four bytes holding 65535 and reads
// back the same.
CActiveAlbumRecord::Pair MakePair(int field, int tag)
{
    return {static_cast<std::uint16_t>(field), static_cast<std::uint16_t>(tag)};
}

} // namespace

CActiveAlbumList::CActiveAlbumList(const char* path) : m_path(path ? path : "")
{
}

void CActiveAlbumList::SetPath(const char* path)
{
    m_path = path ? path : "";
}

// Answers 0 when the file can't be opened or its count is bad, leaving the earlier list in place.
// Past that point the list is replaced, and a 0 for a cut or damaged record still leaves the
// records read before it.
int CActiveAlbumList::Load()
{
    CBufferedReadStream in(m_path.c_str());
    if (in.GetHandle() <= 0)
        return 0;
    std::int32_t count = 0;
    if (!ReadI32(in, count) || count < 0)
        return 0;
    Clear();
    for (std::int32_t r = 0; r < count; ++r) {
        // A count beyond the bytes left cannot be met; what is there is still read.
        std::int32_t pairs = 0;
        if (!ReadI32(in, pairs) || pairs < 0)
            return 0;
        // Checked in 64 bits before the buffers are sized, so a damaged pair count can't ask for
        // huge memory. Two pairs need 2 * 8 + 12 = 28 more bytes.
        std::int64_t left = in.GetSize() - in.Tell();
        if (pairs * kPairBytes + (kMinRecordBytes - 4) > left)
            return 0;
        CActiveAlbumRecord record;
        record.path.resize(static_cast<std::size_t>(pairs));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pairs * kPairBytes + 12));
        if (in.Read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            return 0;
        const std::uint8_t* p = bytes.data();
        for (auto& pair : record.path) {
            pair = MakePair(GetLittleU16(p), GetLittleU16(p + 4));
            p += kPairBytes;
        }
        record.layout = static_cast<std::int32_t>(GetLittleU32(p));
        record.albumTemplate = static_cast<std::int32_t>(GetLittleU32(p + 4));
        record.albumEdge = static_cast<std::int32_t>(GetLittleU32(p + 8));
        m_records.push_back(std::move(record));
    }
    // A file far larger than its records is none this program wrote (a disk's damage, or a sparse
    // giant that a backup would copy for minutes): the views start empty.
    if (in.GetSize() - in.Tell() > kMostTrailingBytes) {
        TraceMessage(0, "Active.abm not used: it is far larger than its records\n");
        Clear();
        return 0;
    }
    return 1;
}

// With a folder the list goes to a file of the fixed name inside it, otherwise to the list's own
// path, which stays unchanged either way.
int CActiveAlbumList::Save(const char* folder) const
{
    std::string target = m_path;
    if (folder)
        CombinePath(target, folder, kFileName);
    const std::string out = Serialize();
    ClearReadOnly(target.c_str());
    return WriteFileAtomically(target.c_str(), out) ? 1 : 0;
}

std::string CActiveAlbumList::Serialize() const
{
    std::string out;
    AppendLittleU32(out, static_cast<std::uint32_t>(m_records.size()));
    for (const CActiveAlbumRecord& record : m_records) {
        AppendLittleU32(out, static_cast<std::uint32_t>(record.path.size()));
        for (const auto& pair : record.path) {
            AppendLittleU32(out, pair.field);
            AppendLittleU32(out, pair.tag);
        }
        AppendLittleU32(out, static_cast<std::uint32_t>(record.layout));
        AppendLittleU32(out, static_cast<std::uint32_t>(record.albumTemplate));
        AppendLittleU32(out, static_cast<std::uint32_t>(record.albumEdge));
    }
    return out;
}

// Pairs must match in number and order; an empty path (n of 0, arrays may be null) is a valid key.
// The first match wins if a loaded file repeats a path. The pointer leads into the vector, so
// adding or clearing records invalidates it.
CActiveAlbumRecord* CActiveAlbumList::FindRecord(int n, const int* fields, const int* tags) const
{
    if (n < 0 || (n > 0 && (!fields || !tags)))
        return nullptr;
    for (const CActiveAlbumRecord& record : m_records) {
        if (record.path.size() != static_cast<std::size_t>(n))
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = record.path[static_cast<std::size_t>(i)] == MakePair(fields[i], tags[i]);
        if (same)
            return const_cast<CActiveAlbumRecord*>(&record);
    }
    return nullptr;
}

void CActiveAlbumList::Store(int n, const int* fields, const int* tags, int layout, int albumTemplate, int albumEdge)
{
    // FindRecord answers null for bad arguments too, which would otherwise be taken here for a new
    // path.
    if (n < 0 || (n > 0 && (!fields || !tags)))
        return;
    CActiveAlbumRecord* record = FindRecord(n, fields, tags);
    if (!record) {
        CActiveAlbumRecord added;
        for (int i = 0; i < n; ++i)
            added.path.push_back(MakePair(fields[i], tags[i]));
        m_records.push_back(std::move(added));
        // Taken after the push, which may move the records.
        record = &m_records.back();
    }
    record->layout = layout;
    record->albumTemplate = albumTemplate;
    record->albumEdge = albumEdge;
}

// On 0 the outputs are left untouched, so callers can preset defaults; a null output is skipped.
int CActiveAlbumList::Find(int n, const int* fields, const int* tags, int* layout, int* albumTemplate,
                           int* albumEdge) const
{
    const CActiveAlbumRecord* record = FindRecord(n, fields, tags);
    if (!record)
        return 0;
    if (layout)
        *layout = record->layout;
    if (albumTemplate)
        *albumTemplate = record->albumTemplate;
    if (albumEdge)
        *albumEdge = record->albumEdge;
    return 1;
}

void CActiveAlbumList::Clear()
{
    m_records.clear();
}
