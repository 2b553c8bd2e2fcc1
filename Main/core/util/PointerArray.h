#pragma once

// The program's growable array of heap objects. Readers use the slots directly: slot i for i below
// `usedCount` (empty slots hold null), and `liveCount` as the number of elements of a dense array.
// An owning array deletes its elements (with Deleter) when they are replaced, removed, cleared or
// freed; a non-owning one only forgets them. No lock: users serialise access.

#include "Main/core/util/Memory.h"

#include <cstdint>
#include <cstring>
#include <memory>

template <class T, class Deleter = std::default_delete<T>>
class CPointerArray
{
public:
    // Slots are added `growth` at a time: 3/4 of the initial capacity, at least 2 when that is small.
    CPointerArray(int initialCapacity, bool ownsElements)
        : capacity(initialCapacity > 0 ? initialCapacity : 0),
          growth(3 * capacity < 12 ? 2 : 3 * capacity / 4),
          ownsItems(ownsElements ? 1 : 0)
    {
        slots = static_cast<T**>(AlignedAllocZero(sizeof(T*) * static_cast<std::size_t>(capacity), true));
        if (!slots)
            capacity = 0;
    }
    ~CPointerArray() { Free(); }
    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;

    // Stores the element at `index`, or at the first free slot when the index is negative, growing
    // the block when needed. An element already in the slot is deleted when the array owns it.
    // Answers the index used, or -1 (element not stored, still the caller's) for a null element, an
    // index beyond the array's limit, or a failed allocation.
    int Put(T* element, int index = -1)
    {
        if (!element)
            return -1;
        if (index < 0)
            index = FirstFreeSlot();
        if (index > kMaxSlots || (index >= capacity && !Grow(index)))
            return -1;
        if (index >= usedCount)
            usedCount = index + 1;
        if (slots[index])
            Dispose(slots[index]);
        else
            ++liveCount;
        slots[index] = element;
        return index;
    }
    // Put for polymorphic elements and for elements with a trivial destructor.
    int PutObject(T* element, int index = -1) { return Put(element, index); }
    int PutTyped(T* element, int index = -1) { return Put(element, index); }

    // Removes the element at the index and moves the elements after it, up to `liveCount`, down by
    // one so that a dense array stays dense. Nothing for an empty slot or an index out of range.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= usedCount || !slots[index])
            return;
        Dispose(slots[index]);
        slots[index] = nullptr;
        --liveCount;
        int last = liveCount < usedCount - 1 ? liveCount : usedCount - 1;
        if (index < last) {
            std::memmove(slots + index, slots + index + 1, sizeof(T*) * static_cast<std::size_t>(last - index));
            slots[last] = nullptr;
        }
    }

    // Empties every slot; the block and `usedCount` stay.
    void Clear()
    {
        for (int i = 0; i < usedCount; ++i) {
            Dispose(slots[i]);
            slots[i] = nullptr;
        }
        liveCount = 0;
    }
    void DestroyAndClear() { Clear(); }

    // Deletes the elements when owning and frees the block; the array is empty afterwards.
    void Free()
    {
        for (int i = 0; i < usedCount; ++i)
            Dispose(slots[i]);
        AlignedFree(slots);
        slots = nullptr;
        capacity = liveCount = usedCount = 0;
    }
    void DeleteAllObjects() { Free(); }
    void DeletePictures() { Free(); }

    // The element in slot i, or null for an empty slot or an index outside 0 … usedCount − 1.
    T* At(int i) const { return i >= 0 && i < usedCount ? slots[i] : nullptr; }

    std::int32_t capacity;
    std::int32_t growth;
    std::int32_t ownsItems;
    T** slots = nullptr;
    std::int32_t liveCount = 0;
    std::int32_t usedCount = 0;

private:
    // Far beyond any list the program keeps; an index past it is a caller's mistake.
    static constexpr int kMaxSlots = 1 << 26;

    int FirstFreeSlot() const
    {
        for (int i = 0; i < usedCount; ++i)
            if (!slots[i])
                return i;
        return usedCount > 0 ? usedCount : 0;
    }

    bool Grow(int index)
    {
        std::int64_t wanted = std::int64_t{capacity} + growth;
        if (wanted < index + 1)
            wanted = index + 1;
        auto** bigger = static_cast<T**>(AlignedAllocZero(sizeof(T*) * static_cast<std::size_t>(wanted), true));
        if (!bigger)
            return false;
        if (slots)
            std::memcpy(bigger, slots, sizeof(T*) * static_cast<std::size_t>(capacity));
        AlignedFree(slots);
        slots = bigger;
        capacity = static_cast<std::int32_t>(wanted);
        return true;
    }

    void Dispose(T* element)
    {
        if (ownsItems && element)
            Deleter{}(element);
    }
};
