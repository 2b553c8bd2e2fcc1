/*
 * Codes interleaved 16-bit stereo sound as MPEG audio Layer II frames. StartAudio must succeed
 * first: it validates the rates, clears the state carried between frames and works out the frame
 * length. Each EncodeAudioFrame call then takes 1152 samples per channel through subband analysis,
 * scale factors, the psychoacoustic model, bit allocation and quantising. The results stay in
 * members, from which PackFrame writes the bit stream, and the sink is told the frame's size and
 * presentation time.
 */
#include "Main/movie/audio/AudioLayer2Encoder.h"

#include "Main/media/audio/MpegAudioTables.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"

#include <cmath>

namespace {

// Bitwise CRC-16 with polynomial 0x8005 and start value 0xFFFF, fed from the highest of the count
// bits down. Fields must therefore be fed in the order and widths in which they stand in the
// frame.
struct SCrc
{
    unsigned value = 0xFFFF;
    void Feed(unsigned bits, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            const unsigned bit = (bits >> i) & 1;
            const unsigned top = (value >> 15) & 1;
            value = (value << 1) & 0xFFFF;
            if (bit != top)
                value ^= 0x8005;
        }
    }
};

// Gathers a frame's fields in 64 bits and hands them to the stream's writer 32 at a time: a frame
// is a thousand fields or more, and the writer's own bookkeeping per call cost more than the packing.
class CFieldPacker
{
public:
    explicit CFieldPacker(BitWriter& out)
        : m_out(out)
    {
    }
    // Hands over the last 1 to 31 bits. PackFrame's packer is a local, so this runs before
    // EncodeAudioFrame flushes the writer and counts the frame's bits.
    ~CFieldPacker()
    {
        if (m_count > 0)
            m_out.PutBits(static_cast<std::uint32_t>(m_bits), m_count);
    }
    CFieldPacker(const CFieldPacker&) = delete;
    CFieldPacker& operator=(const CFieldPacker&) = delete;

    // The low n bits of value, n = 0..32.
    void Put(std::uint32_t value, int n)
    {
        // At most 31 bits wait here between calls, so adding 32 still fits in 64. The mask is
        // built in 64 bits because shifting a 32-bit one by 32 would be undefined.
        m_bits = (m_bits << n) | (value & ((std::uint64_t(1) << n) - 1));
        m_count += n;
        if (m_count >= 32)
        {
            // With 30 bits waiting, a 6-bit field makes 36: the oldest 32 go out and the low 4
            // stay.
            m_count -= 32;
            m_out.PutBits(static_cast<std::uint32_t>(m_bits >> m_count), 32);
            m_bits &= (std::uint64_t(1) << m_count) - 1;
        }
    }

private:
    BitWriter& m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

} // namespace

CAudioLayer2Encoder::CAudioLayer2Encoder(const SAudioEncoderConfig& config, IAudioUnitSink* sink)
    : m_config(config)
    , m_sink(sink)
{
}

CAudioLayer2Encoder::~CAudioLayer2Encoder() = default;

// Can be called again to begin a new stream. Returns 1 when ready; after a 0, EncodeAudioFrame
// refuses input because m_started is cleared first and set last.
int CAudioLayer2Encoder::StartAudio()
{
    m_started = false;
    m_frameCounter = 0;
    m_bitsWritten = 0;
    m_extraSlot = 0;
    m_coder.Reset();
    m_model.ResetPsychoacousticState();
    m_model.ResetSpectrumTables();

    int samplingIndex;
    switch (m_config.sampleRate)
    {
    case 44100:
        samplingIndex = 0;
        break;
    case 48000:
        samplingIndex = 1;
        break;
    case 32000:
        samplingIndex = 2;
        break;
    default:
        m_buffer.reset();
        return 0;
    }
    // Index 0 means free format and 15 is forbidden, so neither gives a bit rate from which to
    // compute the frame length.
    if (m_config.bitRateIndex < 1 || m_config.bitRateIndex > 14)
        return 0;
    m_buffer = std::make_unique<CElementaryStreamBuffer>(kBufferBytes);
    m_bits.SetOutput(m_buffer.get());
    m_bits.Reset();

    for (auto& row : m_input)
        std::fill(std::begin(row), std::end(row), int16_t(0));
    for (auto& row : m_modelHistory)
        std::fill(std::begin(row), std::end(row), int16_t(0));

    m_header = SAudioFrameHeader();
    m_header.errorProtection = m_config.errorProtection ? 1 : 0;
    m_header.bitRateIndex = m_config.bitRateIndex;
    m_header.samplingIndex = samplingIndex;
    const int bitRate = MpegAudioTables::kBitRates[0][1][m_config.bitRateIndex];
    m_layout = SAudioFrameLayout();
    CSubbandCoder::ChooseAllocationTable(m_layout, bitRate, m_config.sampleRate);
    // The allocator is given this count so that the checksum's 16 bits come out of the frame's
    // budget.
    m_crcBits = m_header.errorProtection ? 16 : 0;

    const double khz = samplingIndex == 0 ? 44.1 : samplingIndex == 1 ? 48.0 : 32.0;
    // Average frame length in bytes, from samples per millisecond and kbit/s. At 44100 Hz and 192
    // kbit/s it is about 626.94, giving 626 whole slots and a fraction of 0.94; at 48000 Hz it is
    // exactly 576 and no frame needs padding.
    m_averageSlots = (kSamplesPerFrame / khz) * (bitRate / 8.0);
    m_wholeSlots = static_cast<int>(m_averageSlots);
    m_fraction = m_averageSlots - m_wholeSlots;
    m_slotLag = -m_fraction;
    m_started = true;
    return 1;
}

// Reads 2304 values, left and right alternating, so the caller must supply a full frame. Returns
// 2304 when the frame is coded and accepted, 0 when not started or when the sink refuses it.
int CAudioLayer2Encoder::EncodeAudioFrame(const int16_t* interleaved)
{
    if (!m_started)
        return 0;
    for (int i = 0; i < kSamplesPerFrame; ++i)
    {
        m_input[0][i] = interleaved[2 * i];
        m_input[1][i] = interleaved[2 * i + 1];
    }
    // Time in 27 MHz ticks, delayed by one video frame. At 48000 Hz and 25 pictures a second the
    // first frame gets 1080000 and the second 1728000, 24 ms later. Computing it from the frame
    // counter keeps rounding errors from adding up.
    const double presentTime = (kSamplesPerFrame * static_cast<double>(m_frameCounter)) /
                                   (m_config.sampleRate * 0.001) * 27000.0 +
                               (1.0 / m_config.videoFrameRate) * 27000000.0;
    ++m_frameCounter;

    m_extraSlot = 0;
    if (m_fraction != 0)
    {
        // The lag decides which frames carry one extra byte so that the average rate holds. With
        // the fraction 0.94 it starts at -0.94 and rises by 0.06 per padded frame: fifteen frames
        // take 627 bytes, the sixteenth 626.
        if (m_slotLag > m_fraction - 1.0)
        {
            m_slotLag -= m_fraction;
        }
        else
        {
            m_extraSlot = 1;
            m_slotLag += 1.0 - m_fraction;
        }
    }
    m_header.padding = m_extraSlot;
    m_bitsAvailable = (m_wholeSlots + m_extraSlot) * 8;

    const int16_t* read[2] = {m_input[0], m_input[1]};
    // Three parts of 12 blocks with 32 samples each make up the 1152 samples of a channel.
    for (int part = 0; part < 3; ++part)
        for (int block = 0; block < 12; ++block)
            for (int ch = 0; ch < 2; ++ch)
            {
                m_coder.AnalyseBlock(read[ch], m_subbands[ch][part][block], ch);
            }
    CSubbandCoder::ComputeScaleFactors(m_subbands, m_scaleIndices, 2, m_layout.subbandLimit);
    for (int ch = 0; ch < 2; ++ch)
        m_model.RunPsychoacousticModel2(m_input[ch], m_modelHistory[ch], ch, 2, m_smr[ch], m_config.sampleRate);
    CSubbandCoder::SelectScaleFactorSharing(m_scaleIndices, m_selection, m_layout);
    int bits = m_bitsAvailable;
    // Needs the model's ratios and the scale factor sharing, since shared factors cost fewer bits.
    // What is left of the budget becomes m_fillBits, which PackFrame writes as zeros to reach the
    // exact frame length.
    CSubbandCoder::AllocateBits(m_smr, m_selection, m_allocation, bits, m_layout, m_crcBits);
    m_fillBits = bits;
    CSubbandCoder::QuantiseSubbandSamples(m_scaleIndices, m_subbands, m_allocation, m_codes, m_layout);
    PackFrame();
    m_bits.Flush();

    const double frameBits = m_bits.BitCount() - m_bitsWritten;
    m_bitsWritten += frameBits;
    m_lastFrameBits = static_cast<unsigned>(frameBits);
    const int frameBytes = static_cast<int>((m_lastFrameBits + 7) / 8);
    if (!m_sink)
        return 2304;
    return m_sink->QueueAudioUnit(frameBytes, presentTime) ? 2304 : 0;
}

// Covers the header's last 16 bits, the allocations and the sharing codes, but not the scale
// factors or samples. Any change to these fields in PackFrame must be mirrored here.
unsigned CAudioLayer2Encoder::FrameCrc() const
{
    SCrc crc;
    const SAudioFrameHeader& h = m_header;
    crc.Feed(static_cast<unsigned>(h.bitRateIndex), 4);
    crc.Feed(static_cast<unsigned>(h.samplingIndex), 2);
    crc.Feed(static_cast<unsigned>(h.padding), 1);
    crc.Feed(static_cast<unsigned>(h.privateBit), 1);
    crc.Feed(static_cast<unsigned>(h.mode), 2);
    crc.Feed(static_cast<unsigned>(h.modeExtension), 2);
    crc.Feed(static_cast<unsigned>(h.copyright), 1);
    crc.Feed(static_cast<unsigned>(h.original), 1);
    crc.Feed(static_cast<unsigned>(h.emphasis), 2);
    for (int sb = 0; sb < m_layout.subbandLimit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            crc.Feed(m_allocation[ch][sb], m_layout.table->bits[sb]);
    for (int sb = 0; sb < m_layout.subbandLimit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            if (m_allocation[ch][sb])
                crc.Feed(m_selection[ch][sb], 2);
    return crc.value;
}

void CAudioLayer2Encoder::PackFrame()
{
    const SAudioFrameHeader& h = m_header;
    CFieldPacker bits(m_bits);
    bits.Put(0xFFF, 12);
    bits.Put(static_cast<unsigned>(h.version), 1);
    bits.Put(static_cast<unsigned>(4 - h.layer), 2);
    // The stream's bit is inverted: 0 announces that a checksum follows the header.
    bits.Put(static_cast<unsigned>(1 - h.errorProtection), 1);
    bits.Put(static_cast<unsigned>(h.bitRateIndex), 4);
    bits.Put(static_cast<unsigned>(h.samplingIndex), 2);
    bits.Put(static_cast<unsigned>(h.padding), 1);
    bits.Put(static_cast<unsigned>(h.privateBit), 1);
    bits.Put(static_cast<unsigned>(h.mode), 2);
    bits.Put(static_cast<unsigned>(h.modeExtension), 2);
    bits.Put(static_cast<unsigned>(h.copyright), 1);
    bits.Put(static_cast<unsigned>(h.original), 1);
    bits.Put(static_cast<unsigned>(h.emphasis), 2);
    // The checksum precedes the fields it protects, so it is computed from the members, which must
    // be final by now.
    if (h.errorProtection)
        bits.Put(FrameCrc(), 16);

    const int limit = m_layout.subbandLimit;
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            bits.Put(m_allocation[ch][sb], m_layout.table->bits[sb]);
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            if (m_allocation[ch][sb])
                bits.Put(m_selection[ch][sb], 2);
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
        {
            // A pair without allocation has no sharing code, scale factors or samples in the
            // stream; the decoder knows this from the zero allocation.
            if (!m_allocation[ch][sb])
                continue;
            const unsigned* idx[3] = {&m_scaleIndices[ch][0][sb], &m_scaleIndices[ch][1][sb], &m_scaleIndices[ch][2][sb]};
            switch (m_selection[ch][sb])
            {
            case 0:
                bits.Put(*idx[0], 6);
                bits.Put(*idx[1], 6);
                bits.Put(*idx[2], 6);
                break;
            // Codes 1 and 3 both send two factors: in 1 the first serves parts 0 and 1, in 3 the
            // last serves parts 1 and 2. Code 2 sends one for all three parts.
            case 1:
            case 3:
                bits.Put(*idx[0], 6);
                bits.Put(*idx[2], 6);
                break;
            default:
                bits.Put(*idx[0], 6);
                break;
            }
        }
    // The coded pairs' quantisers, looked up once for the frame's twelve granules.
    struct SCoded
    {
        int sb, ch;
        SAllocEntry e;
    } coded[64];
    int codedCount = 0;
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            if (const unsigned a = m_allocation[ch][sb])
                coded[codedCount++] = {sb, ch, CSubbandCoder::Entry(m_layout, sb, static_cast<int>(a))};
    for (int part = 0; part < 3; ++part)
        for (int block = 0; block < 12; block += 3)
            for (int i = 0; i < codedCount; ++i)
            {
                const int sb = coded[i].sb, ch = coded[i].ch;
                const SAllocEntry& e = coded[i].e;
                const unsigned* s = &m_codes[ch][part][block][sb];
                const unsigned s0 = s[0], s1 = m_codes[ch][part][block + 1][sb], s2 = m_codes[ch][part][block + 2][sb];
                if (e.group == 1)
                {
                    const unsigned steps = static_cast<unsigned>(e.steps);
                    // Three samples become one number in base steps, the first as lowest digit.
                    // With 3 steps, the codes 2, 1, 0 give 2 + 3 * (1 + 3 * 0) = 5; the 27
                    // combinations fit 5 bits where separate codes would take 6.
                    bits.Put(s0 + steps * (s1 + steps * s2), e.width);
                }
                else
                {
                    bits.Put(s0, e.width);
                    bits.Put(s1, e.width);
                    bits.Put(s2, e.width);
                }
            }
    // Put takes at most 32 bits, so 70 fill bits go out as 32, 32 and 6.
    for (int rest = m_fillBits; rest > 0; rest -= 32)
        bits.Put(0, rest < 32 ? rest : 32);
}
