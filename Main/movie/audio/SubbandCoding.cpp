#include "Main/movie/audio/SubbandCoding.h"

#include "Main/media/audio/MpegAudioTables.h"

#include <algorithm>
#include <cmath>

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

void CSubbandCoder::Reset()
{
    m_historyCleared = false;
    m_matrixBuilt = false;
    m_offset[0] = m_offset[1] = 0;
}

void CSubbandCoder::FeedAnalysisWindow(const int16_t*& read, double* windowed, int channel)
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
        x[off + 31 - k] = x[off + 31 - k + 512] = read[k] / 32768.0;
    read += 32;
    const double* c = MpegAudioTables::kAnalysisWindow;
    const double* h = x + off;
    for (int i = 0; i < 512; ++i)
        windowed[i] = h[i] * c[i];
    m_offset[channel] = (off + 480) & 511;
}

void CSubbandCoder::MatrixSubbands(const double* windowed, double* subbands)
{
    if (!m_matrixBuilt)
    {
        // M[k][i] = cos((2k + 1)(16 - i) pi / 64) to nine decimals. Its columns repeat:
        // M[k][32 - i] = M[k][i], M[k][96 - i] = -M[k][i] and M[k][48] = 0, so 32 folded sums of
        // the 64 take their place: columns 0..16 and 33..47.
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 64; ++i)
            {
                const double v = std::cos((2 * k + 1) * (16 - i) * kPi / 64) * 1e9;
                const double m = static_cast<double>(static_cast<long long>(v >= 0 ? v + 0.5 : v - 0.5)) * 1e-9;
                if (i <= 16)
                    m_matrix[i][k] = m;
                else if (i >= 33 && i < 48)
                    m_matrix[i - 16][k] = m;
            }
        m_matrixBuilt = true;
    }
    double y[64] = {};
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 64; ++i)
            y[i] += windowed[i + 64 * j];
    double folded[32];
    folded[0] = y[0] + y[32];
    for (int i = 1; i < 16; ++i)
        folded[i] = y[i] + y[32 - i];
    folded[16] = y[16];
    for (int i = 33; i < 48; ++i)
        folded[i - 16] = y[i] - y[96 - i];
    // Column by column, so the 32 sums grow side by side (each still in the order of i).
    double sums[32] = {};
    for (int i = 0; i < 32; ++i)
    {
        const double* m = m_matrix[i];
        const double f = folded[i];
        for (int k = 0; k < 32; ++k)
            sums[k] += m[k] * f;
    }
    for (int k = 0; k < 32; ++k)
        subbands[k] = sums[k];
}

void CSubbandCoder::ComputeScaleFactors(const SubbandSamples& samples, ScaleIndices& indices, int channels, int limit)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int part = 0; part < 3; ++part)
            for (int sb = 0; sb < 32; ++sb)
            {
                if (sb >= limit)
                {
                    indices[ch][part][sb] = 63;
                    continue;
                }
                double largest = 0;
                for (int block = 0; block < 12; ++block)
                    largest = std::max(largest, std::fabs(samples[ch][part][block][sb]));
                int j = 62;
                while (j >= 0 && largest > kScaleFactors[j])
                    --j;
                indices[ch][part][sb] = static_cast<unsigned>(std::max(j, 0));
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

SAllocEntry CSubbandCoder::Entry(const SAudioFrameLayout& layout, int subband, int allocation)
{
    SAllocEntry e;
    if (allocation == 0)
    {
        e.width = layout.table->bits[subband];
        return e;
    }
    const int quantClass = (*layout.table->classes[subband])[allocation];
    const MpegAudioTables::SQuantClass& q = MpegAudioTables::kQuantClasses[quantClass];
    e.steps = static_cast<int>(q.levels);
    e.width = q.bits;
    e.group = q.grouped ? 1 : 3;
    e.quantClass = quantClass;
    return e;
}

void CSubbandCoder::AllocateBits(const double (*smr)[32], const ChannelBands& selection, ChannelBands& allocation,
                                 int& bitsAvailable, const SAudioFrameLayout& layout, int crcBits)
{
    const int limit = layout.subbandLimit;
    int fields = 0;
    for (int sb = 0; sb < limit; ++sb)
        fields += layout.table->bits[sb];
    const int available = bitsAvailable - layout.channels * fields - crcBits - 32;

    double mnr[2][32];
    bool closed[2][32] = {};
    for (int ch = 0; ch < 2; ++ch)
        for (int sb = 0; sb < 32; ++sb)
        {
            allocation[ch][sb] = 0;
            mnr[ch][sb] = sb < limit && ch < layout.channels ? -smr[ch][sb] : 0.0;
            closed[ch][sb] = !(sb < limit && ch < layout.channels);
        }
    int spent = 0;
    for (;;)
    {
        double smallest = 999999.0;
        int bestSb = -1, bestCh = -1;
        for (int sb = 0; sb < limit; ++sb)
            for (int ch = 0; ch < layout.channels; ++ch)
                if (!closed[ch][sb] && mnr[ch][sb] < smallest)
                {
                    smallest = mnr[ch][sb];
                    bestSb = sb;
                    bestCh = ch;
                }
        if (bestSb < 0)
            break;
        const unsigned a = allocation[bestCh][bestSb];
        const SAllocEntry next = Entry(layout, bestSb, static_cast<int>(a) + 1);
        int cost = 12 * next.group * next.width;
        if (a > 0)
        {
            const SAllocEntry current = Entry(layout, bestSb, static_cast<int>(a));
            cost -= 12 * current.group * current.width;
        }
        else
        {
            cost += 2 + 6 * kFactorsCoded[selection[bestCh][bestSb]];
        }
        if (spent + cost <= available)
        {
            allocation[bestCh][bestSb] = a + 1;
            spent += cost;
            mnr[bestCh][bestSb] = -smr[bestCh][bestSb] + kSnr[next.quantClass + 1];
            if (static_cast<int>(a + 1) >= (1 << layout.table->bits[bestSb]) - 1)
                closed[bestCh][bestSb] = true;
        }
        else
        {
            closed[bestCh][bestSb] = true;
        }
    }
    bitsAvailable = available - spent;
}

void CSubbandCoder::QuantiseSubbandSamples(const ScaleIndices& indices, const SubbandSamples& samples,
                                           const ChannelBands& allocation, unsigned (*codes)[3][12][32],
                                           const SAudioFrameLayout& layout)
{
    for (int ch = 0; ch < layout.channels; ++ch)
        for (int sb = 0; sb < 32; ++sb)
        {
            const unsigned a = allocation[ch][sb];
            if (sb >= layout.subbandLimit || a == 0)
            {
                for (int part = 0; part < 3; ++part)
                    for (int block = 0; block < 12; ++block)
                        codes[ch][part][block][sb] = 0;
                continue;
            }
            const SAllocEntry e = Entry(layout, sb, static_cast<int>(a));
            const double qa = kCoefficients.a[e.quantClass], qb = kCoefficients.b[e.quantClass];
            int k = 0;
            while ((1 << k) < e.steps && k < 16)
                ++k;
            const int n = k - 1;
            for (int part = 0; part < 3; ++part)
            {
                const double factor = kScaleFactors[indices[ch][part][sb]];
                for (int block = 0; block < 12; ++block)
                {
                    double d = samples[ch][part][block][sb] / factor;
                    d = d * qa + qb;
                    unsigned sign = 0;
                    if (d >= 0)
                        sign = 1;
                    else
                        d += 1;
                    // A sample beyond its scale factor (only at index 0) keeps to the code range.
                    const long long level = std::max(0LL, static_cast<long long>(d * (1 << n)));
                    const long long code = level | (sign ? (1LL << n) : 0LL);
                    codes[ch][part][block][sb] = static_cast<unsigned>(std::min<long long>(code, e.steps - 1));
                }
            }
        }
}
