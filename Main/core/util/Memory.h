#pragma once

// Heap blocks with a hidden header, blocks of rows, the processor-dependent block copy and the fills.
// Every function is re-entrant and may be called from any thread.

#include <cstddef>
#include <cstdint>

// A block of n bytes whose header records its size. With `align` the block starts on a 16-byte
// boundary. Contents are undefined. Answers null when the heap is exhausted or n is too large to
// allocate. Free it only with AlignedFree.
void* AlignedAlloc(std::size_t n, bool align);

// As AlignedAlloc, filled with zero.
void* AlignedAllocZero(std::size_t n, bool align);

// Frees a block of AlignedAlloc or its relatives; null is ignored.
void AlignedFree(void* block);

// A new 16-aligned block of newSize bytes holding min(old size, newSize) bytes of the old one, which is
// freed. Null behaves as AlignedAlloc(newSize, true). When the heap is exhausted the answer is null and
// the old block is left as it was (still the caller's).
void* AlignedRealloc(void* block, std::size_t newSize);

// As AlignedRealloc, with the bytes past the copied ones zeroed.
void* AlignedReallocZero(void* block, std::size_t newSize);

// The size the block was requested with; 0 for null.
std::size_t AlignedBlockSize(const void* block);

// A row block: an aligned array of `rows` row pointers into one 16-aligned block whose rows are
// rowBytes rounded up to a multiple of 16 apart. Answers null when rows or rowBytes is not positive
// or the heap is exhausted. Free it with FreeRowBlock.
std::uint8_t** AllocRowBlock(int rowBytes, int rows);

// Frees the rows and the pointer array of AllocRowBlock; null is ignored.
void FreeRowBlock(std::uint8_t** rows);

// Copies n bytes (nothing for n = 0, where the pointers may be null). The ranges must not overlap. The path depends on the processor level: long ranges
// between 16-aligned addresses stream past the cache, so keep rows and buffers aligned.
void FastCopy(void* destination, const void* source, std::size_t n);

// Fills n bytes with the value; answers the value repeated into a dword.
std::uint32_t FillBytes(void* destination, std::uint8_t value, std::size_t n);

// Fills count 32-bit values.
void FillInts(void* destination, std::int32_t value, std::size_t count);

// Fills count 16-bit values.
void FillShorts(void* destination, std::uint16_t value, std::size_t count);

// Fills n bytes with zero; answers 0.
int ZeroBytes(void* destination, std::size_t n);

// Repeats a pixel of bytesPerPixel bytes (the low bytes of value) over n bytes:
// 1 byte: n bytes; 2: the whole pixels that fit in n; 3: n / 3 pixels; 4: n / 4 pixels;
// more than 4: the 8-byte value over the whole 8-byte units of n.
void FillPixels(void* destination, std::uint64_t value, std::size_t n, int bytesPerPixel);
