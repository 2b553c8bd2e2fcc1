#pragma once

// The processor level that selects every table of pixel kernels. The values are not ordered by
// capability: 1 is the strongest level, 2 the middle one.
enum eCpuLevel : int
{
    eCpuPlain = 0,
    eCpuSse2 = 1,
    eCpuMmx = 2,
};

constexpr int kCpuLevelCount = 3;

// Reads the processor's feature words and answers its level; writes the MMX-class and SSE2 flags.
int DetectCpuFeatures(int* mmxClass, int* sse2);

// Whether the processor runs AVX2, for the kernel tables that put an AVX2 form in their SSE2 row.
// Safe while static objects are made: it does its own detection.
bool CpuRunsAvx2();

// The level decision itself, from the CPUID words (both 0 when there is no CPUID).
int CpuLevelFromFeatures(unsigned standardEdx, unsigned extendedEdx, int* mmxClass, int* sse2);

// A small value object made on the stack wherever the level is needed. The first one made in the
// process detects the processor; later ones copy the cached answer. The environment variable
// TAVELOR_CPU_LEVEL (0 plain, 2 MMX class, 1 SSE2), read once, caps the detected level so that a
// whole run can exercise the lower kernels.
class CCpuInfo
{
public:
    CCpuInfo();
    ~CCpuInfo() {}

    int mmxClass;
    int sse2;
    int level;
};

// For tests: forces the level every later CCpuInfo reports (the cap still applies to what the
// processor can run); -1 returns to the detected level. Answers the level in force before.
int OverrideCpuLevel(int level);
