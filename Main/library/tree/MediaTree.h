#pragma once

// The media tree: the library's navigation structure. Every level groups the media of its parent by
// one field: by the tags of a user field (following their tag tree) or by the value of a built-in
// field (dates, picture size, orientation). All media stand in one chain of cells (MediaCell.h),
// and each node's media, with those of all its descendants, are one run of that chain, so a
// node's media are listed by walking `count` cells from its head.
//
// Invariants that every operation keeps:
//  1. Each media stands in at most one cell; after a build every media record has exactly one.
//  2. A node's segment is the concatenation, in child order, of its children's segments, followed
//     by the node's own media (those no child took).
//  3. The root (slot 0) holds the whole chain: its head is the chain head, its count the length.
//  4. A node with count 0 has a null head.
//  5. A node below the root is non-empty exactly when some media of its segment is visible, and
//     then so are its ancestors (unless the counts are stale, see InvalidateCounts).
// A media is visible when its record exists, it passes the filter (when there is one) and it is
// not hidden, or hidden media are shown. Walking the nodes in post-order and taking each node's own
// cells meets the cells in chain order.
//
// Stored in Mediatree.tre (MediaTreeFile.cpp). Node view settings go to the view-settings list
// (ActiveAlbumList.h). Every operation tolerates a missing node array, media table or node:
// queries answer null, -1 or 0 and changes do nothing. No lock of its own: the library calls it on
// the user-interface thread, or under its table mutex from the folder scan.

#include "Main/core/util/PointerArray.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTreeNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CActiveAlbumList;
class CAgeEntry;
class CCaptionEntry;
class CCollectionList;
class CMediaFilter;
class CMediaTable;
class CSortedMediaMap;
class CTagField;
class CTagTable;
class IMediaTreeCallbacks;
struct MediaCell;

class CMediaTree
{
public:
    static constexpr std::uint16_t kNone = CMediaTreeNode::kNone;
    // Node indexes are 16-bit and 0xFFFF means none.
    static constexpr int kMaxNodes = 0xFFFF;
    enum eDateGrouping : int
    {
        eByDay = 0,
        eByMonth = 1,
        eByAge = 2,
    };

    // Without a media table the tree has no node array and stays empty.
    explicit CMediaTree(CMediaTable* table);
    ~CMediaTree();
    CMediaTree(const CMediaTree&) = delete;
    CMediaTree& operator=(const CMediaTree&) = delete;

    // ---- set-up: the tree does not own these ----
    void SetTagTable(CTagTable* tags) { m_tags = tags; }
    void SetActiveList(CActiveAlbumList* list) { m_activeList = list; }
    void SetCollectionList(CCollectionList* list) { m_collections = list; }
    // The file Mediatree.tre of the database.
    void SetPath(const char* path);
    // Asked before the tree writes its file by itself (the current node, written in place): while
    // it answers false the file is left alone (no longer its library's, or a save of it under way,
    // which the library then has carry the node).
    void SetWriteGate(std::function<bool()> gate) { m_writeGate = std::move(gate); }
    // The browser's tree view; null restores the null callbacks.
    void SetCallbacks(IMediaTreeCallbacks* callbacks);
    CMediaTable* GetMediaTable() const { return m_table; }
    CTagTable* GetTagTable() const { return m_tags; }
    CCollectionList* GetCollectionList() const { return m_collections; }
    const std::string& GetPath() const { return m_path; }

    // Frees every cell and clears the age person, the filter, show-hidden, the date grouping and the
    // stale counts; node 0 becomes current, and a negative current collection becomes 0. With
    // `makeRoot` every node is deleted and a fresh empty root put at slot 0; without, the nodes stay
    // but hold no media. Calls the refresh callback with 1.
    void Reset(int makeRoot);
    // Loads Mediatree.tre and answers 1; when the file is missing or unusable, resets with a root,
    // makes the root hold every media record in id order (non-empty when one is visible) and answers
    // 0, after which the library applies its first collection.
    int LoadOrBuild();
    // Frees the nodes, the node array and the cells.
    void Destroy();

    // ---- nodes ----
    // Null outside the node array or for an empty slot.
    CMediaTreeNode* GetNode(int index) const;
    CMediaTreeNode* GetRoot() const { return GetNode(0); }
    // Slots in use (indexes below it may hold a node) and nodes present.
    int GetNodeSlotCount() const;
    int GetNodeCount() const;
    // The first node in slot order with the field and tag.
    CMediaTreeNode* FindNode(int field, int tag) const;
    // A new empty node of the field and tag in the first free slot, linked after `previous` among
    // the parent's children, or last when `previous` is null or not the parent's child. Null
    // without a parent or when 65535 nodes exist.
    CMediaTreeNode* InsertNode(CMediaTreeNode* parent, CMediaTreeNode* previous, int field, int tag);
    // Removes every descendant; their media become the node's own. A current node among them hands
    // over to this node.
    void CollapseNode(int index);
    // Removes the node with its subtree from its parent and deletes them (the cells stay).
    void RemoveSubtree(CMediaTreeNode* node);
    // Post-order: the first node is the root's leftmost leaf; after the root comes null.
    CMediaTreeNode* FirstNodePostOrder() const;
    CMediaTreeNode* NextNodePostOrder(const CMediaTreeNode* node) const;
    // 1 when `other` is a proper ancestor of the node.
    int IsAncestor(const CMediaTreeNode* node, const CMediaTreeNode* other) const;
    // The number of ancestors; -1 for no node.
    int GetDepth(const CMediaTreeNode* node) const;
    // Pre-order with the children last to first: the node's last child, else its previous sibling,
    // else the previous sibling of the nearest ancestor that has one; null at the end.
    CMediaTreeNode* GetNeighbourNode(const CMediaTreeNode* node) const;
    // Whether some node (the root too) groups by the field. With a user field and a tag other than
    // -1, only nodes whose tag has the same parent tag as the given one count; a user field the tag
    // table lacks answers 0.
    int UsesField(const CTagTable* tags, int field, int tag) const;

    // ---- media of nodes ----
    // The node holding the media among its own cells, in one pass; null (-1) when none.
    CMediaTreeNode* FindNodeOfMedia(int media) const;
    int GetNodeOfMedia(int media) const;
    // The media's cell, searched from the root's head over at most as many cells as there are
    // media records, with the cell before it in `previous` (null for the first). For media -1,
    // null with the last cell in `previous`.
    MediaCell* FindCell(int media, MediaCell** previous) const;
    MediaCell* GetChainHead() const { return m_chainHead; }

    // ---- counting and visibility ----
    int IsVisible(int media) const;
    // Visible media of the whole segment, or of the node's own cells only.
    int CountNodeMedia(const CMediaTreeNode* node, int whole) const;
    // The first visible media of that range, -1 when none.
    int FindFirstVisible(const CMediaTreeNode* node, int whole) const;
    // The same over the whole segment with `showHidden` in place of the tree's setting.
    int FindFirstShown(const CMediaTreeNode* node, int showHidden) const;
    // Media of the segment that pass the filter and are hidden, respectively not hidden.
    int CountHidden(const CMediaTreeNode* node) const;
    int CountShown(const CMediaTreeNode* node) const;
    // Recomputes every non-empty flag below the root (the root's flag is only ever raised here);
    // the root becomes current when the current node is gone or empty. With `notify` the refresh
    // callback is called with 0.
    void Refilter(int notify);
    void SetShowHidden(int show);
    int GetShowHidden() const { return m_showHidden; }
    // The tree keeps the pointer (the library's filter list owns it) and refilters quietly.
    void SetFilter(const CMediaFilter* filter);
    const CMediaFilter* GetFilter() const { return m_filter; }
    // Every node's non-empty flag from its visible count; the counts are fresh afterwards.
    void UpdateNodeCounts();
    // Every node non-empty and the counts marked stale, for a later UpdateNodeCounts.
    void InvalidateCounts();
    int AreCountsStale() const { return m_countsStale; }
    // After the listed media were hidden or removed (`removed` 1) or shown again (0): the non-empty
    // flags on their way to the root follow. The root becomes current when the current node is gone
    // or empty; the refresh callback is called with 0 when a flag changed.
    void UpdateVisibility(std::span<const int> ids, int removed);

    // ---- the selected media of the current node (the marks are the records') ----
    MediaCell* FirstSelected();
    // The next cell with a selected media within the current node's segment; null at the end.
    MediaCell* NextSelected(MediaCell* cell);
    // The id of the n-th selected media (from 0), -1 when there are fewer.
    int GetSelectedAt(int n);
    void ClearSelection();

    // ---- texts and lists ----
    // The texts of the node's ancestors below the root and of the node, top down, joined by " \ ";
    // the root alone gives its own text. A text comes from the callbacks, else from the tag table
    // (the tag's name); nodes without a text are left out. 1, or 0 for no node.
    int GetNodePathText(int index, const CTagTable* tags, std::string& text) const;
    // The field ids from the node up to the root with consecutive repeats dropped, at most `max`;
    // for a node with children the first is the children's field. Answers how many were written.
    int GetPathFields(int index, int max, int* fields) const;
    // The node's level pairs, the key of its view settings: for the root every column field of
    // the media table with tag -1; otherwise, from the node up (the root excluded), one (field, tag)
    // per run of nodes of one field, the deepest of the run giving the tag. Answers the count.
    int GetLevelFields(const CMediaTreeNode* node, std::vector<int>& fields, std::vector<int>& tags) const;
    // Group captions for the node and its descendants in post-order: one for each non-empty node
    // with own visible media (owner, head, own visible count, path text). Null for no node.
    std::unique_ptr<CPointerArray<CCaptionEntry>> BuildNodeList(int index, const CTagTable* tags) const;

    // ---- the current node and its view settings ----
    // Stores the current node's settings under its level pairs, makes the node of the index
    // current (ignored for no node) and fetches its stored settings; in every case the current
    // index is written at once into the first 4 bytes of the tree file (made when missing).
    void SetCurrentNode(int index);
    int GetCurrentNode() const { return m_current; }
    // Settings of the current node; 0 (nothing) without one.
    int GetNodeLayout() const;
    void SetNodeLayout(int layout);
    int GetNodeAlbumTemplate() const;
    void SetNodeAlbumTemplate(int albumTemplate);
    int GetNodeAlbumEdge() const;
    void SetNodeAlbumEdge(int albumEdge);

    // ---- settings carried by the tree file ----
    int GetCurrentCollection() const { return m_currentCollection; }
    void SetCurrentCollection(int index) { m_currentCollection = index; }
    int GetDateGrouping() const { return m_dateGrouping; }
    // 0 by day, 1 by month, 2 by the age of the age person; other values are ignored.
    void SetDateGrouping(int mode);
    // The person whose age groups dates (the library's people list owns it), with its index there.
    void SetAgePerson(const CAgeEntry* person, int index);
    const CAgeEntry* GetAgePerson() const { return m_agePerson; }
    int GetAgePersonIndex() const { return m_agePersonIndex; }

    // ---- Mediatree.tre (MediaTreeFile.cpp) ----
    // Writes the tree as `folder`/Mediatree.tre, or to its own path when the folder is null or
    // empty, through a temporary file renamed over the old one: 1, or 0 with the old file
    // untouched.
    int Save(const char* folder);
    // The bytes Save writes. Media not placed yet (an import batch's) can be given: they are
    // written at the end of the root's media, in no node below it, so that the file names every
    // media of a table saved with them.
    std::string Serialize(const std::vector<std::int32_t>& unplaced = {});
    // Takes the tree from its file: 1. 0 when the file is missing or unusable: cut short, a
    // negative current node, a media count other than the media table's, a media id that is
    // negative, has no record or stands twice, a node or link that names no node, a cycle, a parent
    // that does not list its child, a child count that is not the children's number, or a count or
    // first id that does not match the chain. The tree is unchanged then.
    int Load();

    // ---- dates (MediaTreeDates.cpp) ----
    // The date of the media for a date field (created, modified or taken) from its file
    // information; 0 without a record or for another field.
    std::uint64_t GetMediaDate(int media, int field) const;
    // Gives a new date node its bounds for a media date under the current date grouping.
    void MakeDateRange(CMediaTreeNode* node, const FILETIME& date) const;
    // Regroups the node's media into date nodes of the date field, newest first, equal
    // dates keeping their order; other fields and missing nodes do nothing. The node's previous
    // children are removed first.
    void GroupByDate(int index, int field);
    // Whether a date-taken node under age grouping falls on the age person's birthday.
    int IsBirthdayNode(const CMediaTreeNode* node) const;

    // ---- grouping and child order (MediaTreeGrouping.cpp) ----
    // Regroups one node by one field: its descendants go, and one child per tag of a user field
    // (following the tag tree, or its top level only) or per value range of a property (the date
    // fields by date, the dimensions by picture size, the orientation) takes its media, each child's
    // media contiguous in the node's run. The root takes the field as its own. A user field needs
    // the tag table to have it and the media table a column for it; otherwise, as for other
    // built-in fields, the node only loses its descendants. Nothing for no node. Event levels
    // outside a collection are then ordered newest first. The non-empty flags are recomputed.
    void GroupNode(int index, const CTagTable* tags, int field, int topTagsOnly);
    // The user-field grouping of the node at the tag depth `depth` (0 for a node whose parent is
    // of another field), and, without topTagsOnly, of every child whose tag has sub-tags.
    void GroupByTags(int index, const CTagTable* tags, int field, int topTagsOnly, int depth);
    // The node's media keyed by their tag in the field at the node's level: -1 for a media that
    // stays the node's own or has no tag. Ordered by the field comparator (SortedMediaMap.h), which
    // this sets to the field.
    void MapMediaByTag(const CMediaTreeNode* node, int field, int topTagsOnly, const CTagTable* tags, int depth,
                       CSortedMediaMap& map) const;
    // The value grouping of the date fields, the dimensions and the orientation; other fields do
    // nothing.
    void GroupByValue(int index, int field);
    // The node's media keyed by their value of the field (a FILETIME, (longer side, shorter side),
    // or 1 for portrait and 0 otherwise), greatest first; 0 for a media without a record.
    void MapMediaByValue(const CMediaTreeNode* node, int field, CSortedMediaMap& map) const;
    // Gives a size node the bounds and representative size of the standard size bucket of its
    // first media's longer side (buckets 0-13 of 80 x 60 to 8000 x 6000; sides from 10000 on form
    // a bucket of their own without a standard size, representative size 0).
    void SetSizeBucket(CMediaTreeNode* node);
    // Orders the children of the node by their field (dates, event, year and import time newest
    // first; numeric and category fields by tag index; sizes largest first; others by text, the
    // media without a tag last), ties keeping their order, and tells the view. Null orders every
    // node of the tree that has children.
    void SortChildren(const CTagTable* tags, CMediaTreeNode* node);
    // Mode 0 by text, 1 by the first media's date.
    void SortNode(int index, const CTagTable* tags, int mode);
    void SortByFirstDate(CMediaTreeNode* node);
    void SortByText(CMediaTreeNode* node, const CTagTable* tags);
    void SortByTagIndex(CMediaTreeNode* node);
    void SortBySize(CMediaTreeNode* node);
    // After the children were reordered: the node's run follows the new child order, its own
    // media last.
    void RelinkChildren(CMediaTreeNode* node);
    // Regroups every level of the folder-path field (role 7) from the node whose children are its
    // top level, after folder tags were moved under new parents; the refresh callback hears 1.
    void RegroupFolderNodes();

    // ---- placing and moving media (MediaTreePlacing.cpp) ----
    // The first cell of the node's run: that of its first child holding media, else its own.
    MediaCell* GetSegmentHead(const CMediaTreeNode* node) const;
    // The node the media belongs in by its field values, making the levels that are missing (by
    // the current collection's fields, else by the fields of the levels met). The root for a media
    // without a record; null without nodes.
    CMediaTreeNode* PlaceMedia(int media);
    // Adds a cell for the media at the end of the node's own media, where an empty node's run
    // belongs among its neighbours' runs: 1, or 0 for no node, no record or no memory. The media
    // must not stand in the tree yet.
    int AppendMediaToNode(CMediaTreeNode* node, int media);
    // Takes the media's cell out of the node's own media: 1, or 0 when the node does not hold it.
    // A node's first cell stays the same cell object.
    int RemoveMediaFromNode(CMediaTreeNode* node, int media);
    // The same for whichever node holds the media.
    int RemoveMedia(int media);
    // Appends each media first .. first + count - 1 that has a record and no cell yet to the root
    // (toRoot) or to the node PlaceMedia gives.
    void AddMediaRange(int first, int count, int toRoot);
    // When a and b are among one node's own media: a moves to directly after b, the node's first
    // cell object staying its first. Answers b's cell; null otherwise.
    MediaCell* MoveMediaAfter(int a, int b);
    // Every selected media of the current node whose values now lead to another node moves there.
    void RelocateSelected();
    // Relocates when some node groups by the field: 1, else 0.
    int RelocateIfFieldUsed(const CTagTable* tags, int field);
    // Moves the selected media of the current node into the target node (-1: the node of the
    // media, or of the current node's last media for -1), giving each the target's tags where the
    // field may be assigned (flag 0x2, never the date taken); a media whose values cannot follow
    // stays. Then gathers the target's selected own media at the media. 1 when some media moved or
    // was there already, else 0.
    int MoveNodeMediaTo(int media, int targetIndex);
    // The node's selected own media become one run, in their order, right after the last
    // unselected own media up to the given one (after all of them when it is not among them). The
    // cells stay; only their ids move, so children's runs and every head are untouched.
    void GatherSelected(CMediaTreeNode* node, int media);

private:
    // Grouping without the non-empty flags and the event order (GroupNode does both).
    void GroupNodeLevels(int index, const CTagTable* tags, int field, int topTagsOnly);
    // The value grouping: one child per range of values (a day or month, a size bucket, an
    // orientation), greatest first.
    void GroupByRanges(int index, int field);
    template <class Key, class KeyOf, class Before>
    void OrderChildren(CMediaTreeNode* node, KeyOf keyOf, Before before);
    // The size node's bounds and representative size for a media size (longer side, shorter side).
    void SetSizeBucketFor(CMediaTreeNode* node, std::uint64_t size);
    // The non-empty flags of the node's subtree from its visible media, in one pass over its run.
    void UpdateSubtreeCounts(CMediaTreeNode* top);
    void SetChildOrder(CMediaTreeNode* node, const std::vector<CMediaTreeNode*>& children);
    // The media's tag in a user field of the tag table; 0xFFFF for none or a tag the field lacks.
    int MediaTag(int media, const CTagField* field, int fieldId) const;
    // The media's value of a built-in value field, as in MapMediaByValue.
    std::uint64_t MediaValue(int media, int field) const;
    // How many nodes from `parent` up (the root excluded) group by the field: the tag depth of a
    // level of that field made below `parent`.
    int LevelDepth(const CMediaTreeNode* parent, int field) const;
    // The node holding the media among its own cells, the cell and the cell before it, in one pass.
    bool LocateMedia(int media, CMediaTreeNode** owner, MediaCell** cell, MediaCell** previous) const;
    // The cell whose next is `at` (null when `at` is the chain head); the last cell for null.
    MediaCell* CellBefore(const MediaCell* at) const;
    CMediaTreeNode* MakeValueChild(CMediaTreeNode* parent, CMediaTreeNode* previous, int field, std::uint64_t value);
    int FindFreeSlot() const;
    CMediaTreeNode* MakeNode(int slot, int parent, int field, int tag);
    void DeleteNode(CMediaTreeNode* node);
    void FreeCells();
    int ChildrenCount(const CMediaTreeNode* node) const;
    MediaCell* FirstOwnCell(const CMediaTreeNode* node) const;
    // Forgets the cached selection walk: the chain changed.
    void ChainChanged() { m_walk = {}; }
    void MarkNonEmptyUpwards(CMediaTreeNode* node);
    void KeepCurrentShown();
    void WriteCurrentNodeInPlace() const;
    // Calls visit(cell) for the node's whole run or its own cells until it answers false.
    template <class Visit>
    void ForEachCell(const CMediaTreeNode* node, int whole, Visit visit) const
    {
        if (!node || !m_table)
            return;
        int children = whole ? 0 : ChildrenCount(node);
        MediaCell* cell = AdvanceCell(node->head, children);
        for (int left = node->count - children; cell && left > 0; --left, cell = cell->next)
            if (!visit(cell))
                return;
    }

    std::unique_ptr<CPointerArray<CMediaTreeNode>> m_nodes;
    CCollectionList* m_collections = nullptr;
    std::int32_t m_currentCollection = -1;
    IMediaTreeCallbacks* m_callbacks;
    std::string m_path;
    std::function<bool()> m_writeGate;
    CActiveAlbumList* m_activeList = nullptr;
    CMediaTable* m_table;
    CTagTable* m_tags = nullptr;
    const CMediaFilter* m_filter = nullptr;
    const CAgeEntry* m_agePerson = nullptr;
    std::int32_t m_agePersonIndex = -1;
    MediaCell* m_chainHead = nullptr;
    MediaCell* m_buildHead = nullptr;
    std::int32_t m_buildLength = 0;
    std::int32_t m_current = 0;
    std::int32_t m_countsStale = 0;
    std::int32_t m_showHidden = 0;
    std::int32_t m_dateGrouping = eByDay;
    // No empty node slot lies below it.
    int m_freeHint = 0;
    // Where the last selection walk stood, so that NextSelected need not count from the head.
    struct SSelectionWalk
    {
        const CMediaTreeNode* node = nullptr;
        const MediaCell* head = nullptr;
        std::int32_t count = 0;
        const MediaCell* cell = nullptr;
        std::int32_t position = 0;
    } m_walk;
};
