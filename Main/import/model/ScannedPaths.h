#pragma once

// The files a sync walk found, kept for the comparison with the library: the paths are packed in
// blocks of a huge page, so that a walk of many files costs a few allocations and page faults
// instead of two allocations per file and a fault every few dozen, and handed out in strcmp
// order, each once. The pointers stay valid as long as the list.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class CScannedPaths
{
public:
    // Appends a path (a walk in path order adds them in order, and then nothing is sorted).
    void Add(std::string_view path);
    // Every path once, in strcmp order.
    const std::vector<const char*>& Sorted();
    std::size_t Count() const { return m_paths.size(); }

private:
    static constexpr std::size_t kBlockSize = std::size_t{2} << 20;
    static constexpr std::size_t kReservedPaths = std::size_t{1} << 21;
    struct SFree
    {
        void operator()(char* block) const;
    };

    std::vector<std::unique_ptr<char, SFree>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_left = 0;
    std::vector<const char*> m_paths;
    std::size_t m_lastLength = 0;
    bool m_ordered = true; // every path came after the one before
};
