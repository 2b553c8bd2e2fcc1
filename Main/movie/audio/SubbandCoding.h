#pragma once

// The numeric core of the layer II sound encoder: the polyphase analysis filter, scale factors and
// their sharing over a frame's three parts, the allocation table, the bit allocation driven by the
// masking model's ratios, and the quantisation into code words. All in double precision; the
// filter's history carries from frame to frame, one coder per encoding.

#include <cstdint>

namespace MpegAudioTables {
struct SAllocTable;
}

// One allocation step of a sub-band: steps of the quantiser, bits per code word, 1 when three
// samples share a code word (3 otherwise), quantisation class (0 = 3 steps .. 16 = 65535 steps).
struct SAllocEntry
{
    int steps = 0;
    int width = 0;
    int group = 0;
    int quantClass = 0;
};

struct SAudioFrameLayout
{
    int channels = 2;
    int subbandLimit = 32;
    int jointBound = 32;
    int tableNumber = -1;
    const MpegAudioTables::SAllocTable* table = nullptr;
};

using SubbandSamples = double[2][3][12][32];
using ScaleIndices = unsigned[2][3][32];
using ChannelBands = unsigned[2][32];

class CSubbandCoder
{
public:
    static const double kScaleFactors[64];
    static const double kSnr[18];

    // Forgets the filter history, as at the start of an encoding.
    void Reset();

    // Consumes 32 samples of the channel at *read and writes its 32 subband samples.
    void AnalyseBlock(const int16_t*& read, double* subbands, int channel);

    // The index of the smallest scale factor of 0..62 not below a sample's magnitude (0 when
    // none covers it).
    static unsigned ScaleFactorIndex(double largest);
    static void ComputeScaleFactors(const SubbandSamples& samples, ScaleIndices& indices, int channels, int limit);
    static void SelectScaleFactorSharing(ScaleIndices& indices, ChannelBands& selection, const SAudioFrameLayout& layout);
    // The table for a bit rate (kbit/s) and sample rate (Hz); answers the coded sub-band count.
    static int ChooseAllocationTable(SAudioFrameLayout& layout, int bitRate, int sampleRate);
    static SAllocEntry Entry(const SAudioFrameLayout& layout, int subband, int allocation);
    // bitsAvailable: the frame's bits in, the fill bits out. crcBits: 16 with error protection.
    static void AllocateBits(const double (*smr)[32], const ChannelBands& selection, ChannelBands& allocation,
                             int& bitsAvailable, const SAudioFrameLayout& layout, int crcBits);
    static void QuantiseSubbandSamples(const ScaleIndices& indices, const SubbandSamples& samples,
                                       const ChannelBands& allocation, unsigned (*codes)[3][12][32],
                                       const SAudioFrameLayout& layout);

private:
    double m_history[2][1024] = {};
    int m_offset[2] = {0, 0};
    bool m_historyCleared = false;
};
