// The analysis filter against a numpy transcription of the standard's analysis procedure, the
// scale-factor sharing patterns, the allocation table choice and the bit allocation's rules.
#include "Main/media/audio/MpegAudioTables.h"
#include "Main/movie/audio/SubbandCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The standard's analysis, written from its flow chart: shift 32 new samples into X (the newest at
// X[0]), window with C, fold into 64 sums, matrix with cos((2k+1)(i-16)pi/64) to nine decimals.
const char* kReference = R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64) / 32768.0
c = np.fromfile(sys.argv[2], dtype='<f8')
k = np.arange(32)[:, None]; i = np.arange(64)[None, :]
m = np.cos((2 * k + 1) * (i - 16) * np.pi / 64) * 1e9
m = np.trunc(m + np.where(m >= 0, 0.5, -0.5)) * 1e-9
X = np.zeros(512); out = []
for start in range(0, len(x), 32):
    X[32:] = X[:-32].copy()
    X[:32] = x[start:start + 32][::-1]
    Z = X * c
    Y = Z.reshape(8, 64).sum(axis=0)
    out.append(m @ Y)
np.asarray(out).astype('<f8').tofile(sys.argv[3])
)";

// The bytes go out in host order, and the script reads them as little-endian `<i2` and `<f8`, so
// the comparison needs a little-endian host. The stream is a temporary, so the file is flushed and
// closed at the end of the statement, before any later command opens it.
template <typename T> void WriteFile(const std::string& path, const std::vector<T>& values)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
}

// The bit rate is that of the whole stream, and the defaults select table 0 with 27 coded
// subbands. The hand-counted budgets below rest on that table: its allocation fields take 88 bits
// per channel.
SAudioFrameLayout Layout(int bitRate = 224, int sampleRate = 48000)
{
    SAudioFrameLayout layout;
    CSubbandCoder::ChooseAllocationTable(layout, bitRate, sampleRate);
    return layout;
}

} // namespace

TEST(SubbandAnalysis, MatchesTheStandardsProcedureInNumpy)
{
    // A sweep, a click and full-scale steps over four frames' worth of samples.
    std::vector<int16_t> input(1152 * 4);
    // The sweep's momentary frequency is 200 + 18000t Hz, so it climbs from 200 Hz to about 1.9
    // kHz over the 4608 samples. The full-scale section covers samples 3500 to 4199 only, the one
    // odd run of 700 past 3000, and it overwrites the click at 3500.
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = static_cast<double>(i) / 48000;
        input[i] = static_cast<int16_t>(std::lround(20000 * std::sin(2 * M_PI * (200 + 9000 * t) * t)));
        if (i % 1000 == 500)
            input[i] = 32767;
        if (i / 700 % 2 && i > 3000)
            input[i] = static_cast<int16_t>(i % 3 ? -32768 : 32767);
    }
    const std::string dir = testing::TempDir();
    WriteFile(dir + "/analysis-in.raw", input);
    // The reference gets the coder's own window table, so a difference in the result comes from
    // the filter procedure and not from two versions of the coefficients.
    WriteFile(dir + "/analysis-c.raw", std::vector<double>(MpegAudioTables::kAnalysisWindow, MpegAudioTables::kAnalysisWindow + 512));
    std::ofstream(dir + "/analysis.py") << kReference;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + dir + "/analysis.py " + dir + "/analysis-in.raw " + dir +
                           "/analysis-c.raw " + dir + "/analysis-out.raw")
                              .c_str()),
              0)
        << "python3-numpy runs the reference";
    // Each 32 input samples yield 32 subband values, so the output holds as many doubles as the
    // input has samples. A short file sets the stream's fail bit during the read, and the
    // assertion stops the test before half-filled data is compared.
    std::ifstream in(dir + "/analysis-out.raw", std::ios::binary);
    std::vector<double> expected(input.size());
    in.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size() * sizeof(double)));
    ASSERT_TRUE(in);

    // The reference starts with X all zero. The coder must start from an equally empty history, or
    // the first 16 blocks, which still see the initial 512 entries, would differ.
    CSubbandCoder coder;
    coder.Reset();
    const int16_t* read = input.data();
    double out[32], worst = 0;
    for (size_t block = 0; block < input.size() / 32; ++block)
    {
        // The call moves `read` forward by the 32 samples it consumes. The check after the loop
        // relies on this: 144 blocks must end exactly at the end of the input.
        coder.AnalyseBlock(read, out, 1);
        for (int k = 0; k < 32; ++k)
            worst = std::max(worst, std::fabs(out[k] - expected[block * 32 + static_cast<size_t>(k)]));
    }
    EXPECT_EQ(read, input.data() + input.size());
    EXPECT_LT(worst, 1e-9);
}

// Samples are indexed by channel, part, block and subband, and one index covers the 12 blocks of a
// part. It names the smallest factor not below the largest magnitude: 0.5 fits SF[6] exactly,
// while -0.51 needs the next larger one, SF[5]. Silence below the limit gets 62, the last usable
// factor, and subbands at or above the limit get 63, whatever they contain.
TEST(ScaleFactors, SilenceAndLimits)
{
    static SubbandSamples samples = {};
    // Left unset on purpose of the checks below: the 62 and 63 read back for silent and uncoded
    // subbands must have been written by the call.
    ScaleIndices indices;
    samples[0][1][5][3] = 0.5;    // exactly SF[6]
    samples[1][2][0][4] = -0.51;  // just above SF[6]
    samples[1][0][0][0] = 2.5;    // beyond SF[0]
    samples[0][0][0][29] = 1.0;   // above the limit of 27
    CSubbandCoder::ComputeScaleFactors(samples, indices, 2, 27);
    EXPECT_EQ(indices[0][1][3], 6u);
    EXPECT_EQ(indices[1][2][4], 5u);
    EXPECT_EQ(indices[1][0][0], 0u);
    EXPECT_EQ(indices[0][0][29], 63u);
    EXPECT_EQ(indices[0][0][0], 62u);
    EXPECT_EQ(indices[1][2][26], 62u);
    EXPECT_EQ(indices[1][2][31], 63u);
}

TEST(ScaleFactors, IndexAtEveryFactorAndBetween)
{
    // The index is found from the value's exponent and a few steps: checked against a plain walk
    // down the table at each factor, one step either side of it, and values spread over the range.
    auto walk = [](double v) {
        // The factors fall as the index rises, so the last one still at or above v is the tightest
        // fit. If none reaches v, as for 3.0 or infinity, the index stays 0. Entry 63 is outside
        // the loop, so even zero ends at 62.
        unsigned index = 0;
        for (unsigned i = 0; i < 63; ++i)
            if (CSubbandCoder::kScaleFactors[i] >= v)
                index = i;
        return index;
    };
    // These are the ends of the exponent range: zero, the smallest denormal, values just past the
    // largest factor, and infinity, whose exponent field is no ordinary number.
    std::vector<double> values = {0.0, 1e-300, 4.9e-324, 2.0000001, 3.0, 1e300, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < 64; ++i)
    {
        const double f = CSubbandCoder::kScaleFactors[i];
        // The step down must keep the factor's own index and the step up must move to the next
        // larger factor. Around 0.5 that means 6 for 0.5 and the value just below it, and 5 for
        // the value just above.
        values.insert(values.end(), {f, std::nextafter(f, 0.0), std::nextafter(f, 4.0)});
    }
    // A ratio of 1.013 puts about 18 values between neighbouring factors, which are a cube root of
    // two apart.
    for (double v = 1e-9; v < 2.5; v *= 1.013)
        values.push_back(v);
    for (double v : values)
        EXPECT_EQ(CSubbandCoder::ScaleFactorIndex(v), walk(v)) << v;
}

// The selection says how many factors are sent: 0 sends three, 1 shares the first two, 2 uses one
// for all, and 3 shares the last two. A shared group takes its smallest index, which is the
// largest factor, so no part's samples outgrow it. For {20, 10, 9} the last two both become 9. The
// indices are rewritten in place, because the samples must later be scaled by the factors actually
// sent.
TEST(ScaleFactors, SharingPatterns)
{
    const struct
    {
        unsigned in[3];
        unsigned selection;
        unsigned out[3];
    } cases[] = {
        {{10, 10, 10}, 2, {10, 10, 10}}, // 111
        {{20, 10, 9}, 3, {20, 9, 9}},    // 133
        {{5, 10, 20}, 0, {5, 10, 20}},   // 123: both differences large
        {{9, 10, 10}, 2, {9, 9, 9}},     // 111 from a small rise
        {{10, 9, 10}, 2, {9, 9, 9}},     // 222
        {{12, 10, 9}, 2, {9, 9, 9}},     // 333
        {{9, 10, 8}, 2, {8, 8, 8}},      // 444: the smaller of i0 and i2
        {{7, 10, 11}, 3, {7, 10, 10}},   // 122
        {{9, 10, 30}, 1, {9, 9, 30}},    // 113
    };
    const SAudioFrameLayout layout = Layout();
    for (const auto& c : cases)
    {
        ScaleIndices indices = {};
        ChannelBands selection = {};
        // Channel 1 and subband 7 are used so that a result written to the wrong channel or
        // subband shows up.
        for (int p = 0; p < 3; ++p)
            indices[1][p][7] = c.in[p];
        CSubbandCoder::SelectScaleFactorSharing(indices, selection, layout);
        SCOPED_TRACE(std::to_string(c.in[0]) + " " + std::to_string(c.in[1]) + " " + std::to_string(c.in[2]));
        EXPECT_EQ(selection[1][7], c.selection);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(indices[1][p][7], c.out[p]) << p;
    }
}

// These rates are for two channels, so the choice rests on half of each: 128 at 44100 Hz is 64 per
// channel and gets table 0, while 64 is 32 per channel and gets table 2.
TEST(BitAllocation, TableChoice)
{
    const struct
    {
        int bitRate, sampleRate, table, limit;
    } cases[] = {{224, 48000, 0, 27}, {224, 44100, 1, 30}, {224, 32000, 1, 30}, {96, 48000, 2, 8},
                 {128, 44100, 0, 27}, {64, 32000, 3, 12}, {64, 44100, 2, 8}};
    for (const auto& c : cases)
    {
        SAudioFrameLayout layout;
        EXPECT_EQ(CSubbandCoder::ChooseAllocationTable(layout, c.bitRate, c.sampleRate), c.limit) << c.bitRate << " " << c.sampleRate;
        EXPECT_EQ(layout.tableNumber, c.table);
        EXPECT_EQ(layout.jointBound, c.limit);
    }
}

TEST(BitAllocation, TiesGoToTheLowerSubbandThenChannelZero)
{
    const SAudioFrameLayout layout = Layout();
    double smr[2][32] = {};
    for (auto& row : smr)
        for (double& v : row)
            v = -100; // everything masked far below
    // Three pairs tie for the greatest need. The budget pays for one step only, so the one that
    // receives it reveals the order of the search.
    smr[0][9] = smr[1][5] = smr[0][5] = 10;
    ChannelBands selection = {}, allocation = {};
    // Room for exactly one first step of subband 5 (selection 0: 2 + 18 bits, 12 x 5 bits of samples)
    // after the header and the 2 x 88 allocation bits.
    int fields = 0;
    for (int sb = 0; sb < 27; ++sb)
        fields += layout.table->bits[sb];
    // This is 32 + 176 + 80 = 288 bits. `AllocateBits` takes the frame's size in `bits` and hands
    // back what is left over, which must be 0 here.
    int bits = 32 + 2 * fields + 20 + 60;
    CSubbandCoder::AllocateBits(smr, selection, allocation, bits, layout, 0);
    EXPECT_EQ(allocation[0][5], 1u);
    EXPECT_EQ(allocation[1][5], 0u);
    EXPECT_EQ(allocation[0][9], 0u);
    EXPECT_EQ(bits, 0);
}

TEST(BitAllocation, ABudgetThatFitsNothingLeavesEverythingAsFill)
{
    const SAudioFrameLayout layout = Layout();
    double smr[2][32] = {};
    ChannelBands selection = {}, allocation = {};
    int fields = 0;
    for (int sb = 0; sb < 27; ++sb)
        fields += layout.table->bits[sb];
    // The last argument of `AllocateBits` reserves further bits beside the header, here 16.
    // Selection 0 makes a first step cost 2 + 18 + 60 = 80 bits, so the 79 left buy nothing and
    // must come back unchanged.
    int bits = 32 + 16 + 2 * fields + 79; // one bit short of the cheapest first step
    CSubbandCoder::AllocateBits(smr, selection, allocation, bits, layout, 16);
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
            EXPECT_EQ(allocation[ch][sb], 0u);
    EXPECT_EQ(bits, 79);
}

TEST(BitAllocation, TheFillIsSmallerThanEveryRefusedStep)
{
    const SAudioFrameLayout layout = Layout(224, 44100);
    double smr[2][32];
    uint32_t seed = 7;
    ChannelBands selection;
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
        {
            seed = seed * 1664525u + 1013904223u;
            // The ratios run from -20 to 43.75 dB in quarter steps, so some pairs start masked and
            // others need many steps.
            smr[ch][sb] = static_cast<double>(seed >> 24) / 4 - 20;
            selection[ch][sb] = seed & 3;
        }
    ChannelBands allocation = {};
    int bits = 731 * 8;
    CSubbandCoder::AllocateBits(smr, selection, allocation, bits, layout, 0);
    ASSERT_GE(bits, 0);
    // Number of scale factors sent for each selection value, at 6 bits apiece.
    const int factors[4] = {3, 2, 1, 2};
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 30; ++sb)
        {
            const int a = static_cast<int>(allocation[ch][sb]);
            // A field of n bits can name allocations up to 2^n - 1. A pair already there has no
            // next step to price.
            if (a + 1 >= (1 << layout.table->bits[sb]))
                continue;
            const SAllocEntry next = CSubbandCoder::Entry(layout, sb, a + 1);
            // `group * width` is the cost of three consecutive samples, and a frame holds 12 such
            // triples per subband. A later step replaces the coarser codes, so only the difference
            // is paid. The first step also pays 2 selection bits and the scale factors.
            int cost = 12 * next.group * next.width;
            if (a)
                cost -= 12 * CSubbandCoder::Entry(layout, sb, a).group * CSubbandCoder::Entry(layout, sb, a).width;
            else
                cost += 2 + 6 * factors[selection[ch][sb]];
            // The comparison is strict because a step costing exactly the remaining bits would
            // have been taken. It also holds for steps refused early, since the budget only
            // shrinks afterwards.
            EXPECT_LT(bits, cost) << ch << " " << sb;
        }
}

TEST(Quantisation, CodesFollowTheSteps)
{
    // Three steps: -1, 0 and +1 of the scale factor land on codes 0, 1 and 2; 65535 steps keep
    // the sign in the top bit.
    const SAudioFrameLayout layout = Layout();
    static SubbandSamples samples = {};
    ScaleIndices indices = {};
    ChannelBands allocation = {};
    static unsigned codes[2][3][12][32];
    allocation[0][0] = 1;  // 3 steps in subband 0 of table 0
    allocation[0][1] = 15; // 65535 steps
    indices[0][0][0] = indices[0][0][1] = 3; // scale factor 1.0
    const double values[3] = {-0.99, 0.0, 0.99};
    for (int b = 0; b < 3; ++b)
        samples[0][0][b][0] = samples[0][0][b][1] = values[b];
    // With a scale factor of 1.0 the samples enter the quantiser unscaled, so the expected codes
    // follow directly from the three values.
    CSubbandCoder::QuantiseSubbandSamples(indices, samples, allocation, codes, layout);
    EXPECT_EQ(CSubbandCoder::Entry(layout, 0, 1).steps, 3);
    EXPECT_EQ(CSubbandCoder::Entry(layout, 1, 15).steps, 65535);
    EXPECT_EQ(codes[0][0][0][0], 0u);
    EXPECT_EQ(codes[0][0][1][0], 1u);
    EXPECT_EQ(codes[0][0][2][0], 2u);
    // The decoder's inverse: (code - 32767) / 32768 x 65536 / 65535 recovers the value closely.
    for (int b = 0; b < 3; ++b)
    {
        const double decoded = (static_cast<double>(codes[0][0][b][1]) - 32767) / 32768.0 * 65536.0 / 65535.0;
        // Neighbouring codes decode about 1/32768 apart, so the tolerance is roughly two steps.
        EXPECT_NEAR(decoded, values[b], 1.0 / 16384) << b;
    }
}

namespace {

// The generator wraps modulo 2^32. Its low bits repeat after short cycles, at most 256 draws for
// the lowest eight, so these are dropped. The result has 24 bits, which callers that scale it to a
// fraction must match.
uint32_t NextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// The allocation as a plain greedy loop over all pairs: the first of the smallest mask-to-noise
// ratios (lower subband, then channel 0) takes its next step; a step that does not fit closes its
// pair, and so does the last step of a subband.
void ReferenceAllocation(const double (*smr)[32], const ChannelBands& selection, ChannelBands& allocation, int& bits,
                         const SAudioFrameLayout& layout)
{
    const int factors[4] = {3, 2, 1, 2};
    int fields = 0;
    for (int sb = 0; sb < layout.subbandLimit; ++sb)
        fields += layout.table->bits[sb];
    // Only the header and one set of allocation fields per channel are taken off, so this agrees
    // with `AllocateBits` only when that is called with 0 as its last argument.
    const int available = bits - layout.channels * fields - 32;
    double mnr[2][32];
    bool open[2][32] = {};
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
        {
            allocation[ch][sb] = 0;
            mnr[ch][sb] = -smr[ch][sb];
            open[ch][sb] = sb < layout.subbandLimit && ch < layout.channels;
        }
    int spent = 0;
    // Each pass either closes a pair or raises an allocation that has a fixed top, so the loop
    // ends.
    for (;;)
    {
        int bestSb = -1, bestCh = -1;
        // Subbands form the outer loop and the comparison is strict, so among equal ratios the
        // first one met is kept. Swapping the loops or using <= would change which pair wins a
        // tie.
        for (int sb = 0; sb < layout.subbandLimit; ++sb)
            for (int ch = 0; ch < 2; ++ch)
                if (open[ch][sb] && (bestSb < 0 || mnr[ch][sb] < mnr[bestCh][bestSb]))
                    bestSb = sb, bestCh = ch;
        if (bestSb < 0)
            break;
        const int a = static_cast<int>(allocation[bestCh][bestSb]);
        const SAllocEntry next = CSubbandCoder::Entry(layout, bestSb, a + 1);
        int cost = 12 * next.group * next.width;
        if (a)
            cost -= 12 * CSubbandCoder::Entry(layout, bestSb, a).group * CSubbandCoder::Entry(layout, bestSb, a).width;
        else
            cost += 2 + 6 * factors[selection[bestCh][bestSb]];
        if (spent + cost > available)
        {
            // Closing the pair for good is right, because its cost stays the same while the room
            // left can only shrink. The search goes on, as another pair may have a cheaper step.
            open[bestCh][bestSb] = false;
            continue;
        }
        spent += cost;
        allocation[bestCh][bestSb] = static_cast<unsigned>(a + 1);
        // The ratio is rebuilt from the original value, since the table gives the total for the
        // new step and not its gain over the previous one.
        mnr[bestCh][bestSb] = -smr[bestCh][bestSb] + CSubbandCoder::kSnr[next.quantClass + 1];
        if (a + 1 >= (1 << layout.table->bits[bestSb]) - 1)
            open[bestCh][bestSb] = false;
    }
    bits = available - spent;
}

} // namespace

TEST(BitAllocation, AgreesWithAPlainGreedySearch)
{
    // Ratios on a coarse grid make ties common; budgets from a frame that fits a few steps to one
    // that fills every subband.
    const struct
    {
        int sampleRate, bytes;
    } frames[] = {{48000, 672}, {44100, 731}, {32000, 1008}, {48000, 60}, {48000, 4000}};
    uint32_t seed = 11;
    // Stereo at 224 kbit/s, and mono at 112 (the same tables), where only channel 0 takes bits.
    for (const int channels : {2, 1})
    for (const auto& f : frames)
    {
        SAudioFrameLayout layout;
        layout.channels = channels;
        // The divisor is 1 for stereo and 2 for mono, giving 224 and 112, the same rate per
        // channel. The channel count must be set first, because the choice depends on it.
        CSubbandCoder::ChooseAllocationTable(layout, 224 / (3 - channels), f.sampleRate);
        for (int round = 0; round < 200; ++round)
        {
            double smr[2][32];
            ChannelBands selection;
            for (int ch = 0; ch < 2; ++ch)
                for (int sb = 0; sb < 32; ++sb)
                {
                    smr[ch][sb] = static_cast<double>(NextRandom(seed) % 60) - 20;
                    selection[ch][sb] = NextRandom(seed) & 3;
                }
            // Neither array is initialised, so the comparison of all 64 entries also requires
            // `AllocateBits` to write zeros above the subband limit and, in mono, for channel 1.
            ChannelBands ours, reference;
            int ourBits = f.bytes * 8, referenceBits = f.bytes * 8;
            CSubbandCoder::AllocateBits(smr, selection, ours, ourBits, layout, 0);
            ReferenceAllocation(smr, selection, reference, referenceBits, layout);
            ASSERT_EQ(ourBits, referenceBits) << channels << " " << f.sampleRate << " " << f.bytes << " round " << round;
            for (int ch = 0; ch < 2; ++ch)
                for (int sb = 0; sb < 32; ++sb)
                    ASSERT_EQ(ours[ch][sb], reference[ch][sb])
                        << channels << " channels, round " << round << " ch " << ch << " sb " << sb;
        }
    }
}

TEST(Quantisation, AgreesWithTheFormulaSampleBySample)
{
    // Every allocation step of every subband, samples up to and just beyond their scale factor.
    const SAudioFrameLayout layout = Layout(224, 44100);
    static SubbandSamples samples;
    static unsigned codes[2][3][12][32];
    ScaleIndices indices;
    ChannelBands allocation;
    uint32_t seed = 5;
    for (int round = 0; round < 40; ++round)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int sb = 0; sb < 32; ++sb)
            {
                // Subbands above the limit have a single choice, allocation 0, and get index 63
                // below.
                const int steps = sb < layout.subbandLimit ? (1 << layout.table->bits[sb]) : 1;
                allocation[ch][sb] = NextRandom(seed) % static_cast<unsigned>(steps);
                for (int part = 0; part < 3; ++part)
                    indices[ch][part][sb] = sb < layout.subbandLimit ? NextRandom(seed) % 63 : 63;
            }
            for (int part = 0; part < 3; ++part)
                for (int block = 0; block < 12; ++block)
                    for (int sb = 0; sb < 32; ++sb)
                    {
                        const double f = CSubbandCoder::kScaleFactors[indices[ch][part][sb]];
                        const double u = static_cast<double>(NextRandom(seed)) / (1 << 24);
                        // The random factor lies between -1.01 and 1.01, so some samples pass
                        // their scale factor by up to one percent. Factors above 1.0 are capped
                        // there except at index 0, where samples reach about 2.02.
                        samples[ch][part][block][sb] = (2.02 * u - 1.01) * (indices[ch][part][sb] == 0 ? f : std::min(f, 1.0));
                    }
        }
        CSubbandCoder::QuantiseSubbandSamples(indices, samples, allocation, codes, layout);
        for (int ch = 0; ch < 2; ++ch)
            for (int sb = 0; sb < 32; ++sb)
            {
                const unsigned a = allocation[ch][sb];
                for (int part = 0; part < 3; ++part)
                    for (int block = 0; block < 12; ++block)
                    {
                        // Subbands without an allocation must be coded as 0. The static array
                        // keeps the previous round's codes, so this also shows that they are
                        // overwritten.
                        unsigned expected = 0;
                        if (a && sb < layout.subbandLimit)
                        {
                            const SAllocEntry e = CSubbandCoder::Entry(layout, sb, static_cast<int>(a));
                            const double steps = e.steps;
                            double power = 1;
                            // Ends at the smallest power of two above the step count: 4 for 3
                            // steps, 65536 for 65535.
                            while (power <= steps)
                                power *= 2;
                            const double qa = std::floor(steps / power * 1e9 + 0.5) * 1e-9;
                            const double qb = std::floor((steps / power - 1) * 1e9 + 0.5) * 1e-9;
                            const int top = static_cast<int>(power / 2);
                            // Multiplying by the reciprocal can differ from a division in the last
                            // bit, and near a step boundary that can change the code. The test
                            // demands equal codes, so the form of the arithmetic matters.
                            double d = samples[ch][part][block][sb] * (1.0 / CSubbandCoder::kScaleFactors[indices[ch][part][sb]]);
                            d = d * qa + qb;
                            // For three steps the constants are 0.75 and -0.25, and `top` is 2. A
                            // scaled 0 becomes -0.25, then 0.75 after adding 1, and gives code 1.
                            // A scaled 0.99 becomes 0.4925, level 0, and the top bit makes it 2.
                            const bool positive = d >= 0;
                            if (!positive)
                                d += 1;
                            const int level = std::max(0, static_cast<int>(d * top));
                            // The code may not exceed the last step. With three steps a scaled
                            // 1.01 gives level 1, which with the top bit would be 3, and is cut to
                            // 2.
                            expected = static_cast<unsigned>(std::min(level | (positive ? top : 0), e.steps - 1));
                        }
                        ASSERT_EQ(codes[ch][part][block][sb], expected)
                            << "round " << round << " ch " << ch << " sb " << sb << " part " << part << " block " << block;
                    }
            }
    }
}

// Mono: the table follows the whole bit rate (one channel), the scale factors, their sharing and
// the codes of channel 1 are never touched, and the frame's header pays one set of allocation
// fields, so a budget that fits one step in mono fits none in stereo.
TEST(SubbandCodingMono, TablesFollowTheRateOfTheOneChannel)
{
    // ISO 11172-3 Annex B: per channel, 48 kHz takes table A from 56 kbit/s, 44.1 and 32 kHz take
    // A for 56-80 and B for 96 and up; below 56 tables C (48 and 44.1 kHz) and D (32 kHz).
    const struct
    {
        int bitRate, sampleRate, table, limit;
    } cases[] = {{64, 48000, 0, 27},  {192, 48000, 0, 27}, {48, 48000, 2, 8},   {80, 44100, 0, 27},
                 {112, 44100, 1, 30}, {48, 44100, 2, 8},   {48, 32000, 3, 12},  {96, 32000, 1, 30}};
    for (const auto& c : cases)
    {
        SAudioFrameLayout layout;
        // Without this the rate would be split over two channels: 112 at 44100 Hz in mono picks
        // the same table as 224 in stereo.
        layout.channels = 1;
        EXPECT_EQ(CSubbandCoder::ChooseAllocationTable(layout, c.bitRate, c.sampleRate), c.limit)
            << c.bitRate << " " << c.sampleRate;
        EXPECT_EQ(layout.tableNumber, c.table) << c.bitRate << " " << c.sampleRate;
    }
}

// Channel 1 is filled with marker values before each stage and checked after it. The markers 99
// and 7 lie outside the ranges of a scale-factor index and a selection, so a real result cannot be
// mistaken for them.
TEST(SubbandCodingMono, ChannelOneIsLeftAlone)
{
    SAudioFrameLayout layout;
    layout.channels = 1;
    CSubbandCoder::ChooseAllocationTable(layout, 112, 48000);
    static SubbandSamples samples = {};
    for (int ch = 0; ch < 2; ++ch)
        for (int part = 0; part < 3; ++part)
            for (int block = 0; block < 12; ++block)
                for (int sb = 0; sb < 32; ++sb)
                    samples[ch][part][block][sb] = 0.25 * std::sin(ch + part + block * 0.3 + sb);
    ScaleIndices indices;
    for (auto& channel : indices)
        for (auto& part : channel)
            for (unsigned& v : part)
                v = 99;
    CSubbandCoder::ComputeScaleFactors(samples, indices, 1, layout.subbandLimit);
    ChannelBands selection, allocation;
    for (auto& row : selection)
        for (unsigned& v : row)
            v = 7;
    CSubbandCoder::SelectScaleFactorSharing(indices, selection, layout);
    for (int part = 0; part < 3; ++part)
        for (int sb = 0; sb < 32; ++sb)
        {
            EXPECT_LT(indices[0][part][sb], 64u) << sb;
            EXPECT_EQ(indices[1][part][sb], 99u) << sb;
        }
    for (int sb = 0; sb < 32; ++sb)
    {
        if (sb < layout.subbandLimit) {
            EXPECT_LT(selection[0][sb], 4u) << sb;
        }
        EXPECT_EQ(selection[1][sb], 7u) << sb;
    }
    double smr[2][32];
    for (int sb = 0; sb < 32; ++sb)
        smr[0][sb] = smr[1][sb] = 30; // both channels want every step
    int bits = 336 * 8;               // 112 kbit/s at 48 kHz
    CSubbandCoder::AllocateBits(smr, selection, allocation, bits, layout, 0);
    int given = 0;
    for (int sb = 0; sb < 32; ++sb)
    {
        given += static_cast<int>(allocation[0][sb]);
        // Unlike the other stages, the allocation does write channel 1, with zeros, even though
        // its ratios ask for bits.
        EXPECT_EQ(allocation[1][sb], 0u) << sb;
    }
    EXPECT_GT(given, 0);
    static unsigned codes[2][3][12][32];
    for (auto& channel : codes)
        for (auto& part : channel)
            for (auto& block : part)
                for (unsigned& v : block)
                    v = 0xABCDu;
    for (int sb = 0; sb < 32; ++sb)
        allocation[1][sb] = allocation[0][sb]; // a stray allocation of channel 1 must not be coded
    CSubbandCoder::QuantiseSubbandSamples(indices, samples, allocation, codes, layout);
    for (int part = 0; part < 3; ++part)
        for (int block = 0; block < 12; ++block)
            for (int sb = 0; sb < 32; ++sb)
                ASSERT_EQ(codes[1][part][block][sb], 0xABCDu) << part << " " << block << " " << sb;
}

// At 112 kbit/s per channel both layouts use table 0, so the budget is 32 + 88 + 80 = 200 bits.
// Mono has exactly 80 left for the step. Stereo owes a second 88 bits and ends 8 short of its
// fixed fields, so this also covers a negative remainder, in which nothing may be allocated.
TEST(SubbandCodingMono, TheHeaderPaysOneSetOfAllocationFields)
{
    for (const int channels : {1, 2})
    {
        SAudioFrameLayout layout;
        layout.channels = channels;
        CSubbandCoder::ChooseAllocationTable(layout, 112 * channels, 48000);
        double smr[2][32];
        for (auto& row : smr)
            for (double& v : row)
                v = -100;
        smr[0][5] = smr[1][5] = 10;
        ChannelBands selection = {}, allocation = {};
        int fields = 0;
        for (int sb = 0; sb < layout.subbandLimit; ++sb)
            fields += layout.table->bits[sb];
        // Header, one set of fields, and the first step of subband 5 (2 + 18 bits, 12 x 5 bits).
        int bits = 32 + fields + 20 + 60;
        CSubbandCoder::AllocateBits(smr, selection, allocation, bits, layout, 0);
        EXPECT_EQ(allocation[0][5], channels == 1 ? 1u : 0u) << channels;
        EXPECT_EQ(allocation[1][5], 0u) << channels;
    }
}
