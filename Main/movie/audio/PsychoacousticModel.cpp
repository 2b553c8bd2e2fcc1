#include "Main/movie/audio/PsychoacousticModel.h"

#include "Main/movie/audio/AbsoluteThresholdTables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLarge = 60802371420160.0;
constexpr double kNoiseMaskingTone = 5.5;
constexpr int kSpectrum = 1024;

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
    m_window.resize(kSpectrum);
    for (int i = 0; i < kSpectrum; ++i)
        m_window[static_cast<size_t>(i)] = 0.5 * (1 - std::cos(2.0 * kPi * (i - 0.5) / kSpectrum));
    for (auto& channel : m_magnitude)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 0.0);
    for (auto& channel : m_phasorCos)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 1.0);
    for (auto& channel : m_phasorSin)
        for (auto& generation : channel)
            std::fill(std::begin(generation), std::end(generation), 0.0);
    for (auto& channel : m_previousThreshold)
        std::fill(std::begin(channel), std::end(channel), kLarge);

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
    for (int i = 0; i < m_partitions; ++i)
    {
        m_normalisation[i] = 0;
        m_spreadFirst[i] = m_partitions;
        m_spreadLast[i] = -1;
        for (int j = 0; j < m_partitions; ++j)
        {
            const double t = (m_centre[i] - m_centre[j]) * 1.05;
            const double x = (t >= 0.5 && t <= 2.5) ? 8 * ((t - 0.5) * (t - 0.5) - 2 * (t - 0.5)) : 0.0;
            const double tt = t + 0.474;
            const double y = 15.811389 + 7.5 * tt - 17.5 * std::sqrt(1 + tt * tt);
            const double s = y <= -100 ? 0.0 : std::exp((x + y) * 0.2302585093);
            m_spreading[i][j] = s;
            m_normalisation[i] += s;
            if (s != 0)
            {
                m_spreadFirst[i] = std::min(m_spreadFirst[i], j);
                m_spreadLast[i] = j;
            }
        }
    }
    m_initialised = true;
}

void CPsychoacousticModel2::PrepareTables()
{
    if (m_spectrumReady)
        return;
    for (const int n : {kSpectrum, kSpectrum / 2})
    {
        std::vector<int>& table = n == kSpectrum ? m_bitReverse : m_bitReverseHalf;
        int bits = 0;
        while ((1 << bits) < n)
            ++bits;
        table.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
        {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            table[static_cast<size_t>(i)] = r;
        }
    }
    m_cos.resize(kSpectrum / 2);
    m_sin.resize(kSpectrum / 2);
    for (int k = 0; k < kSpectrum / 2; ++k)
    {
        m_cos[static_cast<size_t>(k)] = std::cos(2 * kPi * k / kSpectrum);
        m_sin[static_cast<size_t>(k)] = -std::sin(2 * kPi * k / kSpectrum);
    }
    m_spectrumReady = true;
}

void CPsychoacousticModel2::Transform(double* re, double* im, int n)
{
    // Radix-2 decimation in frequency; the output comes in bit-reversed order.
    const int base = kSpectrum / n;
    for (int half = n / 2, stride = base; half >= 1; half /= 2, stride *= 2)
    {
        for (int start = 0; start < n; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const int a = start + k, b = a + half;
                const double dr = re[a] - re[b], di = im[a] - im[b];
                re[a] += re[b];
                im[a] += im[b];
                const double wr = m_cos[static_cast<size_t>(k * stride)], wi = m_sin[static_cast<size_t>(k * stride)];
                re[b] = dr * wr - di * wi;
                im[b] = dr * wi + di * wr;
            }
        }
    }
}

void CPsychoacousticModel2::StoreLine(int k, double r, double i, double* energy, double* phaseCos, double* phaseSin)
{
    const double e = r * r + i * i;
    if (k < kSpectrum / 2 && e <= 0.0005)
    {
        energy[k] = 0.0005;
        phaseCos[k] = 1;
        phaseSin[k] = 0;
        return;
    }
    energy[k] = e;
    if (e == 0)
    {
        phaseCos[k] = 1;
        phaseSin[k] = 0;
        return;
    }
    const double m = std::sqrt(e);
    phaseCos[k] = r / m;
    phaseSin[k] = i / m;
}

void CPsychoacousticModel2::ComputeSpectrum(double* re, double* im, double* energy, double* phaseCos,
                                            double* phaseSin, int n)
{
    PrepareTables();
    if (n != kSpectrum)
        return;
    Transform(re, im, n);
    for (int k = 0; k <= n / 2; ++k)
    {
        const int at = m_bitReverse[static_cast<size_t>(k)];
        StoreLine(k, re[at], im[at], energy, phaseCos, phaseSin);
    }
}

void CPsychoacousticModel2::ComputeRealSpectrum(const double* x, double* energy, double* phaseCos, double* phaseSin)
{
    // The 1024 real samples as 512 complex ones, transformed at half the size, then split into the
    // spectra of the even and odd samples and joined.
    PrepareTables();
    constexpr int h = kSpectrum / 2;
    double* re = m_re;
    double* im = m_im;
    for (int m = 0; m < h; ++m)
    {
        re[m] = x[2 * m];
        im[m] = x[2 * m + 1];
    }
    Transform(re, im, h);
    for (int k = 0; k <= h; ++k)
    {
        const int a = m_bitReverseHalf[static_cast<size_t>(k % h)];
        const int b = m_bitReverseHalf[static_cast<size_t>((h - k) % h)];
        const double zr = re[a], zi = im[a], cr = re[b], ci = -im[b];
        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        const double orr = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);
        const double wr = k < h ? m_cos[static_cast<size_t>(k)] : -1.0;
        const double wi = k < h ? m_sin[static_cast<size_t>(k)] : 0.0;
        StoreLine(k, er + wr * orr - wi * oi, ei + wr * oi + wi * orr, energy, phaseCos, phaseSin);
    }
}

void CPsychoacousticModel2::Pass(const int16_t* history, int channel, double* ratios)
{
    double windowed[kSpectrum];
    for (int i = 0; i < kSpectrum; ++i)
        windowed[i] = m_window[static_cast<size_t>(i)] * history[i];
    double phaseCos[kLines], phaseSin[kLines];
    ComputeRealSpectrum(windowed, m_energy, phaseCos, phaseSin);

    m_newGeneration = 1 - m_newGeneration;
    m_oldGeneration = 1 - m_oldGeneration;
    double* rNew = m_magnitude[channel][m_newGeneration];
    double* cNew = m_phasorCos[channel][m_newGeneration];
    double* sNew = m_phasorSin[channel][m_newGeneration];
    const double* rOld = m_magnitude[channel][m_oldGeneration];
    const double* cOld = m_phasorCos[channel][m_oldGeneration];
    const double* sOld = m_phasorSin[channel][m_oldGeneration];

    double partitionEnergy[kMaxPartitions] = {}, partitionWeighted[kMaxPartitions] = {};
    for (int k = 0; k < kLines; ++k)
    {
        // The line predicted from the two earlier passes: twice the older step, phases by phasors
        // (the phase 2 phi_old - phi_oldest).
        const double rPredicted = 2 * rOld[k] - rNew[k];
        const double pc = cOld[k] * cOld[k] - sOld[k] * sOld[k], ps = 2 * cOld[k] * sOld[k];
        const double predictedCos = pc * cNew[k] + ps * sNew[k];
        const double predictedSin = ps * cNew[k] - pc * sNew[k];
        const double r = std::sqrt(m_energy[k]);
        rNew[k] = r;
        cNew[k] = phaseCos[k];
        sNew[k] = phaseSin[k];
        const double dx = r * phaseCos[k] - rPredicted * predictedCos;
        const double dy = r * phaseSin[k] - rPredicted * predictedSin;
        const double denominator = r + std::fabs(rPredicted);
        const double c = denominator != 0 ? std::sqrt(dx * dx + dy * dy) / denominator : 0.0;
        const int p = m_partitionOfLine[k];
        partitionEnergy[p] += m_energy[k];
        partitionWeighted[p] += m_energy[k] * c;
    }

    double masking[kMaxPartitions];
    for (int j = 0; j < m_partitions; ++j)
    {
        double ecb = 0, cb = 0;
        for (int k = m_spreadFirst[j]; k <= m_spreadLast[j]; ++k)
        {
            ecb += m_spreading[j][k] * partitionEnergy[k];
            cb += m_spreading[j][k] * partitionWeighted[k];
        }
        cb = ecb != 0 ? cb / ecb : 0.0;
        cb = std::clamp(cb, 0.05, 0.5);
        const double tb = -0.434294482 * std::log(cb) - 0.301029996;
        m_tonality[j] = tb;
        double snr = tb * m_toneMaskingNoise[j] + (1 - tb) * kNoiseMaskingTone;
        snr = std::max(snr, m_minimumMasking[j]);
        const double bc = std::pow(10.0, -snr / 10);
        const double divisor = m_normalisation[j] * m_linesOfPartition[j];
        masking[j] = (ecb != 0 && bc != 0 && divisor != 0) ? ecb * bc / divisor : 0.0;
    }
    for (int k = 0; k < kLines; ++k)
    {
        m_threshold[k] = std::max(masking[m_partitionOfLine[k]], m_absolute[k]);
        m_previousThreshold[channel][k] = 32 * m_threshold[k];
    }
    for (int sb = 0; sb < 32; ++sb)
    {
        double energy = 0, thresholds = 0, smallest = kLarge;
        for (int k = 16 * sb; k <= 16 * sb + 16; ++k)
        {
            energy += m_energy[k];
            thresholds += m_threshold[k];
            smallest = std::min(smallest, m_threshold[k]);
        }
        const double ratio = sb < 13 ? energy / (17 * smallest) : energy / thresholds;
        ratios[sb] = 4.342944819 * std::log(ratio);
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
        result[sb] = std::max(ratios[0][sb], ratios[1][sb]);
}
