#include "Main/core/threads/LockedResultList.h"

#include "Main/core/image/ImageBase.h"
#include "Platform/base/NamedMutex.h"

#include <memory>

namespace {

// Every wait on the loader's shared lists; a longer hold means the other side is stuck, so skip.
constexpr std::uint32_t kSharedListWaitMs = 5000;

} // namespace

CLockedResultList::CLockedResultList(int capacity)
    : entries(capacity, true), mutex(CreateMutexA(nullptr, false, "ArrayThread"))
{
}

CLockedResultList::~CLockedResultList()
{
    // Pictures put in are the list's; those nobody took go with it.
    for (int i = 0; i < entries.usedCount; ++i)
        if (SResultEntry* entry = entries.slots[i])
            delete entry->picture;
    entries.Free();
    CloseHandle(mutex);
}

bool CLockedResultList::Put(std::int32_t key, CImageBase* picture)
{
    CNamedMutexWait wait(mutex, kSharedListWaitMs);
    if (!wait.Acquired())
        return false;
    auto entry = std::make_unique<SResultEntry>(SResultEntry{key, picture});
    if (entries.Put(entry.get(), -1) < 0)
        return false;
    entry.release();
    return true;
}

CImageBase* CLockedResultList::Take(std::int32_t key)
{
    CNamedMutexWait wait(mutex, kSharedListWaitMs);
    if (!wait.Acquired())
        return nullptr;
    for (int i = 0; i < entries.usedCount; ++i) {
        SResultEntry* entry = entries.slots[i];
        if (entry && entry->key == key) {
            CImageBase* picture = entry->picture;
            // Freed in place: the other entries keep their slots.
            delete entry;
            entries.slots[i] = nullptr;
            --entries.liveCount;
            return picture;
        }
    }
    return nullptr;
}
