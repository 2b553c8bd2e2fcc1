// Placing media in the media tree without rebuilding it: finding (and making) the node a media's
// field values lead to, appending and removing cells, moving a media within a node, relocating
// retagged media and moving the selection onto another node. Every operation keeps the chain
// invariants of MediaTree.h.

#include "Main/library/tree/MediaTree.h"

#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTreeCallbacks.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool IsValueField(int field)
{
    return IsDateField(field) || field == kPropertyDimensions || field == kPropertyOrientation;
}

} // namespace

// ---- finding cells -----------------------------------------------------------------------------

MediaCell* CMediaTree::GetSegmentHead(const CMediaTreeNode* node) const
{
    while (node) {
        const CMediaTreeNode* holding = nullptr;
        for (int c = node->firstChild; c != kNone && !holding; c = GetNode(c)->nextSibling)
            if (GetNode(c)->count > 0)
                holding = GetNode(c);
        if (!holding)
            return node->head;
        node = holding;
    }
    return nullptr;
}

bool CMediaTree::LocateMedia(int media, CMediaTreeNode** owner, MediaCell** cell, MediaCell** previous) const
{
    const CMediaTreeNode* root = GetRoot();
    if (!root || media < 0)
        return false;
    MediaCell* before = nullptr;
    MediaCell* cursor = root->head;
    for (CMediaTreeNode* node = FirstNodePostOrder(); node && cursor; node = NextNodePostOrder(node))
        for (int own = node->count - ChildrenCount(node); own > 0 && cursor; --own) {
            if (cursor->id == media) {
                *owner = node;
                *cell = cursor;
                *previous = before;
                return true;
            }
            before = cursor;
            cursor = cursor->next;
        }
    return false;
}

MediaCell* CMediaTree::CellBefore(const MediaCell* at) const
{
    if (!m_chainHead || at == m_chainHead)
        return nullptr;
    // The chain holds at most one cell per media record: a longer walk means a broken chain.
    std::int64_t limit = m_table ? static_cast<std::int64_t>(m_table->GetRecordSlotCount()) + 1 : 0;
    MediaCell* cell = m_chainHead;
    while (cell->next && cell->next != at && --limit > 0)
        cell = cell->next;
    return cell->next == at ? cell : (at ? nullptr : cell);
}

// ---- placing -----------------------------------------------------------------------------------

CMediaTreeNode* CMediaTree::PlaceMedia(int media)
{
    CMediaTreeNode* node = GetRoot();
    if (!node || !m_table)
        return nullptr;
    if (!m_table->GetFileInfo(media))
        return node;
    const bool visible = IsVisible(media) != 0;
    const CCollection* collection =
        m_currentCollection >= 0 && m_collections ? m_collections->GetAt(m_currentCollection) : nullptr;

    for (;;) {
        // A matching child among the node's children, in order.
        CMediaTreeNode* last = nullptr;
        CMediaTreeNode* match = nullptr;
        for (int c = node->firstChild; c != kNone && !match; c = GetNode(c)->nextSibling) {
            CMediaTreeNode* child = GetNode(c);
            last = child;
            if (IsUserField(child->field)) {
                const CTagField* record = m_tags ? m_tags->GetField(child->field) : nullptr;
                int tag = MediaTag(media, record, child->field);
                if (tag != kNone) {
                    int level = LevelDepth(node, child->field);
                    int depth = record->GetDepth(tag);
                    if (depth > level)
                        tag = record->GetAncestor(tag, depth - level);
                }
                if (tag == child->tag)
                    match = child;
            } else if (IsValueField(child->field)) {
                if (child->Holds(MediaValue(media, child->field)))
                    match = child;
            } else {
                // A level of another built-in field cannot be told apart: the media goes there.
                return child;
            }
        }
        if (match) {
            if (visible && !match->nonEmpty)
                m_callbacks->OnNodeShown(match->index);
            node = match;
            continue;
        }

        // No child takes the media: the level to make below this node, and its tag depth.
        int field = kNone;
        int depth = 0;
        const CMediaTreeNode* firstChild = GetNode(node->firstChild);
        if (collection) {
            const int d = GetDepth(node);
            const int levels = std::min(collection->levelCount, CCollection::kMaxLevels);
            if (d < levels) {
                field = collection->GetLevelField(d);
                depth = 0;
            } else if (firstChild) {
                field = firstChild->field;
                depth = LevelDepth(node, field);
            } else if (levels > 0) {
                field = collection->GetLevelField(levels - 1);
                depth = d - levels + 1;
            }
        } else if (m_currentCollection >= 0) {
            // A collection index that names none: only the levels there are.
            field = firstChild ? firstChild->field : kNone;
            depth = 0;
        } else {
            field = firstChild ? firstChild->field : node->field;
            depth = LevelDepth(node, field);
        }
        if (field < 0 || field == kNone)
            return node;

        CMediaTreeNode* made = nullptr;
        if (IsUserField(field)) {
            const CTagField* record = m_tags ? m_tags->GetField(field) : nullptr;
            if (!record)
                return node;
            int tag = MediaTag(media, record, field);
            // Media without a tag gather at the top level of the field.
            int tagDepth = tag == kNone ? 0 : record->GetDepth(tag);
            if (tagDepth < depth)
                return node;
            if (tag != kNone)
                tag = record->GetAncestor(tag, tagDepth - depth);
            made = InsertNode(node, last, field, tag);
        } else if (IsValueField(field) && depth == 0) {
            made = MakeValueChild(node, last, field, MediaValue(media, field));
        } else {
            // Built-in levels do not nest, and other built-in fields make no levels.
            return node;
        }
        if (!made)
            return node;
        if (visible)
            m_callbacks->OnNodeShown(made->index);
        node = made;
    }
}

// ---- appending and removing --------------------------------------------------------------------

int CMediaTree::AppendMediaToNode(CMediaTreeNode* node, int media)
{
    if (!node || GetNode(node->index) != node || !m_table || !m_table->GetRecord(media))
        return 0;
    MediaCell* cell = NewMediaCell(media);
    if (!cell)
        return 0;
    ChainChanged();
    if (node->count > 0 && node->head) {
        // After the node's last cell: its run ends with its own media.
        MediaCell* last = node->GetLastCell();
        cell->next = last->next;
        last->next = cell;
    } else {
        // An empty node's run lies before the first cell of the nodes that follow it in
        // post-order: a later node's run, or an ancestor's own media after its children's.
        MediaCell* at = nullptr;
        for (CMediaTreeNode* n = NextNodePostOrder(node); n && !at; n = NextNodePostOrder(n)) {
            if (n->count <= 0)
                continue;
            if (!IsAncestor(node, n))
                at = n->head;
            else if (n->count > ChildrenCount(n))
                at = FirstOwnCell(n);
        }
        MediaCell* before = CellBefore(at);
        cell->next = at;
        if (before)
            before->next = cell;
        else
            m_chainHead = cell;
        node->head = cell;
    }
    ++node->count;
    if (IsVisible(media))
        MarkNonEmptyUpwards(node);
    for (CMediaTreeNode* up = GetNode(node->parent); up; up = GetNode(up->parent)) {
        ++up->count;
        up->head = GetSegmentHead(up);
    }
    m_chainHead = GetRoot()->head;
    return 1;
}

int CMediaTree::RemoveMediaFromNode(CMediaTreeNode* node, int media)
{
    CMediaTreeNode* owner = nullptr;
    MediaCell* cell = nullptr;
    MediaCell* previous = nullptr;
    if (!node || !LocateMedia(media, &owner, &cell, &previous) || owner != node)
        return 0;
    ChainChanged();
    for (CMediaTreeNode* up = GetNode(node->parent); up; up = GetNode(up->parent))
        --up->count;
    if (cell == node->head && node->count > 1) {
        // The head cell stays, so that no head pointing at it goes stale: it takes over the next
        // cell, which is the node's own too (its children hold nothing before its own media).
        MediaCell* next = cell->next;
        cell->id = next->id;
        cell->next = next->next;
        FreeMediaCell(next);
    } else {
        if (cell == node->head)
            for (CMediaTreeNode* up = node; up; up = GetNode(up->parent))
                if (up->head == cell)
                    up->head = cell->next;
        if (previous)
            previous->next = cell->next;
        else
            m_chainHead = cell->next;
        FreeMediaCell(cell);
    }
    --node->count;
    for (int i = 0; i < GetNodeSlotCount(); ++i)
        if (CMediaTreeNode* n = m_nodes->At(i); n && n->count <= 0) {
            n->count = 0;
            n->head = nullptr;
        }
    m_chainHead = GetRoot()->head;
    for (CMediaTreeNode* up = node; up; up = GetNode(up->parent)) {
        if (!up->nonEmpty)
            continue;
        if (FindFirstVisible(up, 1) >= 0)
            break;
        up->nonEmpty = 0;
    }
    return 1;
}

int CMediaTree::RemoveMedia(int media)
{
    CMediaTreeNode* owner = FindNodeOfMedia(media);
    return owner ? RemoveMediaFromNode(owner, media) : 0;
}

void CMediaTree::AddMediaRange(int first, int count, int toRoot)
{
    if (!m_table || !GetRoot())
        return;
    for (int media = first; media < first + count && media >= 0; ++media) {
        // A media that stands in the tree already must not get a second cell.
        if (!m_table->GetRecord(media) || FindNodeOfMedia(media))
            continue;
        CMediaTreeNode* node = toRoot ? GetRoot() : PlaceMedia(media);
        AppendMediaToNode(node ? node : GetRoot(), media);
    }
}

// ---- moving ------------------------------------------------------------------------------------

MediaCell* CMediaTree::MoveMediaAfter(int a, int b)
{
    CMediaTreeNode* nodeA = nullptr;
    CMediaTreeNode* nodeB = nullptr;
    MediaCell* cellA = nullptr;
    MediaCell* cellB = nullptr;
    MediaCell* beforeA = nullptr;
    MediaCell* beforeB = nullptr;
    if (!LocateMedia(a, &nodeA, &cellA, &beforeA) || !LocateMedia(b, &nodeB, &cellB, &beforeB) || nodeA != nodeB)
        return nullptr;
    if (a == b || cellB->next == cellA)
        return cellB;
    ChainChanged();
    if (cellA == nodeA->head) {
        // The head cell stays in place and takes the following media; the cell that followed, now
        // carrying a, is the one that moves.
        MediaCell* following = cellA->next;
        cellA->id = following->id;
        following->id = a;
        if (cellB == following)
            cellB = cellA;
        cellA->next = following->next;
        following->next = cellB->next;
        cellB->next = following;
    } else {
        beforeA->next = cellA->next;
        cellA->next = cellB->next;
        cellB->next = cellA;
    }
    return cellB;
}

void CMediaTree::RelocateSelected()
{
    const CMediaTreeNode* current = GetNode(m_current);
    if (!current || !m_table)
        return;
    std::vector<int> selected;
    ForEachCell(current, 1, [&](const MediaCell* cell) {
        if (m_table->GetSelected(cell->id))
            selected.push_back(cell->id);
        return true;
    });
    for (int media : selected) {
        CMediaTreeNode* owner = FindNodeOfMedia(media);
        CMediaTreeNode* target = PlaceMedia(media);
        if (!owner || !target || target == owner)
            continue;
        if (RemoveMediaFromNode(owner, media))
            AppendMediaToNode(target, media);
    }
}

int CMediaTree::RelocateIfFieldUsed(const CTagTable* tags, int field)
{
    if (!UsesField(tags, field, -1))
        return 0;
    RelocateSelected();
    return 1;
}

int CMediaTree::MoveNodeMediaTo(int media, int targetIndex)
{
    const CMediaTreeNode* current = GetNode(m_current);
    if (!current || !m_table)
        return 0;
    CMediaTreeNode* target = nullptr;
    if (targetIndex != -1) {
        target = GetNode(targetIndex);
    } else {
        int holder = media;
        if (holder == -1) {
            const MediaCell* last = current->GetLastCell();
            holder = last ? last->id : -1;
        }
        target = FindNodeOfMedia(holder);
    }
    if (!target)
        return 0;

    // One level per run of nodes of one field, the deepest node of the run standing for it.
    std::vector<const CMediaTreeNode*> levels;
    for (const CMediaTreeNode* n = target; n && !n->IsRoot(); n = GetNode(n->parent))
        if (levels.empty() || levels.back()->field != n->field)
            levels.push_back(n);

    std::unordered_set<int> inTarget;
    ForEachCell(target, 1, [&](const MediaCell* cell) {
        inTarget.insert(cell->id);
        return true;
    });
    std::vector<int> selected;
    ForEachCell(current, 1, [&](const MediaCell* cell) {
        if (m_table->GetSelected(cell->id))
            selected.push_back(cell->id);
        return true;
    });

    int present = 0;
    std::vector<int> moving;
    for (int id : selected) {
        if (inTarget.count(id)) {
            ++present;
            continue;
        }
        bool fits = true;
        for (const CMediaTreeNode* level : levels) {
            if (IsUserField(level->field)) {
                int value = m_table->GetValue(id, level->field);
                fits = value == level->tag ||
                       (m_tags && m_tags->GetFieldFlag02(level->field) && level->field != kPropertyTaken &&
                        m_table->GetColumnOf(level->field) >= 0);
            } else {
                // A built-in value cannot be given: the media must have it already.
                fits = IsValueField(level->field) && level->Holds(MediaValue(id, level->field));
            }
            if (!fits)
                break;
        }
        if (fits)
            moving.push_back(id);
    }
    for (int id : moving) {
        RemoveMedia(id);
        for (const CMediaTreeNode* level : levels)
            if (IsUserField(level->field)) {
                int field = level->field;
                std::uint16_t tag = level->tag;
                m_table->SetValues(id, 1, &field, &tag);
            }
        AppendMediaToNode(target, id);
    }
    if (moving.empty() && present == 0)
        return 0;
    GatherSelected(target, media);
    return 1;
}

void CMediaTree::GatherSelected(CMediaTreeNode* node, int media)
{
    if (!node || !m_table || node->count <= 0)
        return;
    // Only the node's own cells take part: the media of its children stay in their runs.
    std::vector<MediaCell*> cells;
    ForEachCell(node, 0, [&](const MediaCell* cell) {
        cells.push_back(const_cast<MediaCell*>(cell));
        return true;
    });
    std::ptrdiff_t given = -1;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i]->id == media)
            given = static_cast<std::ptrdiff_t>(i);
    // Without the given media among them, the run follows every unselected media.
    std::vector<int> before, chosen, after;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int id = cells[i]->id;
        if (m_table->GetSelected(id))
            chosen.push_back(id);
        else if (given < 0 || static_cast<std::ptrdiff_t>(i) <= given)
            before.push_back(id);
        else
            after.push_back(id);
    }
    if (before.empty() && after.empty())
        return;
    ChainChanged();
    std::size_t i = 0;
    for (const std::vector<int>* part : {&before, &chosen, &after})
        for (int id : *part)
            cells[i++]->id = id;
}
