#pragma once

// The queue of rows still to be loaded, shared by the user-interface thread and the thumbnail
// loader. Every operation holds the named mutex "ScrollThread" for its own length; when the mutex
// cannot be had within 5000 ms the operation is skipped.

#include <cstdint>
#include <vector>

class CNamedMutex;

class CLockedRequestQueue
{
public:
    explicit CLockedRequestQueue(int capacity);
    ~CLockedRequestQueue();
    CLockedRequestQueue(const CLockedRequestQueue&) = delete;
    CLockedRequestQueue& operator=(const CLockedRequestQueue&) = delete;

    // Appends the value; a full queue drops its oldest value first. Dropped on a failed wait.
    void Push(std::int32_t value);
    // Removes and answers the oldest value; -1 when the queue is empty or the wait fails.
    std::int32_t Pop();

private:
    CNamedMutex* mutex;
    std::int32_t capacity;
    std::int32_t count = 0;
    std::vector<std::int32_t> items;  // oldest first
};
