/*
 * Keeps the library's media as one chain of cells with a tree of nodes over it. A node covers a
 * run of the chain, given by head and count: its children's runs come first, in sibling order, and
 * its own cells follow. A post-order walk of the nodes thus meets the cells in chain order, which
 * the searches here rely on. Nodes refer to each other by slot index, with the root at slot 0.
 * Hiding and filtering change the nonEmpty flags and leave the chain alone. SetCurrentNode moves
 * view settings between the nodes and the active list.
 */
#include "Main/library/tree/MediaTree.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/metadata/CountedText.h"
#include "Main/library/tree/ActiveAlbumList.h"
#include "Main/library/tree/CaptionEntry.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTreeCallbacks.h"

#include <algorithm>

namespace {

constexpr int kInitialNodeSlots = 100;
constexpr int kNodeListCapacity = 10;
constexpr char kPathSeparator[] = " / ";

// Stands in whenever no callbacks are set, so m_callbacks can be called without a null check.
CNullMediaTreeCallbacks g_nullCallbacks;

} // namespace

CMediaTree::CMediaTree(CMediaTable* table) : m_callbacks(&g_nullCallbacks), m_table(table)
{
    // Without a table there is no node array; GetNode then answers null and the slot and node
    // counts are 0.
    if (table)
        m_nodes = std::make_unique<CPointerArray<CMediaTreeNode>>(kInitialNodeSlots, true);
}

CMediaTree::~CMediaTree()
{
    Destroy();
}

void CMediaTree::SetPath(const char* path)
{
    m_path = path ? path : "";
}

void CMediaTree::SetCallbacks(IMediaTreeCallbacks* callbacks)
{
    m_callbacks = callbacks ? callbacks : &g_nullCallbacks;
}

// ---- set-up and reset ----

void CMediaTree::FreeCells()
{
    // The chain is freed once, from its head. m_buildHead and the remembered selection walk point
    // into the same cells, so they are cleared with it.
    FreeMediaChain(m_chainHead);
    m_chainHead = nullptr;
    m_buildHead = nullptr;
    m_buildLength = 0;
    m_walk = {};
}

// Drops the cells and puts the view state back to its defaults. With makeRoot the tree becomes a
// single empty root; without it the nodes and their links stay, emptied of media. The filter and
// the age person are only forgotten here, not deleted.
void CMediaTree::Reset(int makeRoot)
{
    FreeCells();
    m_agePerson = nullptr;
    m_agePersonIndex = -1;
    m_filter = nullptr;
    m_showHidden = 0;
    m_dateGrouping = eByDay;
    m_current = 0;
    m_countsStale = 0;
    if (m_nodes) {
        if (makeRoot) {
            m_nodes->Clear();
            // Slot 0 is free again, so MakeNode below takes it for the root and moves the hint to
            // 1.
            m_freeHint = 0;
            MakeNode(0, kNone, kNone, kNone);
        } else {
            // The cells are gone: no node may keep pointing at them.
            for (int i = 0; i < m_nodes->usedCount; ++i)
                if (CMediaTreeNode* node = m_nodes->At(i)) {
                    node->head = nullptr;
                    node->count = 0;
                    node->firstId = -1;
                    node->nonEmpty = 0;
                }
        }
    }
    if (m_currentCollection < 0)
        m_currentCollection = 0;
    m_callbacks->OnTreeRefresh(1);
}

int CMediaTree::LoadOrBuild()
{
    // The answer tells the two ways apart: 1 when Load succeeded, 0 when the tree had to be built
    // from the table or no root could be made.
    if (Load())
        return 1;
    Reset(1);
    CMediaTreeNode* root = GetRoot();
    // A tree constructed without a table gets no root from Reset, so the loop below does not touch
    // the null table.
    if (!root)
        return 0;
    // Points at the link that the next cell goes into, first the chain head and then the last
    // cell's next, so cells are appended in rising id order without a special case for the first.
    MediaCell** link = &m_chainHead;
    std::int32_t length = 0;
    int visible = 0;
    for (int id = 0; id < m_table->GetRecordSlotCount(); ++id) {
        if (!m_table->GetRecord(id))
            continue;
        MediaCell* cell = NewMediaCell(id);
        // When memory runs out the chain ends here. Length counts the cells linked so far, so the
        // root's count still matches its chain.
        if (!cell)
            break;
        *link = cell;
        link = &cell->next;
        ++length;
        // Once one visible media is found the others are not tested, as the root needs only a yes
        // or no.
        visible = visible || IsVisible(id);
    }
    root->head = m_chainHead;
    root->count = length;
    root->nonEmpty = visible;
    m_buildHead = m_chainHead;
    m_buildLength = length;
    return 0;
}

void CMediaTree::Destroy()
{
    FreeCells();
    m_nodes.reset();
    m_current = 0;
}

// ---- nodes ----

CMediaTreeNode* CMediaTree::GetNode(int index) const
{
    return m_nodes ? m_nodes->At(index) : nullptr;
}

int CMediaTree::GetNodeSlotCount() const
{
    return m_nodes ? m_nodes->usedCount : 0;
}

int CMediaTree::GetNodeCount() const
{
    return m_nodes ? m_nodes->liveCount : 0;
}

// Searches in slot order, not tree order. If several parents have a node with this field and tag,
// the one in the lowest slot is found.
CMediaTreeNode* CMediaTree::FindNode(int field, int tag) const
{
    for (int i = 0; i < GetNodeSlotCount(); ++i) {
        CMediaTreeNode* node = m_nodes->At(i);
        if (node && node->field == field && node->tag == tag)
            return node;
    }
    return nullptr;
}

int CMediaTree::FindFreeSlot() const
{
    // No slot below m_freeHint is free, so the search can start there. A full tree answers -1,
    // because a new node must stay below kMaxNodes.
    int slot = m_freeHint;
    while (slot < m_nodes->usedCount && m_nodes->At(slot))
        ++slot;
    return slot < kMaxNodes ? slot : -1;
}

CMediaTreeNode* CMediaTree::MakeNode(int slot, int parent, int field, int tag)
{
    auto node = std::make_unique<CMediaTreeNode>();
    node->index = static_cast<std::uint16_t>(slot);
    node->parent = static_cast<std::uint16_t>(parent);
    node->field = static_cast<std::uint16_t>(field);
    node->tag = static_cast<std::uint16_t>(tag);
    // On failure the unique_ptr frees the node; on success the array owns it and the pointer is
    // released below.
    if (m_nodes->Put(node.get(), slot) < 0)
        return nullptr;
    // The hint moves only when its own slot is filled. With the hint at 4 and slot 4 taken, a node
    // put in slot 5 leaves it at 4, which is still a valid lower bound.
    if (slot == m_freeHint)
        m_freeHint = slot + 1;
    return node.release();
}

void CMediaTree::DeleteNode(CMediaTreeNode* node)
{
    int slot = node->index;
    // A new node could be given the same address, and NextSelected would then take the old walk
    // for one of its own.
    if (m_walk.node == node)
        m_walk = {};
    // Clear does not move the other slots, as RemoveAt would.
    delete m_nodes->slots[slot];
    m_nodes->slots[slot] = nullptr;
    --m_nodes->liveCount;
    // Lowered to the freed slot so that FindFreeSlot does not miss it.
    m_freeHint = std::min(m_freeHint, slot);
}

CMediaTreeNode* CMediaTree::InsertNode(CMediaTreeNode* parent, CMediaTreeNode* previous, int field, int tag)
{
    // Parent must be a node of this tree, which is checked by looking it up by its own index.
    if (!m_nodes || !parent || GetNode(parent->index) != parent)
        return nullptr;
    int slot = FindFreeSlot();
    if (slot < 0)
        return nullptr;
    CMediaTreeNode* node = MakeNode(slot, parent->index, field, tag);
    if (!node)
        return nullptr;
    ++parent->childCount;
    // The new node goes right after previous if that is a child of this parent; any other value,
    // null included, puts it after the last child.
    if (previous && previous->parent == parent->index && GetNode(previous->index) == previous) {
        node->nextSibling = previous->nextSibling;
        previous->nextSibling = node->index;
    } else if (parent->firstChild == kNone) {
        parent->firstChild = node->index;
    } else {
        CMediaTreeNode* last = GetNode(parent->firstChild);
        while (last->nextSibling != kNone)
            last = GetNode(last->nextSibling);
        last->nextSibling = node->index;
    }
    return node;
}

// Unlinks the node and deletes it with everything below it. The root has no parent and is left
// alone. No cells are freed and the parent's count is not changed, so the media stay in the
// parent's run.
void CMediaTree::RemoveSubtree(CMediaTreeNode* node)
{
    CMediaTreeNode* parent = node ? GetNode(node->parent) : nullptr;
    if (!parent)
        return;
    // Out of the parent's children.
    if (parent->firstChild == node->index) {
        parent->firstChild = node->nextSibling;
    } else {
        CMediaTreeNode* before = GetNode(parent->firstChild);
        while (before && before->nextSibling != node->index)
            before = GetNode(before->nextSibling);
        if (before)
            before->nextSibling = node->nextSibling;
    }
    --parent->childCount;
    // Then the subtree, without recursion: a tree may be thousands of levels deep.
    std::vector<CMediaTreeNode*> pending{node};
    while (!pending.empty()) {
        CMediaTreeNode* doomed = pending.back();
        pending.pop_back();
        // The children are queued before their parent is deleted, since the links to them are read
        // from it.
        for (int c = doomed->firstChild; c != kNone;) {
            CMediaTreeNode* child = GetNode(c);
            pending.push_back(child);
            c = child->nextSibling;
        }
        DeleteNode(doomed);
    }
}

void CMediaTree::CollapseNode(int index)
{
    CMediaTreeNode* node = GetNode(index);
    if (!node)
        return;
    // Once all children are gone the node's whole run is its own: a node of 10 media whose
    // children held 4 and 3 owned 3 cells before and owns all 10 after.
    while (node->firstChild != kNone)
        RemoveSubtree(GetNode(node->firstChild));
    // The current node was in the removed part, so the collapsed node takes its place.
    if (!GetNode(m_current))
        m_current = index;
}

// The walk starts at the deepest node along the first children, which is the root itself when it
// has none.
CMediaTreeNode* CMediaTree::FirstNodePostOrder() const
{
    CMediaTreeNode* node = GetRoot();
    while (node && node->firstChild != kNone)
        node = GetNode(node->firstChild);
    return node;
}

CMediaTreeNode* CMediaTree::NextNodePostOrder(const CMediaTreeNode* node) const
{
    if (!node)
        return nullptr;
    // After a node comes the first leaf of its next sibling's subtree, or the parent when it was
    // the last child. After the root comes null, as it has no parent. The links are read on each
    // step, so a caller must not delete the node before asking for the next.
    if (node->nextSibling != kNone) {
        CMediaTreeNode* next = GetNode(node->nextSibling);
        while (next && next->firstChild != kNone)
            next = GetNode(next->firstChild);
        return next;
    }
    return GetNode(node->parent);
}

// Answers 1 when other lies above node. A node does not count as its own ancestor.
int CMediaTree::IsAncestor(const CMediaTreeNode* node, const CMediaTreeNode* other) const
{
    if (!node || !other)
        return 0;
    for (const CMediaTreeNode* up = GetNode(node->parent); up; up = GetNode(up->parent))
        if (up == other)
            return 1;
    return 0;
}

int CMediaTree::GetDepth(const CMediaTreeNode* node) const
{
    if (!node)
        return -1;
    int depth = 0;
    for (const CMediaTreeNode* up = GetNode(node->parent); up; up = GetNode(up->parent))
        ++depth;
    return depth;
}

CMediaTreeNode* CMediaTree::GetNeighbourNode(const CMediaTreeNode* node) const
{
    if (!node)
        return nullptr;
    // This is the reverse step of NextNodePostOrder: the node before one with children is its last
    // child. For a node without children it is the previous sibling, its own or that of the
    // nearest ancestor that has one.
    if (node->firstChild != kNone) {
        CMediaTreeNode* last = GetNode(node->firstChild);
        while (last->nextSibling != kNone)
            last = GetNode(last->nextSibling);
        return last;
    }
    // A node that is its parent's first child has no previous sibling: climb to the nearest
    // ancestor that is not a first child.
    const CMediaTreeNode* from = node;
    CMediaTreeNode* parent = GetNode(from->parent);
    while (parent && parent->firstChild == from->index) {
        from = parent;
        parent = GetNode(from->parent);
    }
    // Every step up to the root was a first child, so the node is the first in post-order and
    // nothing precedes it.
    if (!parent)
        return nullptr;
    CMediaTreeNode* previous = GetNode(parent->firstChild);
    while (previous && previous->nextSibling != from->index)
        previous = GetNode(previous->nextSibling);
    return previous;
}

int CMediaTree::UsesField(const CTagTable* tags, int field, int tag) const
{
    bool userField = field >= 0 && field < CTagTable::kMaxFields;
    if (userField && (!tags || !tags->GetField(field)))
        return 0;
    int parentTag = userField && tag != -1 ? tags->GetTagParent(field, tag) : -1;
    for (int i = 0; i < GetNodeSlotCount(); ++i) {
        const CMediaTreeNode* node = m_nodes->At(i);
        if (!node || node->field != field)
            continue;
        // A tag also counts as used when only a sibling of it has a node: if tags 5 and 6 share a
        // parent, a node with tag 5 answers 1 for tag 6. With tag -1 a node of the field is
        // enough.
        if (!userField || tag == -1 || tags->GetTagParent(field, node->tag) == parentTag)
            return 1;
    }
    return 0;
}

// ---- media of nodes ----

int CMediaTree::ChildrenCount(const CMediaTreeNode* node) const
{
    // Summed over the direct children only, because a child's count already includes the media of
    // the nodes below it.
    std::int64_t sum = 0;
    for (int c = node->firstChild; c != kNone;) {
        const CMediaTreeNode* child = GetNode(c);
        sum += child->count;
        c = child->nextSibling;
    }
    return static_cast<int>(sum);
}

MediaCell* CMediaTree::FirstOwnCell(const CMediaTreeNode* node) const
{
    // Skips the children's runs: with children of 4 and 3 media the first own cell lies 7 links
    // after the head. For a node without own cells this is the cell after its run, or null at the
    // chain's end, so callers have to check the count as well.
    return AdvanceCell(node->head, ChildrenCount(node));
}

CMediaTreeNode* CMediaTree::FindNodeOfMedia(int media) const
{
    const CMediaTreeNode* root = GetRoot();
    if (!root)
        return nullptr;
    // Post-order meets each node's own cells in chain order.
    MediaCell* cursor = root->head;
    for (CMediaTreeNode* node = FirstNodePostOrder(); node && cursor; node = NextNodePostOrder(node))
        for (int own = node->count - ChildrenCount(node); own > 0 && cursor; --own, cursor = cursor->next)
            if (cursor->id == media)
                return node;
    return nullptr;
}

int CMediaTree::GetNodeOfMedia(int media) const
{
    const CMediaTreeNode* node = FindNodeOfMedia(media);
    return node ? node->index : -1;
}

MediaCell* CMediaTree::FindCell(int media, MediaCell** previous) const
{
    MediaCell* before = nullptr;
    const CMediaTreeNode* root = GetRoot();
    MediaCell* cell = root && m_table ? root->head : nullptr;
    // The record count bounds the walk even if the chain were longer or looped.
    for (int left = m_table ? m_table->GetRecordCount() : 0; cell && left > 0; --left) {
        if (cell->id == media && media != -1)
            break;
        before = cell;
        cell = cell->next;
    }
    // An id that is not in the chain gives null, and so does -1, which walks on to the end.
    // Previous then receives the last cell passed, the place to append after; for a found cell it
    // is the one before it, or null at the head.
    if (media == -1 || (cell && cell->id != media))
        cell = nullptr;
    if (previous)
        *previous = before;
    return cell;
}

// ---- counting and visibility ----

int CMediaTree::IsVisible(int media) const
{
    const CMediaRecord* record = m_table ? m_table->GetRecord(media) : nullptr;
    // A media without a record is not visible, whatever the filter says. Hidden ones show only
    // while m_showHidden is set.
    if (!record || (record->IsHidden() && !m_showHidden))
        return 0;
    return !m_filter || m_filter->Passes(m_tags, m_table, media) ? 1 : 0;
}

int CMediaTree::CountNodeMedia(const CMediaTreeNode* node, int whole) const
{
    int visible = 0;
    // Each record is read once and they lie apart in memory: each is asked for some cells ahead.
    constexpr int kAhead = 8;
    MediaCell* ahead = nullptr;
    bool started = false;
    ForEachCell(node, whole, [&](MediaCell* cell) {
        // The first cell looks 8 links ahead; after that both pointers move one link at a time, so
        // cell 1 pairs with cell 9. Once the chain's end is reached, ahead stays null. It may run
        // past this node's cells, which costs nothing but a needless prefetch.
        ahead = started ? (ahead ? ahead->next : nullptr) : AdvanceCell(cell, kAhead);
        started = true;
        if (ahead)
            if (const CMediaRecord* record = m_table->GetRecord(ahead->id))
                __builtin_prefetch(&record->flags);
        visible += IsVisible(cell->id);
        return true;
    });
    return visible;
}

int CMediaTree::FindFirstVisible(const CMediaTreeNode* node, int whole) const
{
    int found = -1;
    ForEachCell(node, whole, [&](const MediaCell* cell) {
        if (IsVisible(cell->id))
            found = cell->id;
        // Answering false ends the walk, so it stops at the first match.
        return found < 0;
    });
    return found;
}

int CMediaTree::FindFirstShown(const CMediaTreeNode* node, int showHidden) const
{
    int found = -1;
    ForEachCell(node, 1, [&](const MediaCell* cell) {
        const CMediaRecord* record = m_table->GetRecord(cell->id);
        // Uses the caller's showHidden in place of m_showHidden, so a caller can ask about hidden
        // media without changing the tree's setting.
        if (record && (showHidden || !record->IsHidden()) &&
            (!m_filter || m_filter->Passes(m_tags, m_table, cell->id)))
            found = cell->id;
        return found < 0;
    });
    return found;
}

int CMediaTree::CountHidden(const CMediaTreeNode* node) const
{
    int hidden = 0;
    ForEachCell(node, 1, [&](const MediaCell* cell) {
        const CMediaRecord* record = m_table->GetRecord(cell->id);
        // Hidden media that the filter excludes are not counted, so this and CountShown together
        // give the media that pass the filter.
        hidden += record && record->IsHidden() && (!m_filter || m_filter->Passes(m_tags, m_table, cell->id));
        return true;
    });
    return hidden;
}

int CMediaTree::CountShown(const CMediaTreeNode* node) const
{
    int shown = 0;
    ForEachCell(node, 1, [&](const MediaCell* cell) {
        const CMediaRecord* record = m_table->GetRecord(cell->id);
        shown += record && !record->IsHidden() && (!m_filter || m_filter->Passes(m_tags, m_table, cell->id));
        return true;
    });
    return shown;
}

void CMediaTree::MarkNonEmptyUpwards(CMediaTreeNode* node)
{
    // Stopping at the first flagged node is enough, because a node is flagged together with all
    // its ancestors.
    for (; node && !node->nonEmpty; node = GetNode(node->parent))
        node->nonEmpty = 1;
}

void CMediaTree::KeepCurrentShown()
{
    const CMediaTreeNode* current = GetNode(m_current);
    // Falls back to the root when the current node is gone or has nothing left to show.
    if (!current || !current->nonEmpty)
        m_current = 0;
}

void CMediaTree::Refilter(int notify)
{
    if (!m_nodes)
        return;
    for (int i = 0; i < m_nodes->usedCount; ++i)
        if (CMediaTreeNode* node = m_nodes->At(i); node && !node->IsRoot())
            node->nonEmpty = 0;
    // Children come before their parents, so a node still empty when reached has no visible media
    // in its children: its own cells decide.
    for (CMediaTreeNode* node = FirstNodePostOrder(); node; node = NextNodePostOrder(node))
        if (!node->nonEmpty && FindFirstVisible(node, 0) >= 0)
            MarkNonEmptyUpwards(node);
    KeepCurrentShown();
    if (notify)
        m_callbacks->OnTreeRefresh(0);
}

void CMediaTree::SetShowHidden(int show)
{
    // Reduced to 0 or 1 first, so that another non-zero value does not count as a change.
    show = show ? 1 : 0;
    if (show == m_showHidden)
        return;
    m_showHidden = show;
    Refilter(1);
}

void CMediaTree::SetFilter(const CMediaFilter* filter)
{
    // The filter is not copied, so it has to live until it is replaced or the tree is reset.
    // Unlike SetShowHidden this sends no refresh; the caller has to see to it.
    m_filter = filter;
    Refilter(0);
}

void CMediaTree::UpdateNodeCounts()
{
    if (!m_nodes)
        return;
    for (int i = 0; i < m_nodes->usedCount; ++i)
        if (CMediaTreeNode* node = m_nodes->At(i))
            node->nonEmpty = 0;
    // Bottom up: a node has visible media when a child has or one of its own cells is visible.
    for (CMediaTreeNode* node = FirstNodePostOrder(); node; node = NextNodePostOrder(node)) {
        bool visible = node->nonEmpty;
        for (int c = node->firstChild; c != kNone && !visible;) {
            const CMediaTreeNode* child = GetNode(c);
            visible = child->nonEmpty;
            c = child->nextSibling;
        }
        // Own cells are searched only when no child has visible media, which saves walking long
        // runs.
        node->nonEmpty = visible || FindFirstVisible(node, 0) >= 0;
    }
    m_countsStale = 0;
}

void CMediaTree::InvalidateCounts()
{
    // Until UpdateNodeCounts runs, each node passes for non-empty, so none is dropped on an
    // outdated flag.
    for (int i = 0; i < GetNodeSlotCount(); ++i)
        if (CMediaTreeNode* node = m_nodes->At(i))
            node->nonEmpty = 1;
    m_countsStale = 1;
}

void CMediaTree::UpdateVisibility(std::span<const int> ids, int removed)
{
    if (!m_nodes || !m_table)
        return;
    // One pass over the chain finds the node of every media at once.
    std::vector<std::uint16_t> nodeOf(static_cast<std::size_t>(m_table->GetRecordSlotCount()), kNone);
    if (const CMediaTreeNode* root = GetRoot()) {
        MediaCell* cursor = root->head;
        for (CMediaTreeNode* node = FirstNodePostOrder(); node && cursor; node = NextNodePostOrder(node))
            for (int own = node->count - ChildrenCount(node); own > 0 && cursor; --own, cursor = cursor->next)
                if (cursor->id >= 0 && static_cast<std::size_t>(cursor->id) < nodeOf.size())
                    nodeOf[static_cast<std::size_t>(cursor->id)] = node->index;
    }
    bool changed = false;
    for (int id : ids) {
        if (id < 0 || static_cast<std::size_t>(id) >= nodeOf.size())
            continue;
        CMediaTreeNode* node = GetNode(nodeOf[static_cast<std::size_t>(id)]);
        if (removed) {
            for (; node; node = GetNode(node->parent)) {
                // A visible media left in this node lies in the runs of all its ancestors too, so
                // their flags stay right and the climb can end.
                if (node->nonEmpty && FindFirstVisible(node, 1) >= 0)
                    break;
                changed = changed || node->nonEmpty;
                node->nonEmpty = 0;
            }
        } else if (IsVisible(id)) {
            // A media shown again that the filter still excludes makes nothing non-empty.
            for (; node && !node->nonEmpty; node = GetNode(node->parent)) {
                node->nonEmpty = 1;
                changed = true;
            }
        }
    }
    KeepCurrentShown();
    // The refresh is sent once for the whole batch, and only if a flag really changed.
    if (changed)
        m_callbacks->OnTreeRefresh(0);
}

// ---- selection ----

MediaCell* CMediaTree::FirstSelected()
{
    const CMediaTreeNode* node = GetNode(m_current);
    if (!node || !m_table)
        return nullptr;
    MediaCell* cell = node->head;
    for (int position = 0; cell && position < node->count; ++position, cell = cell->next)
        if (m_table->GetSelected(cell->id)) {
            // Remembers where the walk stands so that NextSelected can go on from here instead of
            // searching for the cell from the head each time.
            m_walk = {node, node->head, node->count, cell, position};
            return cell;
        }
    return nullptr;
}

MediaCell* CMediaTree::NextSelected(MediaCell* cell)
{
    const CMediaTreeNode* node = GetNode(m_current);
    if (!node || !cell || !m_table)
        return nullptr;
    int position = 0;
    // The remembered position holds only for the same node with the same run and the same cell.
    // Otherwise the cell is looked up from the node's head, and one that is not in the node gives
    // null.
    if (m_walk.node == node && m_walk.head == node->head && m_walk.count == node->count && m_walk.cell == cell) {
        position = m_walk.position;
    } else {
        const MediaCell* at = node->head;
        while (at && at != cell && position < node->count) {
            at = at->next;
            ++position;
        }
        if (at != cell || position >= node->count)
            return nullptr;
    }
    // The chain goes on into other nodes' cells, so the position ends the walk: in a node of 5, a
    // cell at position 2 is followed only by positions 3 and 4.
    for (cell = cell->next, ++position; cell && position < node->count; cell = cell->next, ++position)
        if (m_table->GetSelected(cell->id)) {
            m_walk = {node, node->head, node->count, cell, position};
            return cell;
        }
    return nullptr;
}

int CMediaTree::GetSelectedAt(int n)
{
    if (n < 0)
        return -1;
    // Counts from 0, so n = 2 gives the third selected media. Each call starts at the head again,
    // so to visit them all use FirstSelected and NextSelected.
    for (MediaCell* cell = FirstSelected(); cell; cell = NextSelected(cell))
        if (n-- == 0)
            return cell->id;
    return -1;
}

void CMediaTree::ClearSelection()
{
    ForEachCell(GetNode(m_current), 1, [&](const MediaCell* cell) {
        m_table->SetSelected(cell->id, 0);
        return true;
    });
}

// ---- texts and lists ----

int CMediaTree::GetNodePathText(int index, const CTagTable* tags, std::string& text) const
{
    text.clear();
    const CMediaTreeNode* node = GetNode(index);
    if (!node)
        return 0;
    std::vector<const CMediaTreeNode*> path;
    // The root adds no text to the path of a node below it; it is named only when it is the node
    // asked for.
    for (const CMediaTreeNode* n = node; n && (n == node || !n->IsRoot()); n = GetNode(n->parent))
        path.push_back(n);
    // Levels read as " / " between them; the levels of the folder field read as one folder path.
    const int folderField = g_fieldRoles[kRoleFolderPath];
    int previousField = -1;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        std::string label;
        // The callbacks name a level first; the tag's name is used only when they give no text.
        if (!m_callbacks->GetNodeText(**it, label) || label.empty()) {
            const char* name = tags && (*it)->field < CTagTable::kMaxFields && (*it)->tag != kNone
                                   ? tags->GetTagName((*it)->field, (*it)->tag)
                                   : nullptr;
            label = name ? name : "";
        }
        if (label.empty())
            continue;
        // Folder levels "Trips" and "Rome" followed by a level "May" read as "Trips/Rome / May".
        if (!text.empty())
            text += (*it)->field == folderField && previousField == folderField ? "/" : kPathSeparator;
        text += label;
        // Set only for levels that gave text, so an unnamed level between two folder levels does
        // not break up the folder path.
        previousField = (*it)->field;
    }
    return 1;
}

int CMediaTree::GetPathFields(int index, int max, int* fields) const
{
    const CMediaTreeNode* node = GetNode(index);
    if (!node || !fields || max <= 0)
        return 0;
    int written = 0;
    // The list begins with the field the node's children are grouped by, or with its own when it
    // has none.
    int first = node->firstChild != kNone ? GetNode(node->firstChild)->field : node->field;
    fields[written++] = first;
    for (const CMediaTreeNode* up = GetNode(node->parent); up && written < max; up = GetNode(up->parent))
        if (up->field != fields[written - 1])
            fields[written++] = up->field;
    return written;
}

int CMediaTree::GetLevelFields(const CMediaTreeNode* node, std::vector<int>& fields, std::vector<int>& tags) const
{
    fields.clear();
    tags.clear();
    if (!node)
        return 0;
    if (node->IsRoot()) {
        // The root has no field or tag of its own, so the table's columns, each with tag -1, stand
        // for its path.
        for (int c = 0; m_table && c < m_table->GetColumnCount(); ++c) {
            fields.push_back(m_table->GetColumns()[c]);
            tags.push_back(-1);
        }
        return static_cast<int>(fields.size());
    }
    for (const CMediaTreeNode* n = node; n && !n->IsRoot(); n = GetNode(n->parent))
        if (fields.empty() || fields.back() != n->field) {
            fields.push_back(n->field);
            tags.push_back(n->tag);
        }
    return static_cast<int>(fields.size());
}

std::unique_ptr<CPointerArray<CCaptionEntry>> CMediaTree::BuildNodeList(int index, const CTagTable* tags) const
{
    const CMediaTreeNode* top = GetNode(index);
    if (!top)
        return nullptr;
    auto list = std::make_unique<CPointerArray<CCaptionEntry>>(kNodeListCapacity, true);
    const CMediaTreeNode* node = top;
    // Starts at the first leaf below the node, so the post-order walk covers exactly its subtree
    // and ends at the node itself.
    while (node->firstChild != kNone)
        node = GetNode(node->firstChild);
    for (;; node = NextNodePostOrder(node)) {
        // The flag saves counting nodes known to be empty. Only visible own media count, as those
        // of the children get entries of their own.
        int own = node->nonEmpty ? CountNodeMedia(node, 0) : 0;
        if (own > 0) {
            auto entry = std::make_unique<CCaptionEntry>();
            entry->owner = node->index;
            entry->head = node->head;
            entry->count = own;
            GetNodePathText(node->index, tags, entry->text);
            entry->text.resize(Utf8PrefixLength(entry->text, CCaptionEntry::kMaxText));
            // The list owns the entry only if it took it; otherwise the unique_ptr frees it.
            if (list->Put(entry.get()) >= 0)
                entry.release();
        }
        if (node == top)
            break;
    }
    return list;
}

// ---- the current node ----

void CMediaTree::SetCurrentNode(int index)
{
    std::vector<int> fields, tags;
    // The old node's settings are stored before the new one's are looked up, so selecting the same
    // node again keeps what was set on it.
    if (CMediaTreeNode* current = GetNode(m_current); current && m_activeList) {
        int n = GetLevelFields(current, fields, tags);
        m_activeList->Store(n, fields.data(), tags.data(), current->layout, current->albumTemplate,
                            current->albumEdge);
    }
    if (CMediaTreeNode* next = GetNode(index)) {
        m_current = index;
        if (m_activeList) {
            int n = GetLevelFields(next, fields, tags);
            // Without a record for this path the outputs are left alone, and the node keeps the
            // settings it has.
            m_activeList->Find(n, fields.data(), tags.data(), &next->layout, &next->albumTemplate, &next->albumEdge);
        }
    }
    WriteCurrentNodeInPlace();
}

void CMediaTree::WriteCurrentNodeInPlace() const
{
    if (m_path.empty() || (m_writeGate && !m_writeGate()))
        return;
    // Only the first field changes; the file is neither moved nor rewritten.
    int handle = FileOpen(m_path.c_str(), eFileReadWrite);
    if (handle <= 0)
        return;
    // The index goes into the first four bytes, lowest byte first: node 300 is written as 2C 01 00
    // 00.
    std::uint32_t value = static_cast<std::uint32_t>(m_current);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    if (FileSeek(handle, 0, 0) == 0)
        FileWrite(handle, bytes, 4);
    FileClose(handle);
}

int CMediaTree::GetNodeLayout() const
{
    const CMediaTreeNode* node = GetNode(m_current);
    return node ? node->layout : 0;
}

// Changes only the node in memory. The active list gets the value when SetCurrentNode next stores
// the current node, and so it is with the album template and edge.
void CMediaTree::SetNodeLayout(int layout)
{
    if (CMediaTreeNode* node = GetNode(m_current))
        node->layout = layout;
}

int CMediaTree::GetNodeAlbumTemplate() const
{
    const CMediaTreeNode* node = GetNode(m_current);
    return node ? node->albumTemplate : 0;
}

void CMediaTree::SetNodeAlbumTemplate(int albumTemplate)
{
    if (CMediaTreeNode* node = GetNode(m_current))
        node->albumTemplate = albumTemplate;
}

int CMediaTree::GetNodeAlbumEdge() const
{
    const CMediaTreeNode* node = GetNode(m_current);
    return node ? node->albumEdge : 0;
}

void CMediaTree::SetNodeAlbumEdge(int albumEdge)
{
    if (CMediaTreeNode* node = GetNode(m_current))
        node->albumEdge = albumEdge;
}

// ---- settings ----

void CMediaTree::SetDateGrouping(int mode)
{
    // A mode outside the range is ignored and the old one stays. The nodes already made are not
    // regrouped here.
    if (mode >= eByDay && mode <= eByAge)
        m_dateGrouping = mode;
}

void CMediaTree::SetAgePerson(const CAgeEntry* person, int index)
{
    m_agePerson = person;
    // The index is kept at -1 whenever there is no person, so the two cannot disagree. The person
    // is not copied and must outlive its use here.
    m_agePersonIndex = person ? index : -1;
}
