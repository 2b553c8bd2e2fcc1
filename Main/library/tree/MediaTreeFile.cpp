// Mediatree.tre: the media tree and its settings between runs (little-endian, no magic):
//   i32 current node, i32 current collection (-1 none), i32 date grouping, i32 age person (-1 none),
//   i32 N media in the chain, N x i32 media ids in chain order, i32 M nodes,
//   M node entries depth first from the root (a node, then its children in order with theirs).
// A node entry is an 84-byte record, then for a node of a built-in field (256-510) below the root
// its lower and upper bound and, for field 264, its representative size (two u32 each, low first).
// The record: u16 index, parent, next sibling, first child, child count, tag, field, 2 bytes
// unused; i32 view item, picture (a pointer), picture media; FILETIME picture time; head (a
// pointer); i32 first id, count, non-empty, spare, layout, album template, album edge, label
// variant; upper, lower and size (pointers). Pointer words mean nothing in the file.
//
// The reader trusts nothing: a file whose ids, links or counts do not describe a sound tree over
// exactly the media of the table is refused as a whole, and the library then rebuilds the tree.

#include "Main/library/tree/MediaTree.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/LittleEndian.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/io/Trace.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaCell.h"

#include "Platform/base/FileSystem.h"

#include <cstring>

namespace {

constexpr char kFileName[] = "Mediatree.tre";
constexpr int kHeaderBytes = 20;
constexpr int kRecordBytes = 84;
constexpr int kBoundBytes = 8;
constexpr std::uint16_t kNone = CMediaTreeNode::kNone;

bool HasBounds(int field, int parent)
{
    return !IsUserField(field) && parent != kNone;
}

bool HasRepresentativeSize(int field, int parent)
{
    return field == kPropertyDimensions && parent != kNone;
}

void AppendBound(std::string& out, const std::optional<NodeBound>& bound)
{
    NodeBound value = bound.value_or(NodeBound{});
    AppendLittleU32(out, value.low);
    AppendLittleU32(out, value.high);
}

// The node with its segment of the chain: first id and count.
void AppendNode(std::string& out, const CMediaTreeNode& node, std::int32_t firstId, std::int32_t count)
{
    for (std::uint16_t v : {node.index, node.parent, node.nextSibling, node.firstChild, node.childCount, node.tag,
                            node.field, std::uint16_t{0}})
        AppendLittleU16(out, v);
    AppendLittleU32(out, static_cast<std::uint32_t>(node.viewItem));
    AppendLittleU32(out, 0);
    AppendLittleU32(out, static_cast<std::uint32_t>(node.pictureMedia));
    AppendLittleU32(out, node.pictureTime.dwLowDateTime);
    AppendLittleU32(out, node.pictureTime.dwHighDateTime);
    AppendLittleU32(out, 0);
    for (std::int32_t v : {firstId, count, node.nonEmpty, node.spare, node.layout, node.albumTemplate,
                           node.albumEdge, node.labelVariant})
        AppendLittleU32(out, static_cast<std::uint32_t>(v));
    for (int pointer = 0; pointer < 3; ++pointer)
        AppendLittleU32(out, 0);
    if (HasBounds(node.field, node.parent)) {
        AppendBound(out, node.lower);
        AppendBound(out, node.upper);
        if (HasRepresentativeSize(node.field, node.parent))
            AppendBound(out, node.representativeSize);
    }
}

// A node entry as read, before anything of it is trusted.
struct SNodeEntry
{
    std::uint8_t record[kRecordBytes];
    std::uint16_t index, parent, nextSibling, firstChild, childCount, field;
    std::int32_t firstId, count;
    std::optional<NodeBound> lower, upper, representativeSize;
    // Its segment's first position in the chain, set by the check.
    std::int64_t position = -1;
    bool reached = false;
};

// The bounded reads of the file: any short read makes the file unusable.
// Bytes a tree file may hold after its last node.
constexpr std::int64_t kMostTrailingBytes = 64 * 1024;

class CTreeReader
{
public:
    explicit CTreeReader(const char* path) : m_in(path) {}

    bool IsOpen() { return m_in.GetHandle() > 0; }
    std::int64_t Left() { return m_in.GetSize() - m_in.Tell(); }
    bool Bytes(void* out, std::int64_t count)
    {
        return count >= 0 && count <= Left() && m_in.Read(out, static_cast<int>(count)) == count;
    }
    bool I32(std::int32_t& value)
    {
        std::uint8_t bytes[4];
        if (!Bytes(bytes, 4))
            return false;
        value = static_cast<std::int32_t>(GetLittleU32(bytes));
        return true;
    }
    bool Bound(std::optional<NodeBound>& bound)
    {
        std::uint8_t bytes[kBoundBytes];
        if (!Bytes(bytes, kBoundBytes))
            return false;
        bound = NodeBound{GetLittleU32(bytes), GetLittleU32(bytes + 4)};
        return true;
    }

private:
    CBufferedReadStream m_in;
};

bool ReadEntry(CTreeReader& in, SNodeEntry& e)
{
    if (!in.Bytes(e.record, kRecordBytes))
        return false;
    const std::uint8_t* r = e.record;
    e.index = GetLittleU16(r);
    e.parent = GetLittleU16(r + 2);
    e.nextSibling = GetLittleU16(r + 4);
    e.firstChild = GetLittleU16(r + 6);
    e.childCount = GetLittleU16(r + 8);
    e.field = GetLittleU16(r + 12);
    e.firstId = static_cast<std::int32_t>(GetLittleU32(r + 40));
    e.count = static_cast<std::int32_t>(GetLittleU32(r + 44));
    if (e.index == kNone || e.firstId < -1 || e.count < 0)
        return false;
    if (HasBounds(e.field, e.parent) && (!in.Bound(e.lower) || !in.Bound(e.upper)))
        return false;
    if (HasRepresentativeSize(e.field, e.parent) && !in.Bound(e.representativeSize))
        return false;
    return true;
}

// Whether the entries form one tree from the root in slot 0 whose segments tile the chain as the
// tree's invariants say. Walks the links from the root, so a cycle meets a node already reached.
bool CheckEntries(std::vector<SNodeEntry>& entries, const std::vector<int>& entryOfSlot,
                  const std::vector<std::int32_t>& ids)
{
    SNodeEntry& root = entries.front();
    if (root.index != 0 || root.parent != kNone || root.nextSibling != kNone)
        return false;
    std::int64_t n = static_cast<std::int64_t>(ids.size());
    if (root.count != n || root.firstId != (n ? ids[0] : -1))
        return false;
    root.position = 0;
    root.reached = true;
    std::size_t reached = 1;
    std::vector<SNodeEntry*> pending{&root};
    while (!pending.empty()) {
        SNodeEntry& node = *pending.back();
        pending.pop_back();
        std::int64_t taken = 0;
        std::size_t children = 0;
        for (std::uint16_t c = node.firstChild; c != kNone;) {
            int at = entryOfSlot[c];
            if (at < 0)
                return false;
            SNodeEntry& child = entries[static_cast<std::size_t>(at)];
            if (child.reached || child.parent != node.index)
                return false;
            child.reached = true;
            ++reached;
            ++children;
            child.position = node.position + taken;
            taken += child.count;
            if (taken > node.count)
                return false;
            std::int32_t expected = child.count ? ids[static_cast<std::size_t>(child.position)] : -1;
            if (child.firstId != expected)
                return false;
            pending.push_back(&child);
            c = child.nextSibling;
        }
        if (children != node.childCount)
            return false;
    }
    return reached == entries.size();
}

// The reason goes to the trace; the caller rebuilds the tree.
int Refuse(const char* reason)
{
    TraceMessage(0, "Mediatree.tre not used: %s\n", reason);
    return 0;
}

} // namespace

int CMediaTree::Save(const char* folder)
{
    std::string target = m_path;
    if (folder && *folder)
        CombinePath(target, folder, kFileName);
    if (target.empty())
        return 0;
    const std::string out = Serialize();
    ClearReadOnly(target.c_str());
    return WriteFileAtomically(target.c_str(), out) ? 1 : 0;
}

std::string CMediaTree::Serialize(const std::vector<std::int32_t>& unplaced)
{
    std::string out;
    for (std::int32_t v : {m_current, m_currentCollection, m_dateGrouping, m_agePersonIndex})
        AppendLittleU32(out, static_cast<std::uint32_t>(v));
    if (CMediaTreeNode* root = GetRoot()) {
        const std::int32_t extra = static_cast<std::int32_t>(unplaced.size());
        out.reserve(out.size() + 8 + 4 * static_cast<std::size_t>(root->count + extra) +
                    static_cast<std::size_t>(GetNodeCount()) * (kRecordBytes + 3 * kBoundBytes));
        AppendLittleU32(out, static_cast<std::uint32_t>(root->count + extra));
        MediaCell* cell = root->head;
        for (std::int32_t i = 0; i < root->count; ++i) {
            AppendLittleU32(out, static_cast<std::uint32_t>(cell ? cell->id : -1));
            cell = cell ? cell->next : nullptr;
        }
        for (std::int32_t id : unplaced)
            AppendLittleU32(out, static_cast<std::uint32_t>(id));
        // Depth first from the root, each node before its children.
        std::size_t countAt = out.size();
        AppendLittleU32(out, 0);
        std::uint32_t written = 0;
        for (CMediaTreeNode* node = root; node;) {
            node->firstId = node->head ? node->head->id : -1;
            if (node == root && extra)
                // The root's segment is the whole chain, the unplaced media at its end.
                AppendNode(out, *node, root->count ? root->firstId : unplaced.front(), root->count + extra);
            else
                AppendNode(out, *node, node->firstId, node->count);
            ++written;
            if (node->firstChild != kNone) {
                node = GetNode(node->firstChild);
                continue;
            }
            while (node != root && node->nextSibling == kNone)
                node = GetNode(node->parent);
            node = node == root ? nullptr : GetNode(node->nextSibling);
        }
        std::string count;
        AppendLittleU32(count, written);
        out.replace(countAt, 4, count);
    }
    return out;
}

int CMediaTree::Load()
{
    if (m_path.empty() || !m_nodes || !m_table)
        return 0;
    CTreeReader in(m_path.c_str());
    if (!in.IsOpen())
        return 0;
    std::int32_t header[kHeaderBytes / 4];
    for (std::int32_t& v : header)
        if (!in.I32(v))
            return Refuse("the header is cut short");
    auto [current, collection, grouping, agePerson, n] = header;
    if (current < 0)
        return Refuse("the current node is negative");
    if (n != m_table->GetRecordCount())
        return Refuse("its media count is not the media table's");

    // The chain: the media of the table, each once.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    std::vector<std::uint8_t> bytes(ids.size() * 4);
    if (!in.Bytes(bytes.data(), static_cast<std::int64_t>(bytes.size())))
        return Refuse("the media ids are cut short");
    std::vector<char> seen(static_cast<std::size_t>(m_table->GetRecordSlotCount()), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::int32_t id = static_cast<std::int32_t>(GetLittleU32(&bytes[4 * i]));
        if (id < 0 || !m_table->GetRecord(id) || seen[static_cast<std::size_t>(id)])
            return Refuse("a media id is negative, has no record or stands twice");
        seen[static_cast<std::size_t>(id)] = 1;
        ids[i] = id;
    }

    // The nodes, each in a slot of its own.
    std::int32_t m = 0;
    if (!in.I32(m) || m < 1 || m > kMaxNodes || std::int64_t{m} * kRecordBytes > in.Left())
        return Refuse("the node count is beyond the file");
    std::vector<SNodeEntry> entries(static_cast<std::size_t>(m));
    std::vector<int> entryOfSlot(kMaxNodes, -1);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!ReadEntry(in, entries[e]) || entryOfSlot[entries[e].index] >= 0)
            return Refuse("a node is cut short, has no index or a bad count, or takes a slot twice");
        entryOfSlot[entries[e].index] = static_cast<int>(e);
    }
    if (!CheckEntries(entries, entryOfSlot, ids))
        return Refuse("its links or counts do not make one tree over the chain");
    // A file far larger than its content is none this program wrote (a disk's damage, or a sparse
    // giant that a backup would copy for minutes).
    if (in.Left() > kMostTrailingBytes)
        return Refuse("it is far larger than its nodes");

    // Sound: only now does the tree change.
    std::vector<MediaCell*> cells(ids.size());
    MediaCell* next = nullptr;
    for (std::size_t i = ids.size(); i-- > 0;) {
        next = NewMediaCell(ids[i], next);
        if (!next) {
            FreeMediaChain(cells[i + 1 < cells.size() ? i + 1 : i]);
            return 0;
        }
        cells[i] = next;
    }
    FreeCells();
    m_chainHead = ids.empty() ? nullptr : cells.front();
    m_nodes->Clear();
    m_freeHint = 0;
    for (const SNodeEntry& e : entries) {
        CMediaTreeNode* node = MakeNode(e.index, e.parent, e.field, GetLittleU16(e.record + 10));
        const std::uint8_t* r = e.record;
        node->nextSibling = e.nextSibling;
        node->firstChild = e.firstChild;
        node->childCount = e.childCount;
        node->pictureTime = FILETIME{GetLittleU32(r + 28), GetLittleU32(r + 32)};
        node->head = e.count ? cells[static_cast<std::size_t>(e.position)] : nullptr;
        node->firstId = e.firstId;
        node->count = e.count;
        node->nonEmpty = static_cast<std::int32_t>(GetLittleU32(r + 48));
        node->spare = static_cast<std::int32_t>(GetLittleU32(r + 52));
        node->layout = static_cast<std::int32_t>(GetLittleU32(r + 56));
        node->albumTemplate = static_cast<std::int32_t>(GetLittleU32(r + 60));
        node->albumEdge = static_cast<std::int32_t>(GetLittleU32(r + 64));
        node->labelVariant = static_cast<std::int32_t>(GetLittleU32(r + 68));
        node->lower = e.lower;
        node->upper = e.upper;
        node->representativeSize = e.representativeSize;
    }
    m_freeHint = 0;
    m_current = current;
    m_currentCollection = collection;
    // A grouping this program never writes groups by day.
    m_dateGrouping = grouping >= eByDay && grouping <= eByAge ? grouping : eByDay;
    m_agePerson = nullptr;
    m_agePersonIndex = agePerson;
    m_countsStale = 0;
    Refilter(0);
    if (!GetNode(m_current))
        m_current = 0;
    return 1;
}
