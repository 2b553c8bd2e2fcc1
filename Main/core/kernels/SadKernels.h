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

extern const KernelTable<SadBytesKernel> g_sadBytesKernels;
extern const KernelTable<SadWordsKernel> g_sadWordsKernels;
extern const KernelTable<SadDwordsKernel> g_sadDwordsKernels;

uint64_t SadBytes(const uint8_t* a, const uint8_t* b, int n);
uint64_t SadWords(const uint16_t* a, const uint16_t* b, int n);
uint64_t SadDwords(const uint32_t* a, const uint32_t* b, int n);

// Sum of n signed 16-bit values.
int64_t SumShorts(const int16_t* values, int n);
