#pragma once

// The shown media of every node of the library's tree (what CMediaTree::CountNodeMedia counts with
// the whole segment), made in one walk of the media chain: a node's segment holds its children's
// segments first, in sibling order, then its own media, so visiting the nodes in post-order meets
// every cell once. The tree view labels thousands of nodes at a time with these counts.

#include <vector>

class CMediaTree;

// Indexed by node index; -1 for empty slots. A chain that does not follow the node order falls
// back to counting each node on its own (the same figures, walked again for each level); oneWalk,
// when given, tells which way was taken.
std::vector<int> CountAllNodeMedia(const CMediaTree& tree, bool* oneWalk = nullptr);
