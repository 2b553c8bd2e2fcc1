// The AC-3 transform's kernels: each processor level gives the plain member's samples bit for bit,
// over long and short blocks in turn so the overlap carried between blocks is checked as well.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Main/core/util/CpuInfo.h"
#include "Main/media/audio/Ac3Imdct.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

TEST(Ac3Imdct, EveryLevelMatchesThePlainMember) {
  const CAc3Imdct plain(eCpuPlain);
  const uint32_t seed = AudioTest::TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  for (int level : {eCpuPlain, eCpuSse2, eCpuMmx}) {
    SCOPED_TRACE(level);
    const CAc3Imdct kernel(level);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    double delayPlain[256] = {}, delayKernel[256] = {};
    // Odd offsets keep the caller's arrays unaligned, as the engine may pass them.
    double coefficients[257], pcmPlain[256], pcmKernel[257];
    const int blockSwitches[] = {0, 0, 1, 1, 0, 1, 0};
    for (int blk = 0; blk < 7; ++blk) {
      for (double& c : coefficients)
        c = value(random) * (blk == 6 ? 1e-6 : 1.0);
      plain.RunPlain(coefficients + 1, blockSwitches[blk], delayPlain, pcmPlain);
      kernel.Run(coefficients + 1, blockSwitches[blk], delayKernel, pcmKernel + 1);
      ASSERT_EQ(std::memcmp(pcmPlain, pcmKernel + 1, sizeof pcmPlain), 0) << "block " << blk;
      ASSERT_EQ(std::memcmp(delayPlain, delayKernel, sizeof delayPlain), 0) << "block " << blk;
    }
  }
}

}  // namespace
