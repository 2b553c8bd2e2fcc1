#pragma once

// Marks the sound encoder's functions whose loops pay for wider vectors: a copy for processors
// with AVX2 besides the plain one, chosen when the program loads. Both copies give the same
// results (the same operations in the same order, lane by lane; no fused multiply-add).
// Only with GCC: clang 14 emits nothing but the clones for members so marked, and the plain
// symbol the callers link against is missing.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVELOR_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TAVELOR_WIDE_VECTORS
#endif
