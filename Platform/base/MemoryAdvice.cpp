#include "Platform/base/MemoryAdvice.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <sys/mman.h>

void AdviseHugePages(void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    ::madvise(start, bytes, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

namespace {

// glibc's defaults for the two thresholds.
constexpr int kDefaultMmapThreshold = 128 * 1024;
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Room left before the first huge page for the heap's own block headers.
constexpr std::uintptr_t kPadSlack = 64;

std::atomic<int> g_heapUsers{0};

} // namespace

CHugePageHeap::CHugePageHeap(std::size_t bytes)
{
#ifdef M_MMAP_THRESHOLD
    if (g_heapUsers.fetch_add(1) == 0) {
        ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
        ::mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    if (bytes < kHugePage)
        return;
    // Freed at once but kept mapped by the trim threshold: the work's own allocations reuse the
    // stretch, and its pages are faulted in huge.
    if (void* stretch = std::malloc(bytes)) {
        const auto start = (reinterpret_cast<std::uintptr_t>(stretch) + kHugePage - 1) & ~(kHugePage - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(stretch) + bytes) & ~(kHugePage - 1);
        const auto at = reinterpret_cast<std::uintptr_t>(stretch);
        if (end > start)
            AdviseHugePages(reinterpret_cast<void*>(start), end - start);
        std::free(stretch);
        // The heap hands the stretch out from its start, and the part before the first huge page
        // would fault in a page at a time (up to 512 faults for many small blocks): a block that is
        // never written takes that part until the instance ends. Kept only where it did land there:
        // a stretch the heap mapped apart, a free block of the pad's size elsewhere or another
        // allocator would make it up to 2 MB held for nothing.
        const std::uintptr_t head = start - at;
        if (end > start && head > kPadSlack) {
            m_pad = std::malloc(head - kPadSlack);
            if (reinterpret_cast<std::uintptr_t>(m_pad) != at) {
                std::free(m_pad);
                m_pad = nullptr;
            }
        }
    }
#else
    g_heapUsers.fetch_add(1);
    (void)bytes;
#endif
}

CHugePageHeap::~CHugePageHeap()
{
    std::free(m_pad);
    if (g_heapUsers.fetch_sub(1) != 1)
        return;
#ifdef M_MMAP_THRESHOLD
    ::mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    ::mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    ::malloc_trim(0);
#endif
}
