#pragma once

// The pictures the thumbnail loader has made, keyed by row, shared by the loader and the
// user-interface thread. Every operation holds the named mutex "ArrayThread" for its own length;
// when the mutex cannot be had within 5000 ms the operation is skipped.

#include "Main/core/util/PointerArray.h"

#include <cstdint>

class CImageBase;
class CNamedMutex;

struct SResultEntry
{
    std::int32_t key;
    CImageBase* picture;
};

class CLockedResultList
{
public:
    explicit CLockedResultList(int capacity);
    // Deletes the pictures still in the list along with their entries.
    ~CLockedResultList();
    CLockedResultList(const CLockedResultList&) = delete;
    CLockedResultList& operator=(const CLockedResultList&) = delete;

    // Stores the picture under the key in the first free slot; the list owns it from then on. False
    // when the wait fails or the entry cannot be stored: the picture then stays the caller's.
    bool Put(std::int32_t key, CImageBase* picture);
    // Removes the first entry with the key and answers its picture, now the caller's; null when
    // there is none or the wait fails.
    CImageBase* Take(std::int32_t key);

private:
    CPointerArray<SResultEntry> entries;
    CNamedMutex* mutex;
};
