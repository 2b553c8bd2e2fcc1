#pragma once

// Kernel tables: one pointer per processor level, indexed directly by eCpuLevel. Every slot holds a
// kernel (plain where a level has no version of its own) unless a role documents a null slot, which
// sends the caller to its general path.

#include "Main/core/util/CpuInfo.h"

#include <array>

template <class F>
using KernelTable = std::array<F*, kCpuLevelCount>;

// SSE2 kernels are compiled only for x86. The MMX-class level reuses them on x86-64, where every
// processor has SSE2 (the level can only be reached there through a cap); a 32-bit build cannot
// assume SSE2 on an MMX-class processor, so that level runs the plain kernels.
#if defined(__x86_64__) || defined(__i386__)
#define TAVELOR_HAVE_SSE2_KERNELS 1
#else
#define TAVELOR_HAVE_SSE2_KERNELS 0
#endif

template <class F>
constexpr KernelTable<F> MakeKernelTable(F* plain, [[maybe_unused]] F* sse2)
{
    KernelTable<F> table{plain, plain, plain};
#if TAVELOR_HAVE_SSE2_KERNELS
    if (sse2) {
        table[eCpuSse2] = sse2;
#if defined(__x86_64__)
        table[eCpuMmx] = sse2;
#endif
    }
#endif
    return table;
}

// Names a kernel of an *Sse2.cpp file in a table initialiser; null where those files are not built.
#if TAVELOR_HAVE_SSE2_KERNELS
#define TAVELOR_SSE2(kernel) (kernel)
#else
#define TAVELOR_SSE2(kernel) nullptr
#endif

// Marks the functions of an *Avx2.cpp file: compiled for AVX2 one by one, so the rest of the
// program, and any header function they leave out of line, stays SSE2.
#define TAVELOR_AVX2 __attribute__((target("avx2")))
#define TAVELOR_AVX2_INLINE [[gnu::always_inline]] inline __attribute__((target("avx2")))

// The table with an AVX2 form in its SSE2 row where the processor runs it (the form named with
// TAVELOR_SSE2, or null where none is built); the MMX-class row keeps the SSE2 form, so tests
// capped at that level still hold it to the plain one.
template <class F>
KernelTable<F> WithAvx2(KernelTable<F> table, [[maybe_unused]] F* avx2)
{
#if TAVELOR_HAVE_SSE2_KERNELS
    if (avx2 && CpuRunsAvx2())
        table[eCpuSse2] = avx2;
#endif
    return table;
}
