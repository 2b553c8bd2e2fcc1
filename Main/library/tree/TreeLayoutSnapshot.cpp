/*
 * Records by which field the nodes of the media tree are grouped and later regroups a tree to
 * match. Capture stores one entry per node and sorts them by depth. Restore works through them
 * from the root down, because grouping a parent creates the children that deeper entries look for.
 */
#include "Main/library/tree/TreeLayoutSnapshot.h"

#include "Main/library/tree/MediaTree.h"

#include <utility>

void CTreeLayoutSnapshot::Capture(const CMediaTree& tree)
{
    m_entries.clear();
    for (const CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node)) {
        const CMediaTreeNode* child = tree.GetNode(node->firstChild);
        m_entries.push_back({tree.GetDepth(node), node->field, child ? child->field : -1, node->tag});
    }
    // An exchange sort on the depth: entries of one depth take the order it leaves them in, which
    // Restore relies on to meet the same nodes again.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        for (std::size_t j = i + 1; j < m_entries.size(); ++j)
            if (m_entries[j].depth < m_entries[i].depth)
                std::swap(m_entries[i], m_entries[j]);
}

void CTreeLayoutSnapshot::Restore(CMediaTree& tree, const CTagTable* tags) const
{
    if (m_entries.empty() || !tree.GetRoot())
        return;
    tree.GroupNode(0, tags, m_entries.front().childField, 0);
    for (std::size_t i = 1; i < m_entries.size(); ++i) {
        const SEntry& entry = m_entries[i];
        // The entry was a leaf, so there is no grouping to repeat.
        if (entry.childField == -1)
            continue;
        for (CMediaTreeNode* node = tree.FirstNodePostOrder(); node; node = tree.NextNodePostOrder(node)) {
            if (node->field != entry.field || node->tag != entry.tag || tree.GetDepth(node) != entry.depth)
                continue;
            const CMediaTreeNode* child = tree.GetNode(node->firstChild);
            // Passing over nodes already grouped this way lets two entries with equal field, tag
            // and depth reach two different nodes.
            if (child && child->field == entry.childField)
                continue;
            tree.GroupNode(node->index, tags, entry.childField, 0);
            // One entry regroups one node. Leaving here also avoids walking on through a tree that
            // GroupNode has just changed.
            break;
        }
    }
}
