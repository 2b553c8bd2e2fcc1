// Program-stream demultiplexer (ISO/IEC 11172-1, ISO/IEC 13818-1 program streams as DVD, VCD and
// SVCD authoring writes them). Laid out as the bytes arrive: blocks, packets, then the clients.
#include "Main/media/demux/MpegDemuxer.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"
#include "Main/media/audio/Ac3Tables.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/demux/MpegErrors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kPrivateStream1 = 0x000001BD;
constexpr uint32_t kPrivateStream2 = 0x000001BF;
constexpr uint32_t kAudioStream0 = 0x000001C0;
constexpr uint32_t kAudioStreamLast = 0x000001DF;
constexpr uint32_t kVideoStream0 = 0x000001E0;

// The most PCM bytes one byte of compressed audio can become: MPEG-2 layer II at 8 kbit/s and
// 16 kHz spends 36 bytes on 1152 stereo samples (64 samples, 128 bytes, per byte). The decoder may
// hold bytes over from earlier payloads: an AC-3 frame, or MPEG audio up to its longest frame
// (1729 bytes, layer II at 384 kbit/s and 32 kHz, padded) and the header after it, waiting to be
// confirmed.
constexpr int kMaxPcmBytesPerByte = 128;
constexpr int kMaxHeldBytes = 1729 + 4;

// MPEG audio bit rates in kbit/s: [ID][layer - 1][bitrate_index].
constexpr int kAudioBitRates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};

// The kind of audio a stream id names (the type codes of GetAudioInfo); 0 for the rest of private
// stream 1 (DTS, subpictures).
int AudioTypeOfId(int id)
{
    if (id >= 0x80 && id <= 0x87)
        return 1;
    if (id >= 0xC0 && id <= 0xDF)
        return 2;
    if (id >= 0xA0 && id <= 0xA7)
        return 3;
    return 0;
}

// The program's byte stream as the demultiplexer's input; reads larger than an int are split.
class CByteStreamInput : public IMpegInput
{
public:
    explicit CByteStreamInput(CByteStream* stream)
        : m_stream(stream)
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        int n = m_stream->Read(buffer, static_cast<int>(std::min<int64_t>(count, 1 << 30)));
        return n < 0 ? 0 : n;
    }
    int64_t Seek(int64_t position) override { return m_stream->Seek(position, 0); }
    int64_t Tell() override { return m_stream->Tell(); }
    int64_t GetSize() override { return m_stream->GetSize(); }

private:
    CByteStream* m_stream;
};

} // namespace

CMpegDemuxer::CMpegDemuxer(CByteStream* stream)
    : m_streamInput(stream ? std::make_unique<CByteStreamInput>(stream) : nullptr)
    , m_input(m_streamInput.get())
    , m_block(kBlockSize, 0)
{
    Start();
}

CMpegDemuxer::CMpegDemuxer(IMpegInput* input)
    : m_input(input)
    , m_block(kBlockSize, 0)
{
    Start();
}

void CMpegDemuxer::Start()
{
    if (!m_input)
        ThrowMpegInternalError();
    // Nothing read yet: the used-up block ends where the input stands.
    m_blockPosition = m_input->Tell() - kBlockSize;
    m_payloadEnd = m_blockPosition + kBlockSize;
}

CMpegDemuxer::~CMpegDemuxer() = default;

// ---- Blocks -----------------------------------------------------------------------------------

void CMpegDemuxer::ReadBlock()
{
    int64_t position = m_input->Tell();
    int64_t n = m_input->Read(m_block.data(), kBlockSize);
    if (n <= 0)
        ThrowMpegFileEnd();
    if (n > kBlockSize)
        ThrowMpegInternalError();
    m_blockPosition = position;
    m_blockFill = n;
    if (n < kBlockSize) {
        // Sequence end codes after the data make every video parser stop before the bytes run out.
        size_t aligned = (static_cast<size_t>(n) + 3) & ~size_t(3);
        std::fill(m_block.begin() + n, m_block.begin() + static_cast<ptrdiff_t>(aligned), 0);
        for (size_t i = aligned; i + 4 <= kBlockSize; i += 4) {
            m_block[i] = 0;
            m_block[i + 1] = 0;
            m_block[i + 2] = 1;
            m_block[i + 3] = 0xB7;
        }
    }
    m_pos = 0;
}

uint8_t CMpegDemuxer::ReadByte()
{
    if (m_pos >= kBlockSize)
        ReadBlock();
    return m_block[m_pos++];
}

uint8_t CMpegDemuxer::PeekByte()
{
    if (m_pos >= kBlockSize)
        ReadBlock();
    return m_block[m_pos];
}

uint16_t CMpegDemuxer::ReadUInt16()
{
    uint16_t high = ReadByte();
    return static_cast<uint16_t>((high << 8) | ReadByte());
}

uint32_t CMpegDemuxer::ReadUInt32()
{
    if (m_pos + 4 <= kBlockSize && (!m_packetMode || Tell() + 4 <= m_payloadEnd)) {
        const uint8_t* p = m_block.data() + m_pos;
        m_pos += 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_packetMode) {
            if (m_videoPaddingLeft > 0) {
                // After the last video packet, sequence end codes, as at the end of an elementary
                // stream, so that the video parsers stop cleanly before the data is exhausted.
                static constexpr uint8_t kEnd[4] = {0x00, 0x00, 0x01, 0xB7};
                value = (value << 8) | kEnd[(kBlockSize - m_videoPaddingLeft--) & 3];
                continue;
            }
            if (m_videoPaddingLeft == 0 && m_videoEnded)
                ThrowMpegFileEnd();
            try {
                while (Tell() >= m_payloadEnd)
                    NextVideoPacket();
            } catch (...) {
                if (m_videoEnded || m_input->Tell() < m_input->GetSize())
                    throw;
                m_videoEnded = true;
                m_videoPaddingLeft = kBlockSize - 1;
                value = (value << 8) | 0x00;
                continue;
            }
        }
        value = (value << 8) | ReadByte();
    }
    return value;
}

void CMpegDemuxer::SkipBytes(int64_t count)
{
    while (count > 0) {
        if (m_pos >= kBlockSize)
            ReadBlock();
        int64_t step = std::min<int64_t>(count, kBlockSize - m_pos);
        m_pos += static_cast<int>(step);
        count -= step;
    }
}

// ---- Packets ----------------------------------------------------------------------------------

bool CMpegDemuxer::ParseMpeg1Stuffing(int* consumed)
{
    // The MPEG-1 packet header after the length: stuffing, an optional STD buffer field, then the
    // time stamps. False for a form the standard does not have.
    int length = m_packetLength;
    uint8_t b = ReadByte();
    ++*consumed;
    int stuffing = 0;
    while (b == 0xFF && *consumed < length && stuffing++ < 16) {
        b = ReadByte();
        ++*consumed;
    }
    if ((b & 0xC0) == 0x40) {
        ReadByte();
        b = ReadByte();
        *consumed += 2;
    }
    if ((b & 0xF0) == 0x20) {
        m_packetPts = ReadStamp(b);
        *consumed += 4;
    } else if ((b & 0xF0) == 0x30) {
        m_packetPts = ReadStamp(b);
        SkipBytes(5);
        *consumed += 9;
    } else if (b != 0x0F) {
        return false;
    }
    return *consumed <= length;
}

int64_t CMpegDemuxer::ReadStamp(uint8_t first)
{
    const int64_t b1 = ReadByte(), b2 = ReadByte(), b3 = ReadByte(), b4 = ReadByte();
    return (int64_t{(first >> 1) & 7} << 30) | (b1 << 22) | ((b2 >> 1) << 15) | (b3 << 7) | (b4 >> 1);
}

int CMpegDemuxer::SkipMpeg2Header(int length, int* consumed)
{
    ReadByte();
    const int flags = ReadByte();
    const int headerLength = ReadByte();
    *consumed = 3;
    if (headerLength > length - 3)
        return -1;
    int skip = headerLength;
    if ((flags & 0x80) && headerLength >= 5) {
        m_packetPts = ReadStamp(ReadByte());
        skip -= 5;
    }
    SkipBytes(skip);
    *consumed += headerLength;
    return headerLength;
}

int CMpegDemuxer::ScanPackets()
{
    for (;;) {
        m_packetLength = 0;
        uint32_t window = 0xFFFFFFFF;
        do {
            window = (window << 8) | ReadByte();
        } while ((window & 0xFFFFFF00) != 0x00000100);
        const int64_t codePosition = Tell() - 4;
        const uint32_t code = window;

        if (code <= 0x000001B9)
            continue; // video start codes met outside a packet, program end
        if (code == kPackStart) {
            SkipBytes(8);
            continue;
        }
        if (code == kPrivateStream1 || (code >= kAudioStream0 && code <= kAudioStreamLast)) {
            const int kind = code == kPrivateStream1 ? 1 : 2;
            m_pendingId = static_cast<int>(code & 0xFF);
            if (m_skipAudio) {
                SkipBytes(ReadUInt16());
                continue;
            }
            // Also in audio-only decoding, which may start from a video position behind audio
            // decoded ahead: a packet is decoded once.
            if (m_audioProbe || codePosition > m_furthestAudio) {
                m_pendingKind = kind;
                m_pendingPosition = codePosition;
                return 1;
            }
            SkipBytes(ReadUInt16()); // decoded already
            continue;
        }
        if (code == kPrivateStream2) {
            m_navigationSeen = true;
            SkipBytes(ReadUInt16());
            continue;
        }
        if (code == kVideoStream0) {
            m_videoPacketPosition = codePosition;
            m_packetPts = -1;
            const int length = ReadUInt16();
            if (length > kMaxPacketLength)
                continue; // not trusted: scanning resumes inside it
            m_packetLength = length;
            const int64_t packetEnd = codePosition + 6 + length;
            int consumed = 0;
            bool good;
            if (length < 1) {
                good = false;
            } else if ((PeekByte() & 0xC0) == 0x80) {
                good = length >= 3 && SkipMpeg2Header(length, &consumed) >= 0;
            } else {
                good = ParseMpeg1Stuffing(&consumed);
            }
            if (!good) {
                // A header that does not fit its packet: the packet is passed over.
                if (consumed < length)
                    SkipBytes(length - consumed);
                continue;
            }
            m_videoPayloadStart = Tell();
            m_videoPacketEnd = packetEnd;
            m_payloadEnd = packetEnd;
            return 0;
        }
        // System header, stream map, padding, other streams: passed over by their length.
        SkipBytes(ReadUInt16());
    }
}

int CMpegDemuxer::NextVideoPacket()
{
    for (;;) {
        if (ScanPackets() == 0)
            return 1;
        int payload = ParseAudioPacket(m_pendingPosition);
        if (payload > 0)
            DecodeAudio(payload);
    }
}

int CMpegDemuxer::ParseAudioPacket(int64_t startPosition)
{
    m_packetPts = -1;
    const int length = ReadUInt16();
    m_packetLength = length;
    if (length > kMaxPacketLength)
        return 0; // not entered; the scan resumes inside it
    int consumed = 0;
    auto skipRest = [&]() {
        if (consumed < length)
            SkipBytes(length - consumed);
        return 0;
    };

    // The packet header; private stream 1 names its stream in the first payload byte.
    int id = m_pendingId;
    if (m_pendingKind == 1) {
        if (length < 4 || SkipMpeg2Header(length - 1, &consumed) < 0)
            return skipRest();
        id = ReadByte();
        ++consumed;
    } else {
        if (length < 1)
            return 0;
        if ((PeekByte() & 0xC0) == 0x80) {
            if (length < 3 || SkipMpeg2Header(length, &consumed) < 0)
                return skipRest();
        } else if (!ParseMpeg1Stuffing(&consumed)) {
            return skipRest();
        }
    }
    const int type = AudioTypeOfId(id);
    if (!type)
        return skipRest(); // DTS, subpictures and the like
    if (m_listed ? std::any_of(m_listed->begin(), m_listed->end(), [&](const auto& s) { return s.id == id; })
                 : m_audioStream != 0 && id != m_audioStream)
        return skipRest();

    // What stands before the samples: AC-3 and LPCM carry a frame count and the first access
    // unit's position, LPCM then its format.
    int lpcmBits = 0, lpcmChannels = 0, lpcmRate = 0, lpcmFirstUnit = 0;
    if (type == 1) {
        if (length - consumed < 3)
            return skipRest();
        SkipBytes(3);
        consumed += 3;
    } else if (type == 3) {
        if (length - consumed < 6)
            return skipRest();
        ReadByte(); // frame count
        lpcmFirstUnit = ReadUInt16();
        ReadByte(); // emphasis, mute, frame number
        const int h = ReadByte();
        ReadByte(); // dynamic range
        consumed += 6;
        static constexpr int kLpcmBits[4] = {16, 20, 24, 0};
        static constexpr int kLpcmRates[4] = {48000, 96000, 44100, 32000};
        lpcmBits = kLpcmBits[h >> 6];
        lpcmChannels = (h & 7) + 1;
        lpcmRate = kLpcmRates[(h >> 4) & 3];
        // Mono and stereo of every depth are converted; more channels are listed, not garbled, and
        // the stream played by default is one that sounds.
        if ((lpcmBits == 0 || lpcmChannels > 2) && !m_listed && m_audioStream == 0)
            return skipRest();
    }

    if (m_audioProbe) {
        m_probed = SMpegAudioStream{};
        m_probed.id = id;
        m_probed.type = type;
        if (type == 3) {
            m_probed.rate = lpcmRate;
            m_probed.channels = lpcmChannels;
            m_probed.bits = lpcmBits;
            m_probed.decodable = lpcmBits != 0 && lpcmChannels <= 2;
            m_probeDone = true;
            return skipRest();
        }
        const int payload = length - consumed;
        consumed = length;
        m_probeDone = ProbeAudioPayload(payload);
        return 0;
    }
    if (m_audioStream == 0)
        m_audioStream = id;
    if (type == 3) {
        if (lpcmBits == 0 || lpcmChannels > 2)
            return skipRest();
        m_lpcmBits = lpcmBits;
        m_lpcmChannels = lpcmChannels;
        m_lpcmFirstUnit = lpcmFirstUnit;
    }
    m_lastAudioLength = length;
    m_pendingPosition = startPosition;
    m_audioPacketPts = m_packetPts;
    return length - consumed;
}

bool CMpegDemuxer::ProbeAudioPayload(int payload)
{
    m_scratch.resize(static_cast<size_t>(payload));
    for (auto& b : m_scratch)
        b = ReadByte();
    const std::vector<uint8_t>& bytes = m_scratch;
    if (m_probed.type == 1) {
        // AC-3 synchronisation information and the start of the bit stream information (A/52
        // 5.4.1, 5.4.2): sync word, CRC, fscod and frmsizecod, bsid and bsmod, then acmod, the mix
        // levels and surround flag it implies, and lfeon.
        for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
            if (bytes[i] != 0x0B || bytes[i + 1] != 0x77)
                continue;
            const int fscod = bytes[i + 4] >> 6, frmsizecod = bytes[i + 4] & 63, bsid = bytes[i + 5] >> 3;
            if (fscod == 3 || frmsizecod >= 38 || bsid > 10)
                continue;
            const int bsi = (bytes[i + 6] << 8) | bytes[i + 7];
            const int acmod = bsi >> 13;
            int lfeBit = 12;
            if ((acmod & 1) && acmod != 1)
                lfeBit -= 2; // cmixlev
            if (acmod & 4)
                lfeBit -= 2; // surmixlev
            if (acmod == 2)
                lfeBit -= 2; // dsurmod
            m_probed.rate = static_cast<int>(Ac3Tables::kSamplingRates[fscod]);
            m_probed.bitRate = Ac3Tables::kBitRates[frmsizecod >> 1];
            m_probed.channels = Ac3Tables::kFullBandwidthChannels[acmod] + ((bsi >> lfeBit) & 1);
            m_probed.decodable = true;
            return true;
        }
        return false;
    }
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        uint32_t h = (uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) | (uint32_t(bytes[i + 2]) << 8)
                     | bytes[i + 3];
        int layerBits = (h >> 17) & 3, bitrateIndex = (h >> 12) & 15, frequency = (h >> 10) & 3;
        if ((h >> 20) != 0xFFF || layerBits == 0 || bitrateIndex == 15 || frequency == 3)
            continue;
        static constexpr int kRates[3] = {44100, 48000, 32000};
        const int mpegId = (h >> 19) & 1;
        m_probed.rate = mpegId ? kRates[frequency] : kRates[frequency] / 2;
        m_probed.layer = 4 - layerBits;
        m_probed.bitRate = kAudioBitRates[mpegId][m_probed.layer - 1][bitrateIndex];
        m_probed.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
        m_probed.decodable = m_probed.layer != 3; // the decoder passes layer III frames over
        return true;
    }
    return false;
}

void CMpegDemuxer::DecodeAudio(int payload)
{
    m_scratch.resize(static_cast<size_t>(payload));
    for (auto& b : m_scratch)
        b = ReadByte();
    if (m_capacity <= 0)
        return; // no output set up: the audio is not wanted
    if (m_available >= m_capacity) {
        // Full: the packet stays undecoded and unmarked, so the next decode ahead finds it again;
        // nothing buffered is thrown away.
        m_bufferFull = true;
        return;
    }
    // A packet's stamp is for the first frame that starts in it, and the decoder's first frame
    // after a reset is the first that starts in what it was fed; it may come out only with a later
    // payload (a frame is whole, or confirmed by the next header, in the packet after), whose stamp
    // is for a later frame.
    if (m_pcmStampPending && m_pcmFirstPts < 0 && m_available == 0)
        m_pcmFirstPts = m_audioPacketPts;
    int produced = 0; // samples
    const int type = AudioTypeOfId(m_audioStream);
    if (type == 3) {
        m_lpcm.Unpack(m_scratch, m_lpcmBits, m_lpcmChannels, m_lpcmFirstUnit, &m_pcm);
        produced = static_cast<int>(m_pcm.size()) - m_available;
    } else {
        if (!m_audioDecoder)
            m_audioDecoder = std::make_unique<CMpegAudioDecoder>(type == 1 ? CMpegAudioDecoder::kAc3
                                                                            : CMpegAudioDecoder::kMpegAudio);
        // Room for everything this payload can give, so that the decoder never drops a frame.
        const int room = (payload + kMaxHeldBytes) * kMaxPcmBytesPerByte;
        m_pcm.resize(static_cast<size_t>(m_available) + room / 2);
        int written = m_audioDecoder->Decode(m_scratch.data(), payload,
                                             reinterpret_cast<uint8_t*>(m_pcm.data() + m_available), room);
        produced = std::clamp(written, 0, room) / 2;
    }
    // After a reset the decoder starts with the first frame that starts in this payload: the one
    // the packet's stamp is for.
    if (m_pcmStampPending && produced > 0) {
        m_pcmStampPending = false;
        m_pcmStamp = m_available == 0 ? m_pcmFirstPts : -1;
        m_pcmTaken = 0;
    }
    m_available += produced;
    m_pcm.resize(static_cast<size_t>(m_available));
    m_furthestAudio = std::max(m_furthestAudio, m_pendingPosition);
}

// ---- Audio clients ----------------------------------------------------------------------------

void CMpegDemuxer::SetAudioOutput(int portionSamples, int second)
{
    const int64_t capacity = 40LL * portionSamples * second;
    if (portionSamples <= 0 || second <= 0 || capacity > (1 << 26))
        ThrowMpegInternalError();
    m_pcmStampPending = true;
    m_pcmStamp = -1;
    m_pcmFirstPts = -1;
    m_pcmTaken = 0;
    m_portion = portionSamples;
    m_capacity = static_cast<int>(capacity);
    m_pcm.clear();
    m_pcm.reserve(static_cast<size_t>(capacity));
    m_available = 0;
}

CMpegDemuxer::SReadState CMpegDemuxer::SaveReadState() const
{
    return {m_blockPosition, m_pos,           m_payloadEnd,  m_videoPacketPosition, m_videoPayloadStart,
            m_videoPacketEnd, m_videoEnded, m_videoPaddingLeft};
}

void CMpegDemuxer::RestoreReadState(const SReadState& state)
{
    if (m_blockPosition != state.blockPosition) {
        if (state.blockPosition >= 0) {
            m_input->Seek(state.blockPosition);
            ReadBlock();
        } else {
            // Nothing had been read: the first block is still to come.
            m_input->Seek(state.blockPosition + kBlockSize);
            std::fill(m_block.begin(), m_block.end(), 0);
            m_blockPosition = state.blockPosition;
        }
    }
    m_pos = state.pos;
    m_payloadEnd = state.payloadEnd;
    m_videoPacketPosition = state.videoPacket;
    m_videoPayloadStart = state.payloadStart;
    m_videoPacketEnd = state.packetEnd;
    m_videoEnded = state.videoEnded;
    m_videoPaddingLeft = state.paddingLeft;
}

void CMpegDemuxer::DecodeAudioAhead()
{
    const SReadState saved = SaveReadState();
    m_bufferFull = false;
    auto restore = [&]() {
        if (!m_audioOnly)
            RestoreReadState(saved);
    };
    try {
        for (;;) {
            if (ScanPackets() == 0) {
                SkipBytes(m_payloadEnd - Tell());
                continue;
            }
            int payload = ParseAudioPacket(m_pendingPosition);
            if (m_audioProbe) {
                if (m_probeDone)
                    break;
                continue;
            }
            if (payload > 0)
                DecodeAudio(payload);
            if (m_available > m_portion || m_bufferFull)
                break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

int CMpegDemuxer::TakePcm(int16_t* destination)
{
    if (m_portion <= 0 || m_available < m_portion || !destination)
        return -1;
    std::copy(m_pcm.begin(), m_pcm.begin() + m_portion, destination);
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + m_portion);
    m_available -= m_portion;
    m_pcmTaken += m_portion;
    return 0;
}

int CMpegDemuxer::TakeLastPcm(int16_t* destination)
{
    if (m_portion <= 0 || m_available <= 0 || !destination)
        return -1;
    const int n = std::min(m_available, m_portion);
    std::copy(m_pcm.begin(), m_pcm.begin() + n, destination);
    std::fill(destination + n, destination + m_portion, int16_t(0));
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + n);
    m_available -= n;
    m_pcmTaken += n;
    return 0;
}

int CMpegDemuxer::DropPcm(int samples)
{
    const int n = std::clamp(samples, 0, m_available);
    m_pcm.erase(m_pcm.begin(), m_pcm.begin() + n);
    m_available -= n;
    m_pcmTaken += n;
    return n;
}

void CMpegDemuxer::InsertSilence(int samples)
{
    if (samples <= 0)
        return;
    m_pcm.insert(m_pcm.begin(), static_cast<size_t>(samples), int16_t(0));
    m_available += samples;
    m_pcmTaken -= samples;
}

int CMpegDemuxer::IsAudioShort() const
{
    if (m_available < m_portion)
        return 1;
    return Tell() > m_furthestAudio + m_lastAudioLength + 6144 ? 0 : 1;
}

void CMpegDemuxer::RestampAudio()
{
    const int64_t furthest = m_furthestAudio;
    ResetAudio();
    m_furthestAudio = furthest;
}

void CMpegDemuxer::ResetAudio()
{
    m_pcmStampPending = true;
    m_pcmStamp = -1;
    m_pcmFirstPts = -1;
    m_pcmTaken = 0;
    m_available = 0;
    m_lpcm.Reset();
    m_pcm.clear();
    m_furthestAudio = -1;
    if (m_audioDecoder)
        m_audioDecoder->Reset();
}

int CMpegDemuxer::GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels)
{
    int result = -1;
    *type = 0;
    try {
        SeekFile(0);
        m_skipAudio = false;
        m_audioProbe = true;
        m_probeDone = false;
        try {
            DecodeAudioAhead();
        } catch (...) {
            // The end of the file without an audio packet: no audio.
        }
        if (m_probeDone && (m_probed.type != 3 || m_probed.decodable)) {
            *type = m_probed.type;
            *rate = m_probed.rate;
            *layer = m_probed.layer;
            *bitRate = m_probed.type == 3 ? m_probed.bits : m_probed.type == 2 ? m_probed.bitRate : 0;
            *channels = m_probed.type == 1 ? 2 : m_probed.channels;
            if (m_audioStream == 0)
                m_audioStream = m_probed.id;
            result = 0;
        }
        // Back to the start for the video: in a program stream its payload only.
        SetPosition(0);
    } catch (...) {
        result = -1;
    }
    m_audioProbe = false;
    m_skipAudio = true;
    return result;
}

void CMpegDemuxer::ListAudioStreams(std::vector<SMpegAudioStream>* streams)
{
    streams->clear();
    if (!m_packetMode)
        return;
    const SReadState saved = SaveReadState();
    const bool skipAudio = m_skipAudio, probe = m_audioProbe, probeDone = m_probeDone;
    m_listed = streams;
    m_skipAudio = false;
    m_audioProbe = true;
    try {
        SeekFile(0);
        while (Tell() < kAudioListBytes) {
            if (ScanPackets() == 0) {
                SkipBytes(m_payloadEnd - Tell());
                continue;
            }
            m_probeDone = false;
            ParseAudioPacket(m_pendingPosition);
            if (m_probeDone)
                streams->push_back(m_probed);
        }
    } catch (...) {
        // The end of the file: the streams found stand.
    }
    m_listed = nullptr;
    m_skipAudio = skipAudio;
    m_audioProbe = probe;
    m_probeDone = probeDone;
    RestoreReadState(saved);
}

void CMpegDemuxer::SelectAudioStream(int id)
{
    if (id == m_audioStream)
        return;
    m_audioStream = id;
    m_audioDecoder.reset(); // the new stream may need the other kind
    ResetAudio();
}

// ---- Repositioning ----------------------------------------------------------------------------

bool CMpegDemuxer::Seek(int64_t position, bool resetPayloadEnd, int64_t limit)
{
    try {
        const int64_t size = InputSize();
        if (position < 0 || position >= size)
            return false;
        m_videoEnded = false;
        m_videoPaddingLeft = 0;
        if (position < m_blockPosition) {
            int64_t start = position > kBlockSize ? position - kBlockSize : 0;
            m_input->Seek(start);
            ReadBlock();
            m_pos = static_cast<int>(position - start);
        } else if (position < m_blockPosition + kBlockSize) {
            m_pos = static_cast<int>(position - m_blockPosition);
        } else {
            m_input->Seek(position);
            ReadBlock();
        }
        if (limit > 0 && limit >= m_blockPosition && limit <= m_blockPosition + kBlockSize)
            m_payloadEnd = limit;
        if (resetPayloadEnd)
            m_payloadEnd = m_blockPosition + kBlockSize;
        return true;
    } catch (...) {
        return false;
    }
}

void CMpegDemuxer::SeekFile(int64_t position)
{
    m_videoEnded = false;
    m_videoPaddingLeft = 0;
    if (m_input->Seek(position) < 0)
        ThrowMpegFileEnd();
    ReadBlock();
    m_payloadEnd = m_blockPosition + kBlockSize;
}

bool CMpegDemuxer::FirstVideoStamp(int64_t* stamp, int* temporalReference)
{
    // Read raw, packet by packet, apart from the blocks (the caller repositions afterwards).
    constexpr int64_t kLookBytes = 1 << 20;
    const int64_t size = std::min(InputSize(), kLookBytes);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (bytes.empty() || m_input->Seek(0) != 0 || m_input->Read(bytes.data(), size) != size)
        return false;
    const auto at = [&](size_t i) -> uint32_t { return i < bytes.size() ? bytes[i] : 0; };
    size_t i = 0;
    while (i + 6 <= bytes.size()) {
        if (at(i) != 0 || at(i + 1) != 0 || at(i + 2) != 1) {
            ++i; // not on a start code: look for the next one
            continue;
        }
        const uint32_t code = at(i + 3);
        if (code == 0xBA) {
            // Pack header: MPEG-2 (its stuffing length in the last byte) or MPEG-1.
            i += (at(i + 4) & 0xC0) == 0x40 ? 14 + (at(i + 13) & 7) : 12;
            continue;
        }
        if (code < 0xBB) {
            i += 4;
            continue;
        }
        const size_t end = i + 6 + ((at(i + 4) << 8) | at(i + 5));
        if (code == 0xE0) {
            size_t h = i + 6;
            int64_t pts = -1;
            if ((at(h) & 0xC0) == 0x80) {
                if ((at(h + 1) & 0x80) && at(h + 2) >= 5)
                    pts = (int64_t{(at(h + 3) >> 1) & 7} << 30) | (int64_t{at(h + 4)} << 22) |
                          (int64_t{at(h + 5) >> 1} << 15) | (int64_t{at(h + 6)} << 7) | (at(h + 7) >> 1);
                h += 3 + at(h + 2);
            } else {
                while (at(h) == 0xFF && h < end)
                    ++h;
                if ((at(h) & 0xC0) == 0x40)
                    h += 2;
                if ((at(h) & 0xE0) == 0x20)
                    pts = (int64_t{(at(h) >> 1) & 7} << 30) | (int64_t{at(h + 1)} << 22) |
                          (int64_t{at(h + 2) >> 1} << 15) | (int64_t{at(h + 3)} << 7) | (at(h + 4) >> 1);
                h += (at(h) & 0xF0) == 0x30 ? 10 : (at(h) & 0xF0) == 0x20 ? 5 : 1;
            }
            // The stamp is the picture's that starts first in the packet.
            for (size_t k = h; pts >= 0 && k + 5 < std::min(end, bytes.size()); ++k)
                if (at(k) == 0 && at(k + 1) == 0 && at(k + 2) == 1 && at(k + 3) == 0) {
                    *stamp = pts;
                    *temporalReference = static_cast<int>((at(k + 4) << 2) | (at(k + 5) >> 6));
                    return true;
                }
        }
        i = std::max(end, i + 4);
    }
    return false;
}

void CMpegDemuxer::SetPosition(int64_t position)
{
    SeekFile(position);
    if (m_packetMode)
        m_payloadEnd = Tell(); // the next video byte comes from the next video packet
}

void CMpegDemuxer::Restart(int offset)
{
    if (offset < 0) {
        m_pos = kBlockSize;
        m_payloadEnd = Tell();
        return;
    }
    m_pos = std::min(offset, kBlockSize);
    m_payloadEnd = m_blockPosition + kBlockSize;
}

int CMpegDemuxer::FindStartCode(uint32_t code, uint32_t carried)
{
    uint32_t window = carried & 0xFFFFFF;
    for (;;) {
        if (m_pos >= kBlockSize)
            ReadBlock();
        if (m_packetMode) {
            while (Tell() >= m_payloadEnd)
                NextVideoPacket();
        }
        int64_t limit = kBlockSize;
        if (m_packetMode)
            limit = std::min<int64_t>(limit, m_payloadEnd - m_blockPosition);
        const uint8_t* p = m_block.data();
        int i = m_pos;
        for (; i < limit; ++i) {
            window = (window << 8) | p[i];
            if (window == code) {
                m_pos = i + 1;
                return 1;
            }
        }
        m_pos = i;
    }
}

// ---- Raw reading ------------------------------------------------------------------------------

namespace {

// The time code of a GOP word as the comparisons use it: drop_frame_flag, the marker bit,
// closed_gop and broken_link cleared.
constexpr uint32_t kTimeCodeMask = 0x3FFBFFC;
constexpr int64_t kMaxBackwardSearch = 0x1400000; // 20 MiB
// The last GOP is looked for backward in this much of the file's end, stepping back over at most
// four times as many bytes: damaged packet headers can send the backward reading round in circles,
// and a file's probing must end. The longest GOPs of DVD streams take about 750 KB.
constexpr int64_t kLastGopSpan = 0x100000; // 1 MiB
constexpr int64_t kLastGopSteps = 4 * kLastGopSpan;

} // namespace

void CMpegDemuxer::LoadBlockAt(int64_t position)
{
    if (m_input->Seek(position) < 0)
        ThrowMpegFileEnd();
    ReadBlock();
    m_videoEnded = false;
    m_videoPaddingLeft = 0;
}

bool CMpegDemuxer::ReadByteChecked(uint8_t* out, bool check)
{
    if (check)
        EnsureVideoPayload(0x12);
    *out = ReadByte();
    return true;
}

bool CMpegDemuxer::ReadUInt32Checked(uint32_t* out, bool check)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        ReadByteChecked(&b, check);
        value = (value << 8) | b;
    }
    *out = value;
    return true;
}

bool CMpegDemuxer::BackwardStepsTaken(int64_t steps)
{
    if (m_backwardStepsLeft < 0)
        return true;
    if (steps > m_backwardStepsLeft)
        return false;
    m_backwardStepsLeft -= steps;
    return true;
}

bool CMpegDemuxer::ReadByteBackward(uint8_t* out, bool check)
{
    if (m_backwardStepsLeft >= 0 && (Tell() <= m_backwardFloor || !BackwardStepsTaken(1)))
        return false;
    if (m_pos <= 0) {
        if (m_blockPosition <= 0)
            return false;
        const int64_t oldStart = m_blockPosition;
        const int64_t start = oldStart > kBlockSize ? oldStart - kBlockSize : 0;
        LoadBlockAt(start);
        m_pos = static_cast<int>(oldStart - start);
    }
    --m_pos;
    *out = m_block[m_pos];
    if (check) {
        try {
            EnsureVideoPayload(0x0C);
        } catch (...) {
            return false;
        }
        *out = m_block[m_pos];
    }
    return true;
}

void CMpegDemuxer::EnsureVideoPayload(int flags)
{
    if (!m_videoOnlyRaw || !m_packetMode)
        return;
    const int64_t start = Tell();
    if (start >= m_videoPayloadStart && start < m_videoPacketEnd)
        return;
    if (flags & 0x08) {
        // Back to a video packet header: 00 00 01 E0 in stream order.
        uint32_t window = 0;
        int found = 0;
        for (;;) {
            uint8_t b;
            if (!ReadByteBackward(&b, false) || start - Tell() > kMaxBackwardSearch)
                ThrowMpegInternalError();
            window = (window >> 8) | (static_cast<uint32_t>(b) << 24);
            if (window != 0x000001E0)
                continue;
            if (!(flags & 0x10) && found++ == 0)
                continue; // the header of the packet just left
            if (found > 1 || (flags & 0x10)) {
                const int64_t at = Tell();
                if (at + 6 <= m_blockPosition + kBlockSize && m_pos + 6 <= kBlockSize) {
                    const int length = (m_block[m_pos + 4] << 8) | m_block[m_pos + 5];
                    if (length > kMaxPacketLength && found > 1)
                        continue;
                }
            }
            break;
        }
    }
    NextVideoPacket();
    if (flags & 0x04)
        Seek(m_videoPacketEnd - 1, false, 0);
    else if (flags & 0x20)
        Seek(start, false, 0);
}

int CMpegDemuxer::SetPayloadEnd(int64_t position)
{
    if (!m_videoOnlyRaw || !m_packetMode) {
        m_payloadEnd = m_blockPosition + kBlockSize;
        return 0;
    }
    if (!(position >= m_videoPayloadStart && position < m_videoPacketEnd)) {
        try {
            EnsureVideoPayload(0x38);
        } catch (...) {
            return -1;
        }
    }
    m_payloadEnd = m_videoPacketEnd;
    return 0;
}

uint32_t CMpegDemuxer::FindStartCodeRaw(int flags)
{
    const bool check = m_videoOnlyRaw && m_packetMode;
    uint32_t window = 0xFFFFFFFF;
    if (flags & 0x08) {
        for (;;) {
            // The bytes below the position back to the block's start or the video payload's are
            // scanned in place; a step out of them goes through ReadByteBackward as before.
            int low = 0;
            bool inPlace = m_pos > 0;
            if (inPlace && check) {
                const int64_t at = Tell() - 1;
                inPlace = at >= m_videoPayloadStart && at < m_videoPacketEnd;
                low = static_cast<int>(std::max<int64_t>(0, m_videoPayloadStart - m_blockPosition));
            }
            if (m_backwardStepsLeft >= 0) {
                // Not std::clamp: the payload's start may lie above the position, which clamp forbids.
                low = static_cast<int>(std::min<int64_t>(std::max<int64_t>(m_backwardFloor - m_blockPosition, low), m_pos));
                if (inPlace && low < m_pos && !BackwardStepsTaken(m_pos - low))
                    ThrowMpegFormatError();
            }
            if (inPlace && low < m_pos) {
                const uint8_t* p = m_block.data();
                const int top = m_pos;
                // The first three bytes finish a window begun above them.
                const int tail = std::max(low, top - 3);
                for (int k = top - 1; k >= tail; --k) {
                    window = (window >> 8) | (static_cast<uint32_t>(p[k]) << 24);
                    if ((window & 0xFFFFFF00) == 0x00000100) {
                        m_pos = k;
                        return window;
                    }
                }
                // Below them a code's four bytes lie inside the run: its 01 byte is looked for.
                for (int high = tail + 1; high >= low + 2;) {
                    const void* one = memrchr(p + low + 2, 1, static_cast<size_t>(high - low - 1));
                    if (!one)
                        break;
                    const int at = static_cast<int>(static_cast<const uint8_t*>(one) - p);
                    if (p[at - 1] == 0 && p[at - 2] == 0) {
                        m_pos = at - 2;
                        return 0x00000100u | p[at + 1];
                    }
                    high = at - 1;
                }
                if (top - low > 3)
                    window = (static_cast<uint32_t>(p[low]) << 24) | (static_cast<uint32_t>(p[low + 1]) << 16) |
                             (static_cast<uint32_t>(p[low + 2]) << 8) | p[low + 3];
                m_pos = low;
            }
            uint8_t b;
            if (!ReadByteBackward(&b, check))
                ThrowMpegFormatError();
            window = (window >> 8) | (static_cast<uint32_t>(b) << 24);
            if ((window & 0xFFFFFF00) == 0x00000100)
                return window;
        }
    }
    // Byte by byte as ReadByteChecked would go, but over whole runs of the block that lie inside
    // one video payload: a search between sampled GOPs crosses hundreds of kilobytes.
    for (;;) {
        if (check)
            EnsureVideoPayload(0x12);
        if (m_pos >= kBlockSize)
            ReadBlock();
        int end = kBlockSize;
        if (check) {
            const int64_t inPacket = m_videoPacketEnd - m_blockPosition;
            const int64_t at = Tell();
            // Outside the payload still (an empty packet) the byte is taken alone, as it was.
            end = at >= m_videoPayloadStart && at < m_videoPacketEnd
                      ? static_cast<int>(std::min<int64_t>(kBlockSize, inPacket))
                      : m_pos + 1;
        }
        const uint8_t* p = m_block.data();
        // The first three bytes finish a window begun before this run.
        const int head = std::min(end, m_pos + 3);
        for (int i = m_pos; i < head; ++i) {
            window = (window << 8) | p[i];
            if ((window & 0xFFFFFF00) == 0x00000100) {
                m_pos = i + 1;
                return window;
            }
        }
        // Past them a code needs a 01 byte, which memchr finds many bytes a step; the two bytes
        // before it lie inside the run.
        for (int i = head; i < end;) {
            const void* one = std::memchr(p + i - 1, 1, static_cast<size_t>(end - i));
            if (!one)
                break;
            const int at = static_cast<int>(static_cast<const uint8_t*>(one) - p);
            if (p[at - 1] == 0 && p[at - 2] == 0) {
                m_pos = at + 2;
                return 0x00000100u | p[at + 1];
            }
            i = at + 2;
        }
        if (end - m_pos > 3)
            window = (static_cast<uint32_t>(p[end - 4]) << 24) | (static_cast<uint32_t>(p[end - 3]) << 16) |
                     (static_cast<uint32_t>(p[end - 2]) << 8) | p[end - 1];
        m_pos = end;
    }
}

uint32_t CMpegDemuxer::ReadTimeCodeAfterCode(bool backward)
{
    const bool check = m_videoOnlyRaw && m_packetMode;
    uint32_t word;
    if (backward)
        ReadUInt32Checked(&word, check); // the code itself, read again forward
    ReadUInt32Checked(&word, check);
    m_lastDropFrame = ((word >> 31) & 1) != 0;
    return (word >> 5) & kTimeCodeMask;
}

int CMpegDemuxer::SearchPicture(int* flags)
{
    const bool backward = (*flags & 0x08) != 0;
    const bool check = m_videoOnlyRaw && m_packetMode;
    auto accepted = [&](int type) {
        return (type == 1 && (*flags & 0x01)) || (type == 3 && (*flags & 0x02)) || (type == 2 && (*flags & 0x04));
    };
    bool haveFirstField = false;
    int64_t firstPosition = 0;
    int firstReference = 0, firstType = 0;
    try {
        for (;;) {
            if (FindStartCodeRaw(backward ? 0x08 : 0) != 0x00000100)
                continue;
            const int64_t codePosition = backward ? Tell() : Tell() - 4;
            uint32_t skip;
            if (backward)
                ReadUInt32Checked(&skip, check);
            uint8_t b0, b1;
            ReadByteChecked(&b0, check);
            ReadByteChecked(&b1, check);
            const int reference = (b0 << 2) | (b1 >> 6);
            const int type = (b1 >> 3) & 7;
            int judged = type;
            int64_t judgedPosition = codePosition;
            bool decided = true;
            if ((*flags & 0x20) && !backward) {
                // MPEG-2: the picture coding extension says whether this is one field of a pair.
                if (FindStartCodeRaw(0) == 0x000001B5) {
                    uint8_t e0, e1, e2;
                    ReadByteChecked(&e0, check);
                    ReadByteChecked(&e1, check);
                    ReadByteChecked(&e2, check);
                    const int structure = e2 & 3;
                    if ((e0 >> 4) == 8 && structure != 3) {
                        if (!haveFirstField) {
                            haveFirstField = true;
                            firstPosition = codePosition;
                            firstReference = reference;
                            firstType = type;
                            decided = false;
                        } else {
                            haveFirstField = false;
                            const bool same = reference == firstReference;
                            if ((same && (*flags & 0x10)) || (!same && (*flags & 0x08))) {
                                judged = firstType;
                                judgedPosition = firstPosition;
                            }
                        }
                    }
                }
            }
            if (!decided)
                continue;
            if (accepted(judged)) {
                Seek(judgedPosition, false, 0);
                *flags = (*flags & 0xFFFF) | (judged << 16);
                return 1;
            }
            if (backward)
                Seek(codePosition, false, 0);
        }
    } catch (...) {
        return 0;
    }
}

uint32_t CMpegDemuxer::ReadGopTimeCode(int flags)
{
    m_skipAudio = true;
    while (FindStartCodeRaw(flags) != 0x000001B8) {
    }
    return ReadTimeCodeAfterCode((flags & 0x08) != 0);
}

uint32_t CMpegDemuxer::GetFirstTimeCode()
{
    try {
        LoadBlockAt(0);
        uint32_t word;
        ReadUInt32Checked(&word, m_videoOnlyRaw && m_packetMode);
        Seek(0, false, 0);
        EnsureVideoPayload(0x12);
        return ReadGopTimeCode(0);
    } catch (...) {
        return 0;
    }
}

uint32_t CMpegDemuxer::GetLastTimeCode(int* halves, int64_t* position, int progressiveSequence)
{
    uint32_t timeCode = 0;
    *halves = 30;
    const auto validTimeCode = [](uint32_t code) {
        int h, m, s, p;
        SplitTimeCode(code, &h, &m, &s, &p);
        return h < 24 && m < 60 && s < 60 && p < 60;
    };
    int64_t codePosition = -1;
    const int64_t size = m_input->GetSize();
    const int64_t floor = std::max<int64_t>(0, size - kLastGopSpan);
    struct SBackwardLimit
    {
        CMpegDemuxer& demuxer;
        ~SBackwardLimit()
        {
            demuxer.m_backwardStepsLeft = -1;
            demuxer.m_backwardFloor = 0;
            demuxer.m_knownSize = -1;
        }
    } limit{*this};
    m_knownSize = size;
    m_backwardFloor = floor;
    m_backwardStepsLeft = kLastGopSteps;
    try {
        // Backward from the end of the file: the last GOP may lie in the last block (a file shorter
        // than a block has nothing before its start).
        LoadBlockAt(std::max<int64_t>(0, size - kBlockSize));
        m_pos = static_cast<int>(std::min<int64_t>(m_blockFill, kBlockSize));
        EnsureVideoPayload(0x0C);
        m_skipAudio = true;
        for (;;) {
            while (FindStartCodeRaw(0x08) != 0x000001B8) {
            }
            const int64_t at = Tell();
            timeCode = ReadTimeCodeAfterCode(true);
            if (validTimeCode(timeCode)) {
                codePosition = at;
                break;
            }
            Seek(std::max<int64_t>(0, at - 10), false, 0);
        }
    } catch (...) {
    }
    m_backwardStepsLeft = -1;
    if (codePosition < 0) {
        // The backward reading gave up (damaged packets, or no GOP within its reach): the last valid
        // GOP header read forward, over as much of the end as the packet searches go back.
        timeCode = 0;
        int64_t from = std::max<int64_t>(0, size - kMaxBackwardSearch), found = 0;
        uint32_t code = 0;
        bool drop = false, lastDrop = false;
        while (FindGopFrom(from, &found, &code, &drop) && found >= from) {
            if (validTimeCode(code)) {
                codePosition = found;
                timeCode = code;
                lastDrop = drop;
            }
            from = found + 4;
        }
        if (codePosition < 0)
            return 0;
        m_lastDropFrame = lastDrop;
    }
    try {
        const bool drop = m_lastDropFrame;
        if (position)
            *position = codePosition;
        // A sequence header before the GOP, when there is one, says again how the pictures are shown.
        int progressive = progressiveSequence;
        try {
            Seek(std::max<int64_t>(0, codePosition - 256), false, 0);
            EnsureVideoPayload(0x12);
            for (int i = 0; i < 16 && Tell() < codePosition; ++i) {
                if (FindStartCodeRaw(0) != 0x000001B5)
                    continue;
                uint8_t b0, b1;
                ReadByteChecked(&b0, true);
                ReadByteChecked(&b1, true);
                if ((b0 >> 4) == 1)
                    progressive = (b1 >> 3) & 1;
            }
        } catch (...) {
        }
        Seek(codePosition, false, 0);
        EnsureVideoPayload(0x12);
        *halves = static_cast<int>(std::min<int64_t>(CountDisplayHalves(-1, progressive), 1 << 30));
        m_lastDropFrame = drop;
    } catch (...) {
        *halves = 30;
    }
    return timeCode;
}

bool CMpegDemuxer::FindGopFrom(int64_t position, int64_t* gopPosition, uint32_t* timeCode, bool* dropFrame)
{
    try {
        if (position >= m_input->GetSize())
            return false;
        LoadBlockAt(std::max<int64_t>(0, position));
        EnsureVideoPayload(0x12);
        m_skipAudio = true;
        while (FindStartCodeRaw(0) != 0x000001B8) {
        }
        *gopPosition = Tell() - 4;
        *timeCode = ReadTimeCodeAfterCode(false);
        *dropFrame = m_lastDropFrame;
        return true;
    } catch (...) {
        return false;
    }
}

int64_t CMpegDemuxer::CountDisplayHalves(int64_t until, int progressiveSequence, SPictureCount* pictures)
{
    const bool check = m_videoOnlyRaw && m_packetMode;
    int64_t halves = 0;
    // A picture's length is known once its coding extension is read (or none follows: MPEG-1).
    int pending = 0;
    int temporalReference = -1;
    bool secondField = false; // the next field picture completes a pair
    auto counted = [&](int length) {
        halves += length;
        if (!pictures)
            return;
        if (length != 1 || !secondField)
            ++pictures->pictures;
        if (temporalReference == 0 && pictures->firstShownHalves == 0)
            pictures->firstShownHalves = length == 1 ? 2 : length;
    };
    try {
        for (;;) {
            if (until >= 0 && Tell() >= until)
                break;
            const uint32_t code = FindStartCodeRaw(0);
            if (code == 0x000001B5) {
                uint8_t b[4];
                for (uint8_t& v : b)
                    ReadByteChecked(&v, check);
                const int id = b[0] >> 4;
                if (id == 1) {
                    progressiveSequence = (b[1] >> 3) & 1;
                } else if (id == 8 && pending) {
                    const int structure = b[2] & 3;
                    const int topFirst = b[3] >> 7, repeat = (b[3] >> 1) & 1;
                    pending = 0;
                    if (structure != 3) {
                        counted(1);
                        secondField = !secondField;
                        continue;
                    }
                    secondField = false;
                    if (progressiveSequence)
                        counted(repeat ? (topFirst ? 6 : 4) : 2);
                    else
                        counted(repeat ? 3 : 2);
                }
                continue;
            }
            if (code >= 0x00000101 && code <= 0x000001AF)
                continue;
            if (pending)
                counted(pending); // a picture without a coding extension
            pending = 0;
            if (code == 0x00000100) {
                pending = 2;
                uint8_t b[2];
                for (uint8_t& v : b)
                    ReadByteChecked(&v, check);
                temporalReference = (b[0] << 2) | (b[1] >> 6);
            } else if (code == 0x000001B7 && until < 0 && Tell() >= m_input->GetSize()) {
                break;
            }
        }
    } catch (...) {
        // the end of the file
    }
    if (pending)
        counted(pending);
    return halves;
}

int CMpegDemuxer::SeekTimeCode(int64_t position, uint32_t target)
{
    try {
        m_skipAudio = true;
        bool earlierSeen = position <= 0;
        int64_t start = std::max<int64_t>(position, 0);
        LoadBlockAt(start);
        ResetAudio();
        target &= kTimeCodeMask;
        for (;;) {
            const uint32_t code = FindStartCodeRaw(0);
            if (code == 0x000001B7)
                return 0;
            if (code != 0x000001B8)
                continue;
            const uint32_t timeCode = ReadTimeCodeAfterCode(false);
            if (timeCode < target) {
                earlierSeen = true;
                continue;
            }
            if (earlierSeen)
                return 1;
            if (start == 0)
                return 0;
            start = std::max<int64_t>(0, start - kBlockSize);
            LoadBlockAt(start);
        }
    } catch (...) {
        return 0;
    }
}

// ---- Time codes -------------------------------------------------------------------------------

void CMpegDemuxer::SplitTimeCode(uint32_t word, int* hours, int* minutes, int* seconds, int* pictures)
{
    *pictures = (word >> 2) & 63;
    *seconds = (word >> 8) & 63;
    *minutes = (word >> 15) & 63;
    *hours = (word >> 21) & 31;
}

int CMpegDemuxer::TimeCodeToMs(int hours, int minutes, int seconds, int pictures, int rate)
{
    if (rate <= 0)
        rate = 1024;
    return hours * 3600000 + minutes * 60000 + seconds * 1000
           + static_cast<int>((static_cast<int64_t>(pictures) * 1024000) / rate);
}

uint32_t CMpegDemuxer::MsToTimeCode(int ms, int rate)
{
    const uint32_t s = static_cast<uint32_t>((ms / 1000) % 3600);
    const uint32_t pictures = static_cast<uint32_t>(((static_cast<int64_t>(rate) * (ms % 1000)) >> 10) / 1000);
    const uint32_t hours = static_cast<uint32_t>(ms / 3600000);
    return ((((hours << 6 | s / 60) << 7 | s % 60) << 6 | pictures) << 2);
}
