/*
 * Keeps the fields and their tags in memory and reads and writes them as one binary file. Load
 * parses into a fresh array, checks that each field's tags form a forest, and swaps the array in
 * only at the end; Save writes the bytes that Serialize builds in the same layout. Edits check
 * their ids here before they reach CTagField, whose link operations trust their arguments, and
 * they keep the field and tag totals in step. A role table maps role numbers to field slots.
 * AddField and DeleteField also tell an attached media table, so that its columns follow the
 * slots.
 */
#include "Main/library/database/TagTable.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/LittleEndian.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/util/MyError.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/Trace.h"
#include "Main/library/database/DamagedFile.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/LanguageTexts.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int kHeaderSize = 256;
// The header test compares the 24 characters and the zero after them.
constexpr int kMagicBytes = 25;
constexpr char kMagic10[] = "Avren 1.0 tag table file";
constexpr char kMagic11[] = "Avren 1.1 tag table file";
constexpr int kNameBytes = 256;
// Name, 4 bytes without meaning, own index, parent, next sibling, first child.
constexpr int kTagBytes = kNameBytes + 4 + 4 * 2;
constexpr int kInitialFields = 50;
constexpr std::uint16_t kAbsentWidth = 0xFFFF;
constexpr std::uint32_t kReplacedFieldFlags = 0x3FE;
constexpr char kFileName[] = "Tag.tab";
// Bytes the file may hold after its role table.
constexpr std::int64_t kMostTrailingBytes = 64 * 1024;

// The built-in fields in id order: the UI text of the name and the flag word.
constexpr struct
{
    unsigned text;
    std::uint32_t flags;
} kBuiltInFields[] = {
    {12160, 0x1D9}, {12161, 0x1D1}, {12162, 0x1D1}, {12163, 0x1D1}, {12164, 0x1D1},
    {12173, 0x1C1}, {12165, 0x091}, {12166, 0x191}, {12167, 0x0CD}, {12168, 0x1C1},
    {12169, 0x1DB}, {12170, 0x1DF}, {12171, 0x1DB}, {12172, 0x1C3}, {12177, 0x1D9},
};
// CreateBuiltInFields numbers the entries by their position, so a missing or extra entry would
// shift or overrun the built-in ids.
static_assert(std::size(kBuiltInFields) == kLastBuiltInField - kFirstBuiltInField + 1);

// ---- reading ----

[[noreturn]] void Damaged(CByteStream& in, const char* reason)
{
    RaiseDamagedFile(kFileName, in.Tell(), reason);
}

void ReadExact(CByteStream& in, void* buffer, int count)
{
    if (in.Read(buffer, count) != count)
        Damaged(in, "the file is cut short");
}

// The last byte is forced to zero, so a name that fills all 256 bytes still ends and comes out
// with at most 255.
std::string ReadName(CByteStream& in)
{
    char name[kNameBytes];
    ReadExact(in, name, kNameBytes);
    name[kNameBytes - 1] = '\0';
    return name;
}

// An icon's image record. Its bytes must all be there; a picture the image record cannot hold is
// passed over and the icon stays absent.
std::unique_ptr<CImageBase> ReadIcon(CByteStream& in)
{
    std::int64_t start = in.Tell();
    std::uint8_t header[10];
    ReadExact(in, header, 2);
    std::uint16_t width = GetLittleU16(header);
    if (width == 0 || width == kAbsentWidth)
        return nullptr;
    // The fixed part of a record is 10 bytes: the width in the first two, four more bytes, then
    // the 32-bit count of the bytes that follow.
    ReadExact(in, header + 2, 8);
    std::uint32_t count = GetLittleU32(header + 6);
    // The sum is made in 64 bits, so a count near 4 GiB cannot wrap round and pass the size test.
    std::int64_t end = in.Tell() + count;
    if (end > in.GetSize())
        Damaged(in, "an icon is cut short");
    // The image reader needs the record from its width on, so the stream goes back over the 10
    // bytes already read.
    in.Seek(start, 0);
    std::unique_ptr<CImageBase> icon = ReadImageRecordFromStream(&in);
    // Moves to the end worked out from the count, however much the image reader consumed, so that
    // the next item is read from its own start.
    if (in.Seek(end, 0) != end)
        Damaged(in, "an icon cannot be passed");
    return icon;
}

// Null when the field's tags form a forest: every link names a tag (or none), every tag is reached
// once from the top level through first children and next siblings, and its parent is the tag
// whose child chain holds it. Otherwise the reason. Bounded by the number of tags.
const char* CheckForest(const CTagField& field)
{
    auto names = [&](std::uint16_t link) { return link == CTagField::kNone || field.GetTag(link); };
    if (!names(field.firstTopLevel))
        return "a field's first tag names no tag";
    for (int i = 0; i < field.tags.usedCount; ++i)
        if (const CTag* tag = field.GetTag(i))
            if (!names(tag->parent) || !names(tag->nextSibling) || !names(tag->firstChild))
                return "a tag link names no tag";

    // The link tests above leave only links to occupied slots, so the lookups below are never null
    // and the indexes into this array stay in range.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(field.tags.usedCount), 0);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> chains{{CTagField::kNone, field.firstTopLevel}};
    int reached = 0;
    while (!chains.empty()) {
        auto [owner, head] = chains.back();
        chains.pop_back();
        for (std::uint16_t t = head; t != CTagField::kNone; t = field.GetTag(t)->nextSibling) {
            // A chain 3, 5, 3 stops here when 3 comes up again, and so does a tag that two chains
            // share. Each tag is passed at most once, which bounds the whole walk.
            if (seen[t])
                return "tag links make a cycle or join two chains";
            seen[t] = 1;
            ++reached;
            const CTag* tag = field.GetTag(t);
            if (tag->parent != owner)
                return "a tag's parent does not hold it";
            if (tag->firstChild != CTagField::kNone)
                chains.emplace_back(t, tag->firstChild);
        }
    }
    // Tags that point only at each other, outside every chain from the top level, are never
    // reached; the count gives them away.
    if (reached != field.GetTagCount())
        return "a tag lies outside its field's tree";
    return nullptr;
}

// One field slot after its marker; answers the tags read.
int ReadField(CByteStream& in, std::unique_ptr<CTagField>& out)
{
    auto field = std::make_unique<CTagField>(ReadName(in).c_str());
    field->icon = ReadIcon(in);
    std::uint8_t fixed[8];
    ReadExact(in, fixed, sizeof fixed);
    int slotCount = GetLittleU16(fixed);
    field->flags = GetLittleU32(fixed + 2);
    field->firstTopLevel = GetLittleU16(fixed + 6);
    // Each slot takes at least its marker byte, so a count above the bytes left cannot be true. A
    // count of 500 with 100 bytes left is refused before the loop.
    if (slotCount > in.GetSize() - in.Tell())
        Damaged(in, "the tag slot count is beyond the file");
    for (int j = 0; j < slotCount; ++j) {
        std::uint8_t marker;
        ReadExact(in, &marker, 1);
        if (marker != 1)
            continue;
        std::uint8_t bytes[kTagBytes];
        ReadExact(in, bytes, kTagBytes);
        bytes[kNameBytes - 1] = 0;
        auto tag = std::make_unique<CTag>();
        tag->name = reinterpret_cast<const char*>(bytes);
        tag->index = GetLittleU16(bytes + kNameBytes + 4);
        tag->parent = GetLittleU16(bytes + kNameBytes + 6);
        tag->nextSibling = GetLittleU16(bytes + kNameBytes + 8);
        tag->firstChild = GetLittleU16(bytes + kNameBytes + 10);
        // The tag is stored at its own index, not at the position it was read from. The slot count
        // is at most 65535, so this also refuses the index 0xFFFF, which means none.
        if (tag->index >= slotCount)
            Damaged(in, "a tag's own index is outside its field's slots");
        tag->icon = ReadIcon(in);
        if (field->PutTag(tag.get()) < 0)
            Damaged(in, "two tags claim one slot");
        // The field owns the tag once PutTag has taken it. Until then the unique_ptr frees it if a
        // check throws.
        tag.release();
    }
    // Links may name tags that come later in the file, so they can be checked only after the last
    // slot is read.
    if (const char* reason = CheckForest(*field))
        Damaged(in, reason);
    out = std::move(field);
    return out->GetTagCount();
}

// ---- writing ----

void AppendName(std::string& out, const std::string& name)
{
    std::size_t n = std::min(name.size(), CTagField::kMaxName);
    out.append(name, 0, n);
    out.append(kNameBytes - n, '\0');
}

// The record is built in a memory stream first, so that a failed or partial write leaves nothing
// in the output.
void AppendIcon(std::string& out, const CImageBase* icon)
{
    if (icon) {
        CMemoryStream record(nullptr, 0);
        int written = WriteImageRecordToStream(icon, &record);
        void* bytes = nullptr;
        // A picture the image record cannot hold is stored as no icon, never as a broken record.
        if (written > 2 && record.GetBuffer(&bytes) == written) {
            out.append(static_cast<const char*>(bytes), static_cast<std::size_t>(written));
            return;
        }
    }
    // A width of 0 is the form ReadIcon takes for an absent icon; no further bytes follow it.
    AppendLittleU16(out, 0);
}

void AppendField(std::string& out, const CTagField& field, bool withoutTags)
{
    AppendName(out, field.name);
    AppendIcon(out, field.icon.get());
    // Without tags both the slot count and the first tag must say so: a first tag left in place
    // would name no tag, and CheckForest would refuse the file.
    int slotCount = withoutTags ? 0 : field.tags.usedCount;
    AppendLittleU16(out, static_cast<std::uint16_t>(slotCount));
    AppendLittleU32(out, field.flags);
    AppendLittleU16(out, withoutTags ? CTagField::kNone : field.firstTopLevel);
    for (int j = 0; j < slotCount; ++j) {
        const CTag* tag = field.GetTag(j);
        if (!tag) {
            out += '\0';
            continue;
        }
        out += '\1';
        AppendName(out, tag->name);
        AppendLittleU32(out, 0);
        // The slot number is written as the tag's own index, which ReadField uses to put the tag
        // back under the same id.
        AppendLittleU16(out, static_cast<std::uint16_t>(j));
        AppendLittleU16(out, tag->parent);
        AppendLittleU16(out, tag->nextSibling);
        AppendLittleU16(out, tag->firstChild);
        AppendIcon(out, tag->icon.get());
    }
}

// The ids of the subtree below `root` (its children's chains, recursively) with every child before
// its parent, the root last; siblings in chain order.
void CollectSubtree(const CTagField& field, int root, std::vector<std::uint16_t>& order)
{
    // Each tag goes on the stack twice: first to push its children, then, marked as expanded, to
    // be written out after them. For a root 1 with the children 2 and 3 the order is 2, 3, 1. The
    // explicit stack keeps a deep tree from using up the call stack.
    std::vector<std::pair<int, bool>> stack{{root, false}};
    std::vector<int> children;
    while (!stack.empty()) {
        auto [tag, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            order.push_back(static_cast<std::uint16_t>(tag));
            continue;
        }
        stack.emplace_back(tag, true);
        children.clear();
        for (int c = field.GetFirstChild(tag); c != CTagField::kNone; c = field.GetNextSibling(c))
            children.push_back(c);
        // Pushed from last to first, so that the first sibling is popped first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, false);
    }
}

} // namespace

CTagTable::CTagTable(const char* path, LanguageModule* resource)
    : m_path(path ? path : ""),
      m_fields(std::make_unique<CPointerArray<CTagField>>(kInitialFields, true)),
      m_resource(resource)
{
    // Until a file says otherwise, each role names the field slot of the same number.
    for (int role = 0; role < kRoleCount; ++role)
        m_roles[static_cast<std::size_t>(role)] = role;
    CreateBuiltInFields(resource);
}

CTagTable::~CTagTable() = default;

void CTagTable::CreateBuiltInFields(LanguageModule* resource)
{
    m_builtIn.clear();
    int id = kFirstBuiltInField;
    for (const auto& entry : kBuiltInFields) {
        char name[kNameBytes];
        LoadString(resource, entry.text, name, sizeof name);
        m_builtIn.push_back(CSystemField{name, id++, entry.flags});
    }
}

// Answers 1 or throws. Fields, totals and roles stay as they were when reading fails, because the
// results are held in locals until the end. The template is copied only when the file is missing
// and a template path is set.
int CTagTable::Load(int* wasVersion10)
{
    if (!PathExists(m_path.c_str()) && !m_templatePath.empty())
        CopyFileTo(m_templatePath.c_str(), m_path.c_str(), true);
    CBufferedReadStream in(m_path.c_str());
    if (in.GetHandle() <= 0) {
        TraceMessage(0, "Tag.tab cannot be opened: %s\n", m_path.c_str());
        throw EMyUserDataError();
    }
    char header[kHeaderSize];
    ReadExact(in, header, kHeaderSize);
    bool version10 = std::memcmp(header, kMagic10, kMagicBytes) == 0;
    if (!version10 && std::memcmp(header, kMagic11, kMagicBytes) != 0)
        Damaged(in, "the header names no known version");
    std::uint8_t counts[4];
    ReadExact(in, counts, sizeof counts);
    // Only tested against 0; the real total comes from the fields read. Serialize writes at least
    // 1 for this reason.
    if (GetLittleU16(counts) == 0)
        Damaged(in, "the field count is 0");
    int slotCount = GetLittleU16(counts + 2);
    if (slotCount > kMaxFields)
        Damaged(in, "the field slot count is above 256");

    auto fields = std::make_unique<CPointerArray<CTagField>>(kInitialFields, true);
    int tagCount = 0;
    for (int i = 0; i < slotCount; ++i) {
        std::uint8_t marker;
        ReadExact(in, &marker, 1);
        if (marker == 0)
            continue;
        if (marker != 1)
            Damaged(in, "a field marker is neither 0 nor 1");
        std::unique_ptr<CTagField> field;
        tagCount += ReadField(in, field);
        if (fields->Put(field.get(), i) < 0)
            Damaged(in, "a field cannot be stored");
        // Given up only after the array has taken the field, so a refused one is freed here.
        field.release();
    }
    // A version 1.0 file has no role table, so the table's present roles are kept for it.
    std::array<int, kRoleCount> roles = m_roles;
    if (!version10) {
        std::uint8_t stored[4 * kRoleCount];
        ReadExact(in, stored, sizeof stored);
        for (int role = 0; role < kRoleCount; ++role)
            roles[static_cast<std::size_t>(role)] = static_cast<std::int32_t>(GetLittleU32(stored + 4 * role));
    }

    // A file far larger than its fields is none this program wrote (a disk's damage, or a sparse
    // giant that a backup would copy for minutes).
    if (in.GetSize() - in.Tell() > kMostTrailingBytes)
        Damaged(in, "it is far larger than its fields");

    // Everything read: only now does the table change.
    m_fields = std::move(fields);
    m_fieldCount = m_fields->liveCount;
    m_tagCount = tagCount;
    m_roles = roles;
    if (wasVersion10)
        *wasVersion10 = version10 ? 1 : 0;
    return 1;
}

// A folder only redirects this one write: "/a/b" gives "/a/b/Tag.tab", and the table's own path
// does not change. Null writes to that path. Answers 0 when the write fails.
int CTagTable::Save(const char* folder, int exportForm)
{
    std::string target = m_path;
    if (folder) {
        target = folder;
        if (!target.empty() && target.back() != '/')
            target += '/';
        target += kFileName;
    }
    const std::string out = Serialize(exportForm);
    ClearReadOnly(target.c_str());
    return WriteFileAtomically(target.c_str(), out) ? 1 : 0;
}

std::string CTagTable::Serialize(int exportForm) const
{
    // In the export form the field with the folder path role is written without its tags.
    // Otherwise -1 matches no slot and each field is written whole.
    int folderField = exportForm ? m_roles[kRoleFolderPath] : -1;
    std::string out(kMagic11);
    out.resize(kHeaderSize, '\0');
    // An empty table still writes 1 here, since Load refuses a field count of 0.
    AppendLittleU16(out, static_cast<std::uint16_t>(std::max(m_fields->liveCount, 1)));
    // Counts slots up to the last used one, gaps included, so that each field returns to the same
    // slot and its id stays valid.
    AppendLittleU16(out, static_cast<std::uint16_t>(m_fields->usedCount));
    for (int i = 0; i < m_fields->usedCount; ++i) {
        const CTagField* field = m_fields->At(i);
        if (!field) {
            out += '\0';
            continue;
        }
        out += '\1';
        AppendField(out, *field, i == folderField);
    }
    // A negative role survives the trip: -1 goes out as 0xFFFFFFFF and Load casts it back to -1.
    for (int role : m_roles)
        AppendLittleU32(out, static_cast<std::uint32_t>(role));
    return out;
}

void CTagTable::SetPath(const char* path)
{
    m_path = path ? path : "";
}

void CTagTable::SetTemplatePath(const char* path)
{
    m_templatePath = path ? path : "";
}

// A negative slot asks for the first empty one: with 0, 1 and 3 taken, the field gets 2. A given
// slot must be empty and below the limit. Answers the slot, or -1 with nothing changed.
int CTagTable::AddField(const char* name, std::uint32_t flags, int slot)
{
    if (m_fields->liveCount >= kMaxFields)
        return -1;
    if (slot < 0) {
        slot = 0;
        while (m_fields->At(slot))
            ++slot;
    }
    if (slot >= kMaxFields || m_fields->At(slot))
        return -1;
    auto field = std::make_unique<CTagField>(name);
    field->flags = flags;
    if (m_fields->Put(field.get(), slot) < 0)
        return -1;
    field.release();
    ++m_fieldCount;
    if (m_mediaTable)
        m_mediaTable->AddColumn(slot);
    return slot;
}

// Needs an attached media table, whose column for the slot is cleared as well. A field with the
// default flag is refused.
int CTagTable::DeleteField(int field)
{
    CTagField* f = GetField(field);
    if (!f || !m_mediaTable)
        return 0;
    if (f->flags & kDefaultFlag) {
        TraceMessage(0, "This field is default, could not be deleted.\n");
        return 0;
    }
    // The tags must be counted before the field that holds them is deleted.
    m_tagCount -= f->GetTagCount();
    delete m_fields->slots[field];
    m_fields->slots[field] = nullptr;
    --m_fields->liveCount;
    --m_fieldCount;
    m_mediaTable->ClearColumn(field);
    return 1;
}

// The parent is checked here because LinkTag follows it unchecked. Duplicate names are not looked
// for; FindOrAddTag searches first. Answers the new id, or -1 for a missing field or parent or a
// full field.
int CTagTable::AddTag(int field, int parent, int sibling, const char* name)
{
    CTagField* f = GetField(field);
    if (!f || (parent != kNone && !f->GetTag(parent)))
        return -1;
    int slot = f->FreeSlot();
    if (slot < 0)
        return -1;
    auto tag = std::make_unique<CTag>();
    tag->name = FitTagName(name);
    tag->index = static_cast<std::uint16_t>(slot);
    if (f->PutTag(tag.get()) < 0)
        return -1;
    tag.release();
    f->LinkTag(slot, parent, sibling);
    ++m_tagCount;
    return slot;
}

// A tag of -1 removes all tags and then the field itself. The answer is the number of tags freed,
// so it is 0 both for a missing field or tag and for a field that had none. The freed ids go to
// the caller, children before parents.
int CTagTable::DeleteTag(int field, int tag, std::vector<std::uint16_t>* freed)
{
    CTagField* f = GetField(field);
    if (!f)
        return 0;
    std::vector<std::uint16_t> order;
    if (tag == -1) {
        // All ids are gathered before any tag is freed, because the chains are read from the tags
        // themselves.
        for (int t = f->firstTopLevel; t != kNone; t = f->GetNextSibling(t))
            CollectSubtree(*f, t, order);
    } else {
        if (!f->GetTag(tag))
            return 0;
        // Must come before the freeing: it needs the tag's parent and next sibling to close the
        // gap in the chain.
        f->UnlinkTag(tag);
        CollectSubtree(*f, tag, order);
    }
    for (std::uint16_t t : order)
        f->FreeTag(t);
    m_tagCount -= static_cast<int>(order.size());
    if (tag == -1) {
        delete m_fields->slots[field];
        m_fields->slots[field] = nullptr;
        --m_fields->liveCount;
        --m_fieldCount;
    }
    if (freed)
        *freed = order;
    return static_cast<int>(order.size());
}

void CTagTable::MoveTag(int field, int tag, int newParent)
{
    CTagField* f = GetField(field);
    CTag* t = f ? f->GetTag(tag) : nullptr;
    // A tag already under the new parent keeps its place among its siblings instead of moving to
    // the end.
    if (!t || t->parent == newParent)
        return;
    // A tag moved below itself would make a cycle.
    if (newParent != kNone && (!f->GetTag(newParent) || newParent == tag || f->IsTagUnder(newParent, tag)))
        return;
    // Unlinking finds the old chain through the tag's parent, which linking then overwrites, so
    // the order matters. The tag's own children stay attached throughout.
    f->UnlinkTag(tag);
    f->LinkTag(tag, newParent, -1);
}

void CTagTable::RenameField(int field, const char* name)
{
    if (CTagField* f = GetField(field))
        f->name = FitTagName(name);
}

void CTagTable::RenameTag(int field, int tag, const char* name)
{
    CTagField* f = GetField(field);
    if (CTag* t = f ? f->GetTag(tag) : nullptr)
        t->name = FitTagName(name);
}

int CTagTable::FindField(const char* name) const
{
    if (!name)
        return -1;
    const std::string wanted = FitTagName(name);
    for (int i = 0; i < m_fields->usedCount; ++i)
        if (const CTagField* f = m_fields->At(i))
            if (CaseBlindCompare(f->name.c_str(), wanted.c_str()) == 0)
                return i;
    return -1;
}

int CTagTable::FindTag(int field, const char* name, int parent) const
{
    const CTagField* f = GetField(field);
    return f ? f->FindTagByName(name, parent) : -1;
}

// A parent of -1 searches under every parent, but AddTag refuses it, so such a call can find a tag
// and never adds one.
int CTagTable::FindOrAddTag(const char* name, int field, int parent)
{
    int tag = FindTag(field, name, parent);
    return tag >= 0 ? tag : AddTag(field, parent, -1, name);
}

// For "a/b/c/d" with "a" and its child "b" present, the matched part is "a/b"; the separator is
// skipped and the rest, "c/d", becomes one tag below "b". A path matched to its end answers the
// tag found, and an empty path gives -1.
int CTagTable::FindOrAddPath(int field, const char* path, char separator, int* moved)
{
    const CTagField* f = GetField(field);
    if (!f || !path)
        return -1;
    std::string joined;
    int prefix = f->FindPathPrefix(path, separator, kNone, &joined);
    const char* rest = path + joined.size();
    // Skipped only after a matched tag. At the top level a leading separator stays in the name, so
    // "/home" makes a tag "/home".
    if (prefix != kNone && *rest == separator)
        ++rest;
    if (*rest == '\0')
        return prefix == kNone ? -1 : prefix;
    return AddPathTag(field, prefix, rest, separator, moved);
}

// If the parent holds "c/d" and "c" is added, the prefix is "c/": the old tag is renamed "d" and
// moved below "c". The caller's flag is set to 1 when any tag moved and is otherwise left
// untouched.
int CTagTable::AddPathTag(int field, int parent, const char* rest, char separator, int* moved)
{
    CTagField* f = GetField(field);
    if (!f || !rest)
        return -1;
    int tag = f->FindTagByName(rest, parent);
    if (tag < 0)
        tag = AddTag(field, parent, -1, rest);
    if (tag < 0)
        return -1;
    // Tags that held the new folder's sub-folders move under it.
    std::string prefix = std::string(rest) + separator;
    // The ids are copied first because MoveTag rewrites the chain being walked.
    std::vector<int> children;
    for (int c = f->GetFirstChild(parent); c >= 0 && c != kNone; c = f->GetNextSibling(c))
        children.push_back(c);
    for (int c : children) {
        CTag* child = f->GetTag(c);
        if (c == tag || child->name.compare(0, prefix.size(), prefix) != 0)
            continue;
        child->name.erase(0, prefix.size());
        MoveTag(field, c, tag);
        if (moved)
            *moved = 1;
    }
    return tag;
}

CTagField* CTagTable::GetField(int field) const
{
    return field >= 0 && field < kMaxFields ? m_fields->At(field) : nullptr;
}

CTagField* CTagTable::GetFieldByRole(int role) const
{
    return role >= 0 && role < kRoleCount ? GetField(m_roles[static_cast<std::size_t>(role)]) : nullptr;
}

int CTagTable::GetRole(int role) const
{
    return role >= 0 && role < kRoleCount ? m_roles[static_cast<std::size_t>(role)] : -1;
}

const CSystemField* CTagTable::GetBuiltInField(int id) const
{
    for (const CSystemField& field : m_builtIn)
        if (field.id == id)
            return &field;
    return nullptr;
}

// User fields are tried first, then built-in ones; null when neither has the id. The pointer leads
// into the stored name, so it must not be kept across a rename, a deletion or a load.
const char* CTagTable::GetFieldName(int id) const
{
    if (const CTagField* f = GetField(id))
        return f->name.c_str();
    const CSystemField* builtIn = GetBuiltInField(id);
    return builtIn ? builtIn->name.c_str() : nullptr;
}

const char* CTagTable::GetTagName(int field, int tag) const
{
    const CTagField* f = GetField(field);
    const CTag* t = f ? f->GetTag(tag) : nullptr;
    return t ? t->name.c_str() : nullptr;
}

CImageBase* CTagTable::GetFieldImage(int field) const
{
    const CTagField* f = GetField(field);
    return f ? f->icon.get() : nullptr;
}

int CTagTable::GetTagParent(int field, int tag) const
{
    const CTagField* f = GetField(field);
    return f ? f->GetParent(tag) : -1;
}

int CTagTable::GetNthChild(int field, int tag, int n) const
{
    const CTagField* f = GetField(field);
    return f ? f->GetNthChild(tag, n) : -1;
}

int CTagTable::HasFlag(int id, std::uint32_t bit) const
{
    if (!IsUserField(id)) {
        const CSystemField* builtIn = GetBuiltInField(id);
        return builtIn && (builtIn->flags & bit) ? 1 : 0;
    }
    const CTagField* f = GetField(id);
    return f && (f->flags & bit) ? 1 : 0;
}

// An empty user slot answers 1, as a default field would, whereas HasFlag answers 0 for it.
int CTagTable::IsDefaultField(int id) const
{
    if (!IsUserField(id))
        return HasFlag(id, kDefaultFlag);
    const CTagField* f = GetField(id);
    return f ? ((f->flags & kDefaultFlag) ? 1 : 0) : 1;
}

// The field itself stays, with its name, flags and icon; only its tags go.
void CTagTable::ClearFieldTags(int field)
{
    CTagField* f = GetField(field);
    if (!f)
        return;
    m_tagCount -= f->GetTagCount();
    f->ClearTags();
}

// The roles and the built-in fields are kept, and the media table is not told.
void CTagTable::ClearFields()
{
    m_fields = std::make_unique<CPointerArray<CTagField>>(kInitialFields, true);
    m_fieldCount = 0;
    m_tagCount = 0;
}

// Copies names and structure but not icons, and the new ids may differ from the old ones. Answers
// the number copied, which falls short when AddTag fails part way.
int CTagTable::CopyTagTree(const CTagField& from, int toField)
{
    // Chains in display order; each tag is added as the last child of its copied parent, so the
    // copy keeps the order, whatever slots the template's tags had.
    std::vector<std::pair<int, int>> chains{{from.firstTopLevel, kNone}};
    int copied = 0;
    while (!chains.empty()) {
        auto [head, parent] = chains.back();
        chains.pop_back();
        for (int t = head; t != kNone; t = from.GetNextSibling(t)) {
            int id = AddTag(toField, parent, -1, from.GetTag(t)->name.c_str());
            if (id < 0)
                return copied;
            ++copied;
            // The children's chain waits with the id of the new parent, not the old one. Chains
            // may be taken in any order, since each fills a different parent.
            if (from.GetFirstChild(t) != kNone)
                chains.emplace_back(from.GetFirstChild(t), id);
        }
    }
    return copied;
}

int CTagTable::UpgradeFromTemplate()
{
    if (m_templatePath.empty())
        return 0;
    // This table is given no template path of its own, so loading it cannot set off another copy.
    CTagTable templateTable(m_templatePath.c_str(), nullptr);
    try {
        templateTable.Load();
    } catch (const EMyUserDataError&) {
        // A template that cannot be opened is no error here; the table is left as it is.
        return 0;
    }
    int changed = 0;
    for (int role = 0; role < templateTable.GetFieldSlotCount() && role < kRoleCount; ++role) {
        const CTagField* wanted = templateTable.GetFieldByRole(role);
        if (!wanted || !(wanted->flags & kDefaultFlag))
            continue;
        int currentId = m_roles[static_cast<std::size_t>(role)];
        CTagField* current = GetField(currentId);
        // A default field already in the role takes only the template's name and flags; its own
        // tags stay. This counts as a change even when both were equal.
        if (current && (current->flags & kDefaultFlag)) {
            current->flags = wanted->flags;
            current->name = wanted->name;
            changed = 1;
            continue;
        }
        // A role that names an empty slot gets its field there, so the role finds it.
        int slot = !current && currentId >= 0 && currentId < kMaxFields ? currentId : -1;
        // A slot of -1, used when a field without the default flag holds the role, lets AddField
        // choose an empty one.
        int id = AddField(wanted->name.c_str(), wanted->flags, slot);
        if (id < 0)
            continue;
        changed = 1;
        CopyTagTree(*wanted, id);
        if (current) {
            std::swap(m_roles[static_cast<std::size_t>(role)], m_roles[static_cast<std::size_t>(id)]);
            current->flags = kReplacedFieldFlags;
        }
    }
    return changed;
}

// Copies nothing itself: it hands the template path to the table, and Load makes the copy. Answers
// 0 only when both the table's file and the template are missing, and 1 when either argument is
// null.
int CopyFileIfMissing(CTagTable* table, const char* templatePath)
{
    if (!templatePath || !table)
        return 1;
    table->SetTemplatePath(templatePath);
    if (PathExists(table->GetPath().c_str()))
        return 1;
    // The copy is the load's to make: a Tag.tab missing beside a saved library is damage, not new.
    return PathExists(templatePath) ? 1 : 0;
}
