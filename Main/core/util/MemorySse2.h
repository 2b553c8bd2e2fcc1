#pragma once

// The SSE2 member of the block copy, built only for x86.

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#define TAVELOR_HAVE_SSE2 1
// Copies blocks × 128 bytes between 16-aligned addresses with non-temporal stores, then fences them.
void FastCopyBlocksSse2(unsigned char* destination, const unsigned char* source, std::size_t blocks);
#else
#define TAVELOR_HAVE_SSE2 0
#endif
