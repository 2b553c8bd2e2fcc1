// Every reader answers a small hostile file in time and memory its data pays for: it refuses the
// file, or decodes what is there. The figures of a release build: bench/hostile_pictures.sh.

#include "tests/core/codecs/HostilePictures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The whole budget of a file under 1 MB; the files here are a few bytes to a few kilobytes, so only
// the picture any file may claim (4096 x 4096) fits in it, not the sizes their headers claim.
constexpr std::int64_t kMaxBytes = std::int64_t{256} << 20;
// Only against a hang: the real times are measured in the benchmark.
constexpr int kGuardSeconds = 60;

} // namespace

TEST(HostilePictures, BoundedByTheirData)
{
    CTempFolder folder;
    std::printf("%-5s %-52s %8s %9s %12s  (%s)\n", "", "file", "bytes", "cpu s", "peak MB", kPeakMeasure);
    for (const SHostilePicture& file : MakeHostilePictures())
    {
        SCOPED_TRACE(file.reader + ": " + file.name);
        const SLoadCost cost = LoadInChild(file, folder.Path(), kGuardSeconds);
        ASSERT_TRUE(cost.finished) << "the load crashed or hung";
        std::printf("%-5s %-52s %8zu %9.3f %12.1f  %s\n", file.reader.c_str(), file.name.c_str(), file.bytes.size(),
                    cost.cpuSeconds, static_cast<double>(cost.peakBytes) / (1 << 20),
                    cost.decoded ? "decoded" : "refused");
        EXPECT_EQ(cost.decoded, file.decodes);
        EXPECT_LE(cost.peakBytes, kMaxBytes);
    }
}
