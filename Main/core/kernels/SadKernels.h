#pragma once

// Sums of absolute differences, used to compare colour histograms and pictures.

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// Sum of |a[i] - b[i]| over n unsigned bytes. Any n >= 0 and any alignment at every level.
using SadBytesKernel = uint64_t(const uint8_t* a, const uint8_t* b, int n);
// Sum of |a[i] - b[i]| over n unsigned 16-bit values. Any n >= 0 and any alignment at every level.
using SadWordsKernel = uint64_t(const uint16_t* a, const uint16_t* b, int n);
// Sum of |a[i] - b[i]| over n unsigned 32-bit values. Any n >= 0 and any alignment at every level.
using SadDwordsKernel = uint64_t(const uint32_t* a, const uint32_t* b, int n);

// Passes over a run of `count` histograms of 16 words each, `words` 16 apart, for the ones marked
// in `present` (nonzero) whose sum of absolute differences from `query`, each sum cut at 65535,
// lies below `limit` (at most 65535): their indexes are written to `slots` in order and their
// number answered. Where the words are sums of a finer histogram's bins, the cut sum is a lower
// bound of the finer distance, so only the slots written can lie nearer than `limit`.
using SadBoundScanKernel = int(const uint16_t* query, const uint16_t* words, const uint8_t* present, int count,
                               uint32_t limit, int32_t* slots);

extern const KernelTable<SadBytesKernel> g_sadBytesKernels;
extern const KernelTable<SadWordsKernel> g_sadWordsKernels;
extern const KernelTable<SadDwordsKernel> g_sadDwordsKernels;
extern const KernelTable<SadBoundScanKernel> g_sadBoundScanKernels;

uint64_t SadBytes(const uint8_t* a, const uint8_t* b, int n);
uint64_t SadWords(const uint16_t* a, const uint16_t* b, int n);
uint64_t SadDwords(const uint32_t* a, const uint32_t* b, int n);
int SadBoundScan(const uint16_t* query, const uint16_t* words, const uint8_t* present, int count, uint32_t limit,
                 int32_t* slots);

// Sum of n signed 16-bit values.
int64_t SumShorts(const int16_t* values, int n);
