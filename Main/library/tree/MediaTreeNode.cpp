/*
 * Walks a node's segment to its last cell and anchors its construction and destruction.
 */
#include "Main/library/tree/MediaTreeNode.h"

#include "Main/core/image/ImageBase.h"
#include "Main/library/tree/MediaCell.h"

CMediaTreeNode::CMediaTreeNode() = default;

// Kept out of the header, where CImageBase is incomplete and picture could not be deleted.
CMediaTreeNode::~CMediaTreeNode() = default;

MediaCell* CMediaTreeNode::GetLastCell() const
{
    return count > 0 ? AdvanceCell(head, count - 1) : nullptr;
}
