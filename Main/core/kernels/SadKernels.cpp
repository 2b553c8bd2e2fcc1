/*
 * Holds the plain loops for sums of absolute differences and builds the tables that pair each with
 * its SSE2 form. The plain forms define the results and fill the slots of levels without SSE2.
 * SumShorts has no table and is called directly.
 */
#include "Main/core/kernels/SadKernels.h"

#include <algorithm>

#if TAVELOR_HAVE_SSE2_KERNELS
uint64_t SadBytesSse2(const uint8_t* a, const uint8_t* b, int n);
uint64_t SadWordsSse2(const uint16_t* a, const uint16_t* b, int n);
uint64_t SadDwordsSse2(const uint32_t* a, const uint32_t* b, int n);
int SadBoundScanSse2(const uint16_t* query, const uint16_t* words, const uint8_t* present, int count, uint32_t limit,
                     int32_t* slots);
#endif

uint64_t SadBytes(const uint8_t* a, const uint8_t* b, int n)
{
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

uint64_t SadWords(const uint16_t* a, const uint16_t* b, int n)
{
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

uint64_t SadDwords(const uint32_t* a, const uint32_t* b, int n)
{
    uint64_t sum = 0;
    // The subtraction is unsigned, so the smaller value must be taken from the larger or it would
    // wrap.
    for (int i = 0; i < n; ++i)
        sum += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return sum;
}

int SadBoundScan(const uint16_t* query, const uint16_t* words, const uint8_t* present, int count, uint32_t limit,
                 int32_t* slots)
{
    int found = 0;
    // `words` moves on in the loop header, so skipped histograms still advance it.
    for (int slot = 0; slot < count; ++slot, words += 16) {
        if (!present[slot])
            continue;
        uint32_t sum = 0;
        // Cutting at every step equals cutting once at the end, as no term is negative.
        for (int i = 0; i < 16; ++i)
            sum = std::min<uint32_t>(sum + static_cast<uint32_t>(query[i] > words[i] ? query[i] - words[i] : words[i] - query[i]), 0xFFFF);
        // `slots` needs room for `count` indexes, since every histogram may pass.
        if (sum < limit)
            slots[found++] = slot;
    }
    return found;
}

int64_t SumShorts(const int16_t* values, int n)
{
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    return sum;
}

// The kernel type is spelled out because a null second argument would defeat template deduction.
const KernelTable<SadBytesKernel> g_sadBytesKernels = MakeKernelTable<SadBytesKernel>(SadBytes, TAVELOR_SSE2(SadBytesSse2));
const KernelTable<SadWordsKernel> g_sadWordsKernels = MakeKernelTable<SadWordsKernel>(SadWords, TAVELOR_SSE2(SadWordsSse2));
const KernelTable<SadDwordsKernel> g_sadDwordsKernels = MakeKernelTable<SadDwordsKernel>(SadDwords, TAVELOR_SSE2(SadDwordsSse2));
const KernelTable<SadBoundScanKernel> g_sadBoundScanKernels =
    MakeKernelTable<SadBoundScanKernel>(SadBoundScan, TAVELOR_SSE2(SadBoundScanSse2));
