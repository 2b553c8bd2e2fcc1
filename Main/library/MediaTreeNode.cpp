#include "Main/library/MediaTreeNode.h"

#include "Main/core/image/ImageBase.h"
#include "Main/library/MediaCell.h"

CMediaTreeNode::CMediaTreeNode() = default;

CMediaTreeNode::~CMediaTreeNode() = default;

MediaCell* CMediaTreeNode::GetLastCell() const
{
    return count > 0 ? AdvanceCell(head, count - 1) : nullptr;
}
