// The masking model on the inputs whose answer is known in advance, and its threshold tables
// against their anchor rows and the script that writes them.
#include "Main/movie/audio/AbsoluteThresholdTables.h"
#include "Main/movie/audio/PsychoacousticModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kCeiling = 60776765194240.0;

struct SModelRun
{
    CPsychoacousticModel2 model;
    int16_t history[2][CPsychoacousticModel2::kHistory] = {};
    double result[32] = {};
    // Runs `frames` frames of the signal on channel 0 (the other channel silent, coded first so the
    // model's last pass is the signal's).
    void Run(const std::vector<int16_t>& signal, int frames, double rate)
    {
        std::vector<int16_t> silence(1152, 0);
        double other[32];
        for (int f = 0; f < frames; ++f)
        {
            model.RunPsychoacousticModel2(silence.data(), history[1], 1, 2, other, rate);
            model.RunPsychoacousticModel2(signal.data() + 1152 * f, history[0], 0, 2, result, rate);
        }
    }
};

std::vector<int16_t> Tone(double frequency, double rate, int count, double amplitude)
{
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return s;
}

} // namespace

TEST(ThresholdTables, AnchorRows)
{
    // rate, line 0, minimum, its line, first line of the ceiling
    const struct
    {
        double line0, minimum;
        int minLine, ceilingLine;
    } anchors[3] = {{1.01563e10, 4861.13, 104, 480}, {4.88357e8, 4849.95, 76, 464}, {2.47592e8, 4849.95, 68, 428}};
    for (int r = 0; r < 3; ++r)
    {
        SCOPED_TRACE(r);
        const double* t = kAbsoluteThreshold[r];
        EXPECT_EQ(t[0], anchors[r].line0);
        EXPECT_EQ(std::min_element(t, t + 513) - t, anchors[r].minLine);
        EXPECT_EQ(t[anchors[r].minLine], anchors[r].minimum);
        EXPECT_LT(t[anchors[r].ceilingLine - 1], kCeiling);
        for (int i = anchors[r].ceilingLine; i < 513; ++i)
            ASSERT_EQ(t[i], kCeiling) << i;
        // A smooth curve: falling to the minimum, rising after it, never by more than 12 dB a line.
        for (int i = 2; i < 513; ++i)
        {
            if (i <= anchors[r].minLine)
            {
                EXPECT_LE(t[i], t[i - 1]) << i;
            }
            else
            {
                EXPECT_GE(t[i], t[i - 1]) << i;
            }
            if (i < anchors[r].ceilingLine)
            {
                EXPECT_LT(t[i] / t[i - 1], 16.0) << i;
            }
        }
    }
}

TEST(ThresholdTables, TheScriptWritesTheCommittedTables)
{
    const std::string source = std::string(TAVELOR_FIXTURES) + "/../..";
    const std::string out = testing::TempDir() + "/threshold-tables.cpp";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + source + "/Tools/audiotables/make_threshold_tables.py > " + out).c_str()), 0);
    std::ifstream written(out), committed(source + "/Main/movie/audio/AbsoluteThresholdTables.cpp");
    const std::string a((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    const std::string b((std::istreambuf_iterator<char>(committed)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(PsychoacousticModel, PartitionsPerRate)
{
    for (const auto& [rate, partitions] : {std::pair{32000.0, 59}, {44100.0, 63}, {48000.0, 63}})
    {
        SModelRun run;
        run.Run(std::vector<int16_t>(1152, 0), 1, rate);
        EXPECT_EQ(run.model.PartitionCount(), partitions) << rate;
    }
}

TEST(PsychoacousticModel, SilenceIsFarBelowItsThreshold)
{
    SModelRun run;
    run.Run(std::vector<int16_t>(1152 * 2, 0), 2, 48000);
    for (int k = 0; k < 512; ++k)
    {
        ASSERT_EQ(run.model.LineEnergy(k), 0.0005) << k;
        ASSERT_GE(run.model.LineThreshold(k), kAbsoluteThreshold[2][k]) << k;
    }
    for (int sb = 0; sb < 32; ++sb)
        EXPECT_LT(run.result[sb], -60.0) << sb;
}

TEST(PsychoacousticModel, ARepeatingToneIsTonalAndStandsAboveItsMask)
{
    // 750 Hz at 48000 Hz: 64 samples a period, so every 576-sample pass sees the same phase step
    // and the lines are predicted exactly.
    const double rate = 48000;
    SModelRun tone;
    tone.Run(Tone(750, rate, 1152 * 4, 8000), 4, rate);
    const int line = 16; // 750 Hz / (48000 / 1024)
    // The tonality of the partitions around the tone is near 1; a noise's is near 0.
    double mostTonal = 0;
    for (int p = 0; p < tone.model.PartitionCount(); ++p)
        mostTonal = std::max(mostTonal, tone.model.PartitionTonality(p));
    EXPECT_GT(mostTonal, 0.95);
    EXPECT_GT(tone.model.LineEnergy(line), std::pow(10.0, 2.45) * tone.model.LineThreshold(line));
    // Subband 1 holds 750 Hz: its ratio is high, the tone needs at least 24.5 dB above its mask.
    EXPECT_GT(tone.result[1], 24.5);

    std::vector<int16_t> noise(1152 * 4);
    uint32_t seed = 12345;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(static_cast<int>(seed >> 20) - 2048);
    }
    SModelRun rough;
    rough.Run(noise, 4, rate);
    double meanTonality = 0;
    for (int p = 0; p < rough.model.PartitionCount(); ++p)
        meanTonality += rough.model.PartitionTonality(p) / rough.model.PartitionCount();
    EXPECT_LT(meanTonality, 0.2);
}

TEST(PsychoacousticModel, LinesAboveTheCeilingGiveVeryLowRatios)
{
    // Loud white noise: subbands below 15 kHz stand above their threshold, those wholly above
    // 20 kHz (15 kHz at 32000 Hz) far below it.
    std::vector<int16_t> noise(1152 * 2);
    uint32_t seed = 99;
    for (auto& v : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<int16_t>(static_cast<int>(seed >> 16) - 32768);
    }
    for (const auto& [rate, firstHigh] : {std::pair{48000.0, 27}, {44100.0, 29}, {32000.0, 30}})
    {
        SModelRun run;
        run.Run(noise, 2, rate);
        EXPECT_GT(run.result[4], 0) << rate;
        for (int sb = firstHigh; sb < 32; ++sb)
            EXPECT_LT(run.result[sb], -20) << rate << " " << sb;
    }
}
