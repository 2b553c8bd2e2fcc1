#pragma once

// Psychoacoustic model 2 of the sound encoder: 32 signal-to-mask ratios (dB) per channel and frame
// from two 1024-line spectra, their spreading over partitions of a third of a critical band and the
// tonality told by how predictable each line is. The state carries from frame to frame; one model
// per encoding.

#include <cstdint>

class CPsychoacousticModel2
{
public:
    static constexpr int kLines = 513;
    static constexpr int kHistory = 1056;
    static constexpr int kMaxPartitions = 63;

    CPsychoacousticModel2();

    // Both empty the model, so the next call initialises it for its sample rate.
    void ResetPsychoacousticState();
    void ResetSpectrumTables();

    // samples: 1152 values of the channel; history: the channel's 1056 values, kept by the caller.
    void RunPsychoacousticModel2(const int16_t* samples, int16_t* history, int channel, int layer, double* result,
                                 double sampleRate);

    // For tests: the partitions the model built for its rate, and the ratios' last tonality.
    int PartitionCount() const { return m_partitions; }
    double PartitionTonality(int partition) const { return m_tonality[partition]; }
    double LineThreshold(int line) const { return m_threshold[line]; }
    double LineEnergy(int line) const { return m_energy[line]; }

private:
    void Initialise(double sampleRate);
    // One pass over 1024 samples: 32 signal-to-mask ratios, linear.
    void Pass(const int16_t* history, int channel, double* ratios);
    void PrepareTables();
    // A partition's tonality index and masking factor from its unpredictability cb (0.05..0.5).
    void MaskingOfTonality(double cb, int partition, double& tb, double& bc) const;
    void Transform(double* re, double* im);
    void RealSpectrum(const int16_t* history);

    bool m_initialised = false;
    bool m_spectrumReady = false;
    int m_newGeneration = 0, m_oldGeneration = 1;
    const double* m_absolute = nullptr;
    double m_window[1024] = {};
    double m_cos[512] = {}, m_sin[512] = {};               // the joining of the half-size transform
    double m_twiddleCos[512] = {}, m_twiddleSin[512] = {}; // its stages
    int m_bitReverse[512] = {};
    // Per channel, two generations of line magnitudes and phasors.
    double m_magnitude[2][2][kLines] = {};
    double m_phasorCos[2][2][kLines] = {};
    double m_phasorSin[2][2][kLines] = {};
    // Partitions.
    int m_partitions = 0;
    int m_partitionOfLine[kLines] = {};
    int m_linesOfPartition[kMaxPartitions] = {};
    int m_firstLine[kMaxPartitions] = {};
    double m_centre[kMaxPartitions] = {};
    double m_toneMaskingNoise[kMaxPartitions] = {};
    double m_minimumMasking[kMaxPartitions] = {};
    double m_normalisation[kMaxPartitions] = {};
    // The tonality and masking factor of each partition at the clamp's ends, cb 0.05 and 0.5.
    double m_clampedTonality[2][kMaxPartitions] = {};
    double m_clampedMasking[2][kMaxPartitions] = {};
    // By masker: m_spreading[masker][partition], zero where it does not reach; for each run of
    // eight partitions, the maskers that reach any of them (m_maskerFirst up to m_maskerEnd).
    static constexpr int kSpreadWidth = 64;
    double m_spreading[kMaxPartitions][kSpreadWidth] = {};
    int m_maskerFirst[kSpreadWidth / 8] = {}, m_maskerEnd[kSpreadWidth / 8] = {};
    // Work of one pass.
    double m_re[512] = {}, m_im[512] = {};
    double m_lineRe[kLines] = {}, m_lineIm[kLines] = {};
    double m_energy[kLines] = {};
    double m_threshold[kLines] = {};
    double m_tonality[kMaxPartitions] = {};
};
