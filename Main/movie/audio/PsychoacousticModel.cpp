#include "Main/movie/audio/PsychoacousticModel.h"

#include "Main/movie/audio/AbsoluteThresholdTables.h"
#include "Main/movie/audio/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLarge = 60802371420160.0;
constexpr double kNoiseMaskingTone = 5.5;
constexpr int kSpectrum = 1024;
constexpr double kTenthLn10 = 0.230258509299404568; // 10^(-x/10) = exp(-x ln 10 / 10)

const double kBandEdges[27] = {0,    100,  200,  300,  400,  510,  630,  770,  920,   1080,  1270,  1480,  1720, 2000,
                               2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};
const double kMinimumMasking[27] = {20,  20,  20,  20,  20,  17,  15,  10,  7,   4.4, 4.5, 4.5, 4.5, 4.5,
                                    4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3.5, 3.5, 3.5};

double BarkOfFrequency(double f)
{
    int j = 1;
    while (j < 26 && kBandEdges[j] < f)
        ++j;
    return j - 1 + (f - kBandEdges[j - 1]) / (kBandEdges[j] - kBandEdges[j - 1]);
}

} // namespace

CPsychoacousticModel2::CPsychoacousticModel2() = default;

void CPsychoacousticModel2::ResetPsychoacousticState()
{
    m_initialised = false;
    m_newGeneration = 0;
    m_oldGeneration = 1;
}

void CPsychoacousticModel2::ResetSpectrumTables()
{
    m_spectrumReady = false;
}

void CPsychoacousticModel2::Initialise(double sampleRate)
{
    const int rate = static_cast<int>(sampleRate + 0.5);
    m_absolute = kAbsoluteThreshold[rate == 32000 ? 0 : rate == 44100 ? 1 : 2];
    for (int i = 0; i < kSpectrum; ++i)
        m_window[i] = 0.5 * (1 - std::cos(2.0 * kPi * (i - 0.5) / kSpectrum));
    for (auto& channel : m_magnitude)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 0.0);
    for (auto& channel : m_phasorCos)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 1.0);
    for (auto& channel : m_phasorSin)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 0.0);

    // Partitions of about a third of a critical band.
    double bark[kLines];
    for (int i = 0; i < kLines; ++i)
        bark[i] = BarkOfFrequency(i * sampleRate / kSpectrum);
    m_partitions = 0;
    double openedAt = 0;
    double barkSum[kMaxPartitions] = {};
    for (int i = 0; i < kLines; ++i)
    {
        if (i == 0 || (bark[i] - openedAt > 0.33 && m_partitions < kMaxPartitions))
        {
            m_firstLine[m_partitions] = i;
            m_linesOfPartition[m_partitions] = 0;
            ++m_partitions;
            openedAt = bark[i];
        }
        const int p = m_partitions - 1;
        m_partitionOfLine[i] = p;
        ++m_linesOfPartition[p];
        barkSum[p] += bark[i];
    }
    for (int p = 0; p < m_partitions; ++p)
    {
        m_centre[p] = barkSum[p] / m_linesOfPartition[p];
        m_toneMaskingNoise[p] = std::max(15.5 + m_centre[p], 24.5);
        m_minimumMasking[p] = kMinimumMasking[std::min(26, static_cast<int>(m_centre[p] + 0.5))];
    }
    for (auto& row : m_spreading)
        std::fill(std::begin(row), std::end(row), 0.0);
    std::fill(std::begin(m_maskerFirst), std::end(m_maskerFirst), kMaxPartitions);
    std::fill(std::begin(m_maskerEnd), std::end(m_maskerEnd), 0);
    for (int i = 0; i < m_partitions; ++i)
    {
        m_normalisation[i] = 0;
        for (int j = 0; j < m_partitions; ++j)
        {
            const double t = (m_centre[i] - m_centre[j]) * 1.05;
            const double x = (t >= 0.5 && t <= 2.5) ? 8 * ((t - 0.5) * (t - 0.5) - 2 * (t - 0.5)) : 0.0;
            const double tt = t + 0.474;
            const double y = 15.811389 + 7.5 * tt - 17.5 * std::sqrt(1 + tt * tt);
            const double s = y <= -100 ? 0.0 : std::exp((x + y) * 0.2302585093);
            m_spreading[j][i] = s;
            m_normalisation[i] += s;
            if (s != 0)
            {
                m_maskerFirst[i / 8] = std::min(m_maskerFirst[i / 8], j);
                m_maskerEnd[i / 8] = std::max(m_maskerEnd[i / 8], j + 1);
            }
        }
    }
    for (int j = 0; j < m_partitions; ++j)
    {
        MaskingOfTonality(0.05, j, m_clampedTonality[0][j], m_clampedMasking[0][j]);
        MaskingOfTonality(0.5, j, m_clampedTonality[1][j], m_clampedMasking[1][j]);
    }
    m_initialised = true;
}

void CPsychoacousticModel2::MaskingOfTonality(double cb, int partition, double& tb, double& bc) const
{
    tb = -0.434294482 * std::log(cb) - 0.301029996;
    double snr = tb * m_toneMaskingNoise[partition] + (1 - tb) * kNoiseMaskingTone;
    snr = std::max(snr, m_minimumMasking[partition]);
    bc = std::exp(snr * -kTenthLn10);
}

void CPsychoacousticModel2::PrepareTables()
{
    if (m_spectrumReady)
        return;
    constexpr int h = kSpectrum / 2;
    int bits = 0;
    while ((1 << bits) < h)
        ++bits;
    for (int i = 0; i < h; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        m_bitReverse[i] = r;
    }
    // Each stage's twiddle factors side by side (a stage of half-size `half` at [half, 2 half)),
    // so that its butterflies run over plain arrays.
    for (int half = h / 2; half >= 1; half /= 2)
        for (int k = 0; k < half; ++k)
        {
            m_twiddleCos[half + k] = std::cos(kPi * k / half);
            m_twiddleSin[half + k] = -std::sin(kPi * k / half);
        }
    for (int k = 0; k < h; ++k)
    {
        m_cos[k] = std::cos(2 * kPi * k / kSpectrum);
        m_sin[k] = -std::sin(2 * kPi * k / kSpectrum);
    }
    m_spectrumReady = true;
}

namespace {

// One decimation-in-frequency butterfly: a + b stays, (a - b) w goes to b.
[[gnu::always_inline]] inline void Butterfly(double& ar, double& ai, double& br, double& bi, double wr, double wi)
{
    const double dr = ar - br, di = ai - bi;
    ar += br;
    ai += bi;
    br = dr * wr - di * wi;
    bi = dr * wi + di * wr;
}

// Four doubles side by side: element-wise operations, so every lane rounds as the plain code does.
// Built as one AVX register or two SSE2 ones, by the caller's target. The helpers are always
// inlined, so no vector crosses a call and the warning about the calling convention does not apply.
typedef double Quad __attribute__((vector_size(32)));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

[[gnu::always_inline]] inline Quad LoadQuad(const double* p)
{
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void StoreQuad(double* p, Quad v)
{
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline Quad Reversed(Quad v)
{
    return Quad{v[3], v[2], v[1], v[0]};
}

[[gnu::always_inline]] inline void Butterfly(Quad& ar, Quad& ai, Quad& br, Quad& bi, Quad wr, Quad wi)
{
    const Quad dr = ar - br, di = ai - bi;
    ar += br;
    ai += bi;
    br = dr * wr - di * wi;
    bi = dr * wi + di * wr;
}

// The stages of halves 2Q and Q over the 512 points, on blocks of 4Q, four lines at a time.
// Inlined into its caller, so it is built for the caller's vector width.
template <int Q>
[[gnu::always_inline]] inline void StagePair(double* re, double* im, const double* twiddleCos, const double* twiddleSin)
{
    static_assert(Q % 4 == 0);
    constexpr int n = 512;
    const double* wr1 = twiddleCos + 2 * Q;
    const double* wi1 = twiddleSin + 2 * Q;
    const double* wr2 = twiddleCos + Q;
    const double* wi2 = twiddleSin + Q;
    for (int start = 0; start < n; start += 4 * Q)
    {
        double* r = re + start;
        double* i = im + start;
        for (int k = 0; k < Q; k += 4)
        {
            Quad ar = LoadQuad(r + k), ai = LoadQuad(i + k), br = LoadQuad(r + k + Q), bi = LoadQuad(i + k + Q);
            Quad cr = LoadQuad(r + k + 2 * Q), ci = LoadQuad(i + k + 2 * Q);
            Quad dr = LoadQuad(r + k + 3 * Q), di = LoadQuad(i + k + 3 * Q);
            Butterfly(ar, ai, cr, ci, LoadQuad(wr1 + k), LoadQuad(wi1 + k));
            Butterfly(br, bi, dr, di, LoadQuad(wr1 + Q + k), LoadQuad(wi1 + Q + k));
            const Quad w2r = LoadQuad(wr2 + k), w2i = LoadQuad(wi2 + k);
            Butterfly(ar, ai, br, bi, w2r, w2i);
            Butterfly(cr, ci, dr, di, w2r, w2i);
            StoreQuad(r + k, ar);
            StoreQuad(i + k, ai);
            StoreQuad(r + k + Q, br);
            StoreQuad(i + k + Q, bi);
            StoreQuad(r + k + 2 * Q, cr);
            StoreQuad(i + k + 2 * Q, ci);
            StoreQuad(r + k + 3 * Q, dr);
            StoreQuad(i + k + 3 * Q, di);
        }
    }
}

} // namespace

TAVELOR_WIDE_VECTORS void CPsychoacousticModel2::Transform(double* re, double* im)
{
    // Radix-2 decimation in frequency over 512 points; the output comes in bit-reversed order.
    // Stages go two at a time (halves 2q and q over four quarters of a block of 4q), so each value
    // is loaded and stored once per pair; every value meets the same butterflies in the same order
    // as stage by stage.
    constexpr int n = kSpectrum / 2;
    StagePair<n / 4>(re, im, m_twiddleCos, m_twiddleSin);
    StagePair<n / 16>(re, im, m_twiddleCos, m_twiddleSin);
    StagePair<n / 64>(re, im, m_twiddleCos, m_twiddleSin);
    // The stage of half 4 alone.
    {
        constexpr int half = 4;
        const double* wr = m_twiddleCos + half;
        const double* wi = m_twiddleSin + half;
        for (int start = 0; start < n; start += 2 * half)
            for (int k = 0; k < half; ++k)
                Butterfly(re[start + k], im[start + k], re[start + half + k], im[start + half + k], wr[k], wi[k]);
    }
    // The last two stages: twiddles 1 and -i, then 1 alone.
    for (int start = 0; start < n; start += 4)
    {
        double* r = re + start;
        double* i = im + start;
        const double dr0 = r[0] - r[2], di0 = i[0] - i[2];
        const double dr1 = r[1] - r[3], di1 = i[1] - i[3];
        const double sr0 = r[0] + r[2], si0 = i[0] + i[2];
        const double sr1 = r[1] + r[3], si1 = i[1] + i[3];
        r[0] = sr0 + sr1;
        i[0] = si0 + si1;
        r[1] = sr0 - sr1;
        i[1] = si0 - si1;
        r[2] = dr0 + di1;
        i[2] = di0 - dr1;
        r[3] = dr0 - di1;
        i[3] = di0 + dr1;
    }
}

TAVELOR_WIDE_VECTORS void CPsychoacousticModel2::RealSpectrum(const int16_t* history)
{
    // The 1024 windowed samples as 512 complex ones, transformed at half the size, then split into
    // the spectra of the even and odd samples and joined: lines 0..512 into m_lineRe and m_lineIm.
    PrepareTables();
    constexpr int h = kSpectrum / 2;
    double* re = m_re;
    double* im = m_im;
    for (int m = 0; m < h; ++m)
    {
        re[m] = m_window[2 * m] * history[2 * m];
        im[m] = m_window[2 * m + 1] * history[2 * m + 1];
    }
    Transform(re, im);
    double zr[h + 1], zi[h + 1];
    for (int k = 0; k < h; ++k)
    {
        zr[k] = re[m_bitReverse[k]];
        zi[k] = im[m_bitReverse[k]];
    }
    zr[h] = zr[0];
    zi[h] = zi[0];
    // Four lines at a time against their four mirrors, read backwards.
    const Quad half = {0.5, 0.5, 0.5, 0.5}, minusHalf = {-0.5, -0.5, -0.5, -0.5};
    for (int k = 0; k < h; k += 4)
    {
        const Quad ar = LoadQuad(zr + k), ai = LoadQuad(zi + k);
        const Quad cr = Reversed(LoadQuad(zr + h - k - 3)), ci = -Reversed(LoadQuad(zi + h - k - 3));
        const Quad er = half * (ar + cr), ei = half * (ai + ci);
        const Quad orr = half * (ai - ci), oi = minusHalf * (ar - cr);
        const Quad wr = LoadQuad(m_cos + k), wi = LoadQuad(m_sin + k);
        StoreQuad(m_lineRe + k, er + wr * orr - wi * oi);
        StoreQuad(m_lineIm + k, ei + wr * oi + wi * orr);
    }
    {
        // Half the sampling rate: the joining factor is -1.
        const double ar = zr[h], ai = zi[h], cr = zr[0], ci = -zi[0];
        const double er = 0.5 * (ar + cr), ei = 0.5 * (ai + ci);
        const double orr = 0.5 * (ai - ci), oi = -0.5 * (ar - cr);
        const double wr = -1.0, wi = 0.0;
        m_lineRe[h] = er + wr * orr - wi * oi;
        m_lineIm[h] = ei + wr * oi + wi * orr;
    }
}

TAVELOR_WIDE_VECTORS void CPsychoacousticModel2::Pass(const int16_t* history, int channel, double* ratios)
{
    RealSpectrum(history);

    m_newGeneration = 1 - m_newGeneration;
    m_oldGeneration = 1 - m_oldGeneration;
    double* rNew = m_magnitude[channel][m_newGeneration];
    double* cNew = m_phasorCos[channel][m_newGeneration];
    double* sNew = m_phasorSin[channel][m_newGeneration];
    const double* rOld = m_magnitude[channel][m_oldGeneration];
    const double* cOld = m_phasorCos[channel][m_oldGeneration];
    const double* sOld = m_phasorSin[channel][m_oldGeneration];

    // Each line's energy, magnitude and phase as a unit phasor; lines below the last are floored
    // at 0.0005 with phase 0. (The loops write local arrays only, so they run in vector form.)
    double energy[kLines], r[kLines], phaseCos[kLines], phaseSin[kLines];
    for (int k = 0; k < kLines - 1; ++k)
    {
        const double lr = m_lineRe[k], li = m_lineIm[k];
        const double e0 = lr * lr + li * li;
        const bool low = e0 <= 0.0005;
        const double e = std::max(e0, 0.0005);
        energy[k] = e;
        r[k] = std::sqrt(e);
        const double inverse = 1.0 / r[k];
        phaseCos[k] = low ? 1.0 : lr * inverse;
        phaseSin[k] = low ? 0.0 : li * inverse;
    }
    {
        // The last line (half the sampling rate) has no floor.
        constexpr int k = kLines - 1;
        const double lr = m_lineRe[k], li = m_lineIm[k];
        const double e = lr * lr + li * li;
        energy[k] = e;
        r[k] = std::sqrt(e);
        phaseCos[k] = e != 0 ? lr / r[k] : 1.0;
        phaseSin[k] = e != 0 ? li / r[k] : 0.0;
    }
    // The line predicted from the two earlier passes: twice the older step, phases by phasors (the
    // phase 2 phi_old - phi_oldest), and how far the line is from it.
    double unpredictability[kLines];
    for (int k = 0; k < kLines; ++k)
    {
        const double rPredicted = 2 * rOld[k] - rNew[k];
        const double pc = cOld[k] * cOld[k] - sOld[k] * sOld[k], ps = 2 * cOld[k] * sOld[k];
        const double predictedCos = pc * cNew[k] + ps * sNew[k];
        const double predictedSin = ps * cNew[k] - pc * sNew[k];
        const double dx = r[k] * phaseCos[k] - rPredicted * predictedCos;
        const double dy = r[k] * phaseSin[k] - rPredicted * predictedSin;
        const double denominator = r[k] + std::fabs(rPredicted);
        unpredictability[k] = denominator != 0 ? std::sqrt(dx * dx + dy * dy) / denominator : 0.0;
    }
    std::copy(r, r + kLines, rNew);
    std::copy(phaseCos, phaseCos + kLines, cNew);
    std::copy(phaseSin, phaseSin + kLines, sNew);
    std::copy(energy, energy + kLines, m_energy);

    double partitionEnergy[kMaxPartitions], partitionWeighted[kMaxPartitions];
    for (int p = 0; p < m_partitions; ++p)
    {
        double energy = 0, weighted = 0;
        const int first = m_firstLine[p], end = first + m_linesOfPartition[p];
        for (int k = first; k < end; ++k)
        {
            energy += m_energy[k];
            weighted += m_energy[k] * unpredictability[k];
        }
        partitionEnergy[p] = energy;
        partitionWeighted[p] = weighted;
    }

    // The spread energies, eight partitions side by side: each partition's sum takes its maskers
    // in rising order from +0, and a masker that does not reach it adds +0, which leaves a sum
    // (never negative) as it is, so the sums are those of the partition-by-partition loop.
    double spreadEnergy[kSpreadWidth], spreadWeighted[kSpreadWidth];
    for (int run = 0; run < kSpreadWidth / 8; ++run)
    {
        const int j = 8 * run;
        Quad e0 = {}, e1 = {}, w0 = {}, w1 = {};
        for (int k = m_maskerFirst[run]; k < m_maskerEnd[run]; ++k)
        {
            const double e = partitionEnergy[k], w = partitionWeighted[k];
            const Quad eq = {e, e, e, e}, wq = {w, w, w, w};
            const Quad s0 = LoadQuad(m_spreading[k] + j), s1 = LoadQuad(m_spreading[k] + j + 4);
            e0 += s0 * eq;
            e1 += s1 * eq;
            w0 += s0 * wq;
            w1 += s1 * wq;
        }
        StoreQuad(spreadEnergy + j, e0);
        StoreQuad(spreadEnergy + j + 4, e1);
        StoreQuad(spreadWeighted + j, w0);
        StoreQuad(spreadWeighted + j + 4, w1);
    }
    for (int j = 0; j < m_partitions; ++j)
    {
        const double ecb = spreadEnergy[j];
        double cb = spreadWeighted[j];
        cb = ecb != 0 ? cb / ecb : 0.0;
        cb = std::clamp(cb, 0.05, 0.5);
        // At either end of the clamp the partition's tonality and masking factor are its own
        // constants, worked out once by the same expressions.
        double tb, bc;
        if (cb == 0.05 || cb == 0.5)
        {
            const int end = cb == 0.5;
            tb = m_clampedTonality[end][j];
            bc = m_clampedMasking[end][j];
        }
        else
        {
            MaskingOfTonality(cb, j, tb, bc);
        }
        m_tonality[j] = tb;
        const double divisor = m_normalisation[j] * m_linesOfPartition[j];
        const double masking = (ecb != 0 && bc != 0 && divisor != 0) ? ecb * bc / divisor : 0.0;
        const int first = m_firstLine[j], end = first + m_linesOfPartition[j];
        for (int k = first; k < end; ++k)
            m_threshold[k] = std::max(masking, m_absolute[k]);
    }
    // Linear ratios: the caller takes the larger of its two passes before going to decibels.
    for (int sb = 0; sb < 32; ++sb)
    {
        double energy = 0, thresholds = 0, smallest = kLarge;
        for (int k = 16 * sb; k <= 16 * sb + 16; ++k)
        {
            energy += m_energy[k];
            thresholds += m_threshold[k];
            smallest = std::min(smallest, m_threshold[k]);
        }
        ratios[sb] = sb < 13 ? energy / (17 * smallest) : energy / thresholds;
    }
}

void CPsychoacousticModel2::RunPsychoacousticModel2(const int16_t* samples, int16_t* history, int channel, int layer,
                                                    double* result, double sampleRate)
{
    (void)layer; // layer II's block layout is the only one coded
    if (!m_initialised)
        Initialise(sampleRate);
    double ratios[2][32];
    for (int pass = 0; pass < 2; ++pass)
    {
        std::copy(history + 576, history + kHistory, history);
        std::copy(samples + 576 * pass, samples + 576 * pass + 576, history + 480);
        Pass(history, channel, ratios[pass]);
    }
    for (int sb = 0; sb < 32; ++sb)
        result[sb] = 4.342944819 * std::log(std::max(ratios[0][sb], ratios[1][sb]));
}
