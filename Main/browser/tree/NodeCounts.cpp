#include "Main/browser/tree/NodeCounts.h"

#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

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
    if (oneWalk)
        *oneWalk = false;
    std::vector<int> counts(static_cast<std::size_t>(tree.GetNodeSlotCount()), -1);
    const CMediaTreeNode* root = tree.GetRoot();
    if (!root)
        return counts;
    const MediaCell* cursor = root->head;
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node)) {
        if (node->index >= counts.size())
            return CountEachNode(tree);
        int children = 0;
        int shown = 0;
        for (int c = node->firstChild; c != CMediaTreeNode::kNone;) {
            const CMediaTreeNode* child = tree.GetNode(c);
            if (!child || counts[static_cast<std::size_t>(c)] < 0)
                return CountEachNode(tree);
            children += child->count;
            shown += counts[static_cast<std::size_t>(c)];
            c = child->nextSibling;
        }
        // A leaf's media start where the walk stands; a parent's own media follow its children's.
        if ((children == 0 && node->head != cursor && node->count > 0) || children > node->count)
            return CountEachNode(tree);
        for (int left = node->count - children; left > 0; --left) {
            if (!cursor)
                return CountEachNode(tree);
            shown += tree.IsVisible(cursor->id);
            cursor = cursor->next;
        }
        counts[static_cast<std::size_t>(node->index)] = shown;
    }
    if (oneWalk)
        *oneWalk = true;
    return counts;
}
