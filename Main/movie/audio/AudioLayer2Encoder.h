#pragma once

// The sound side of the MPEG encoder: 1152 stereo sample pairs at a time become one MPEG-1 audio
// layer II frame (psychoacoustic model 2, 224 kbit/s by default) in the audio stream buffer, handed
// to the multiplexer as one access unit with its presentation time on the 27 MHz clock. One
// encoding per object; everything is allocated at the start.

#include "Main/movie/audio/PsychoacousticModel.h"
#include "Main/movie/audio/SubbandCoding.h"
#include "Main/movie/common/BitWriter.h"

#include <cstdint>
#include <memory>

class CElementaryStreamBuffer;

// The multiplexer's side of the sound: a frame of `bytes` bytes just written to the audio buffer.
// Answers 0 when its queue has no room for the unit.
class IAudioUnitSink
{
public:
    virtual int QueueAudioUnit(int bytes, double presentTime27) = 0;
    virtual ~IAudioUnitSink() = default;
};

struct SAudioEncoderConfig
{
    int sampleRate = 48000;
    int bitRateIndex = 11; // 224 kbit/s
    int errorProtection = 0;
    double videoFrameRate = 25.0; // the first frame is stamped one video frame period in
};

// The twelve fields of a frame header, in the order of the bitstream.
struct SAudioFrameHeader
{
    int version = 1, layer = 2, errorProtection = 0, bitRateIndex = 11, samplingIndex = 1, padding = 0,
        privateBit = 0, mode = 0, modeExtension = 0, copyright = 0, original = 0, emphasis = 0;
};

class CAudioLayer2Encoder
{
public:
    static constexpr int kSamplesPerFrame = 1152;
    static constexpr int kBufferBytes = 2097152;

    CAudioLayer2Encoder(const SAudioEncoderConfig& config, IAudioUnitSink* sink);
    ~CAudioLayer2Encoder();
    CAudioLayer2Encoder(const CAudioLayer2Encoder&) = delete;
    CAudioLayer2Encoder& operator=(const CAudioLayer2Encoder&) = delete;

    // 1 started, 0 for a sample rate other than 32000, 44100 and 48000 Hz.
    int StartAudio();
    // Codes 2304 interleaved samples (left, right); answers 2304 when the frame was queued, 0 when
    // the encoder is not started or the multiplexer refused the unit.
    int EncodeAudioFrame(const int16_t* interleaved);

    CElementaryStreamBuffer* AudioBuffer() const { return m_buffer.get(); }
    // The multiplexer is made over the buffer the start allocated, so it comes in afterwards.
    void SetSink(IAudioUnitSink* sink) { m_sink = sink; }
    const SAudioFrameHeader& Header() const { return m_header; }
    const SAudioFrameLayout& Layout() const { return m_layout; }
    unsigned FrameCounter() const { return m_frameCounter; }
    // The frame coded last: its bit allocation, scale-factor indices and selection, fill bits.
    const ChannelBands& Allocation() const { return m_allocation; }
    const ScaleIndices& ScaleFactorIndices() const { return m_scaleIndices; }
    const ChannelBands& Selection() const { return m_selection; }
    const double (*SignalToMask() const)[32] { return m_smr; }
    int FillBits() const { return m_fillBits; }
    unsigned LastFrameBits() const { return m_lastFrameBits; }
    // Stamps passed-through frames on the same count.
    void SetFrameCounter(unsigned count) { m_frameCounter = count; }

private:
    void PackFrame();
    unsigned FrameCrc() const;

    SAudioEncoderConfig m_config;
    IAudioUnitSink* m_sink;
    bool m_started = false;
    SAudioFrameHeader m_header;
    SAudioFrameLayout m_layout;
    std::unique_ptr<CElementaryStreamBuffer> m_buffer;
    BitWriter m_bits;
    CSubbandCoder m_coder;
    CPsychoacousticModel2 m_model;

    int16_t m_input[2][kSamplesPerFrame] = {};
    int16_t m_modelHistory[2][CPsychoacousticModel2::kHistory] = {};
    SubbandSamples m_subbands = {};
    unsigned m_codes[2][3][12][32] = {};
    ChannelBands m_allocation = {};
    ChannelBands m_selection = {};
    ScaleIndices m_scaleIndices = {};
    double m_smr[2][32] = {};
    int m_fillBits = 0;

    int m_wholeSlots = 0;
    int m_extraSlot = 0;
    double m_averageSlots = 0, m_fraction = 0, m_slotLag = 0;
    int m_bitsAvailable = 0;
    int m_crcBits = 0;
    unsigned m_frameCounter = 0;
    unsigned m_lastFrameBits = 0;
    double m_bitsWritten = 0;
};
