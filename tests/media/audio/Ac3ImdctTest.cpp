// The AC-3 transform's kernels: each processor level, and the SSE2 level with and without its AVX2
// parts, gives the plain member's samples bit for bit, over long and short blocks in turn so the
// overlap carried between blocks is checked as well; a mix taken into the transform gives the samples
// of the mix made first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <random>

#include "Main/core/util/CpuInfo.h"
#include "Main/media/audio/Ac3Imdct.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

TEST(Ac3Imdct, EveryLevelMatchesThePlainMember) {
  const CAc3Imdct plain(eCpuPlain);
  const uint32_t seed = AudioTest::TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  if (!CAc3Imdct::Avx2Supported())
    std::printf("This processor has no AVX2: the AVX2 parts are not checked.\n");
  const std::pair<int, bool> kernels[] = {{eCpuPlain, true}, {eCpuSse2, false}, {eCpuSse2, true}, {eCpuMmx, true}};
  for (const auto& [level, allowAvx2] : kernels) {
    SCOPED_TRACE(std::to_string(level) + (allowAvx2 ? " with AVX2 where there is" : " without AVX2"));
    const CAc3Imdct kernel(level, allowAvx2);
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

#if defined(__x86_64__)
// One to three channels, each with a tail of +0 as a decoded channel has past its end, mixed into
// the transform's first pass against the channels mixed first, weight by weight in order, and the
// plain member.
TEST(Ac3Imdct, MixTakenIntoTheTransformMatchesTheMixMadeFirst) {
  const CAc3Imdct kernel(eCpuSse2);
  if (!kernel.MixesLongBlocks())
    GTEST_SKIP() << "This processor has no AVX2: the transform does not take the mix.";
  const CAc3Imdct plain(eCpuPlain);
  const uint32_t seed = AudioTest::TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  const double weights[3] = {0.3204, 0.2265, 1.0};
  const int ends[3] = {253, 7, 169};
  for (int count = 1; count <= 3; ++count) {
    SCOPED_TRACE(std::to_string(count) + " channels");
    // Odd offsets keep the arrays unaligned, as the engine's rows may be.
    double channels[3][257] = {};
    double delayPlain[256] = {}, delayKernel[257] = {}, pcmPlain[256], pcmKernel[257];
    for (int blk = 0; blk < 4; ++blk) {
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < ends[i]; ++k)
          channels[i][k + 1] = value(random);
      double mixed[256];
      for (int k = 0; k < 256; ++k) {
        mixed[k] = weights[0] * channels[0][k + 1];
        for (int i = 1; i < count; ++i)
          mixed[k] += weights[i] * channels[i][k + 1];
      }
      const double* rows[3] = {channels[0] + 1, channels[1] + 1, channels[2] + 1};
      plain.RunPlain(mixed, 0, delayPlain, pcmPlain);
      kernel.RunMixedLong(rows, weights, count, delayKernel + 1, pcmKernel + 1);
      ASSERT_EQ(std::memcmp(pcmPlain, pcmKernel + 1, sizeof pcmPlain), 0) << "block " << blk;
      ASSERT_EQ(std::memcmp(delayPlain, delayKernel + 1, sizeof delayPlain), 0) << "block " << blk;
    }
  }
}

#endif

}  // namespace
