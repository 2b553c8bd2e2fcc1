#include "Main/media/audio/MpegAudioEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Main/core/util/Memory.h"
#include "Main/media/audio/MpegAudioTables.h"

static_assert(std::endian::native == std::endian::little, "PCM is written in host order");

namespace {

uint32_t ReadWord(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Headers of one stream agree on the ID, layer, sampling rate and channel count; the bit rate,
// padding and stereo mode may change from frame to frame.
bool SameStream(uint32_t a, uint32_t b) {
  constexpr uint32_t kFixed = (1u << 19) | (3u << 17) | (3u << 10);
  const bool monoA = ((a >> 6) & 3) == 3, monoB = ((b >> 6) & 3) == 3;
  return ((a ^ b) & kFixed) == 0 && monoA == monoB;
}

// The CRC of ISO/IEC 11172-3 2.4.3.1: polynomial x^16 + x^15 + x^2 + 1, register starting at all
// ones, bits most significant first.
class CCrc16 {
public:
  void Add(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      const bool feedback = (((m_crc >> 15) ^ (value >> i)) & 1) != 0;
      m_crc = static_cast<uint16_t>(m_crc << 1);
      if (feedback)
        m_crc ^= 0x8005;
    }
  }
  uint16_t Value() const { return m_crc; }

private:
  uint16_t m_crc = 0xFFFF;
};

// Most-significant-first reader over a frame's main data. Reads past the end give zero bits, so a
// damaged frame decodes to something harmless instead of reading outside the buffer.
class CMpegAudioBitReader {
public:
  // data must be followed by 8 readable bytes.
  CMpegAudioBitReader(const uint8_t* data, int size) : m_data(data), m_size(static_cast<size_t>(size)) {}

  // n is 1-16.
  uint32_t Get(int n) {
    const size_t byte = m_bit >> 3;
    uint32_t value = 0;
    if (byte < m_size) {
      uint64_t word;
      std::memcpy(&word, m_data + byte, 8);
      word = __builtin_bswap64(word);
      value = static_cast<uint32_t>((word << (m_bit & 7)) >> (64 - n));
    }
    m_bit += static_cast<size_t>(n);
    return value;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_bit = 0;
};

// Scale factors of Table 3-B.1, 2^(1 - i/3); index 63 is not in the table and gives silence.
struct SScaleFactors {
  double value[64];
  SScaleFactors() {
    for (int i = 0; i < 63; ++i)
      value[i] = 2.0 * std::exp2(-i / 3.0);
    value[63] = 1e-20;
  }
};

// The three sample values each code of a grouped quantiser (3, 5 or 9 levels) stands for, first
// sample first, already centred on 0. Codes the standard leaves unused follow the same rule.
template <int kLevels, int kCodes>
struct SGroupTable {
  std::array<std::array<int8_t, 3>, kCodes> triplet{};
  constexpr SGroupTable() {
    constexpr int m = kLevels / 2;
    for (int c = 0; c < kCodes; ++c) {
      triplet[c][0] = static_cast<int8_t>(c % kLevels - m);
      triplet[c][1] = static_cast<int8_t>(c / kLevels % kLevels - m);
      triplet[c][2] = static_cast<int8_t>(c / (kLevels * kLevels) % kLevels - m);
    }
  }
};
constexpr SGroupTable<3, 32> kGroup3;
constexpr SGroupTable<5, 128> kGroup5;
constexpr SGroupTable<9, 1024> kGroup9;

const SScaleFactors& ScaleFactors() {
  static const SScaleFactors table;
  return table;
}

// Requantisation: v x (65534 / L) x scale, so a full-scale sample leaves the synthesis at 32767.
inline float Requantise(int v, double levelFactor, double scale) {
  return static_cast<float>(v * levelFactor * scale);
}

// Chosen from the bit rate per channel. Layer II of ISO/IEC 11172-3 forbids some bit-rate and mode
// pairs (two channels at 32, 48, 56 or 80 kbit/s, one above 192); common encoders write them
// anyway (one channel at 384 kbit/s by default) and common decoders play them with the table this
// rule gives, so they are decoded the same way here.
int SelectAllocTable(const CMpegAudioHeader& h) {
  using namespace MpegAudioTables;
  if (h.lowSamplingFrequency)
    return kAllocHalfRate;
  const int perChannel = h.bitRate / h.channels;
  if (h.samplingRate == 48000 ? perChannel >= 56 : (perChannel >= 56 && perChannel <= 80))
    return kAllocA;
  if (perChannel >= 96)
    return kAllocB;
  return h.samplingRate == 32000 ? kAllocD : kAllocC;
}

}  // namespace

CMpegAudioEngine::CMpegAudioEngine() {
  ScaleFactors();
  Reset();
}

void CMpegAudioEngine::Reset() {
  // Whether the CRC words can be trusted is a property of the stream, kept across seeks.
  m_pending.clear();
  m_synced = false;
  m_lastHeader = 0;
  m_crcMisses = 0;
  m_header = CMpegAudioHeader{};
  m_synthesis.Reset();
}

void CMpegAudioEngine::DecodeLayer1() {
  const CMpegAudioHeader& h = m_header;
  const int channels = h.channels;
  const int bound = h.mode == 1 ? h.modeExtension * 4 + 4 : 32;
  const double* scales = ScaleFactors().value;
  CMpegAudioBitReader bits(m_frame + (h.crcPresent ? 2 : 0), h.mainDataBytes);

  int allocation[2][32] = {};
  int scale[2][32] = {};
  for (int sb = 0; sb < 32; ++sb) {
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch)
        allocation[ch][sb] = static_cast<int>(bits.Get(4));
    } else {
      allocation[0][sb] = allocation[1][sb] = static_cast<int>(bits.Get(4));
    }
  }
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb])
        scale[ch][sb] = static_cast<int>(bits.Get(6));

  for (int pass = 0; pass < 12; ++pass) {
    float samples[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
      // Code 15 is forbidden; it is read as 16-bit samples.
      if (sb < bound) {
        for (int ch = 0; ch < channels; ++ch) {
          const int width = allocation[ch][sb] + 1;
          if (width == 1)
            continue;
          const int v = static_cast<int>(bits.Get(width)) - (1 << (width - 1)) + 1;
          samples[ch][sb] = Requantise(v, 65534.0 / ((1 << width) - 1), scales[scale[ch][sb]]);
        }
      } else {
        // From the bound on one value serves both channels, each with its own scale factor.
        const int width = allocation[0][sb] + 1;
        if (width == 1)
          continue;
        const int v = static_cast<int>(bits.Get(width)) - (1 << (width - 1)) + 1;
        for (int ch = 0; ch < channels; ++ch)
          samples[ch][sb] = Requantise(v, 65534.0 / ((1 << width) - 1), scales[scale[ch][sb]]);
      }
    }
    m_synthesis.Run(samples, channels, m_block + pass * 64, 2);
  }
}

void CMpegAudioEngine::DecodeLayer2() {
  using namespace MpegAudioTables;
  const CMpegAudioHeader& h = m_header;
  const int channels = h.channels;
  const SAllocTable& table = kAllocTables[SelectAllocTable(h)];
  const int limit = table.subbandLimit;
  const int bound = std::min(h.mode == 1 ? h.modeExtension * 4 + 4 : 32, limit);
  const double* scales = ScaleFactors().value;
  CMpegAudioBitReader bits(m_frame + (h.crcPresent ? 2 : 0), h.mainDataBytes);

  int quantClass[2][32];
  for (int sb = 0; sb < limit; ++sb) {
    const int width = table.bits[sb];
    const int8_t* row = *table.classes[sb];
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch)
        quantClass[ch][sb] = row[bits.Get(width)];
    } else {
      quantClass[0][sb] = quantClass[1][sb] = row[bits.Get(width)];
    }
  }
  int selection[2][32] = {};
  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (quantClass[ch][sb] >= 0)
        selection[ch][sb] = static_cast<int>(bits.Get(2));
  int scale[2][3][32] = {};
  for (int sb = 0; sb < limit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (quantClass[ch][sb] < 0)
        continue;
      int* s = &scale[ch][0][sb];
      constexpr int third = 32;  // stride between the thirds of one sub-band
      switch (selection[ch][sb]) {
        case 0:
          s[0] = static_cast<int>(bits.Get(6));
          s[third] = static_cast<int>(bits.Get(6));
          s[2 * third] = static_cast<int>(bits.Get(6));
          break;
        case 1:
          s[0] = s[third] = static_cast<int>(bits.Get(6));
          s[2 * third] = static_cast<int>(bits.Get(6));
          break;
        case 2:
          s[0] = s[third] = s[2 * third] = static_cast<int>(bits.Get(6));
          break;
        default:
          s[0] = static_cast<int>(bits.Get(6));
          s[third] = s[2 * third] = static_cast<int>(bits.Get(6));
          break;
      }
    }
  }

  for (int granule = 0; granule < 12; ++granule) {
    const int part = granule >> 2;
    float samples[3][2][32] = {};
    for (int sb = 0; sb < limit; ++sb) {
      const int shared = sb >= bound;
      const int readChannels = shared ? 1 : channels;
      for (int ch = 0; ch < readChannels; ++ch) {
        const int cls = quantClass[ch][sb];
        if (cls < 0)
          continue;
        const SQuantClass& q = kQuantClasses[cls];
        int v[3];
        if (q.grouped) {
          const uint32_t code = bits.Get(q.bits);
          const int8_t* t = q.levels == 3 ? kGroup3.triplet[code].data()
                          : q.levels == 5 ? kGroup5.triplet[code].data()
                                          : kGroup9.triplet[code].data();
          v[0] = t[0];
          v[1] = t[1];
          v[2] = t[2];
        } else {
          const int offset = (1 << (q.bits - 1)) - 1;
          for (int i = 0; i < 3; ++i)
            v[i] = static_cast<int>(bits.Get(q.bits)) - offset;
        }
        const double levelFactor = 65534.0 / q.levels;
        const int first = shared ? 0 : ch;
        const int last = shared ? channels - 1 : ch;
        for (int c = first; c <= last; ++c) {
          const double s = scales[scale[c][part][sb]];
          for (int i = 0; i < 3; ++i)
            samples[i][c][sb] = Requantise(v[i], levelFactor, s);
        }
      }
    }
    for (int i = 0; i < 3; ++i)
      m_synthesis.Run(samples[i], channels, m_block + (granule * 3 + i) * 64, 2);
  }
}

bool CMpegAudioEngine::CrcHolds() const {
  // The CRC word protects the last 16 header bits and the bit allocation, in layer II also the
  // scale-factor selection information; layer III is not decoded, so not checked either.
  using namespace MpegAudioTables;
  const CMpegAudioHeader& h = m_header;
  if (!h.crcPresent || h.layer == 3)
    return true;
  CCrc16 crc;
  crc.Add(h.bytes[2], 8);
  crc.Add(h.bytes[3], 8);
  CMpegAudioBitReader bits(m_frame + 2, h.mainDataBytes);
  auto take = [&](int n) {
    const uint32_t v = bits.Get(n);
    crc.Add(v, n);
    return v;
  };
  const int channels = h.channels;
  const int jointBound = h.mode == 1 ? h.modeExtension * 4 + 4 : 32;
  if (h.layer == 1) {
    for (int sb = 0; sb < 32; ++sb)
      for (int ch = 0; ch < (sb < jointBound ? channels : 1); ++ch)
        take(4);
  } else {
    const SAllocTable& table = kAllocTables[SelectAllocTable(h)];
    const int limit = table.subbandLimit;
    const int bound = std::min(jointBound, limit);
    bool allocated[2][32] = {};
    for (int sb = 0; sb < limit; ++sb) {
      if (sb < bound) {
        for (int ch = 0; ch < channels; ++ch)
          allocated[ch][sb] = take(table.bits[sb]) != 0;
      } else {
        allocated[0][sb] = allocated[1][sb] = take(table.bits[sb]) != 0;
      }
    }
    for (int sb = 0; sb < limit; ++sb)
      for (int ch = 0; ch < channels; ++ch)
        if (allocated[ch][sb])
          take(2);
  }
  return crc.Value() == ((m_frame[0] << 8) | m_frame[1]);
}

int CMpegAudioEngine::DecodeFrame(bool mute) {
  const CMpegAudioHeader& h = m_header;
  if (h.layer == 3)
    return 0;
  if (mute) {
    // A damaged allocation would decode to noise: the filter bank runs on silence instead, so the
    // frame before fades out and the frame keeps its length.
    const float silence[2][32] = {};
    for (int run = 0; run < h.SamplesPerChannel() / 32; ++run)
      m_synthesis.Run(silence, h.channels, m_block + run * 64, 2);
  } else if (h.layer == 1) {
    DecodeLayer1();
  } else {
    DecodeLayer2();
  }
  const int samples = h.SamplesPerChannel();
  if (h.channels == 1)
    for (int i = 0; i < samples; ++i)
      m_block[2 * i + 1] = m_block[2 * i];
  return samples;
}

int32_t CMpegAudioEngine::Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity) {
  if (!input || inputBytes <= 0)
    return 0;
  m_pending.insert(m_pending.end(), input, input + inputBytes);
  const uint8_t* data = m_pending.data();
  const size_t size = m_pending.size();
  size_t pos = 0;
  int32_t written = 0;
  while (size - pos >= 4) {
    const uint32_t word = ReadWord(data + pos);
    if (m_synced && !(CMpegAudioHeader::IsValid(word) && SameStream(m_lastHeader, word)))
      m_synced = false;  // the frames no longer follow one another: search and confirm again
    if (!CMpegAudioHeader::IsValid(word)) {
      // On to the next byte that can begin a header.
      const void* next = std::memchr(data + pos + 1, 0xFF, size - pos - 1);
      pos = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - data) : size;
      continue;
    }
    m_header.Parse(word);
    if (m_header.payloadBytes <= 0 || m_header.payloadBytes > kFrameBufferBytes) {
      // Cannot happen with the standard's tables; kept so the buffer bound never rests on them.
      ++pos;
      continue;
    }
    const size_t frameBytes = static_cast<size_t>(m_header.payloadBytes) + 4;
    if (!m_synced) {
      if (size - pos < frameBytes + 4)
        break;  // the header after this frame decides
      const uint32_t next = ReadWord(data + pos + frameBytes);
      if (!CMpegAudioHeader::IsValid(next) || !SameStream(word, next)) {
        ++pos;
        continue;
      }
    } else if (size - pos < frameBytes) {
      break;
    }
    std::memcpy(m_frame, data + pos + 4, static_cast<size_t>(m_header.payloadBytes));
    std::memset(m_frame + m_header.payloadBytes, 0, 8);
    bool damaged = false;
    if (!m_trustCrc || CrcHolds()) {
      m_crcMisses = 0;
    } else if (++m_crcMisses < kCrcMissesBeforeDistrust) {
      damaged = true;
    } else {
      m_trustCrc = false;  // frames that follow one another all fail: the encoder's CRC is wrong
    }
    if (damaged && !m_synced) {
      ++pos;  // most likely a false start whose next "header" matched by chance
      continue;
    }
    m_synced = true;
    m_lastHeader = word;
    pos += frameBytes;
    const int samples = DecodeFrame(damaged);
    if (samples == 0)
      continue;
    const int32_t bytes = samples * 4;
    if (!output || capacity < bytes || written > capacity - bytes) {
      m_pending.clear();
      m_synced = false;
      return written;
    }
    FastCopy(output + written, m_block, static_cast<size_t>(bytes));
    written += bytes;
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(pos));
  return written;
}
