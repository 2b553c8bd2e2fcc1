#include "Main/core/util/Memory.h"

#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/MemorySse2.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Header just before every block: the requested size, then the raw heap pointer (native sizes, so
// the header is 16 bytes and the plain form is as aligned as the heap's own blocks).
struct SBlockHeader
{
    std::size_t size;
    void* raw;
};
static_assert(sizeof(SBlockHeader) == 16);

// Room for the header and for moving the block up to the next 16-byte boundary.
constexpr std::size_t kBlockOverhead = sizeof(SBlockHeader) + 16;

// A full-size photo's pixels fault in a page at a time, and each fault costs far more than the
// decode writing the page (a 12-megapixel picture is 9,000 of them); large blocks ask for huge pages
// over the part of them that holds whole ones.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeBlockBytes = 4 * kHugePage;

void AdviseHugeInterior(void* block, std::size_t n)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const std::uintptr_t last = (start + n) & ~std::uintptr_t{kHugePage - 1};
    if (last > first)
        AdviseHugePages(reinterpret_cast<void*>(first), last - first);
}

SBlockHeader* HeaderOf(const void* block)
{
    return reinterpret_cast<SBlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(block))) - 1;
}

void* ReallocBlock(void* block, std::size_t newSize, bool zero)
{
    void* fresh = zero ? AlignedAllocZero(newSize, true) : AlignedAlloc(newSize, true);
    if (!fresh || !block)
        return fresh;
    std::memcpy(fresh, block, std::min(AlignedBlockSize(block), newSize));
    AlignedFree(block);
    return fresh;
}

void StoreU16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void StoreU32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

bool IsAligned(const void* p, std::uintptr_t alignment)
{
    return (reinterpret_cast<std::uintptr_t>(p) & (alignment - 1)) == 0;
}

} // namespace

void* AlignedAlloc(std::size_t n, bool align)
{
    if (n > std::numeric_limits<std::size_t>::max() - kBlockOverhead)
        return nullptr;
    void* raw = std::malloc(n + kBlockOverhead);
    if (!raw)
        return nullptr;
    std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(SBlockHeader);
    if (align)
        start = (start + 15) & ~std::uintptr_t{15};
    void* block = reinterpret_cast<void*>(start);
    SBlockHeader* header = HeaderOf(block);
    header->size = n;
    header->raw = raw;
    if (n >= kHugeBlockBytes)
        AdviseHugeInterior(block, n);
    return block;
}

void* AlignedAllocZero(std::size_t n, bool align)
{
    void* block = AlignedAlloc(n, align);
    if (block)
        std::memset(block, 0, n);
    return block;
}

void AlignedFree(void* block)
{
    if (block)
        std::free(HeaderOf(block)->raw);
}

void* AlignedRealloc(void* block, std::size_t newSize)
{
    return ReallocBlock(block, newSize, false);
}

void* AlignedReallocZero(void* block, std::size_t newSize)
{
    return ReallocBlock(block, newSize, true);
}

std::size_t AlignedBlockSize(const void* block)
{
    return block ? HeaderOf(block)->size : 0;
}

std::uint8_t** AllocRowBlock(int rowBytes, int rows)
{
    if (rowBytes <= 0 || rows <= 0)
        return nullptr;
    std::size_t pitch = (static_cast<std::size_t>(rowBytes) + 15) & ~std::size_t{15};
    auto** table = static_cast<std::uint8_t**>(AlignedAlloc(sizeof(std::uint8_t*) * rows, true));
    auto* pixels = static_cast<std::uint8_t*>(AlignedAlloc(pitch * rows, true));
    if (!table || !pixels) {
        AlignedFree(table);
        AlignedFree(pixels);
        return nullptr;
    }
    for (int i = 0; i < rows; ++i)
        table[i] = pixels + pitch * i;
    return table;
}

void FreeRowBlock(std::uint8_t** rows)
{
    if (!rows)
        return;
    AlignedFree(rows[0]);
    AlignedFree(rows);
}

void FastCopy(void* destination, const void* source, std::size_t n)
{
    // Callers pass empty ranges with null pointers, which the C library must not see.
    if (n == 0)
        return;
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    int level = CCpuInfo().level;
#if TAVELOR_HAVE_SSE2
    if (level == eCpuSse2 && n >= 128 && IsAligned(d, 16) && IsAligned(s, 16)) {
        std::size_t blocks = n / 128;
        FastCopyBlocksSse2(d, s, blocks);
        std::memcpy(d + blocks * 128, s + blocks * 128, n % 128);
        return;
    }
#endif
    if (level == eCpuMmx && n >= 64 && IsAligned(d, 8) && IsAligned(s, 8)) {
        // Eight 8-byte moves per 64-byte block; general registers carry them as well as MMX ones did.
        std::size_t blocks = n / 64;
        for (std::size_t b = 0; b < blocks; ++b) {
            for (int i = 0; i < 8; ++i) {
                std::uint64_t q;
                std::memcpy(&q, s + b * 64 + i * 8, 8);
                std::memcpy(d + b * 64 + i * 8, &q, 8);
            }
        }
        std::memcpy(d + blocks * 64, s + blocks * 64, n % 64);
        return;
    }
    std::memcpy(d, s, n);
}

std::uint32_t FillBytes(void* destination, std::uint8_t value, std::size_t n)
{
    if (n)
        std::memset(destination, value, n);
    return value * 0x01010101u;
}

void FillInts(void* destination, std::int32_t value, std::size_t count)
{
    auto* d = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i)
        StoreU32(d + i * 4, static_cast<std::uint32_t>(value));
}

void FillShorts(void* destination, std::uint16_t value, std::size_t count)
{
    auto* d = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < count; ++i)
        StoreU16(d + i * 2, value);
}

int ZeroBytes(void* destination, std::size_t n)
{
    if (n)
        std::memset(destination, 0, n);
    return 0;
}

void FillPixels(void* destination, std::uint64_t value, std::size_t n, int bytesPerPixel)
{
    auto* d = static_cast<unsigned char*>(destination);
    switch (bytesPerPixel) {
    case 2:
        FillShorts(d, static_cast<std::uint16_t>(value), n / 2);
        return;
    case 3: {
        const unsigned char b0 = value & 0xFF, b1 = (value >> 8) & 0xFF, b2 = (value >> 16) & 0xFF;
        for (std::size_t i = 0; i < n / 3; ++i) {
            d[i * 3] = b0;
            d[i * 3 + 1] = b1;
            d[i * 3 + 2] = b2;
        }
        return;
    }
    case 4:
        FillInts(d, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)), n / 4);
        return;
    default:
        break;
    }
    if (bytesPerPixel <= 1) {
        FillBytes(d, static_cast<std::uint8_t>(value), n);
        return;
    }
    for (std::size_t i = 0; i < n / 8; ++i)
        std::memcpy(d + i * 8, &value, 8);
}
