#include "Main/import/model/ScannedPaths.h"

#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

void CScannedPaths::SFree::operator()(char* block) const { std::free(block); }

void CScannedPaths::Add(std::string_view path)
{
    const std::size_t bytes = path.size() + 1;
    if (m_left < bytes) {
        // Whole huge pages, each faulted in at once.
        const std::size_t size = (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
        char* block = static_cast<char*>(std::aligned_alloc(kBlockSize, size));
        if (!block)
            throw std::bad_alloc();
        AdviseHugePages(block, size);
        m_blocks.emplace_back(block);
        m_free = block;
        m_left = size;
    }
    if (m_ordered && !m_paths.empty()) {
        // Byte order with the terminator as the least byte: strcmp's order.
        const int c = std::memcmp(m_paths.back(), path.data(), std::min(m_lastLength, path.size()));
        m_ordered = c < 0 || (c == 0 && m_lastLength < path.size());
    }
    m_lastLength = path.size();
    std::memcpy(m_free, path.data(), path.size());
    m_free[path.size()] = '\0';
    if (m_paths.size() == m_paths.capacity() && m_paths.empty()) {
        // Room for a large walk's pointers at once: only what is written of it is ever faulted in,
        // in huge pages, and nothing is copied as the list grows.
        m_paths.reserve(kReservedPaths);
        const auto start = reinterpret_cast<std::uintptr_t>(m_paths.data());
        const auto first = (start + kBlockSize - 1) / kBlockSize * kBlockSize;
        const auto end = (start + kReservedPaths * sizeof(const char*)) / kBlockSize * kBlockSize;
        if (end > first)
            AdviseHugePages(reinterpret_cast<void*>(first), end - first);
    }
    m_paths.push_back(m_free);
    m_free += bytes;
    m_left -= bytes;
}

const std::vector<const char*>& CScannedPaths::Sorted()
{
    if (!m_ordered) {
        auto before = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
        auto same = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
        std::sort(m_paths.begin(), m_paths.end(), before);
        m_paths.erase(std::unique(m_paths.begin(), m_paths.end(), same), m_paths.end());
        m_ordered = true;
        m_lastLength = m_paths.empty() ? 0 : std::strlen(m_paths.back());
    }
    return m_paths;
}
