#include "Main/core/util/CpuInfo.h"

#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr unsigned kBitMmx = 1u << 23;
constexpr unsigned kBitSse = 1u << 25;
constexpr unsigned kBitSse2 = 1u << 26;
constexpr unsigned kBitAmdExtendedMmx = 1u << 22;

// Filled once; racing first callers store identical values, so relaxed atomics suffice.
std::atomic<int> g_detectedLevel{-1};
std::atomic<int> g_mmxClass{0};
std::atomic<int> g_sse2{0};
std::atomic<int> g_overrideLevel{-1};

// Whether the processor can run code of level `wanted`, given the level it was detected at.
bool CanRun(int detected, int wanted)
{
    if (wanted == eCpuPlain)
        return true;
    if (wanted == eCpuSse2)
        return detected == eCpuSse2;
    return detected == eCpuSse2 || detected == eCpuMmx;
}

int CapFromEnvironment(int detected)
{
    const char* text = std::getenv("TAVELOR_CPU_LEVEL");
    if (!text || !*text)
        return detected;
    char* end = nullptr;
    long cap = std::strtol(text, &end, 10);
    if (*end != '\0' || cap < 0 || cap >= kCpuLevelCount)
        return detected;
    return CanRun(detected, static_cast<int>(cap)) ? static_cast<int>(cap) : detected;
}

} // namespace

int CpuLevelFromFeatures(unsigned standardEdx, unsigned extendedEdx, int* mmxClass, int* sse2)
{
    int mmx = ((standardEdx & kBitMmx) || (extendedEdx & kBitAmdExtendedMmx)) ? 1 : 0;
    int hasSse2 = (standardEdx & kBitSse2) ? 1 : 0;
    int level = hasSse2 ? eCpuSse2 : (mmx ? eCpuMmx : eCpuPlain);
    // Plain MMX without SSE and without any extended feature is not worth its own kernels.
    if (mmx && extendedEdx == 0 && !(standardEdx & kBitSse))
        level = eCpuPlain;
    if (mmxClass)
        *mmxClass = mmx;
    if (sse2)
        *sse2 = hasSse2;
    return level;
}

int DetectCpuFeatures(int* mmxClass, int* sse2)
{
    unsigned standardEdx = 0;
    unsigned extendedEdx = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid_max also performs the flags-register test for CPUID on 32-bit processors.
    if (__get_cpuid_max(0, nullptr) >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        standardEdx = d;
        if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d))
            extendedEdx = d;
    }
#endif
    return CpuLevelFromFeatures(standardEdx, extendedEdx, mmxClass, sse2);
}

bool CpuRunsAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    // The tables ask while static objects are made, perhaps before the library's own detection ran.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

CCpuInfo::CCpuInfo()
{
    if (g_detectedLevel.load(std::memory_order_acquire) < 0) {
        int mmx = 0, hasSse2 = 0;
        int level = CapFromEnvironment(DetectCpuFeatures(&mmx, &hasSse2));
        g_mmxClass.store(mmx, std::memory_order_relaxed);
        g_sse2.store(hasSse2, std::memory_order_relaxed);
        g_detectedLevel.store(level, std::memory_order_release);
    }
    mmxClass = g_mmxClass.load(std::memory_order_relaxed);
    sse2 = g_sse2.load(std::memory_order_relaxed);
    level = g_detectedLevel.load(std::memory_order_acquire);
    int forced = g_overrideLevel.load(std::memory_order_relaxed);
    if (forced >= 0 && CanRun(level, forced))
        level = forced;
}

int OverrideCpuLevel(int level)
{
    int before = CCpuInfo().level;
    g_overrideLevel.store(level >= 0 && level < kCpuLevelCount ? level : -1, std::memory_order_relaxed);
    return before;
}
