#pragma once

// The shape of the media tree, recorded before the user edits tags and restored afterwards: which
// field each level of each node was grouped by. The browser captures, changes tags (which may
// regroup the tree), then restores. One thread at a time.

#include <cstdint>
#include <vector>

class CMediaTree;
class CTagTable;

class CTreeLayoutSnapshot
{
public:
    struct SEntry
    {
        // The node's number of ancestors, its field, its first child's field (-1 for a leaf) and
        // its tag.
        std::int32_t depth;
        std::int32_t field;
        std::int32_t childField;
        std::int32_t tag;
    };

    // Records every node (post-order), the shallowest first; the previous record goes.
    void Capture(const CMediaTree& tree);
    // Groups the root by the first entry's child field, then, for each further entry, the first
    // node in post-order with the entry's field, depth and tag that is not grouped by the entry's
    // child field yet. Nothing without entries.
    void Restore(CMediaTree& tree, const CTagTable* tags) const;

    const std::vector<SEntry>& GetEntries() const { return m_entries; }

private:
    std::vector<SEntry> m_entries;
};
