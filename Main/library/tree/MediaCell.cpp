/*
 * Allocates, frees and walks the singly linked cells of the media lists. Cells come from
 * AlignedAlloc, so they must go back through AlignedFree.
 */
#include "Main/library/tree/MediaCell.h"

#include "Main/core/util/Memory.h"

MediaCell* NewMediaCell(std::int32_t id, MediaCell* next)
{
    auto* cell = static_cast<MediaCell*>(AlignedAlloc(sizeof(MediaCell), true));
    if (cell) {
        cell->id = id;
        cell->next = next;
    }
    return cell;
}

void FreeMediaCell(MediaCell* cell)
{
    AlignedFree(cell);
}

void FreeMediaChain(MediaCell* head)
{
    while (head) {
        // The link is read first because it is gone once the cell is freed.
        MediaCell* next = head->next;
        AlignedFree(head);
        head = next;
    }
}

MediaCell* AdvanceCell(MediaCell* cell, std::int64_t steps)
{
    for (; cell && steps > 0; --steps)
        cell = cell->next;
    return cell;
}
