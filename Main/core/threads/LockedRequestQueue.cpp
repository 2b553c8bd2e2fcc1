/*
 * Stores values in a fixed-size array whose first `count` slots are in use, closing the gap at the
 * front by shifting. Push and Pop look at the shared state only after their scoped wait has
 * acquired the mutex.
 */
#include "Main/core/threads/LockedRequestQueue.h"

#include "Platform/base/NamedMutex.h"

#include <algorithm>

namespace {

// Every wait on the loader's shared lists; a longer hold means the other side is stuck, so skip.
constexpr std::uint32_t kSharedListWaitMs = 5000;

} // namespace

CLockedRequestQueue::CLockedRequestQueue(int queueCapacity)
    : mutex(CreateMutexA(nullptr, false, "ScrollThread")),
      capacity(queueCapacity > 0 ? queueCapacity : 0),
      items(static_cast<std::size_t>(capacity), 0)
{
}

CLockedRequestQueue::~CLockedRequestQueue()
{
    CloseHandle(mutex);
}

void CLockedRequestQueue::Push(std::int32_t value)
{
    CNamedMutexWait wait(mutex, kSharedListWaitMs);
    // A zero capacity must leave here, since count would equal it and the shift below would start
    // past the end.
    if (!wait.Acquired() || capacity == 0)
        return;
    // With capacity 3 holding 1, 2, 3, pushing 4 leaves 2, 3, 4.
    if (count == capacity) {
        std::copy(items.begin() + 1, items.end(), items.begin());
        --count;
    }
    items[count++] = value;
}

std::int32_t CLockedRequestQueue::Pop()
{
    CNamedMutexWait wait(mutex, kSharedListWaitMs);
    if (!wait.Acquired() || count == 0)
        return -1;
    std::int32_t oldest = items[0];
    std::copy(items.begin() + 1, items.begin() + count, items.begin());
    items[--count] = 0;
    return oldest;
}
