// Grouping the media tree: a node's media split into one child per tag of a user field (with its tag
// tree) or per value range of a built-in field, collections applied level by level, the children of
// a node ordered and the node's run relinked to follow them, and the folder levels regrouped.
//
// Grouping rewrites the media ids inside the node's own cells and never moves or frees a cell, so
// every head and count outside the node stays valid; only the new children are allocated.

#include "Main/library/tree/MediaTree.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTreeCallbacks.h"
#include "Main/library/tree/SortedMediaMap.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace {

// The standard picture sizes that name the size nodes, by their longer side.
constexpr std::array<std::uint32_t, 14> kStandardWidths = {80,   160,  320,  480,  640,  800,  1024,
                                                           1280, 1600, 2000, 2600, 3200, 4000, 8000};
constexpr std::array<std::uint32_t, 14> kStandardHeights = {60,  120,  240,  360,  480,  600,  768,
                                                            960, 1200, 1500, 2000, 2400, 3000, 6000};
// The last bucket with a standard size ends here; longer sides form one bucket without one.
constexpr std::uint32_t kLastStandardSide = 9999;
constexpr int kOversizeBucket = static_cast<int>(kStandardWidths.size());
// The low half of a size node's upper bound: above any shorter side.
constexpr std::uint32_t kUpperLow = 0x8FFFFFFF;

// A bucket starts at the midpoint of its standard width and the one below, which belongs to it.
std::uint32_t BucketStart(int bucket)
{
    if (bucket == kOversizeBucket)
        return kLastStandardSide + 1;
    return bucket == 0 ? 0 : (kStandardWidths[bucket - 1] + kStandardWidths[bucket]) / 2;
}

std::uint32_t BucketEnd(int bucket)
{
    if (bucket == kOversizeBucket)
        return std::numeric_limits<std::uint32_t>::max();
    if (bucket + 1 == kOversizeBucket)
        return kLastStandardSide;
    return BucketStart(bucket + 1) - 1;
}

int SizeBucket(std::uint32_t longer)
{
    if (longer > kLastStandardSide)
        return kOversizeBucket;
    for (int i = 0; i < kOversizeBucket; ++i)
        if (kStandardWidths[static_cast<std::size_t>(i)] >= longer)
            return i == 0 || longer >= BucketStart(i) ? i : i - 1;
    // Longer sides from 8001 to 9999 lie in the last standard bucket's range.
    return kOversizeBucket - 1;
}

// The run from the head takes the entries' media in their order: grouping moves ids, never cells.
template <class Entries>
void RewriteRun(MediaCell* head, const Entries& entries)
{
    for (const auto& entry : entries) {
        if (!head)
            break;
        head->id = entry.media;
        head = head->next;
    }
}

} // namespace

// ---- values and tags of media ------------------------------------------------------------------

int CMediaTree::MediaTag(int media, const CTagField* field, int fieldId) const
{
    int value = m_table ? m_table->GetValue(media, fieldId) : -1;
    if (value < 0 || value == kNone || !field || !field->GetTag(value))
        return kNone;
    return value;
}

std::uint64_t CMediaTree::MediaValue(int media, int field) const
{
    const CMediaFileInfo* info = m_table ? m_table->GetFileInfo(media) : nullptr;
    if (!info)
        return 0;
    if (IsDateField(field))
        return GetMediaDate(media, field);
    if (field == kPropertyDimensions) {
        std::uint64_t longer = std::max(info->width, info->height);
        std::uint64_t shorter = std::min(info->width, info->height);
        return longer << 32 | shorter;
    }
    if (field == kPropertyOrientation)
        return info->width < info->height ? 1 : 0;
    return 0;
}

int CMediaTree::LevelDepth(const CMediaTreeNode* parent, int field) const
{
    int depth = 0;
    for (const CMediaTreeNode* n = parent; n && !n->IsRoot() && n->field == field; n = GetNode(n->parent))
        ++depth;
    return depth;
}

// ---- grouping a node ---------------------------------------------------------------------------

void CMediaTree::GroupNode(int index, const CTagTable* tags, int field, int topTagsOnly)
{
    CMediaTreeNode* node = GetNode(index);
    if (!node)
        return;
    GroupNodeLevels(index, tags, field, topTagsOnly);
    // The node holds the same media as before: only its own subtree's flags can change, unless
    // the flags were left stale for everyone.
    if (m_countsStale)
        UpdateNodeCounts();
    else
        UpdateSubtreeCounts(node);
    if (node->childCount > 1 && field == g_fieldRoles[kRoleEvent] && m_currentCollection == 0)
        SortNode(index, tags, 1);
}

void CMediaTree::UpdateSubtreeCounts(CMediaTreeNode* top)
{
    if (!top)
        return;
    CMediaTreeNode* node = top;
    while (node->firstChild != kNone)
        node = GetNode(node->firstChild);
    // Post-order over the subtree meets each node's own cells in chain order.
    MediaCell* cursor = top->head;
    for (;; node = NextNodePostOrder(node)) {
        bool visible = false;
        for (int c = node->firstChild; c != kNone; c = GetNode(c)->nextSibling)
            visible = visible || GetNode(c)->nonEmpty;
        for (int own = node->count - ChildrenCount(node); own > 0 && cursor; --own, cursor = cursor->next)
            visible = visible || IsVisible(cursor->id);
        node->nonEmpty = visible ? 1 : 0;
        if (node == top)
            break;
    }
}

void CMediaTree::GroupNodeLevels(int index, const CTagTable* tags, int field, int topTagsOnly)
{
    CMediaTreeNode* node = GetNode(index);
    if (!node)
        return;
    CollapseNode(index);
    ChainChanged();
    if (node->IsRoot())
        node->field = static_cast<std::uint16_t>(field);
    if (IsUserField(field)) {
        if (tags && m_table && m_table->GetColumnOf(field) >= 0 && tags->GetField(field))
            GroupByTags(index, tags, field, topTagsOnly, 0);
    } else {
        GroupByValue(index, field);
    }
    node->labelVariant = 0;
}

void CMediaTree::MapMediaByTag(const CMediaTreeNode* node, int field, int topTagsOnly, const CTagTable* tags,
                               int depth, CSortedMediaMap& map) const
{
    const CTagField* record = tags ? tags->GetField(field) : nullptr;
    if (!node || !record)
        return;
    SetSortField(tags, field, m_table);
    const bool ofField = node->field == field;
    const int nodeTag = ofField ? node->tag : -1;
    MediaCell* cell = node->head;
    for (int left = node->count; cell && left > 0; --left, cell = cell->next) {
        int tag = MediaTag(cell->id, record, field);
        int key = -1;
        if (tag == kNone) {
            key = -1;
        } else if (topTagsOnly) {
            key = record->GetAncestor(tag, record->GetDepth(tag));
        } else if (ofField && tag == nodeTag) {
            key = -1;
        } else {
            // Up to the level being made, but never past a child of the node's own tag.
            for (int d = record->GetDepth(tag); d > depth && !(ofField && record->GetParent(tag) == nodeTag); --d)
                tag = record->GetParent(tag);
            key = tag;
        }
        map.InsertTag(key, cell->id);
    }
}

void CMediaTree::GroupByTags(int index, const CTagTable* tags, int field, int topTagsOnly, int depth)
{
    const CTagField* record = tags ? tags->GetField(field) : nullptr;
    if (!record || !GetNode(index))
        return;
    struct SLevel
    {
        int index;
        int depth;
    };
    struct SEntry
    {
        int key;
        int media;
        bool own;
    };
    // Without recursion: a tag tree may be thousands of levels deep.
    std::vector<SLevel> pending{{index, depth}};
    std::vector<SEntry> entries;
    CSortedMediaMap map;
    while (!pending.empty()) {
        const SLevel level = pending.back();
        pending.pop_back();
        CMediaTreeNode* node = GetNode(level.index);
        if (!node || node->count <= 0)
            continue;
        map.Clear();
        MapMediaByTag(node, field, topTagsOnly, tags, level.depth, map);
        const bool ownAllowed = !topTagsOnly && level.depth > 0 && node->field == field;
        entries.clear();
        int tag = -1;
        for (int media = map.FirstTag(&tag); media >= 0; media = map.NextTag(&tag))
            entries.push_back({tag, media, ownAllowed && tag == -1});
        // The node's own media follow its children's runs, whatever order the field keeps.
        std::stable_partition(entries.begin(), entries.end(), [](const SEntry& e) { return !e.own; });

        RewriteRun(node->head, entries);
        MediaCell* cell = node->head;
        CMediaTreeNode* child = nullptr;
        for (const SEntry& e : entries) {
            if (e.own || !cell)
                break;
            if (child && e.key == static_cast<int>(child->tag == kNone ? -1 : child->tag)) {
                ++child->count;
            } else {
                CMediaTreeNode* made = InsertNode(node, child, field, e.key < 0 ? kNone : e.key);
                // Without a free slot the rest stay the node's own media, after the children's runs.
                if (!made)
                    break;
                child = made;
                child->head = cell;
                child->count = 1;
            }
            cell = cell->next;
        }
        if (topTagsOnly)
            continue;
        std::vector<int> deeper;
        for (int c = node->firstChild; c != kNone;) {
            const CMediaTreeNode* n = GetNode(c);
            if (n->tag != kNone && record->GetFirstChild(n->tag) >= 0 && record->GetFirstChild(n->tag) != kNone)
                deeper.push_back(c);
            c = n->nextSibling;
        }
        for (auto it = deeper.rbegin(); it != deeper.rend(); ++it)
            pending.push_back({*it, level.depth + 1});
    }
}

// ---- value fields ------------------------------------------------------------------------------

void CMediaTree::MapMediaByValue(const CMediaTreeNode* node, int field, CSortedMediaMap& map) const
{
    if (!node)
        return;
    MediaCell* cell = node->head;
    for (int left = node->count; cell && left > 0; --left, cell = cell->next)
        map.InsertValue(MediaValue(cell->id, field), cell->id);
}

void CMediaTree::GroupByValue(int index, int field)
{
    if (IsDateField(field))
        GroupByDate(index, field);
    else if (field == kPropertyDimensions || field == kPropertyOrientation)
        GroupByRanges(index, field);
}

// A new child of a value field whose range takes the value: a day or month (or age range) for
// dates, the size bucket, the orientation.
CMediaTreeNode* CMediaTree::MakeValueChild(CMediaTreeNode* parent, CMediaTreeNode* previous, int field,
                                           std::uint64_t value)
{
    CMediaTreeNode* node = InsertNode(parent, previous, field, 0);
    if (!node)
        return nullptr;
    if (field == kPropertyDimensions) {
        SetSizeBucketFor(node, value);
    } else if (field == kPropertyOrientation) {
        node->lower = node->upper = NodeBound::FromValue(value);
    } else {
        NodeBound date = NodeBound::FromValue(value);
        MakeDateRange(node, FILETIME{date.low, date.high});
    }
    return node;
}

void CMediaTree::SetSizeBucket(CMediaTreeNode* node)
{
    if (node)
        SetSizeBucketFor(node, node->head ? MediaValue(node->head->id, kPropertyDimensions) : 0);
}

void CMediaTree::SetSizeBucketFor(CMediaTreeNode* node, std::uint64_t size)
{
    int bucket = SizeBucket(static_cast<std::uint32_t>(size >> 32));
    node->lower = NodeBound{0, BucketStart(bucket)};
    node->upper = NodeBound{kUpperLow, BucketEnd(bucket)};
    if (bucket == kOversizeBucket)
        node->representativeSize = NodeBound{0, 0};
    else
        node->representativeSize = NodeBound{kStandardHeights[static_cast<std::size_t>(bucket)],
                                             kStandardWidths[static_cast<std::size_t>(bucket)]};
}

void CMediaTree::GroupByRanges(int index, int field)
{
    CMediaTreeNode* node = GetNode(index);
    if (!node)
        return;
    CollapseNode(index);
    ChainChanged();
    // Greatest first; media of equal values keep their chain order.
    struct SValued
    {
        std::uint64_t key;
        int media;
    };
    std::vector<SValued> media;
    CSortedMediaMap map;
    MapMediaByValue(node, field, map);
    std::uint64_t key = 0;
    for (int id = map.First(&key); id >= 0; id = map.Next(&key))
        media.push_back({key, id});

    RewriteRun(node->head, media);
    MediaCell* cell = node->head;
    CMediaTreeNode* group = nullptr;
    for (const SValued& m : media) {
        if (!cell)
            break;
        if (group && group->Holds(m.key)) {
            ++group->count;
        } else {
            CMediaTreeNode* made = MakeValueChild(node, group, field, m.key);
            // Without a free slot the rest stay the node's own media, after the children's runs.
            if (!made)
                break;
            group = made;
            group->head = cell;
            group->count = 1;
        }
        if (!group->nonEmpty && IsVisible(m.media))
            group->nonEmpty = 1;
        cell = cell->next;
    }
}

// ---- child order -------------------------------------------------------------------------------

void CMediaTree::SortChildren(const CTagTable* tags, CMediaTreeNode* node)
{
    if (!node) {
        // Post-order: reordering a node's children never changes the walk after that node.
        for (CMediaTreeNode* n = FirstNodePostOrder(); n; n = NextNodePostOrder(n))
            if (n->firstChild != kNone)
                SortChildren(tags, n);
        return;
    }
    if (GetNode(node->index) != node || node->firstChild == kNone)
        return;
    const int field = GetNode(node->firstChild)->field;
    if (IsDateField(field) || (field == g_fieldRoles[kRoleEvent] && m_currentCollection == 0) ||
        field == g_fieldRoles[kRoleYear] || field == g_fieldRoles[kRoleImportTime])
        SortByFirstDate(node);
    else if (field == g_fieldRoles[kRoleNumber] || field == g_fieldRoles[kRolePictureCategory])
        SortByTagIndex(node);
    else if (field == kPropertyDimensions)
        SortBySize(node);
    else
        SortByText(node, tags);
    m_callbacks->OnChildrenSorted(node->viewItem);
}

void CMediaTree::SortNode(int index, const CTagTable* tags, int mode)
{
    CMediaTreeNode* node = GetNode(index);
    if (!node)
        return;
    if (mode == 1)
        SortByFirstDate(node);
    else
        SortByText(node, tags);
}

template <class Key, class KeyOf, class Before>
void CMediaTree::OrderChildren(CMediaTreeNode* node, KeyOf keyOf, Before before)
{
    if (!node || node->firstChild == kNone)
        return;
    struct SKeyed
    {
        Key key;
        CMediaTreeNode* child;
    };
    std::vector<SKeyed> keyed;
    for (int c = node->firstChild; c != kNone; c = GetNode(c)->nextSibling)
        keyed.push_back({keyOf(GetNode(c)), GetNode(c)});
    // Ties keep the previous order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const SKeyed& a, const SKeyed& b) { return before(a.key, b.key); });
    std::vector<CMediaTreeNode*> order;
    for (const SKeyed& k : keyed)
        order.push_back(k.child);
    SetChildOrder(node, order);
}

void CMediaTree::SortByFirstDate(CMediaTreeNode* node)
{
    // Newest first, empty children before all. A date level orders by its own date, the other
    // levels by the date taken.
    OrderChildren<std::uint64_t>(
        node,
        [&](const CMediaTreeNode* child) {
            int field = IsDateField(child->field) ? child->field : kPropertyTaken;
            return child->count > 0 && child->head ? GetMediaDate(child->head->id, field)
                                                   : std::numeric_limits<std::uint64_t>::max();
        },
        std::greater<>());
}

void CMediaTree::SortByText(CMediaTreeNode* node, const CTagTable* tags)
{
    // The no-tag child's text sorts after every name.
    OrderChildren<std::string>(
        node,
        [&](const CMediaTreeNode* child) {
            std::string text;
            if (child->tag == kNone)
                text.assign(1, '\xFF');
            else
                GetNodePathText(child->index, tags, text);
            return text;
        },
        [](const std::string& a, const std::string& b) { return CaseBlindCompare(a.c_str(), b.c_str()) < 0; });
}

void CMediaTree::SortByTagIndex(CMediaTreeNode* node)
{
    OrderChildren<int>(node, [](const CMediaTreeNode* child) { return int{child->tag}; }, std::less<>());
}

void CMediaTree::SortBySize(CMediaTreeNode* node)
{
    OrderChildren<std::uint64_t>(
        node, [](const CMediaTreeNode* child) { return child->lower ? child->lower->Value() : 0; }, std::greater<>());
}

void CMediaTree::SetChildOrder(CMediaTreeNode* node, const std::vector<CMediaTreeNode*>& children)
{
    if (children.empty())
        return;
    bool same = true;
    int c = node->firstChild;
    for (const CMediaTreeNode* child : children) {
        same = same && c == child->index;
        c = c != kNone ? GetNode(c)->nextSibling : kNone;
    }
    if (same)
        return;
    node->firstChild = children.front()->index;
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->nextSibling = i + 1 < children.size() ? children[i + 1]->index : kNone;
    RelinkChildren(node);
}

void CMediaTree::RelinkChildren(CMediaTreeNode* node)
{
    if (!node || node->count <= 0 || !node->head || node->firstChild == kNone)
        return;
    ChainChanged();
    // Every run's ends are taken before any link changes: the children's runs are still
    // contiguous in the old order, followed by the node's own cells.
    MediaCell* oldHead = node->head;
    MediaCell* before = CellBefore(oldHead);
    MediaCell* last = node->GetLastCell();
    MediaCell* after = last ? last->next : nullptr;
    const int childCells = ChildrenCount(node);
    const int own = node->count - childCells;
    MediaCell* ownFirst = own > 0 ? AdvanceCell(oldHead, childCells) : nullptr;
    struct SRun
    {
        MediaCell* first;
        MediaCell* last;
    };
    std::vector<SRun> runs;
    for (int c = node->firstChild; c != kNone; c = GetNode(c)->nextSibling) {
        CMediaTreeNode* child = GetNode(c);
        if (child->count > 0 && child->head)
            runs.push_back({child->head, child->GetLastCell()});
        else
            child->head = nullptr;
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i].last->next = i + 1 < runs.size() ? runs[i + 1].first : (ownFirst ? ownFirst : after);
    if (ownFirst && last)
        last->next = after;
    MediaCell* newHead = runs.empty() ? ownFirst : runs.front().first;
    if (before)
        before->next = newHead;
    else
        m_chainHead = newHead;
    node->head = newHead;
    for (CMediaTreeNode* up = GetNode(node->parent); up; up = GetNode(up->parent))
        if (up->head == oldHead)
            up->head = newHead;
    if (const CMediaTreeNode* root = GetRoot())
        m_chainHead = root->head;
}

// ---- folder levels -----------------------------------------------------------------------------

void CMediaTree::RegroupFolderNodes()
{
    const int folder = g_fieldRoles[kRoleFolderPath];
    for (CMediaTreeNode* node = FirstNodePostOrder(); node;) {
        if (node->IsRoot() || node->field != folder) {
            node = NextNodePostOrder(node);
            continue;
        }
        // The node whose children are the folder level's top: regrouping it lets the tags that
        // moved under a new parent follow, at any level.
        CMediaTreeNode* top = node;
        while (GetNode(top->parent) && !GetNode(top->parent)->IsRoot() && GetNode(top->parent)->field == folder)
            top = GetNode(top->parent);
        CMediaTreeNode* owner = GetNode(top->parent);
        GroupNode(owner->index, m_tags, folder, 0);
        m_callbacks->OnTreeRefresh(1);
        node = NextNodePostOrder(owner);
    }
}

// ---- collections -------------------------------------------------------------------------------

void CCollection::Apply()
{
    CMediaTreeNode* root = tree ? tree->GetRoot() : nullptr;
    const int levels = std::min(levelCount, kMaxLevels);
    if (!root || levels <= 0)
        return;
    tree->GroupNode(0, tags, levelFields[0], levels > 1 ? 1 : 0);
    // Depth first from the root's first child; d is the number of ancestors.
    CMediaTreeNode* node = tree->GetNode(root->firstChild);
    int depth = 1;
    while (node) {
        CMediaTreeNode* next = nullptr;
        if (depth < levels) {
            tree->GroupNode(node->index, tags, levelFields[static_cast<std::size_t>(depth)], depth + 1 < levels ? 1 : 0);
            if (node->firstChild != CMediaTreeNode::kNone) {
                next = tree->GetNode(node->firstChild);
                ++depth;
            }
        }
        // Next sibling, climbing until one exists; the walk ends above the root's children.
        while (!next && node) {
            if (node->nextSibling != CMediaTreeNode::kNone) {
                next = tree->GetNode(node->nextSibling);
            } else {
                node = tree->GetNode(node->parent);
                --depth;
                if (!node || node->IsRoot())
                    break;
            }
        }
        node = next;
    }
}
