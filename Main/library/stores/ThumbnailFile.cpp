#include "Main/library/stores/ThumbnailFile.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/util/MyError.h"
#include "Main/library/stores/ThumbnailItem.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kMagic[] = "Solvarin Thumbnail File .002";
constexpr int kHeaderSize = 256;
constexpr int kCountOffset = 256;
constexpr int kTableOffset = 260;
constexpr int kFullEntrySize = 12;
constexpr int kOffsetOnlyEntrySize = 4;
// Deleted entries a page gathers before it is rewritten without them.
constexpr int kCompactAfterDeletes = 50;
// Blocks are copied through a buffer of at most this size, whatever a block's length.
constexpr std::int64_t kCopyChunk = 1 << 20;
// Blocks up to this length are read whole into memory (a thumbnail is far smaller); a longer one,
// which only a damaged table names, is read from the file as the item asks.
constexpr std::int32_t kLargestBufferedBlock = 8 << 20;
// Read-write without creating: the runtime's own flags, not one of the four modes.
constexpr int kOpenExistingReadWrite = kRtBinary | kRtReadWrite;

std::int32_t GetI32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

void PutI32(std::uint8_t* p, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The header text up to its first NUL: the version is the number after its first ".".
int VersionOfHeader(const std::uint8_t* header, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(header);
    const char* end = static_cast<const char*>(std::memchr(text, '\0', size));
    std::size_t length = end ? static_cast<std::size_t>(end - text) : size;
    const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
    if (!dot)
        return -1;
    long version = 0;
    for (const char* p = dot + 1; p < text + length && *p >= '0' && *p <= '9' && version < INT_MAX / 10; ++p)
        version = version * 10 + (*p - '0');
    return static_cast<int>(version);
}

bool WriteMagic(CByteStream& stream)
{
    std::uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic - 1);
    return stream.Seek(0, 0) == 0 && stream.Write(header, kHeaderSize) == kHeaderSize;
}

std::unique_ptr<CByteStream> OpenFileStream(const std::string& path, int mode)
{
    auto stream = std::make_unique<CFileStream>(path.c_str(), mode);
    if (stream->GetHandle() <= 0)
        return nullptr;
    return stream;
}

} // namespace

std::string CThumbnailFile::PagePath(const char* storePath, int pageIndex, bool folderMode)
{
    std::string base = storePath ? storePath : "";
    char name[32];
    if (folderMode)
        std::snprintf(name, sizeof name, "/thumb%05d.tlb", pageIndex);
    else if (pageIndex == 0)
        std::snprintf(name, sizeof name, ".tlb");
    else
        std::snprintf(name, sizeof name, "_%d.tlb", pageIndex);
    return base + name;
}

CThumbnailFile::CThumbnailFile(const char* storePath, int pageIndex, bool folderMode, int capacity, bool readOnly,
                               bool create)
    : m_path(PagePath(storePath, pageIndex, folderMode)),
      m_entrySize(readOnly && !folderMode ? kOffsetOnlyEntrySize : kFullEntrySize),
      m_capacity(capacity > 0 ? capacity : 1),
      m_table(static_cast<std::size_t>(m_capacity), SEntry{0, 0, 0}),
      m_readOnly(readOnly)
{
    m_dataEnd = DataStart();
    if (!OpenStream(readOnly, create))
        return;

    // Header, count and table arrive in one read: a page switch costs one open, one read and the
    // size query.
    std::vector<std::uint8_t> front(static_cast<std::size_t>(DataStart()));
    int got = m_stream->Read(front.data(), static_cast<int>(front.size()));
    std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
    int version = have >= kHeaderSize ? VersionOfHeader(front.data(), kHeaderSize) : -1;
    if (version < 0) {
        // A file just made has no bytes yet; one with bytes but no header was damaged.
        m_damaged = have > 0;
        if (!readOnly)
            WriteMagic(*m_stream);
        version = 2;
    }
    m_version = version;
    if (folderMode && m_version < 2) {
        m_stream.reset();
        throw EMyUserDataError();
    }
    std::int64_t fileSize = m_stream->GetSize();
    // A page that was only just created has no count yet: it stays empty.
    if (have < kTableOffset || GetI32(front.data() + kCountOffset) < 0)
        return;
    LoadTable(front.data(), have, fileSize);
}

CThumbnailFile::~CThumbnailFile()
{
    Close();
}

bool CThumbnailFile::OpenStream(bool readOnly, bool create)
{
    // A pipe, a device or a folder in a page's place is no page, and is not opened: a pipe would
    // hold the first read for ever.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(m_path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // The reason the import reports.
        errno = std::filesystem::is_directory(status) ? EISDIR : ENXIO;
        return false;
    }
    int mode = readOnly ? eFileRead : create ? eFileReadWrite : kOpenExistingReadWrite;
    m_stream = OpenFileStream(m_path, mode);
    // A page left read-only by another program is made writable, as the system did before opening.
    if (!m_stream && !readOnly && PathExists(m_path.c_str()) && ClearReadOnly(m_path.c_str()))
        m_stream = OpenFileStream(m_path, mode);
    return m_stream != nullptr;
}

std::int64_t CThumbnailFile::DataStart() const
{
    return kTableOffset + std::int64_t{m_capacity} * m_entrySize;
}

void CThumbnailFile::LoadTable(const std::uint8_t* bytes, std::size_t size, std::int64_t fileSize)
{
    std::int32_t count = GetI32(bytes + kCountOffset);
    m_entryCount = std::min(count, m_capacity);
    // Entries beyond a short table read as free.
    std::size_t complete = (size - kTableOffset) / m_entrySize;
    if (complete < static_cast<std::size_t>(m_entryCount))
        m_damaged = true;
    std::int64_t dataStart = DataStart();
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(m_entryCount) && slot < complete; ++slot) {
        const std::uint8_t* p = bytes + kTableOffset + slot * m_entrySize;
        SEntry entry{GetI32(p), 0, 0};
        if (m_entrySize == kFullEntrySize) {
            entry.length = GetI32(p + 4);
            entry.deleted = GetI32(p + 8) != 0 ? 1 : 0;
        }
        if (entry.offset != 0) {
            // A block must lie inside the file, behind the table; one that does not is unreadable,
            // so it counts as deleted (or, without deleted marks, as a free slot).
            bool inside = entry.offset >= dataStart && entry.offset <= fileSize && entry.length >= 0 &&
                          entry.length <= fileSize - entry.offset;
            if (m_entrySize == kOffsetOnlyEntrySize && entry.offset >= fileSize)
                inside = false;
            if (!inside) {
                m_damaged = true;
                if (m_entrySize == kFullEntrySize)
                    entry.deleted = 1;
                else
                    entry.offset = 0;
            }
        }
        m_table[slot] = entry;
    }
    // Appending starts behind the table even when the file was cut inside it.
    m_dataEnd = std::max(fileSize, dataStart);
}

int CThumbnailFile::ReadHeader()
{
    if (!m_stream)
        return -1;
    std::uint8_t header[kHeaderSize];
    if (m_stream->Seek(0, 0) != 0 || m_stream->Read(header, kHeaderSize) != kHeaderSize)
        return -1;
    return VersionOfHeader(header, kHeaderSize);
}

int CThumbnailFile::Read(int slot, IThumbnailItem* item, bool /*alwaysSeek*/)
{
    if (!m_stream || !item || slot < 0 || slot >= m_entryCount)
        return 0;
    const SEntry& entry = m_table[static_cast<std::size_t>(slot)];
    if (entry.offset == 0 || entry.deleted)
        return 0;
    try {
        // A block of known length comes in one positioned read and the item reads it from memory:
        // one system call a thumbnail instead of one for each of the item's fields.
        if (entry.length > 0 && entry.length <= kLargestBufferedBlock) {
            if (m_readBuffer.size() < static_cast<std::size_t>(entry.length))
                m_readBuffer.resize(static_cast<std::size_t>(entry.length));
            const int handle = static_cast<int>(m_stream->GetHandle());
            if (RuntimeReadAt(handle, m_readBuffer.data(), static_cast<unsigned>(entry.length), entry.offset) !=
                entry.length)
                return 0;
            CMemoryStream block(m_readBuffer.data(), entry.length);
            return item->ReadThumbnail(&block);
        }
        // Tables without lengths (offsets alone) leave the item to read from the file. Every such
        // read seeks: continuing from the last read is safe only when that item consumed exactly
        // its block, which the page cannot see, and a seek costs less than finding out.
        if (m_stream->Seek(entry.offset, 0) != entry.offset)
            return 0;
        return item->ReadThumbnail(m_stream.get());
    } catch (...) {
        return 0;
    }
}

CThumbnailFile::eSlotState CThumbnailFile::SlotState(int slot) const
{
    if (!m_stream || slot < 0 || slot >= m_entryCount)
        return eSlotUnknown;
    const SEntry& entry = m_table[static_cast<std::size_t>(slot)];
    if (entry.deleted)
        return eSlotRemoved;
    return entry.offset != 0 ? eSlotLive : eSlotUnknown;
}

std::int64_t CThumbnailFile::BlockOffset(int slot) const
{
    if (!m_stream || slot < 0 || slot >= m_entryCount)
        return -1;
    const SEntry& entry = m_table[static_cast<std::size_t>(slot)];
    return entry.offset == 0 || entry.deleted ? -1 : entry.offset;
}

void CThumbnailFile::RetireAllSlots()
{
    if (!m_stream || m_readOnly || m_entrySize != kFullEntrySize)
        return;
    std::fill(m_table.begin(), m_table.end(), SEntry{0, 0, 1});
    m_entryCount = m_capacity;
    m_deletedCount = m_capacity;
    m_freeHint = -1;
    m_dirty = 1;
}

int CThumbnailFile::FirstFreeSlot()
{
    if (m_freeHint < 0)
        return m_entryCount;
    for (int slot = m_freeHint; slot < m_entryCount; ++slot) {
        if (m_table[static_cast<std::size_t>(slot)].offset == 0) {
            m_freeHint = slot + 1;
            return slot;
        }
    }
    m_freeHint = -1;
    return m_entryCount;
}

int CThumbnailFile::Add(IThumbnailItem* item)
{
    if (!m_stream || !item || m_readOnly)
        return -1;
    if (m_entryCount >= m_capacity || m_dataEnd >= INT32_MAX)
        return -2;
    int savedHint = m_freeHint;
    int slot = FirstFreeSlot();
    int length = -1;
    if (m_stream->Seek(m_dataEnd, 0) == m_dataEnd) {
        try {
            length = item->WriteThumbnail(m_stream.get());
        } catch (...) {
            length = -1;
        }
    }
    // A write that fell short (a full disk) must not become an entry: the position shows whether
    // the whole block reached the file.
    if (length < 0 || m_stream->Tell() != m_dataEnd + length) {
        m_freeHint = savedHint;
        return -1;
    }
    if (m_dataEnd + length > INT32_MAX) {
        // The offsets are 32-bit: this page can take no more.
        m_freeHint = savedHint;
        m_dataEnd = INT32_MAX;
        return -2;
    }
    m_table[static_cast<std::size_t>(slot)] = SEntry{static_cast<std::int32_t>(m_dataEnd), length, 0};
    m_dataEnd += length;
    m_dirty = 1;
    if (slot == m_entryCount)
        ++m_entryCount;
    return slot;
}

int CThumbnailFile::CountDeleted()
{
    if (m_deletedCount < 0) {
        m_deletedCount = 0;
        if (m_entrySize == kFullEntrySize)
            for (int slot = 0; slot < m_entryCount; ++slot)
                m_deletedCount += m_table[static_cast<std::size_t>(slot)].deleted ? 1 : 0;
    }
    return m_deletedCount;
}

int CThumbnailFile::Delete(int slot, bool compactionOn)
{
    if (slot < 0 || slot >= m_entryCount || m_entrySize != kFullEntrySize || m_readOnly)
        return 0;
    SEntry& entry = m_table[static_cast<std::size_t>(slot)];
    if (entry.deleted || entry.offset == 0)
        return 0;
    int deleted = CountDeleted() + 1;
    entry.deleted = 1;
    m_deletedCount = deleted;
    if (compactionOn && deleted >= kCompactAfterDeletes)
        Compact();
    if (m_freeHint < 0 || slot < m_freeHint)
        m_freeHint = slot;
    m_dirty = 1;
    return 1;
}

bool CThumbnailFile::CopyBlock(CByteStream* to, std::int64_t toOffset, CByteStream* from, std::int64_t fromOffset,
                               std::int64_t length)
{
    if (to->Seek(toOffset, 0) != toOffset || from->Seek(fromOffset, 0) != fromOffset)
        return false;
    std::size_t chunk = static_cast<std::size_t>(std::min(length, kCopyChunk));
    if (m_copyBuffer.size() < chunk)
        m_copyBuffer.resize(chunk);
    while (length > 0) {
        int n = static_cast<int>(std::min(length, kCopyChunk));
        if (from->Read(m_copyBuffer.data(), n) != n || to->Write(m_copyBuffer.data(), n) != n)
            return false;
        length -= n;
    }
    return true;
}

std::vector<std::uint8_t> CThumbnailFile::EncodeTable(const std::vector<SEntry>& table) const
{
    std::vector<std::uint8_t> bytes(4 + table.size() * m_entrySize);
    PutI32(bytes.data(), m_entryCount);
    std::uint8_t* p = bytes.data() + 4;
    for (const SEntry& entry : table) {
        PutI32(p, entry.offset);
        if (m_entrySize == kFullEntrySize) {
            PutI32(p + 4, entry.length);
            PutI32(p + 8, entry.deleted);
        }
        p += m_entrySize;
    }
    return bytes;
}

std::int64_t CThumbnailFile::WriteCompacted(const char* copyPath, std::vector<SEntry>& newTable)
{
    if (!m_stream)
        return -1;
    ClearReadOnly(copyPath);
    // Truncated: a copy left by an earlier failure must not leave its tail behind this one.
    std::unique_ptr<CByteStream> copy = OpenFileStream(copyPath, eFileCreate);
    if (!copy || !WriteMagic(*copy))
        return -1;
    newTable.assign(static_cast<std::size_t>(m_capacity), SEntry{0, 0, 0});
    std::int64_t position = DataStart();
    for (int slot = 0; slot < m_entryCount; ++slot) {
        const SEntry& entry = m_table[static_cast<std::size_t>(slot)];
        SEntry& moved = newTable[static_cast<std::size_t>(slot)];
        if (entry.deleted) {
            moved = SEntry{0, 0, 1};
        } else if (entry.offset == 0) {
            moved = SEntry{0, 0, 0};
        } else {
            if (entry.length > 0 && !CopyBlock(copy.get(), position, m_stream.get(), entry.offset, entry.length))
                return -1;
            moved = SEntry{static_cast<std::int32_t>(position), entry.length, 0};
            position += entry.length;
        }
    }
    std::vector<std::uint8_t> table = EncodeTable(newTable);
    if (copy->Seek(kCountOffset, 0) != kCountOffset ||
        copy->Write(table.data(), static_cast<int>(table.size())) != static_cast<int>(table.size()))
        return -1;
    return position;
}

int CThumbnailFile::Compact()
{
    if (!m_stream || m_readOnly || m_entrySize != kFullEntrySize)
        return 0;
    std::string copyPath = m_path + "_bck";
    std::vector<SEntry> newTable;
    std::int64_t end = WriteCompacted(copyPath.c_str(), newTable);
    // The copy replaces the page in one rename; until then the page stays as it was.
    if (end < 0 || !ReplaceFileSafely(m_path.c_str(), copyPath.c_str())) {
        DeleteFileAt(copyPath.c_str());
        return 0;
    }
    m_stream.reset();
    OpenStream(false, false);
    m_table = std::move(newTable);
    m_dirty = 0;
    m_deletedCount = 0;
    m_freeHint = 0;
    m_dataEnd = end;
    return 1;
}

int CThumbnailFile::TrimRemovedTail()
{
    if (!m_stream || m_readOnly || m_entrySize != kFullEntrySize)
        return 0;
    std::int64_t liveEnd = DataStart();
    for (int slot = 0; slot < m_entryCount; ++slot) {
        const SEntry& entry = m_table[static_cast<std::size_t>(slot)];
        if (entry.offset != 0 && !entry.deleted)
            liveEnd = std::max(liveEnd, std::int64_t{entry.offset} + entry.length);
    }
    const std::int64_t size = m_stream->GetSize();
    if (size <= liveEnd || RuntimeTruncate(static_cast<int>(m_stream->GetHandle()), liveEnd) != 0)
        return 0;
    for (int slot = 0; slot < m_entryCount; ++slot) {
        SEntry& entry = m_table[static_cast<std::size_t>(slot)];
        // An entry must not name bytes the file no longer has: the next load would call the page
        // damaged.
        if (entry.deleted && entry.offset >= liveEnd)
            entry = SEntry{0, 0, 1};
    }
    m_dataEnd = liveEnd;
    m_freeHint = 0;
    m_dirty = 1;
    return 1;
}

int CThumbnailFile::Finish()
{
    if (!m_stream)
        return PathExists(m_path.c_str()) ? 1 : 0;
    int deleted = CountDeleted();
    if (m_entryCount > 0 && deleted == 0)
        return 1;
    if (m_entryCount == 0 || deleted >= m_entryCount) {
        m_stream.reset();
        m_dirty = 0;
        DeleteFileAt(m_path.c_str());
        return 0;
    }
    Compact();
    return 1;
}

int CThumbnailFile::Close()
{
    int result = 1;
    if (m_stream && m_dirty && !m_readOnly) {
        std::vector<std::uint8_t> table = EncodeTable(m_table);
        result = m_stream->Seek(kCountOffset, 0) == kCountOffset &&
                 m_stream->Write(table.data(), static_cast<int>(table.size())) == static_cast<int>(table.size());
        m_dirty = 0;
    }
    m_stream.reset();
    return result;
}
