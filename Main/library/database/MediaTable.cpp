/*
 * Keeps the library's media records in numbered slots and moves them between memory and Media.hmd.
 * Load builds new records, columns and path map in locals and swaps them in once the whole file
 * has been accepted; Save flushes the thumbnail store, then has Serialize pass blocks to an atomic
 * file writer. The editing methods must keep four things in step: the slot array, the path map,
 * the column list with its field-to-column lookup, and the free-slot hint. A slot number doubles
 * as the media id, so a removal leaves a hole that AddRecord fills later.
 */
#include "Main/library/database/MediaTable.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/LittleEndian.h"
#include "Main/core/text/StringMap.h"
#include "Main/core/io/Trace.h"
#include "Main/library/database/DamagedFile.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailStore.h"

#include "Platform/base/AtomicFileWriter.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kHeaderSize = 256;
constexpr char kMagic10[] = "Avren 1.0 media tag file";
constexpr char kMagic11[] = "Avren 1.1 media tag file";
constexpr int kVersion10 = 1;
constexpr int kVersion11 = 2;
constexpr std::uint16_t kBadColumnCount = 0xFFFF;
constexpr int kInitialSlots = 1000;
// Each stored slot takes at least its marker byte.
constexpr int kMinSlotBytes = 1;
// The fewest bytes a stored record takes: marker, head, path field and size.
constexpr std::int64_t kMinRecordBytes = 1 + 20 + CMediaFileInfo::kPathField + 4;
// The highest slot the record array takes.
constexpr std::uint32_t kMaxSlots = 1u << 26;
// Bytes the file may hold after its last record.
constexpr std::int64_t kMostTrailingBytes = 64 * 1024;
// Bytes of a record without values or texts, for the size estimate of a save.
constexpr std::size_t kRecordEstimate = 1 + 24 + CMediaFileInfo::kPathField + 64;

// Load reads the i16 field ids straight into a vector without swapping bytes, which gives the
// right numbers just on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the column list is read in memory order");

// Does not return, so the checks that call it need no exit of their own. The position reported is
// where the stream stands after the failed read or check.
[[noreturn]] void Damaged(CByteStream& in, const char* reason)
{
    RaiseDamagedFile("Media.hmd", in.Tell(), reason);
}

// A short read counts as damage, not as a normal end of file, so callers may use the whole buffer
// without looking at a byte count.
void ReadExact(CByteStream& in, void* buffer, int count, const char* what)
{
    if (in.Read(buffer, count) != count)
        Damaged(in, what);
}

// The header's text up to its first zero byte names the version: 1 (1.0), 2 (1.1) or 0.
int VersionOfHeader(const char* header)
{
    // The bound keeps a header without a zero byte from being read past its end. The whole text is
    // then compared, so a known name followed by one more character gives 0.
    std::size_t length = strnlen(header, kHeaderSize);
    std::string_view text(header, length);
    if (text == kMagic10)
        return kVersion10;
    if (text == kMagic11)
        return kVersion11;
    return 0;
}

// Keeps the slash: "lib/Media.hmd" gives "lib/". A bare "Media.hmd" gives an empty string, so what
// is appended to it stays a relative path.
std::string FolderWithSlash(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Adds a slash just where one is lacking: "out" and "out/" both give "out/Media.hmd". An empty
// folder gives the bare name, not a path from the root.
std::string JoinFolder(const char* folder, const char* name)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

} // namespace

// The field lookup gets its full 256 entries here and is only refilled later, never resized, so
// GetColumnOf can index it for any field 0-255 even before a column exists.
CMediaTable::CMediaTable(const char* path, CThumbnailStore* thumbnails, const char* mediaFolder)
    : m_path(path ? path : ""),
      m_columnOf(kColumnRoom, -1),
      m_records(std::make_unique<CPointerArray<CMediaRecord>>(kInitialSlots, true)),
      m_pathMap(std::make_unique<CStringMap>(true)),
      m_mediaFolder(mediaFolder ? mediaFolder : ""),
      m_portable(mediaFolder ? 1 : 0),
      m_thumbnails(thumbnails)
{
}

// Defined here because the header only declares the record and map classes, and unique_ptr needs
// their complete types to destroy them.
CMediaTable::~CMediaTable() = default;

int CMediaTable::Load()
{
    CBufferedReadStream in(m_path.c_str());
    if (in.GetHandle() <= 0)
        return 0;
    char header[kHeaderSize];
    ReadExact(in, header, kHeaderSize, "the header is cut short");
    int version = VersionOfHeader(header);
    if (!version)
        Damaged(in, "the header names no known version");

    // Ten bytes hold the column count at 0, the value size at 2 and the slot count at 6. They are
    // picked out by offset because a struct of these fields could get padding after the u16.
    std::uint8_t counts[10];
    ReadExact(in, counts, sizeof counts, "the counts are cut short");
    std::uint16_t columnCount = static_cast<std::uint16_t>(counts[0] | counts[1] << 8);
    if (columnCount == kBadColumnCount || columnCount > kColumnRoom)
        Damaged(in, "the column count is beyond the column list");
    // The value size only repeats 2 x C; it is made again from the columns.
    std::uint32_t slotCount = GetLittleU32(counts + 6);
    std::vector<std::int16_t> columns(columnCount);
    if (columnCount)
        ReadExact(in, columns.data(), 2 * columnCount, "the column list is cut short");
    std::uint8_t portableField[4];
    ReadExact(in, portableField, 4, "the portable flag is cut short");
    int portable = GetLittleU32(portableField) ? 1 : 0;
    std::int64_t left = in.GetSize() - in.Tell();
    // The product is taken in 64 bits, so a count near 2^32 cannot wrap. A file that claims 5000
    // slots with 4000 bytes left is refused here, before room is reserved for them.
    if (static_cast<std::int64_t>(slotCount) * kMinSlotBytes > left)
        Damaged(in, "the record slot count is beyond the file");

    // Worked out in a local, so that a file found damaged further on leaves the member as it was.
    std::string mediaFolder = m_mediaFolder;
    if (portable && mediaFolder.empty())
        mediaFolder = FolderWithSlash(m_path) + "Medias/";
    // The records are read first and the slot array made once, as large as it used to grow 750
    // slots at a time (so the slot count a save writes stays what it was): grown step by step it
    // was copied over a hundred times for a large library.
    constexpr std::int64_t kStep = 3 * kInitialSlots / 4;
    std::int64_t stepped = kInitialSlots;
    std::vector<std::pair<std::int32_t, std::unique_ptr<CMediaRecord>>> read;
    // Reserves for the claimed slots or for the records the remaining bytes could hold, whichever
    // is fewer, so a long run of empty slots does not cost room for records that cannot be there.
    read.reserve(static_cast<std::size_t>(std::min<std::int64_t>(slotCount, left / kMinRecordBytes + 1)));
    auto pathMap = std::make_unique<CStringMap>(true);
    // The records' own paths, which stay in place while the table is read.
    std::vector<std::pair<std::string_view, std::int32_t>> paths;
    paths.reserve(read.capacity());
    for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
        std::uint8_t marker;
        ReadExact(in, &marker, 1, "a record marker is cut short");
        // An empty slot is its marker byte alone, so the next byte read is already the next slot's
        // marker. The slot number still advances, which keeps the ids of later records.
        if (marker != 1)
            continue;
        auto record = std::make_unique<CMediaRecord>();
        record->Read(&in, version, columnCount);
        // The folder is put in front as it stands, with no slash added, so a media folder given to
        // the constructor must bring its own. This has to happen before the path is listed below,
        // since changing the string would leave the view stale.
        if (portable)
            record->info.path = mediaFolder + record->info.path;
        if (slot > kMaxSlots)
            Damaged(in, "a record lies beyond the slots a table can hold");
        // Slot 1000 raises the size from 1000 to 1750. After a long gap one step is not enough:
        // slot 5000 met at size 1000 gives max(1750, 5001) = 5001.
        if (slot >= stepped)
            stepped = std::max<std::int64_t>(stepped + kStep, std::int64_t{slot} + 1);
        // The view points into the record's own string. The record is on the heap, so moving its
        // unique_ptr into the vector, or the vector growing, leaves the view valid.
        paths.emplace_back(record->info.path, static_cast<std::int32_t>(slot));
        read.emplace_back(static_cast<std::int32_t>(slot), std::move(record));
    }
    // A file far larger than its records is none this program wrote (a disk's damage, or a sparse
    // giant that a backup would copy for minutes).
    if (in.GetSize() - in.Tell() > kMostTrailingBytes)
        Damaged(in, "it is far larger than its records");
    auto records = std::make_unique<CPointerArray<CMediaRecord>>(static_cast<int>(stepped), true);
    records->growth = static_cast<std::int32_t>(kStep);
    for (auto& [slot, record] : read) {
        // The pointer is released only after Put has accepted it. Until then the unique_ptr still
        // owns the record and frees it when the damage is raised.
        if (records->Put(record.get(), slot) < 0)
            Damaged(in, "a record lies beyond the slots a table can hold");
        record.release();
    }
    // The map is filled in key order, which costs one comparison an entry instead of a walk down
    // the tree; a stable sort keeps the lowest slot of a path first, as inserting in slot order did.
    auto byPath = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Records often sit in path order already; the check then costs one pass and spares the sort
    // and its buffer.
    if (!std::is_sorted(paths.begin(), paths.end(), byPath))
        std::stable_sort(paths.begin(), paths.end(), byPath);
    // Each view covers a whole std::string, so its data ends in a zero byte and can be passed as a
    // C string.
    for (const auto& [path, slot] : paths)
        pathMap->Append(path.data(), slot);

    // Everything read: only now does the table change.
    m_records = std::move(records);
    m_pathMap = std::move(pathMap);
    m_columns = std::move(columns);
    std::fill(m_columnOf.begin(), m_columnOf.end(), -1);
    // Runs from the last column to the first so that the lowest column wins when a file names a
    // field twice: columns 5, 7, 5 leave field 5 at column 0. That matches the first-match search
    // GetColumnOf makes for fields outside 0-255. Ids outside the lookup are left to that search.
    for (int c = static_cast<int>(m_columns.size()) - 1; c >= 0; --c)
        if (m_columns[static_cast<std::size_t>(c)] >= 0 && m_columns[static_cast<std::size_t>(c)] < kColumnRoom)
            m_columnOf[static_cast<std::size_t>(m_columns[static_cast<std::size_t>(c)])] = static_cast<std::int16_t>(c);
    // The count is capped at the array's capacity, so empty slots the file lists beyond it are
    // dropped and ids below the count stay within the array.
    m_slotCount = static_cast<std::int32_t>(std::min<std::int64_t>(slotCount, m_records->capacity));
    m_portable = portable;
    m_mediaFolder = portable ? mediaFolder : m_mediaFolder;
    m_freeHint = 0;
    unsigned drive = GetDriveTypeA(m_path.c_str());
    m_readOnly = drive == DRIVE_CDROM || drive == DRIVE_REMOVABLE;
    return 1;
}

int CMediaTable::Save(const char* folder, int portable)
{
    // Flushed before the table is written, so that the thumbnail numbers in the new file do not
    // refer to pictures the store has yet to write.
    if (m_thumbnails)
        m_thumbnails->Flush();
    std::string target = folder ? JoinFolder(folder, "Media.hmd") : m_path;
    ClearReadOnly(target.c_str());
    CAtomicFileWriter file(target.c_str());
    // Commit runs only if every block was written; a refused path or a failed write skips it, and
    // the old file stays in place.
    return Serialize(portable, [&](std::string& block) { return file.Write(block); }) && file.Commit() ? 1 : 0;
}

bool CMediaTable::Serialize(int portable, const std::function<bool(std::string& block)>& sink) const
{
    int folderColumn = portable ? GetColumnOf(g_fieldRoles[kRoleFolderPath]) : -1;
    // Takes the larger of the two counts, so a record above the slot count would still be checked
    // and written.
    int slots = std::max(m_slotCount, m_records->usedCount);

    // A path cut to fit would name another file: keep the old file instead.
    for (int slot = 0; slot < slots; ++slot) {
        // A full pass before the first block is made: a path refused halfway through the writing
        // would come after blocks had already gone to the sink.
        const CMediaRecord* record = m_records->At(slot);
        if (record && !record->PathFits(portable)) {
            TraceMessage(0, "Media.hmd not saved: the path of media %d is too long to store: %s\n", slot,
                         record->info.path.c_str());
            return false;
        }
    }
    // The records go out a block at a time: the whole file is never held in memory here.
    constexpr std::size_t kBlock = 1u << 20;
    // A block is handed on as soon as it reaches 1 MB, so it overshoots by at most the record just
    // written. The extra room covers a typical one with its two bytes per column and saves the
    // string from growing again; a record with longer texts still fits, at the price of a
    // reallocation.
    const std::size_t room = kBlock + kRecordEstimate + 2 * m_columns.size();
    std::string out;
    out.reserve(room);
    out.append(kMagic11);
    // The 24 characters of the version text are followed by 232 zero bytes, the first of which
    // ends the text for VersionOfHeader.
    out.resize(kHeaderSize, '\0');
    // These appends must keep the order and widths Load reads. With 3 columns the records start at
    // byte 256 + 2 + 4 + 4 + 6 + 4 = 276.
    AppendLittleU16(out, static_cast<std::uint16_t>(m_columns.size()));
    AppendLittleU32(out, static_cast<std::uint32_t>(2 * m_columns.size()));
    AppendLittleU32(out, static_cast<std::uint32_t>(slots));
    for (std::int16_t field : m_columns)
        AppendLittleU16(out, static_cast<std::uint16_t>(field));
    AppendLittleU32(out, portable ? 1 : 0);
    for (int slot = 0; slot < slots; ++slot) {
        const CMediaRecord* record = m_records->At(slot);
        if (!record) {
            out += '\0';
        } else {
            out += '\1';
            record->Write(out, portable, folderColumn);
        }
        if (out.size() >= kBlock) {
            if (!sink(out))
                return false;
            // A sink that kept the block left an empty string.
            out.clear();
            out.reserve(room);
        }
    }
    // Hands on the rest, which holds at least the header in a small table and may be an empty
    // block when the last record just filled one. A sink must accept both.
    return sink(out);
}

void CMediaTable::SetPath(const char* path)
{
    m_path = path ? path : "";
    m_mediaFolder.clear();
    m_portable = 0;
}

// The lookup is reset together with the list: a stale entry would make AddColumn believe the field
// already has a column and skip it. With the records cleared first, AddColumn has no values to
// extend.
void CMediaTable::BuildEmpty(const CTagTable* tags)
{
    Clear();
    m_columns.clear();
    std::fill(m_columnOf.begin(), m_columnOf.end(), -1);
    if (!tags)
        return;
    for (int field = 0; field < CTagTable::kMaxFields; ++field)
        if (tags->GetField(field))
            AddColumn(field);
}

void CMediaTable::Clear()
{
    m_records->Clear();
    // The loops over records run up to usedCount, so it has to drop to 0 with the records. The
    // hint returns to 0 for the same reason: the first empty slot is now the first slot.
    m_records->usedCount = 0;
    m_pathMap->Clear();
    m_slotCount = 0;
    m_freeHint = 0;
}

// Fields 0-255 are answered by one lookup; others, such as user fields above 510, by a search of
// the column list.
int CMediaTable::GetColumnOf(int field) const
{
    if (field >= 0 && field < kColumnRoom)
        return m_columnOf[static_cast<std::size_t>(field)];
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c] == field)
            return static_cast<int>(c);
    return -1;
}

void CMediaTable::AddColumn(int field)
{
    // Field ids are stored as i16, hence the range test: 40000 would otherwise be kept as -25536
    // and never be found again.
    if (GetColumnOf(field) >= 0 || static_cast<int>(m_columns.size()) >= kMaxColumns || field < INT16_MIN ||
        field > INT16_MAX)
        return;
    m_columns.push_back(static_cast<std::int16_t>(field));
    if (field >= 0 && field < kColumnRoom)
        m_columnOf[static_cast<std::size_t>(field)] = static_cast<std::int16_t>(m_columns.size() - 1);
    // Each record's values run parallel to the column list, so every record gains one entry, at
    // the same position as the new column.
    for (int i = 0; i < m_records->usedCount; ++i)
        if (CMediaRecord* record = m_records->At(i))
            record->values.push_back(kNoValue);
}

void CMediaTable::ClearColumn(int field)
{
    int column = GetColumnOf(field);
    if (column < 0)
        return;
    for (int i = 0; i < m_records->usedCount; ++i)
        if (CMediaRecord* record = m_records->At(i))
            record->SetValue(column, kNoValue);
}

int CMediaTable::AddRecord(IThumbnailItem* thumbnail, int kind, const CMediaFileInfo& info)
{
    if (info.path.size() > static_cast<std::size_t>(CMediaRecord::kMaxStoredPath)) {
        TraceMessage(0, "Media not added: its path is longer than the media table can store: %s\n", info.path.c_str());
        return -1;
    }
    // The search starts at the hint because no lower slot is empty. With slots 0, 1 and 3 taken
    // and the hint at 2, the record gets slot 2 and the hint becomes 3; the next one passes slot 3
    // and gets slot 4. Without a hole the search ends at usedCount, just behind the last used
    // slot.
    int slot = m_freeHint;
    while (slot < m_records->usedCount && m_records->At(slot))
        ++slot;
    auto record = std::make_unique<CMediaRecord>(GetColumnCount());
    record->valid = 1;
    record->kind = kind >= 0 && kind <= 255 ? static_cast<std::uint32_t>(kind) : CMediaRecord::kNoKind;
    record->info.CopyFrom(info);
    // What is added now is made from pictures read upright: only older records need the check.
    record->flags |= CMediaRecord::kUprightFlag;
    // The slot is secured before the thumbnail is stored and the path mapped, so a failure here
    // leaves neither a picture without a record nor a map entry without one.
    if (m_records->Put(record.get(), slot) < 0)
        return -1;
    CMediaRecord* added = record.release();
    if (thumbnail && m_thumbnails)
        added->thumbnailIndex = m_thumbnails->Add(thumbnail);
    m_pathMap->Insert(added->info.path.c_str(), slot);
    // This is the array's capacity, not the number of records, so the count takes in empty slots
    // at the end, and a save writes a marker for each.
    m_slotCount = m_records->capacity;
    m_freeHint = slot + 1;
    return slot;
}

// Needs an id that names a record, which RemoveRecord has checked. It works on the array's members
// directly, so the live count must be lowered by hand. The hint only moves down: at 7, removing
// slot 3 makes it 3, while removing slot 9 leaves it.
void CMediaTable::EmptySlot(int id)
{
    // The slot is emptied in place: ids of the other records must not move.
    delete m_records->slots[id];
    m_records->slots[id] = nullptr;
    --m_records->liveCount;
    m_freeHint = std::min(m_freeHint, id);
}

// Must run while the record still exists and has its old path, since the path is read from it by
// reference. If records 2 and 5 share a path and the map names 2, releasing 2 hands the entry to
// 5; releasing 5 changes nothing.
void CMediaTable::ReleasePath(int id)
{
    const std::string& path = m_records->At(id)->info.path;
    if (m_pathMap->Find(path.c_str()) != id)
        return;
    m_pathMap->Remove(path.c_str());
    // Two records can share a path (an import forced twice): the other one keeps it findable.
    for (int other = 0; other < m_records->usedCount; ++other) {
        const CMediaRecord* record = m_records->At(other);
        if (other != id && record && record->info.path == path) {
            m_pathMap->Insert(path.c_str(), other);
            return;
        }
    }
}

void CMediaTable::RemoveRecord(int id)
{
    CMediaRecord* record = GetRecord(id);
    if (!record)
        return;
    if (m_thumbnails && record->thumbnailIndex >= 0)
        m_thumbnails->Remove(record->thumbnailIndex);
    // The path is released before the slot is emptied, because EmptySlot deletes the record that
    // owns the string.
    ReleasePath(id);
    EmptySlot(id);
    m_slotCount = m_records->capacity;
}

int CMediaTable::RenameRecord(int id, const char* newPath, int move)
{
    CMediaRecord* record = GetRecord(id);
    if (!record || !newPath || !CMediaRecord::PathLengthFits(std::strlen(newPath)))
        return 0;
    // The file is moved before anything in the table changes, so a failed move needs no undoing.
    if (move && !MoveFileTo(record->info.path.c_str(), newPath))
        return 0;
    // The old entry has to go before the path is overwritten; afterwards ReleasePath would look up
    // the new path and the old one would stay in the map.
    ReleasePath(id);
    record->info.path = newPath;
    m_pathMap->Insert(record->info.path.c_str(), id);
    return 1;
}

int CMediaTable::FindPath(const char* path) const
{
    return m_pathMap->Find(path);
}

CMediaRecord* CMediaTable::GetRecord(int id) const
{
    return m_records->At(id);
}

const char* CMediaTable::GetPath(int id) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? record->info.path.c_str() : nullptr;
}

int CMediaTable::GetKind(int id) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? static_cast<int>(record->kind) : static_cast<int>(CMediaRecord::kNoKind);
}

CMediaFileInfo* CMediaTable::GetFileInfo(int id) const
{
    CMediaRecord* record = GetRecord(id);
    return record ? &record->info : nullptr;
}

int CMediaTable::GetValue(int id, int field) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? record->GetValue(GetColumnOf(field)) : -1;
}

void CMediaTable::SetValues(int id, int n, const int* fields, const std::uint16_t* values)
{
    CMediaRecord* record = GetRecord(id);
    if (!record || !fields || !values)
        return;
    for (int i = 0; i < n; ++i)
        record->SetValue(GetColumnOf(fields[i]), values[i]);
}

void CMediaTable::SetValueForList(const int* ids, int count, int field, std::uint16_t value)
{
    int column = GetColumnOf(field);
    if (!ids || column < 0)
        return;
    // The column is looked up once for the whole list; ids without a record are skipped and the
    // rest still get the value.
    for (int i = 0; i < count; ++i)
        if (CMediaRecord* record = GetRecord(ids[i]))
            record->SetValue(column, value);
}

void CMediaTable::ClearValuesOf(int field, const std::uint16_t* tags, int n)
{
    int column = GetColumnOf(field);
    if (!tags || n <= 0 || column < 0)
        return;
    // One flag for each possible u16 tag makes the test a single lookup per record, however many
    // tags are listed. With tags 3 and 9, a record whose value is 9 loses it and one with 4 keeps
    // it.
    std::vector<bool> listed(65536, false);
    for (int i = 0; i < n; ++i)
        listed[tags[i]] = true;
    for (int id = 0; id < m_records->usedCount; ++id) {
        CMediaRecord* record = m_records->At(id);
        int value = record ? record->GetValue(column) : -1;
        if (value >= 0 && listed[static_cast<std::size_t>(value)])
            record->SetValue(column, kNoValue);
    }
}

int CMediaTable::IsHidden(int id) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? record->IsHidden() : 0;
}

void CMediaTable::SetHidden(int id, int hidden)
{
    if (CMediaRecord* record = GetRecord(id))
        record->SetHidden(hidden);
}

int CMediaTable::GetSelected(int id) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? record->selected : 0;
}

void CMediaTable::SetSelected(int id, int mark)
{
    if (CMediaRecord* record = GetRecord(id))
        record->selected = mark;
}

int CMediaTable::GetLargeThumbnailIndex(int id) const
{
    const CMediaRecord* record = GetRecord(id);
    return record ? record->largeThumbnailIndex : -1;
}

void CMediaTable::SetLargeThumbnailIndex(int id, int index)
{
    if (CMediaRecord* record = GetRecord(id))
        record->largeThumbnailIndex = index;
}

// The number n itself stays valid: with n = 10, index 10 is kept and 11 becomes -1. With n = -1
// every index of that kind is dropped.
void CMediaTable::DropStoreIndexesAbove(int which, int n)
{
    for (int id = 0; id < m_records->usedCount; ++id) {
        CMediaRecord* record = m_records->At(id);
        if (!record)
            continue;
        if (which == 0 && record->thumbnailIndex > n)
            record->thumbnailIndex = -1;
        else if (which == 1 && record->largeThumbnailIndex > n)
            record->largeThumbnailIndex = -1;
    }
}

const std::vector<std::int32_t>& CMediaTable::GetThumbnailNumbers() const
{
    const std::uint64_t generation = CThumbnailNumber::Generation();
    // Both tests are needed: the counter follows the records, while the size catches a slot count
    // that changed on its own. The counter kept starts at the highest 64-bit value, so the first
    // call walks the records.
    if (generation == m_numbersGeneration && m_thumbnailNumbers.size() == static_cast<std::size_t>(m_slotCount))
        return m_thumbnailNumbers;
    // The counter is read before the walk: a change while it runs makes the next call walk again.
    m_thumbnailNumbers.assign(static_cast<std::size_t>(std::max(m_slotCount, 0)), -1);
    for (int id = 0; id < m_slotCount; ++id)
        if (const CMediaRecord* record = m_records->At(id))
            m_thumbnailNumbers[static_cast<std::size_t>(id)] = record->thumbnailIndex;
    m_numbersGeneration = generation;
    return m_thumbnailNumbers;
}

int CMediaTable::FillItem(int id, IThumbnailItem* thumbnail, CMediaFileInfo* info, int mode)
{
    CMediaRecord* record = GetRecord(id);
    if (!record)
        return 0;
    int answer = 1;
    // Without a store or an item the answer is 0, yet mode 2 still copies the file information
    // below, so a 0 does not mean that info was left untouched.
    if (mode == 0 || mode == 2)
        answer = m_thumbnails && thumbnail ? m_thumbnails->Get(record->thumbnailIndex, thumbnail) : 0;
    if ((mode == 1 || mode == 2) && info)
        info->CopyFrom(record->info);
    return answer;
}
