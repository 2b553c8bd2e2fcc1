#pragma once

// Hints to the system's memory manager; they change how fast memory is reached, never what it holds.

#include <cstddef>

// Asks for the range to be backed by huge pages where the system offers them (start aligned to a
// huge page); without them nothing changes.
void AdviseHugePages(void* start, std::size_t bytes);

// While an instance lives, large allocations of the calling thread come from its heap instead of
// fresh mappings, over a reserved stretch of `bytes` advised for huge pages, and what is freed stays
// mapped for the next one: work that allocates and drops tens of megabytes again and again (a JPEG
// turned block by block, file after file) pays the system's page faults once, in 2 MB steps.
// Instances nest (an inner one may reserve more); the outermost one gives the untouched memory back and restores the allocator's
// usual thresholds. Pointless and harmless where another allocator stands in.
class CHugePageHeap
{
public:
    explicit CHugePageHeap(std::size_t bytes);
    ~CHugePageHeap();
    CHugePageHeap(const CHugePageHeap&) = delete;
    CHugePageHeap& operator=(const CHugePageHeap&) = delete;

private:
    void* m_pad = nullptr;
};
