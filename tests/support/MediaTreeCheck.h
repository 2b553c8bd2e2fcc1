#pragma once

// The media tree's invariants checked from its public fields alone, without its own walks: the
// nodes form one tree from the root, the chain is the root's run with each media once, every node's
// run is its children's runs followed by its own cells, and the non-empty flags follow visibility.
// Answers an empty text when everything holds, else what broke first.

#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

inline std::string CheckMediaTree(const CMediaTree& tree, bool everyRecord)
{
    const CMediaTable* table = tree.GetMediaTable();
    const CMediaTreeNode* root = tree.GetRoot();
    if (!root || !table)
        return "no root";
    if (root->parent != CMediaTreeNode::kNone || root->nextSibling != CMediaTreeNode::kNone)
        return "the root has a parent or a sibling";

    // The chain, bounded so that a cycle shows as too long.
    std::vector<const MediaCell*> cells;
    std::unordered_map<int, std::size_t> position;
    for (const MediaCell* c = tree.GetChainHead(); c; c = c->next) {
        if (cells.size() > static_cast<std::size_t>(table->GetRecordSlotCount()))
            return "the chain is longer than the media table";
        if (!table->GetRecord(c->id))
            return "media " + std::to_string(c->id) + " has no record";
        if (!position.emplace(c->id, cells.size()).second)
            return "media " + std::to_string(c->id) + " stands twice";
        cells.push_back(c);
    }
    if (everyRecord && static_cast<int>(cells.size()) != table->GetRecordCount())
        return "the chain does not hold every record";
    if (root->head != tree.GetChainHead() || root->count != static_cast<int>(cells.size()))
        return "the root does not hold the whole chain";

    auto visible = [&](int id) {
        const CMediaRecord* r = table->GetRecord(id);
        return r && (!r->IsHidden() || tree.GetShowHidden()) &&
               (!tree.GetFilter() || tree.GetFilter()->Passes(tree.GetTagTable(), table, id));
    };

    // Nodes from the root by their links, each with the start of its run.
    struct SPending
    {
        const CMediaTreeNode* node;
        std::size_t start;
    };
    std::vector<SPending> pending{{root, 0}};
    std::vector<char> reached(static_cast<std::size_t>(tree.GetNodeSlotCount()), 0);
    reached[0] = 1;
    int nodes = 0;
    while (!pending.empty()) {
        auto [node, start] = pending.back();
        pending.pop_back();
        ++nodes;
        std::string name = "node " + std::to_string(node->index) + ": ";
        if (tree.GetNode(node->index) != node)
            return name + "not in its own slot";
        if (node->count < 0 || start + static_cast<std::size_t>(node->count) > cells.size())
            return name + "its run leaves the chain";
        if (node->head != (node->count ? cells[start] : nullptr))
            return name + "its head is not the first cell of its run";
        std::size_t next = start;
        int children = 0;
        for (int c = node->firstChild; c != CMediaTreeNode::kNone;) {
            const CMediaTreeNode* child = tree.GetNode(c);
            if (!child || reached[static_cast<std::size_t>(c)])
                return name + "a child link names no node or a node met before";
            if (child->parent != node->index)
                return name + "a child names another parent";
            reached[static_cast<std::size_t>(c)] = 1;
            ++children;
            pending.push_back({child, next});
            next += static_cast<std::size_t>(std::max(child->count, 0));
            c = child->nextSibling;
        }
        if (children != node->childCount)
            return name + "its child count is not its number of children";
        if (next > start + static_cast<std::size_t>(node->count))
            return name + "its children hold more media than it";
        for (std::size_t i = next; i < start + static_cast<std::size_t>(node->count); ++i)
            if (tree.GetNodeOfMedia(cells[i]->id) != node->index)
                return name + "media " + std::to_string(cells[i]->id) + " is not found as its own";
        if (!tree.AreCountsStale()) {
            bool any = false;
            for (std::size_t i = start; i < start + static_cast<std::size_t>(node->count) && !any; ++i)
                any = visible(cells[i]->id);
            if (node->IsRoot() ? any && !node->nonEmpty : any != static_cast<bool>(node->nonEmpty))
                return name + "its non-empty flag does not follow its visible media";
        }
    }
    if (nodes != tree.GetNodeCount())
        return "some nodes are not reached from the root";
    if (!tree.GetNode(tree.GetCurrentNode()))
        return "the current node is gone";
    return "";
}
