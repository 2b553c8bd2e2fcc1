/*
 * Counts the shown media of each tree node with one cursor that moves along the media chain while
 * the nodes are visited in post-order. A child's total is therefore ready when its parent adds it,
 * and the parent then reads just its own cells. The walk checks at each node that chain and tree
 * agree; on a mismatch CountAllNodeMedia drops its partial totals and CountEachNode asks the tree
 * about each node separately.
 */
#include "Main/browser/tree/NodeCounts.h"

#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

#include <algorithm>
#include <cstdint>

namespace {

std::vector<int> CountEachNode(const CMediaTree& tree)
{
    std::vector<int> counts(static_cast<std::size_t>(tree.GetNodeSlotCount()), -1);
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node))
        counts[static_cast<std::size_t>(node->index)] = tree.CountNodeMedia(node, 1);
    return counts;
}

} // namespace

std::vector<int> CountAllNodeMedia(const CMediaTree& tree, bool* oneWalk)
{
    // Cleared up front, so the return for a tree without a root and each fallback report false.
    if (oneWalk)
        *oneWalk = false;
    std::vector<int> counts(static_cast<std::size_t>(tree.GetNodeSlotCount()), -1);
    const CMediaTreeNode* root = tree.GetRoot();
    if (!root)
        return counts;
    // Without a filter a media's visibility is its record's hidden mark: read in the table's order
    // first, since the walk below visits the records at random, a cache miss each.
    std::vector<std::uint8_t> marks;
    const CMediaTable* table = tree.GetMediaTable();
    if (!tree.GetFilter() && table) {
        marks.resize(static_cast<std::size_t>(std::max(table->GetRecordSlotCount(), 0)), 0);
        const bool showHidden = tree.GetShowHidden() != 0;
        for (std::size_t id = 0; id < marks.size(); ++id)
            if (const CMediaRecord* record = table->GetRecord(static_cast<int>(id)))
                marks[id] = showHidden || !record->IsHidden() ? 1 : 0;
    }
    // With a filter set, marks stays empty and each id goes to tree.IsVisible.
    const auto visible = [&](int id) {
        return id >= 0 && static_cast<std::size_t>(id) < marks.size() ? marks[static_cast<std::size_t>(id)] : tree.IsVisible(id);
    };
    const MediaCell* cursor = root->head;
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node)) {
        if (node->index >= counts.size())
            return CountEachNode(tree);
        int children = 0;
        int shown = 0;
        for (int c = node->firstChild; c != CMediaTreeNode::kNone;) {
            const CMediaTreeNode* child = tree.GetNode(c);
            // A child still at -1 was not visited before its parent; adding it would lower the
            // sum.
            if (!child || counts[static_cast<std::size_t>(c)] < 0)
                return CountEachNode(tree);
            children += child->count;
            shown += counts[static_cast<std::size_t>(c)];
            c = child->nextSibling;
        }
        // A leaf's media start where the walk stands; a parent's own media follow its children's.
        if ((children == 0 && node->head != cursor && node->count > 0) || children > node->count)
            return CountEachNode(tree);
        // A node of 10 media whose children hold 4 and 3 reads 3 cells here. The cursor passes
        // hidden cells too, or the next node would start at the wrong one.
        for (int left = node->count - children; left > 0; --left) {
            if (!cursor)
                return CountEachNode(tree);
            shown += visible(cursor->id);
            cursor = cursor->next;
        }
        counts[static_cast<std::size_t>(node->index)] = shown;
    }
    if (oneWalk)
        *oneWalk = true;
    return counts;
}
