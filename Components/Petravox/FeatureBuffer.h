#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

// A vector whose elements start uninitialised: feature planes of large pictures are written whole
// right after they are made, and zeroing them first would cost as much as a pass of the features.
template <class T>
struct SDefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = SDefaultInitAllocator<U>;
    };
    SDefaultInitAllocator() = default;
    template <class U>
    SDefaultInitAllocator(const SDefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using FeatureBuffer = std::vector<T, SDefaultInitAllocator<T>>;
