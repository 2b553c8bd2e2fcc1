#include "Main/media/audio/AudioConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int16_t> Pairs(int count, int first = 0)
{
    std::vector<int16_t> v;
    for (int i = 0; i < count; ++i)
    {
        v.push_back(static_cast<int16_t>(first + i));
        v.push_back(static_cast<int16_t>(-(first + i)));
    }
    return v;
}

// Resamples a stream of numbered pairs cut into blocks and returns the numbers written.
std::vector<int> ResampleStream(int sourceRate, int targetRate, int totalPairs, int blockPairs)
{
    CAudioConverter c;
    EXPECT_TRUE(c.Init(sourceRate, 2, 16, targetRate, 2, 16));
    std::vector<int> numbers;
    for (int start = 0; start < totalPairs; start += blockPairs)
    {
        const int n = std::min(blockPairs, totalPairs - start);
        const std::vector<int16_t> in = Pairs(n, start);
        std::vector<int16_t> out(static_cast<size_t>(c.MaxResampleBytes(n * 4) / 2) + 1, 0x7777);
        int32_t outBytes = -1;
        EXPECT_TRUE(c.Resample(in.data(), out.data(), n * 4, &outBytes));
        EXPECT_LE(outBytes, c.MaxResampleBytes(n * 4));
        EXPECT_EQ(out[static_cast<size_t>(outBytes / 2)], 0x7777) << "wrote past the reported bytes";
        for (int i = 0; i < outBytes / 4; ++i)
        {
            EXPECT_EQ(out[2 * i], -out[2 * i + 1]) << "pairs stay whole";
            numbers.push_back(out[2 * i]);
        }
    }
    return numbers;
}

} // namespace

// Init accepts 8- and 16-bit sides only and computes the nominal step in thousandths.
TEST(AudioConverter, InitStepAndRefusals)
{
    struct Case { const char* name; int sr, sc, sb, tr, tc, tb; bool ok; int step; };
    const Case cases[] = {
        {"mono 8-bit doubling", 22050, 1, 8, 44100, 2, 16, true, 2000},
        {"48k to 44.1k", 48000, 2, 16, 44100, 2, 16, true, 918},
        {"equal", 44100, 2, 16, 44100, 2, 16, true, 1000},
        {"24-bit source", 44100, 2, 24, 44100, 2, 16, false, 0},
        {"32-bit target", 44100, 2, 16, 44100, 2, 32, false, 0},
        {"zero source rate", 0, 2, 16, 44100, 2, 16, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CAudioConverter conv;
        EXPECT_EQ(conv.Init(c.sr, c.sc, c.sb, c.tr, c.tc, c.tb), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(conv.GetStep(), c.step);
        }
    }
}

// Every source form comes out as 16-bit stereo with the byte count of whole samples.
TEST(AudioConverter, ConvertForms)
{
    struct Case { const char* name; std::vector<uint8_t> in; int channels, bits; std::vector<int16_t> out; };
    const Case cases[] = {
        {"mono 8", {0, 128, 255}, 1, 8, {-32768, -32768, 0, 0, 32512, 32512}},
        {"mono 16", {0x01, 0x80, 0xFF, 0x7F}, 1, 16, {-32767, -32767, 32767, 32767}},
        {"mono 16 odd byte dropped", {0x10, 0x00, 0x55}, 1, 16, {16, 16}},
        {"stereo 8", {0, 255, 128, 129}, 2, 8, {-32768, 32512, 0, 256}},
        {"stereo 8 lone sample dropped", {0, 255, 7}, 2, 8, {-32768, 32512}},
        {"stereo 16 copied", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 16, {0x0201, 0x0403, 0x0605, 0x0807}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> out(c.in.size() * 2 + 4, 0x5555);
        int32_t outBytes = -1;
        ASSERT_TRUE(CAudioConverter::Convert(c.in.data(), out.data(), static_cast<int32_t>(c.in.size()), c.channels,
                                             c.bits, &outBytes));
        ASSERT_EQ(outBytes, static_cast<int32_t>(c.out.size() * 2));
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + outBytes / 2), c.out);
        EXPECT_EQ(out[static_cast<size_t>(outBytes / 2)], 0x5555);
    }
    int32_t outBytes = 0;
    EXPECT_FALSE(CAudioConverter::Convert(nullptr, &outBytes, 4, 2, 16, &outBytes));
}

// Equal rates pass every pair through once, block after block, with nothing dropped or repeated.
TEST(AudioConverter, EqualRatesPassThrough)
{
    const std::vector<int> numbers = ResampleStream(44100, 44100, 3000, 1000);
    ASSERT_EQ(numbers.size(), 3000u);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(numbers[static_cast<size_t>(i)], i);
}

// Other rates pick input floor(j x source / target) for output j, whatever the block cuts:
// no pair is duplicated or dropped at a block end, and the length never drifts.
TEST(AudioConverter, RationalStepAcrossBlocks)
{
    struct Case { const char* name; int source, target, blockPairs; };
    const Case cases[] = {
        {"48k to 44.1k", 48000, 44100, 1000},
        {"44.1k to 48k", 44100, 48000, 777},
        {"doubling", 22050, 44100, 1},
        {"11025 to 44100", 11025, 44100, 333},
        {"8000 to 44100", 8000, 44100, 100},
        {"96000 to 44100", 96000, 44100, 4096},
    };
    const int total = 9600;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int> numbers = ResampleStream(c.source, c.target, total, c.blockPairs);
        const auto expectedCount = static_cast<size_t>((static_cast<int64_t>(total) * c.target + c.source - 1) / c.source);
        ASSERT_EQ(numbers.size(), expectedCount);
        for (size_t j = 0; j < numbers.size(); ++j)
            ASSERT_EQ(numbers[j], static_cast<int>(static_cast<int64_t>(j) * c.source / c.target)) << "output " << j;
    }
}

// A block without a whole pair writes nothing, and Resample before Init refuses.
TEST(AudioConverter, ResampleEdges)
{
    CAudioConverter c;
    int16_t in[2] = {1, 2};
    int16_t out[8] = {};
    int32_t outBytes = -1;
    EXPECT_FALSE(c.Resample(in, out, 4, &outBytes));
    ASSERT_TRUE(c.Init(22050, 2, 16, 44100, 2, 16));
    EXPECT_TRUE(c.Resample(in, out, 3, &outBytes));
    EXPECT_EQ(outBytes, 0);
}
