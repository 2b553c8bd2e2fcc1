#include "tests/core/kernels/KernelLevels.h"

#include "Main/core/kernels/KernelTable.h"
#include "Main/core/util/CpuInfo.h"

#include <cstdlib>

std::vector<int> RunnableLevels()
{
    // The detected level, after the TAVELOR_CPU_LEVEL cap: a run capped to plain tests plain only.
    std::vector<int> levels{eCpuPlain};
    int detected = CCpuInfo().level;
    if (detected == eCpuSse2)
        levels = {eCpuPlain, eCpuSse2, eCpuMmx}; // on x86-64 the MMX class reuses the SSE2 kernels
    else if (detected == eCpuMmx)
        levels = {eCpuPlain, eCpuMmx};
    return levels;
}

const char* LevelName(int level)
{
    switch (level) {
    case eCpuPlain: return "level 0 (plain)";
    case eCpuSse2: return "level 1 (SSE2)";
    case eCpuMmx: return "level 2 (MMX class)";
    }
    return "unknown level";
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> bytes(n);
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(byte(rng));
    return bytes;
}
