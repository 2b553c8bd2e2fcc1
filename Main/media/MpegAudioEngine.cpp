#include "Main/media/MpegAudioEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Main/core/Memory.h"
#include "Main/media/MpegAudioTables.h"

static_assert(std::endian::native == std::endian::little, "PCM is written in host order");

namespace {

// Fills the window while no header is known. An MPEG header starts with a run of set bits, which
// this pattern lacks, so a match needs four fresh bytes.
constexpr uint32_t kNoHeader = 0x88888888u;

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
      // The left shift drops the bits already used in the first byte and the right shift keeps the
      // next n. With byte 0xB4, offset 2 and n = 3 the result is binary 110, or 6. At most 23 bits
      // are needed, well within the loaded word.
      value = static_cast<uint32_t>((word << (m_bit & 7)) >> (64 - n));
    }
    // The position moves on past the end too, so later reads keep giving zero.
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
    // Each code is a three-digit number in base kLevels, lowest digit first. With 3 levels, code 5
    // has the digits 2, 1, 0 and gives 1, 0, -1.
    constexpr int m = kLevels / 2;
    for (int c = 0; c < kCodes; ++c) {
      triplet[c][0] = static_cast<int8_t>(c % kLevels - m);
      triplet[c][1] = static_cast<int8_t>(c / kLevels % kLevels - m);
      triplet[c][2] = static_cast<int8_t>(c / (kLevels * kLevels) % kLevels - m);
    }
  }
};
// The sizes cover all codes of 5, 7 and 10 bits, more than the 27, 125 and 729 in use, so a
// damaged code still indexes inside its table.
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

int SelectAllocTable(const CMpegAudioHeader& h) {
  using namespace MpegAudioTables;
  if (h.lowSamplingFrequency)
    return kAllocHalfRate;
  // The choice rests on the rate per channel: 44100 Hz stereo at 128 has 64 per channel and takes
  // kAllocA, while at 192 it has 96 and takes kAllocB.
  const int perChannel = h.bitRate / h.channels;
  if (h.samplingRate == 48000 ? perChannel >= 56 : (perChannel >= 56 && perChannel <= 80))
    return kAllocA;
  if (perChannel >= 96)
    return kAllocB;
  return h.samplingRate == 32000 ? kAllocD : kAllocC;
}

// Layer II of ISO/IEC 11172-3 has no allocation table for these bit-rate and mode pairs.
bool IsAllowedLayer2(const CMpegAudioHeader& h) {
  if (h.lowSamplingFrequency)
    return true;
  if (h.channels == 1)
    return h.bitRate <= 192;
  return h.bitRate != 32 && h.bitRate != 48 && h.bitRate != 56 && h.bitRate != 80;
}

}  // namespace

CMpegAudioEngine::CMpegAudioEngine() {
  // Builds the shared table now, so that the first frame does not have to.
  ScaleFactors();
  Reset();
}

void CMpegAudioEngine::Reset() {
  m_window = kNoHeader;
  m_haveHeader = false;
  m_header = CMpegAudioHeader{};
  m_gathered = 0;
  m_synthesis.Reset();
}

// Reads allocations, scale factors and then 12 rounds of samples. The reader has a single
// position, so these steps must keep the order of the stream, and skipping or adding one read
// would shift all that follow.
void CMpegAudioEngine::DecodeLayer1() {
  const CMpegAudioHeader& h = m_header;
  const int channels = h.channels;
  // In joint stereo the extension 0-3 puts the bound at 4, 8, 12 or 16; at 32 no sub-band is
  // shared.
  const int bound = h.mode == 1 ? h.modeExtension * 4 + 4 : 32;
  const double* scales = ScaleFactors().value;
  // A checksum takes the first two payload bytes; it is stepped over, not compared.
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
  // A sub-band without allocation has no scale factor in the stream either.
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
          // Allocation n means n + 1 bits per sample, so a width of 1 stands for an empty
          // sub-band.
          const int width = allocation[ch][sb] + 1;
          if (width == 1)
            continue;
          // Centres the code on 0: with 4 bits, codes 0 to 14 become -7 to 7 on 15 levels.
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
    // Each pass gives 32 samples per channel and fills its own 64 entries of m_block, 384 samples
    // per channel in all.
    m_synthesis.Run(samples, channels, m_block + pass * 64, 2);
  }
}

// Reads allocations, scale factor selections, scale factors and then samples, in stream order.
// Twelve granules of three samples in each of 32 sub-bands make 1152 samples per channel.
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
    // The row turns the allocation code of this sub-band into an index into kQuantClasses; a
    // negative entry means no samples.
    const int8_t* row = *table.classes[sb];
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch)
        quantClass[ch][sb] = row[bits.Get(width)];
    } else {
      // Stored for both channels, because shared sub-bands still carry a selection and scale
      // factors for each channel.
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
      // The selection tells which thirds of the frame share a scale factor, so 6, 12 or 18 bits
      // are read. Selection 1, for example, uses one factor for the first two thirds and another
      // for the last.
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
    // Granules 0-3, 4-7 and 8-11 use the first, second and third scale factor.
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
          // One code carries three successive samples of the sub-band.
          const uint32_t code = bits.Get(q.bits);
          const int8_t* t = q.levels == 3 ? kGroup3.triplet[code].data()
                          : q.levels == 5 ? kGroup5.triplet[code].data()
                                          : kGroup9.triplet[code].data();
          v[0] = t[0];
          v[1] = t[1];
          v[2] = t[2];
        } else {
          // With 3 bits the offset is 3, so codes 0 to 6 become -3 to 3.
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
    // The stream holds three samples of one sub-band before going on to the next, so synthesis has
    // to wait until all sub-bands of the granule are read.
    for (int i = 0; i < 3; ++i)
      m_synthesis.Run(samples[i], channels, m_block + (granule * 3 + i) * 64, 2);
  }
}

// Returns the samples per channel left in m_block, or 0 for a frame that is not decoded, which
// leaves m_synthesis untouched.
int CMpegAudioEngine::DecodeFrame() {
  const CMpegAudioHeader& h = m_header;
  if (h.layer == 3)
    return 0;
  if (h.layer == 2 && !IsAllowedLayer2(h))
    return 0;
  if (h.layer == 1)
    DecodeLayer1();
  else
    DecodeLayer2();
  const int samples = h.SamplesPerChannel();
  // Mono fills the even entries only; copying them to the odd ones makes the output stereo in
  // either case.
  if (h.channels == 1)
    for (int i = 0; i < samples; ++i)
      m_block[2 * i + 1] = m_block[2 * i];
  return samples;
}

// Returns the number of bytes written. One call may finish several frames or none, and it ends
// when the input runs out or a frame does not fit in output.
int32_t CMpegAudioEngine::Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity) {
  if (!input || inputBytes <= 0)
    return 0;
  const size_t size = static_cast<size_t>(inputBytes);
  size_t pos = 0;
  int32_t written = 0;
  for (;;) {
    if (!m_haveHeader) {
      while (!CMpegAudioHeader::IsValid(m_window)) {
        if (pos == size)
          return written;
        // Moving one byte at a time finds a header at any offset, even one split between two
        // calls.
        m_window = (m_window << 8) | input[pos++];
      }
      m_header.Parse(m_window);
      if (m_header.payloadBytes <= 0 || m_header.payloadBytes > kFrameBufferBytes) {
        // Cannot happen with the standard's tables; kept so the buffer bound never rests on them.
        m_window = kNoHeader;
        continue;
      }
      m_haveHeader = true;
      m_gathered = 0;
    }
    const size_t need = static_cast<size_t>(m_header.payloadBytes - m_gathered);
    // With 413 bytes needed and 100 at hand, 100 are copied and the call returns; the next call
    // goes on with the other 313.
    const size_t take = std::min(need, size - pos);
    std::memcpy(m_frame + m_gathered, input + pos, take);
    m_gathered += static_cast<int>(take);
    pos += take;
    if (take < need)
      return written;

    // Gives the bit reader the 8 readable bytes it needs past the data, as zeros. m_frame
    // therefore needs that much room beyond the largest payload.
    std::memset(m_frame + m_gathered, 0, 8);
    // The search state is reset before decoding, so each way out below leaves the engine ready for
    // the next header. m_header stays, as DecodeFrame still reads it.
    m_window = kNoHeader;
    m_haveHeader = false;
    m_gathered = 0;
    const int samples = DecodeFrame();
    if (samples == 0)
      continue;
    const int32_t bytes = samples * 4;
    // Testing capacity < bytes first keeps the subtraction from going negative.
    if (!output || capacity < bytes || written > capacity - bytes)
      return written;
    FastCopy(output + written, m_block, static_cast<size_t>(bytes));
    written += bytes;
  }
}
