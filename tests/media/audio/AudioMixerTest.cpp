/*
 * Checks the mixer's arithmetic, its refusals and how long its inputs last. MixAll builds a new
 * mixer for each call, so the table and permutation tests carry no state over, while the last test
 * walks one mixer through refusals, four inputs, two mixes and a Reset. Samples are interleaved
 * 16-bit stereo, and sizes are in bytes, two per sample.
 */
#include "Main/media/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::vector<int16_t> MixAll(const std::vector<std::pair<std::vector<int16_t>, int>>& inputs, int32_t* outBytes)
{
    CAudioMixer mixer;
    size_t longest = 0;
    for (const auto& [samples, volume] : inputs)
    {
        EXPECT_TRUE(mixer.AddInput(samples.data(), static_cast<int32_t>(samples.size() * 2), volume, 16, 2));
        longest = std::max(longest, samples.size());
    }
    // Every element starts as the marker, with one beyond the longest input, so the check at
    // outBytes / 2 stays in range and works even when fewer bytes are reported.
    std::vector<int16_t> out(longest + 1, 0x1234);
    EXPECT_TRUE(mixer.Mix(out.data(), outBytes));
    EXPECT_EQ(out[static_cast<size_t>(*outBytes / 2)], 0x1234) << "wrote past the reported bytes";
    out.resize(static_cast<size_t>(*outBytes / 2));
    return out;
}

} // namespace

// Scaled terms add in a wide sum and clamp once to -32767..32767.
TEST(AudioMixer, MixTable)
{
    struct Case { const char* name; std::vector<std::pair<std::vector<int16_t>, int>> inputs; std::vector<int16_t> out; };
    // In the order case 30000 + 30000 - 30000 gives 30000; clamping after the second term would
    // leave 32767 - 30000 = 2767. Half of -3 must give -1, where a rounding-down shift would give
    // -2.
    const Case cases[] = {
        {"two full inputs clamp", {{{20000, -20000}, 100}, {{20000, -20000}, 100}}, {32767, -32767}},
        {"half of -3 truncates toward zero", {{{-3, 3}, 50}}, {-1, 1}},
        {"single at 100 is copied, -32768 included", {{{-32768, 5}, 100}}, {-32768, 5}},
        {"order does not matter", {{{30000, 0}, 100}, {{30000, 0}, 100}, {{-30000, 0}, 100}}, {30000, 0}},
        {"shorter input adds nothing after its end", {{{100, 100, 100, 100}, 100}, {{10, 10}, 100}}, {110, 110, 100, 100}},
        {"volume 0 silences", {{{1000, 1000}, 0}, {{7, 7}, 100}}, {7, 7}},
        {"above 100 amplifies then clamps", {{{20000, 100}, 200}}, {32767, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t outBytes = -1;
        EXPECT_EQ(MixAll(c.inputs, &outBytes), c.out);
        EXPECT_EQ(outBytes, static_cast<int32_t>(c.out.size() * 2));
    }
}

// Every permutation of inputs gives the same output.
TEST(AudioMixer, IndependentOfOrder)
{
    // The last column sums to 30000 + 27000 - 21000 - 30000 = 6000 but passes 32767 on the way, so
    // an early clamp would show up as a dependence on order.
    std::vector<std::pair<std::vector<int16_t>, int>> inputs = {
        {{32767, -32768, 12345, 30000}, 100}, {{32767, -32768, -12345, 30000}, 90},
        {{-32768, 32767, 1, -30000}, 70}, {{-1, -2, -3, -30000}, 100}};
    int32_t bytes = 0;
    const std::vector<int16_t> first = MixAll(inputs, &bytes);
    // next_permutation reaches all orders only when it starts from the ascending one.
    std::vector<int> order = {0, 1, 2, 3};
    while (std::next_permutation(order.begin(), order.end()))
    {
        std::vector<std::pair<std::vector<int16_t>, int>> permuted;
        for (int i : order)
            permuted.push_back(inputs[static_cast<size_t>(i)]);
        ASSERT_EQ(MixAll(permuted, &bytes), first);
    }
}

// AddInput refuses a fifth input, other formats and empty data; Mix consumes the inputs.
TEST(AudioMixer, RefusalsAndConsumption)
{
    CAudioMixer mixer;
    int16_t block[4] = {1, 2, 3, 4};
    int16_t out[4] = {};
    int32_t outBytes = 0;
    EXPECT_FALSE(mixer.Mix(out, &outBytes));
    EXPECT_FALSE(mixer.AddInput(block, 8, 100, 8, 2));
    EXPECT_FALSE(mixer.AddInput(block, 8, 100, 16, 1));
    EXPECT_FALSE(mixer.AddInput(nullptr, 8, 100, 16, 2));
    EXPECT_FALSE(mixer.AddInput(block, 0, 100, 16, 2));
    // All four fit only if the refused calls above took up no slot.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(mixer.AddInput(block, 8, 50, 16, 2));
    EXPECT_FALSE(mixer.AddInput(block, 8, 100, 16, 2));
    // A refused Mix must keep the inputs, since the next call still has to mix them.
    EXPECT_FALSE(mixer.Mix(nullptr, &outBytes));
    ASSERT_TRUE(mixer.Mix(out, &outBytes));
    EXPECT_EQ(outBytes, 8);
    // Four inputs of 4 at 50 percent add up to 8.
    EXPECT_EQ(out[3], 8);
    // Overwrites the old result so that the zero below must come from the second Mix.
    std::fill(std::begin(out), std::end(out), 99);
    ASSERT_TRUE(mixer.Mix(out, &outBytes));
    EXPECT_EQ(out[0], 0) << "a second Mix finds the inputs used up";
    mixer.Reset();
    EXPECT_FALSE(mixer.Mix(out, &outBytes));
}
