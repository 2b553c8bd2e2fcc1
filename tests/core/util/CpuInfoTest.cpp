#include "Main/core/util/CpuInfo.h"

#include <gtest/gtest.h>

// The level decision from the feature words, for processors this machine is not.
TEST(CpuInfo, LevelFromFeatureWords)
{
    struct Case {
        const char* name;
        unsigned standardEdx, extendedEdx;
        int level, mmx, sse2;
    };
    const unsigned mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26, amdMmx = 1u << 22;
    const Case cases[] = {
        {"no cpuid", 0, 0, eCpuPlain, 0, 0},
        {"mmx and sse", mmx | sse, 0, eCpuMmx, 1, 0},
        {"mmx only", mmx, 0, eCpuPlain, 1, 0},
        {"mmx with extended word", mmx, 1u << 11, eCpuMmx, 1, 0},
        {"amd extended mmx", 0, amdMmx, eCpuMmx, 1, 0},
        {"sse2", mmx | sse | sse2, 0, eCpuSse2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int m = -1, s = -1;
        EXPECT_EQ(CpuLevelFromFeatures(c.standardEdx, c.extendedEdx, &m, &s), c.level);
        EXPECT_EQ(m, c.mmx);
        EXPECT_EQ(s, c.sse2);
    }
}

// The override lets one machine run every level it can, and never one it cannot.
TEST(CpuInfo, OverrideStaysWithinTheProcessor)
{
    int detected = CCpuInfo().level;
    OverrideCpuLevel(eCpuPlain);
    EXPECT_EQ(CCpuInfo().level, eCpuPlain);
    OverrideCpuLevel(eCpuSse2);
    EXPECT_EQ(CCpuInfo().level, detected == eCpuSse2 ? eCpuSse2 : detected);
    OverrideCpuLevel(-1);
    EXPECT_EQ(CCpuInfo().level, detected);
}
