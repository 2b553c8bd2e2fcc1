#pragma once

// The media cell: one MediaId and the link to the next cell. Every media list of the library (the
// tree's chain, the search result, the sorted list, the scene list) is a chain of cells given by
// its head cell and a count. Cells are 16-byte-aligned heap blocks; whoever unlinks a cell frees
// it with FreeMediaCell. Re-entrant; a chain belongs to one thread at a time.

#include <cstdint>

struct MediaCell
{
    std::int32_t id;
    MediaCell* next;
};

// A new cell, or null when the heap is exhausted.
MediaCell* NewMediaCell(std::int32_t id, MediaCell* next = nullptr);
// Null is ignored.
void FreeMediaCell(MediaCell* cell);
// Frees the cell and every cell after it.
void FreeMediaChain(MediaCell* head);
// The cell `steps` links after the cell (the cell itself for 0); null when the chain ends first.
MediaCell* AdvanceCell(MediaCell* cell, std::int64_t steps);
