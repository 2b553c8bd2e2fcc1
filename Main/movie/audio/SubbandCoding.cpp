#include "Main/movie/audio/SubbandCoding.h"

#include "Main/media/audio/MpegAudioTables.h"
#include "Main/movie/audio/WideVectors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace {

constexpr double kPi = 3.14159265358979323846;

double NineDecimals(double v)
{
    return std::floor(v * 1e9 + 0.5) * 1e-9;
}

// Quantiser coefficients A and B of each class: steps over the next power of two, and one less.
struct SQuantiserCoefficients
{
    double a[MpegAudioTables::kQuantClassCount];
    double b[MpegAudioTables::kQuantClassCount];
    SQuantiserCoefficients()
    {
        for (int c = 0; c < MpegAudioTables::kQuantClassCount; ++c)
        {
            const double steps = MpegAudioTables::kQuantClasses[c].levels;
            double power = 1;
            while (power <= steps)
                power *= 2;
            a[c] = NineDecimals(steps / power);
            b[c] = NineDecimals(steps / power - 1);
        }
    }
};
const SQuantiserCoefficients kCoefficients;

// Transmission patterns by the classes of the two scale-factor differences.
const int kPattern[5][5] = {{123, 122, 122, 133, 123},
                            {113, 111, 111, 444, 113},
                            {111, 111, 111, 333, 113},
                            {222, 222, 222, 333, 123},
                            {123, 122, 122, 133, 123}};
const int kFactorsCoded[4] = {3, 2, 1, 2};

// The 64 (subband, channel) pairs' ratios as a tournament: each inner node holds the smallest
// value below it and its pair, the lower pair on ties, so the root is the first of the smallest,
// and a changed pair is played again up its own path only (six matches without branches, not a
// scan of all 64).
class CTournament
{
public:
    explicit CTournament(const double* values)
    {
        for (int i = 0; i < 64; ++i)
        {
            m_value[64 + i] = values[i];
            m_pair[64 + i] = i;
        }
        for (int n = 63; n >= 1; --n)
            Play(n);
    }
    int First() const { return m_pair[1]; }
    double Smallest() const { return m_value[1]; }
    void Set(int pair, double value)
    {
        // The changed pair's side is carried up in registers against each sibling, which the
        // path does not change (on a tie the left side, the lower pairs, wins).
        int n = 64 + pair, winner = pair;
        double smallest = value;
        m_value[n] = value;
        for (; n > 1; n >>= 1)
        {
            const int sibling = n ^ 1;
            const double other = m_value[sibling];
            const bool taken = (other < smallest) | ((n & 1) & (other == smallest));
            winner ^= (winner ^ m_pair[sibling]) & -static_cast<int>(taken);
            smallest = std::min(smallest, other);
            m_value[n >> 1] = smallest;
            m_pair[n >> 1] = winner;
        }
    }

private:
    void Play(int n)
    {
        const double left = m_value[2 * n], right = m_value[2 * n + 1];
        m_pair[n] = m_pair[2 * n + (right < left)];
        m_value[n] = std::min(left, right);
    }

    double m_value[128];
    int m_pair[128];
};

int DifferenceClass(int d)
{
    return d <= -3 ? 0 : d < 0 ? 1 : d == 0 ? 2 : d < 3 ? 3 : 4;
}

} // namespace

const double CSubbandCoder::kScaleFactors[64] = {
    2.00000000000000, 1.58740105196820, 1.25992104989487, 1.00000000000000,
    0.79370052598410, 0.62996052494744, 0.50000000000000, 0.39685026299205,
    0.31498026247372, 0.25000000000000, 0.19842513149602, 0.15749013123686,
    0.12500000000000, 0.09921256574801, 0.07874506561843, 0.06250000000000,
    0.04960628287401, 0.03937253280921, 0.03125000000000, 0.02480314143700,
    0.01968626640461, 0.01562500000000, 0.01240157071850, 0.00984313320230,
    0.00781250000000, 0.00620078535925, 0.00492156660115, 0.00390625000000,
    0.00310039267963, 0.00246078330058, 0.00195312500000, 0.00155019633981,
    0.00123039165029, 0.00097656250000, 0.00077509816991, 0.00061519582514,
    0.00048828125000, 0.00038754908495, 0.00030759791257, 0.00024414062500,
    0.00019377454248, 0.00015379895629, 0.00012207031250, 0.00009688727124,
    0.00007689947814, 0.00006103515625, 0.00004844363562, 0.00003844973907,
    0.00003051757812, 0.00002422181781, 0.00001922486954, 0.00001525878906,
    0.00001211090890, 0.00000961243477, 0.00000762939453, 0.00000605545445,
    0.00000480621738, 0.00000381469727, 0.00000302772723, 0.00000240310869,
    0.00000190734863, 0.00000151386361, 0.00000120155435, 1e-20,
};

const double CSubbandCoder::kSnr[18] = {0.00,  7.00,  11.00, 16.00, 20.84, 25.28, 31.59, 37.75, 43.84,
                                        49.89, 55.93, 61.96, 67.98, 74.01, 80.03, 86.05, 92.01, 98.01};

namespace {

struct SInverseScaleFactors
{
    double value[64];
    SInverseScaleFactors()
    {
        for (int i = 0; i < 64; ++i)
            value[i] = 1.0 / CSubbandCoder::kScaleFactors[i];
    }
};
const SInverseScaleFactors kInverseScaleFactors;

} // namespace

void CSubbandCoder::Reset()
{
    m_historyCleared = false;
    m_offset[0] = m_offset[1] = 0;
}

namespace {

// 1 / (2 cos((2k + 1) pi / 2N)) for the odd halves of each size N of the transform below.
struct SDctFactors
{
    double half16[16], half8[8], half4[4], half2[2], half1[1];
    SDctFactors()
    {
        Fill(half16, 32);
        Fill(half8, 16);
        Fill(half4, 8);
        Fill(half2, 4);
        Fill(half1, 2);
    }
    static void Fill(double* f, int n)
    {
        for (int k = 0; k < n / 2; ++k)
            f[k] = 0.5 / std::cos((2 * k + 1) * kPi / (2 * n));
    }
    const double* For(int n) const
    {
        return n == 32 ? half16 : n == 16 ? half8 : n == 8 ? half4 : n == 4 ? half2 : half1;
    }
};
const SDctFactors kDctFactors;

// X[k] = sum over n of a[n] cos((2k + 1) n pi / 2N), by halving: the even inputs make one
// transform of half the size, the odd ones (each added to the one before) another, which the
// factors above turn into the odd part (N log N operations in place of N squared).
// Inlined whole into its caller, so that it is built for the caller's vector width too.
template <int N> [[gnu::always_inline]] inline void Dct3(const double* a, double* x)
{
    if constexpr (N == 1)
    {
        x[0] = a[0];
    }
    else
    {
        constexpr int h = N / 2;
        double even[h], odd[h], e[h], o[h];
        for (int m = 0; m < h; ++m)
            even[m] = a[2 * m];
        odd[0] = a[1];
        for (int m = 1; m < h; ++m)
            odd[m] = a[2 * m + 1] + a[2 * m - 1];
        Dct3<h>(even, e);
        Dct3<h>(odd, o);
        const double* f = kDctFactors.For(N);
        for (int k = 0; k < h; ++k)
        {
            const double t = o[k] * f[k];
            x[k] = e[k] + t;
            x[N - 1 - k] = e[k] - t;
        }
    }
}

} // namespace

TAVELOR_WIDE_VECTORS void CSubbandCoder::AnalyseBlock(const int16_t*& read, double* subbands, int channel)
{
    if (!m_historyCleared)
    {
        std::fill(&m_history[0][0], &m_history[0][0] + 2 * 1024, 0.0);
        m_offset[0] = m_offset[1] = 0;
        m_historyCleared = true;
    }
    // The history is kept twice over, so the window reads it in one run without wrapping.
    double* x = m_history[channel];
    const int off = m_offset[channel];
    for (int k = 0; k < 32; ++k)
        x[off + 31 - k] = x[off + 31 - k + 512] = read[k] * (1.0 / 32768.0);
    read += 32;
    m_offset[channel] = (off + 480) & 511;

    // Windowed and summed over the eight 64-sample rows in one pass.
    const double* c = MpegAudioTables::kAnalysisWindow;
    const double* h = x + off;
    // Sixteen sums at a time, so that they stay in registers over the eight rows.
    double y[64];
    for (int i0 = 0; i0 < 64; i0 += 16)
    {
        double sum[16];
        for (int i = 0; i < 16; ++i)
            sum[i] = h[i0 + i] * c[i0 + i];
        for (int j = 64; j < 512; j += 64)
            for (int i = 0; i < 16; ++i)
                sum[i] += h[j + i0 + i] * c[j + i0 + i];
        for (int i = 0; i < 16; ++i)
            y[i0 + i] = sum[i];
    }

    // The matrix cos((2k + 1)(i - 16) pi / 64) over the 64 sums folds into a 32-point cosine
    // transform: it is even about i = 16, odd about i = 48 and zero there.
    double a[32];
    a[0] = y[16];
    for (int n = 1; n <= 16; ++n)
        a[n] = y[16 + n] + y[16 - n];
    for (int n = 17; n < 32; ++n)
        a[n] = y[16 + n] - y[80 - n];
    Dct3<32>(a, subbands);
}

unsigned CSubbandCoder::ScaleFactorIndex(double largest)
{
    // The smallest of factors 0..62 that still covers the value (0 beyond all). The factors fall by
    // a third of an octave a step, so the value's binary exponent k puts the answer near -3k; a
    // few comparisons with the table settle it (a binary search's branches are taken at random).
    if (largest <= 0)
        return 62;
    const int k = static_cast<int>((std::bit_cast<std::uint64_t>(largest) >> 52) & 0x7FF) - 1023;
    int i = std::clamp(-3 * k - 1, 0, 62);
    while (i > 0 && kScaleFactors[i] < largest)
        --i;
    while (i < 62 && kScaleFactors[i + 1] >= largest)
        ++i;
    return static_cast<unsigned>(i);
}

void CSubbandCoder::ComputeScaleFactors(const SubbandSamples& samples, ScaleIndices& indices, int channels, int limit)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int part = 0; part < 3; ++part)
        {
            double largest[32] = {};
            for (int block = 0; block < 12; ++block)
                for (int sb = 0; sb < 32; ++sb)
                    largest[sb] = std::max(largest[sb], std::fabs(samples[ch][part][block][sb]));
            for (int sb = 0; sb < 32; ++sb)
            {
                if (sb >= limit)
                {
                    indices[ch][part][sb] = 63;
                    continue;
                }
                indices[ch][part][sb] = ScaleFactorIndex(largest[sb]);
            }
        }
}

void CSubbandCoder::SelectScaleFactorSharing(ScaleIndices& indices, ChannelBands& selection,
                                             const SAudioFrameLayout& layout)
{
    for (int ch = 0; ch < layout.channels; ++ch)
        for (int sb = 0; sb < layout.subbandLimit; ++sb)
        {
            unsigned& i0 = indices[ch][0][sb];
            unsigned& i1 = indices[ch][1][sb];
            unsigned& i2 = indices[ch][2][sb];
            const int d1 = static_cast<int>(i0) - static_cast<int>(i1);
            const int d2 = static_cast<int>(i1) - static_cast<int>(i2);
            switch (kPattern[DifferenceClass(d1)][DifferenceClass(d2)])
            {
            case 123:
                selection[ch][sb] = 0;
                break;
            case 122:
                selection[ch][sb] = 3;
                i2 = i1;
                break;
            case 133:
                selection[ch][sb] = 3;
                i1 = i2;
                break;
            case 113:
                selection[ch][sb] = 1;
                i1 = i0;
                break;
            case 111:
                selection[ch][sb] = 2;
                i1 = i2 = i0;
                break;
            case 222:
                selection[ch][sb] = 2;
                i0 = i2 = i1;
                break;
            case 333:
                selection[ch][sb] = 2;
                i0 = i1 = i2;
                break;
            default: // 444
                selection[ch][sb] = 2;
                i0 = std::min(i0, i2);
                i1 = i2 = i0;
                break;
            }
        }
}

int CSubbandCoder::ChooseAllocationTable(SAudioFrameLayout& layout, int bitRate, int sampleRate)
{
    const int perChannel = bitRate / layout.channels;
    const int khz = sampleRate / 1000;
    int table;
    if (khz == 48)
        table = perChannel >= 56 ? 0 : perChannel <= 48 ? 2 : 3;
    else if (perChannel >= 56 && perChannel <= 80)
        table = 0;
    else if (perChannel >= 96)
        table = 1;
    else
        table = (khz == 32 || perChannel > 48) ? 3 : 2;
    layout.tableNumber = table;
    layout.table = &MpegAudioTables::kAllocTables[table];
    layout.subbandLimit = layout.table->subbandLimit;
    layout.jointBound = layout.subbandLimit;
    return layout.subbandLimit;
}

namespace {

SAllocEntry ComputeEntry(const MpegAudioTables::SAllocTable& table, int subband, int allocation)
{
    SAllocEntry e;
    if (allocation == 0)
    {
        e.width = table.bits[subband];
        return e;
    }
    const int quantClass = (*table.classes[subband])[allocation];
    const MpegAudioTables::SQuantClass& q = MpegAudioTables::kQuantClasses[quantClass];
    e.steps = static_cast<int>(q.levels);
    e.width = q.bits;
    e.group = q.grouped ? 1 : 3;
    e.quantClass = quantClass;
    return e;
}

// Every table's steps looked up once: the allocation asks for two of them at each of its steps.
struct SEntryTables
{
    SAllocEntry entry[MpegAudioTables::kAllocTableCount][32][16];
    bool known[MpegAudioTables::kAllocTableCount][32][16] = {};
    SEntryTables()
    {
        for (int t = 0; t < MpegAudioTables::kAllocTableCount; ++t)
        {
            const MpegAudioTables::SAllocTable& table = MpegAudioTables::kAllocTables[t];
            for (int sb = 0; sb < table.subbandLimit && sb < 32; ++sb)
                for (int a = 0; a < (1 << table.bits[sb]) && a < 16; ++a)
                {
                    if (a > 0 && (!table.classes[sb] || (*table.classes[sb])[a] < 0))
                        continue;
                    entry[t][sb][a] = ComputeEntry(table, sb, a);
                    known[t][sb][a] = true;
                }
        }
    }
};
const SEntryTables& EntryTables()
{
    static const SEntryTables tables;
    return tables;
}

// The steps of a layout's table, or null when the layout's table is not one of the standard ones.
const SEntryTables* TablesOf(const SAudioFrameLayout& layout, int& index)
{
    index = static_cast<int>(layout.table - MpegAudioTables::kAllocTables);
    if (index < 0 || index >= MpegAudioTables::kAllocTableCount)
        return nullptr;
    return &EntryTables();
}

} // namespace

SAllocEntry CSubbandCoder::Entry(const SAudioFrameLayout& layout, int subband, int allocation)
{
    return ComputeEntry(*layout.table, subband, allocation);
}

void CSubbandCoder::AllocateBits(const double (*smr)[32], const ChannelBands& selection, ChannelBands& allocation,
                                 int& bitsAvailable, const SAudioFrameLayout& layout, int crcBits)
{
    const int limit = layout.subbandLimit;
    const int channels = layout.channels;
    int fields = 0;
    for (int sb = 0; sb < limit; ++sb)
        fields += layout.table->bits[sb];
    const int available = bitsAvailable - channels * fields - crcBits - 32;

    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
            allocation[ch][sb] = 0;
    // The (subband, channel) pairs as 2 subband + channel, the order ties are settled in:
    // subbands up, channel 0 first. A closed pair's ratio is out of reach of the search.
    constexpr double kClosed = 1e300;
    const int count = 2 * limit;
    double mnr[64];
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            mnr[2 * sb + ch] = ch < channels ? -smr[ch][sb] : kClosed;
    std::fill(mnr + count, mnr + 64, kClosed);
    // Each pair's next step: its bits and the ratio it would reach.
    int stepCost[64];
    double stepRatio[64];
    int tableIndex = 0;
    const SEntryTables* tables = TablesOf(layout, tableIndex);
    auto entry = [&](int sb, int a) {
        return tables && tables->known[tableIndex][sb][a] ? tables->entry[tableIndex][sb][a] : Entry(layout, sb, a);
    };
    auto plan = [&](int i) {
        const int sb = i >> 1, ch = i & 1;
        const unsigned a = allocation[ch][sb];
        if (static_cast<int>(a) >= (1 << layout.table->bits[sb]) - 1)
        {
            mnr[i] = kClosed;
            return;
        }
        const SAllocEntry next = entry(sb, static_cast<int>(a) + 1);
        int cost = 12 * next.group * next.width;
        if (a > 0)
        {
            const SAllocEntry current = entry(sb, static_cast<int>(a));
            cost -= 12 * current.group * current.width;
        }
        else
        {
            cost += 2 + 6 * kFactorsCoded[selection[ch][sb]];
        }
        stepCost[i] = cost;
        stepRatio[i] = -smr[ch][sb] + kSnr[next.quantClass + 1];
    };
    for (int i = 0; i < count; ++i)
        if (mnr[i] < kClosed)
            plan(i);
    CTournament pairs(mnr);
    int spent = 0;
    // None left below 999999: every pair is closed.
    while (pairs.Smallest() < 999999.0)
    {
        const int best = pairs.First();
        if (spent + stepCost[best] > available)
        {
            mnr[best] = kClosed;
        }
        else
        {
            ++allocation[best & 1][best >> 1];
            spent += stepCost[best];
            mnr[best] = stepRatio[best];
            plan(best);
        }
        pairs.Set(best, mnr[best]);
    }
    bitsAvailable = available - spent;
}

TAVELOR_WIDE_VECTORS void CSubbandCoder::QuantiseSubbandSamples(const ScaleIndices& indices, const SubbandSamples& samples,
                                           const ChannelBands& allocation, unsigned (*codes)[3][12][32],
                                           const SAudioFrameLayout& layout)
{
    for (int ch = 0; ch < layout.channels; ++ch)
    {
        // Each subband's quantiser side by side, so that a block's 32 samples run as one vector
        // loop. A subband without bits gets a quantiser of zeros: its codes come out 0.
        double qa[32], qb[32], scale[32];
        int top[32], last[32];
        for (int sb = 0; sb < 32; ++sb)
        {
            const unsigned a = allocation[ch][sb];
            if (sb >= layout.subbandLimit || a == 0)
            {
                qa[sb] = qb[sb] = scale[sb] = 0;
                top[sb] = last[sb] = 0;
                continue;
            }
            const SAllocEntry e = Entry(layout, sb, static_cast<int>(a));
            qa[sb] = kCoefficients.a[e.quantClass];
            qb[sb] = kCoefficients.b[e.quantClass];
            int k = 0;
            while ((1 << k) < e.steps && k < 16)
                ++k;
            const int n = k - 1;
            scale[sb] = static_cast<double>(1 << n);
            top[sb] = 1 << n;
            last[sb] = e.steps - 1;
        }
        for (int part = 0; part < 3; ++part)
        {
            double inverse[32];
            for (int sb = 0; sb < 32; ++sb)
                inverse[sb] = kInverseScaleFactors.value[indices[ch][part][sb]];
            for (int block = 0; block < 12; ++block)
            {
                const double* in = samples[ch][part][block];
                unsigned* out = codes[ch][part][block];
                for (int sb = 0; sb < 32; ++sb)
                {
                    double d = in[sb] * inverse[sb];
                    d = d * qa[sb] + qb[sb];
                    const bool positive = d >= 0;
                    d = positive ? d : d + 1;
                    // A sample beyond its scale factor (only at index 0) keeps to the code range:
                    // d stays below 2 there, so the level fits an int.
                    const int level = std::max(0, static_cast<int>(d * scale[sb]));
                    const int code = level | (positive ? top[sb] : 0);
                    out[sb] = static_cast<unsigned>(std::min(code, last[sb]));
                }
            }
        }
    }
}
