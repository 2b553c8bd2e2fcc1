#pragma once

// Hints to the system's memory manager; they change how fast memory is reached, never what it holds.

#include <cstddef>

// Asks for the range to be backed by huge pages where the system offers them (start aligned to a
// huge page); without them nothing changes.
void AdviseHugePages(void* start, std::size_t bytes);
