// AC-3 decoding after ATSC A/52: frame search and CRC (5.4.1, 6.1.7), bit-stream information
// (5.4.2), audio blocks (5.4.3), exponents (7.1), bit allocation (7.2), mantissas (7.3),
// decoupling (7.4), rematrixing (7.5) and the inverse transform (7.9), then our own fold-down.
#include "Main/media/audio/Ac3AudioEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/Memory.h"
#include "Main/media/audio/Ac3Imdct.h"
#include "Main/media/audio/Ac3PcmPairs.h"
#include "Main/media/audio/Ac3Tables.h"

static_assert(std::endian::native == std::endian::little, "PCM is written in host order");

#if defined(__x86_64__)
void Ac3ScaleMantissasAvx2(const int32_t* level, const uint8_t* exponent, int start, int end, double* out);
#endif

namespace {

using namespace Ac3Tables;

constexpr int kMaxFrameBytes = 3840;   // 1920 words
constexpr int kBlockPairs = 256;
constexpr int kFramePairs = 6 * kBlockPairs;
constexpr int kCpl = 5;                // coupling channel slot of the exponent and allocation arrays
constexpr int kLfe = 6;                // LFE slot of the same arrays
constexpr int kSlots = 7;
constexpr int kExpSize = 256 + 16;     // grouped exponents may run a few bins past the end

// CRC-16 with polynomial x^16 + x^15 + x^2 + 1, most significant bit first (A/52 6.1.7), four
// bytes a step: value[n][b] is the CRC of byte b followed by n zero bytes, and as the CRC is linear
// the four bytes' contributions are combined with exclusive or.
struct SCrcTable {
  uint16_t value[4][256];
  constexpr SCrcTable() : value{} {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
      value[0][i] = crc;
    }
    for (int n = 1; n < 4; ++n)
      for (int i = 0; i < 256; ++i)
        value[n][i] = static_cast<uint16_t>((value[n - 1][i] << 8) ^ value[0][value[n - 1][i] >> 8]);
  }
};
constexpr SCrcTable kCrc;

uint16_t Crc16(const uint8_t* data, int size) {
  uint16_t crc = 0;
  int i = 0;
  for (; i + 4 <= size; i += 4)
    crc = static_cast<uint16_t>(kCrc.value[3][(crc >> 8) ^ data[i]] ^ kCrc.value[2][(crc & 0xFF) ^ data[i + 1]] ^
                                kCrc.value[1][data[i + 2]] ^ kCrc.value[0][data[i + 3]]);
  for (; i < size; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc.value[0][(crc >> 8) ^ data[i]]);
  return crc;
}

// Mantissa levels as signed 16-bit fractions: the quantiser levels of Tables 7.19-7.23 times 32768,
// truncated toward zero.
template <int kLevels>
struct SLevels {
  int16_t value[kLevels];
  constexpr SLevels() : value{} {
    for (int i = 0; i < kLevels; ++i)
      value[i] = static_cast<int16_t>((2 * i - (kLevels - 1)) * 32768 / kLevels);
  }
};
constexpr SLevels<3> kLevels3;
constexpr SLevels<5> kLevels5;
constexpr SLevels<7> kLevels7;
constexpr SLevels<11> kLevels11;
constexpr SLevels<15> kLevels15;

// Pointers whose values come from grouped codes (1, 2, 4) or from no code (0).
constexpr int kGroupedOrZero = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4);
// Code widths of the other pointers (Table 7.16), and the code each leaves undefined (-1: none).
constexpr uint8_t kSingleCodeBits[16] = {1, 1, 1, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
constexpr int kUndefinedCode[16] = {-1, -1, -1, 7, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// The levels of bap 3 (row 0, 7 levels) and bap 5 (row 1, 15 levels) by code; undefined codes 0.
struct SSingleCodeLevels {
  int16_t value[2][16];
  constexpr SSingleCodeLevels() : value{} {
    for (int i = 0; i < 7; ++i)
      value[0][i] = kLevels7.value[i];
    for (int i = 0; i < 15; ++i)
      value[1][i] = kLevels15.value[i];
  }
};
constexpr SSingleCodeLevels kSingleCodeLevels;

// The levels of each grouped code, in stream order from the low 16 bits up: bap 1 (27 codes of
// three), bap 2 (125 of three) and bap 4 (121 of two), so a pending group is one word shifted on.
struct SGroupLevels {
  uint64_t bap1[27];
  uint64_t bap2[125];
  uint64_t bap4[121];
  static constexpr uint64_t Pack(int16_t a, int16_t b, int16_t c = 0) {
    return static_cast<uint16_t>(a) | uint64_t{static_cast<uint16_t>(b)} << 16 | uint64_t{static_cast<uint16_t>(c)} << 32;
  }
  constexpr SGroupLevels() : bap1{}, bap2{}, bap4{} {
    for (int code = 0; code < 27; ++code)
      bap1[code] = Pack(kLevels3.value[code / 9], kLevels3.value[code % 9 / 3], kLevels3.value[code % 3]);
    for (int code = 0; code < 125; ++code)
      bap2[code] = Pack(kLevels5.value[code / 25], kLevels5.value[code % 25 / 5], kLevels5.value[code % 5]);
    for (int code = 0; code < 121; ++code)
      bap4[code] = Pack(kLevels11.value[code / 11], kLevels11.value[code % 11]);
  }
};
constexpr SGroupLevels kGroupLevels;

// Surround low-pass: F[n] = b (s[n] + 2 s[n-1] + s[n-2]) + a1 F[n-1] + a2 F[n-2].
constexpr double kSurroundB = 0.12531781;
constexpr double kSurroundA1 = 0.77997062;
constexpr double kSurroundA2 = -0.28124186;

// Sum of the filter's impulse response magnitudes: the most it can amplify a bounded signal.
double SurroundPeakGain() {
  static const double gain = [] {
    double sum = 0.0, s1 = 0.0, s2 = 0.0, f1 = 0.0, f2 = 0.0;
    for (int n = 0; n < 4096; ++n) {
      const double s = n == 0 ? 1.0 : 0.0;
      const double f = kSurroundB * (s + 2.0 * s1 + s2) + kSurroundA1 * f1 + kSurroundA2 * f2;
      s2 = s1;
      s1 = s;
      f2 = f1;
      f1 = f;
      sum += std::fabs(f);
    }
    return sum;
  }();
  return gain;
}

// Most-significant-first reader over the gathered frame, by bit position: each read loads the
// eight bytes that hold it, so no branch waits on a cache running dry. The frame is followed by 16
// zero bytes and loads past them are held at its end; reading past the frame gives zero bits and
// marks the frame bad.
class CBitReader {
public:
  void Start(const uint8_t* data, int size) {
    m_data = data;
    m_pos = 0;
    m_size = static_cast<uint64_t>(size) * 8;
    m_lastLoad = static_cast<uint64_t>(size) + 8;
  }
  // n is 1-24.
  uint32_t Get(int n) {
    const uint64_t at = std::min(m_pos >> 3, m_lastLoad);
    uint64_t word;
    std::memcpy(&word, m_data + at, 8);
    // Past the end the shift runs over zero bytes only, so clamping the load keeps the value.
    const uint32_t value = static_cast<uint32_t>((__builtin_bswap64(word) << (m_pos & 7)) >> (64 - n));
    m_pos += static_cast<uint64_t>(n);
    return value;
  }
  void Skip(int n) { m_pos += static_cast<uint64_t>(n); }
  bool Overrun() const { return m_pos > m_size; }

private:
  const uint8_t* m_data = nullptr;
  uint64_t m_pos = 0;
  uint64_t m_size = 0;
  uint64_t m_lastLoad = 0;
};

struct SDelta {
  int mode = 2;  // 0 reuse, 1 new, 2 none, 3 reserved
  int segments = 0;
  int offset[8] = {};
  int length[8] = {};
  int value[8] = {};
};

}  // namespace

struct CAc3AudioEngine::SState {
  CAc3Imdct imdct{CCpuInfo().level};
  bool avx2 = false;  // where the processor level is SSE2 and the processor runs AVX2

  // Frame search.
  uint16_t syncWindow = 0;
  bool inFrame = false;
  int frameBytes = 0;        // bytes after the sync word
  int gathered = 0;
  int fscod = 0;
  uint8_t frame[kMaxFrameBytes + 16] = {};  // zero bytes after the frame for the bit reader's loads
  // The bytes after a sync word whose frame failed its CRC: the true frame may start among them,
  // so they are searched again before any new input.
  uint8_t replay[kMaxFrameBytes] = {};
  int replayPos = 0, replayLength = 0;
  CBitReader bits;
  bool error = false;

  // Bit-stream information.
  int acmod = 0, nfchans = 0, lfeon = 0, cmixlev = 0;

  // Audio-block fields that later blocks may reuse.
  int blksw[5] = {}, dithflag[5] = {};
  int cplinu = 0, chincpl[5] = {}, phsflginu = 0, cplbegf = 0, cplendf = 0;
  int ncplsubnd = 0, ncplbnd = 0, cplbndstrc[18] = {};
  int cplstrtmant = 0, cplendmant = 0;
  double cplco[5][18] = {};
  int phsflg[18] = {};
  int nrematbd = 0, rematflg[4] = {};
  int chbwcod[5] = {}, endmant[5] = {};
  uint8_t exps[kSlots][kExpSize] = {};
  int sdcycod = 0, fdcycod = 0, sgaincod = 0, dbpbcod = 0, floorcod = 0;
  int csnroffst = 0, fsnroffst[kSlots] = {}, fgaincod[kSlots] = {};
  int cplfleak = 0, cplsleak = 0;
  SDelta delta[kSlots];
  uint8_t bap[kSlots][256] = {};

  // Grouped mantissas pending from the last code of each kind.
  uint64_t group1 = 0, group2 = 0, group4 = 0;  // packed as in SGroupLevels, the next level lowest
  int left1 = 0, left2 = 0, left4 = 0;

  // Transform: coefficients of 5 full-bandwidth channels and the LFE (slot 5), and the coupling
  // channel's mantissas, scaled, with their allocation pointers.
  double coeffs[6][256] = {};
  // Each full-bandwidth channel's coefficients from coeffEnd[ch] up are +0: a block clears only
  // what the one before wrote beyond its own end. The LFE's from bin 7 up are never written.
  int coeffEnd[5] = {256, 256, 256, 256, 256};
  double cplmant[256] = {};
  // The fold-down is linear and so is the transform, so the channels are mixed before it: left and
  // right without the surround (signals 0 and 1) and the surround sum (signal 2), which the
  // low-pass filter needs alone. Three transforms a block instead of one per channel; the overlap
  // is kept per signal.
  double mixWeight[3][6] = {};
  int mixSignals = 0;
  alignas(16) double mixed[2][256] = {};
  double delay[3][256] = {};
  double pcm[3][kBlockPairs] = {};

  // Fold-down.
  double surroundIn1 = 0.0, surroundIn2 = 0.0, surroundOut1 = 0.0, surroundOut2 = 0.0;
  uint32_t random = 0;
  int16_t block[kFramePairs * 2] = {};

  void Reset();
  bool FindFrame(const uint8_t* input, size_t size, size_t& pos);
  bool DecodeFrame();
  bool DecodeBlock(int blk);
  bool UnpackExponents(uint8_t* dst, int start, int absolute, int groups, int groupSize);
  void ReadDelta(SDelta& d);
  bool AllocateBits(int slot, int start, int end);
  [[gnu::always_inline]] inline int DitherValue();
  bool ReadMantissas(const uint8_t* baps, int start, int end, bool dither, int32_t* level);
  void Scale(const int32_t* level, const uint8_t* exponent, int start, int end, double* out) const;
  void Uncouple();
  void Rematrix();
  void SetMix();
  void Transform();
  void FoldDown(int blk);
};

void CAc3AudioEngine::SState::Reset() {
  syncWindow = 0;
  inFrame = false;
  frameBytes = gathered = 0;
  replayPos = replayLength = 0;
  error = false;
  acmod = nfchans = lfeon = cmixlev = 0;
  cplinu = 0;
  std::memset(exps, 0, sizeof exps);
  std::memset(bap, 0, sizeof bap);
  for (SDelta& d : delta)
    d = SDelta{};
  std::memset(delay, 0, sizeof delay);
  std::memset(coeffs, 0, sizeof coeffs);
  std::fill(coeffEnd, coeffEnd + 5, 0);
  surroundIn1 = surroundIn2 = surroundOut1 = surroundOut2 = 0.0;
  random = 0;
}

// Shifts bytes into the sync window until 0B 77 and a measurable frame size follow, then gathers
// the frame; the bytes to search again come before the input. True with a complete frame whose
// CRC holds; false when the input ran out.
bool CAc3AudioEngine::SState::FindFrame(const uint8_t* input, size_t size, size_t& pos) {
  for (;;) {
    if (!inFrame) {
      // The sync word and the three bytes after it (crc1, fscod and frmsizecod) are kept in
      // frame[] from offset 0 only once the header is measurable; until then the window slides.
      while (syncWindow != 0x0B77 || gathered < 3) {
        uint8_t b;
        if (replayPos < replayLength)
          b = replay[replayPos++];
        else if (pos < size)
          b = input[pos++];
        else
          return false;
        if (syncWindow == 0x0B77) {
          frame[gathered++] = b;
          continue;
        }
        syncWindow = static_cast<uint16_t>((syncWindow << 8) | b);
        gathered = 0;
      }
      const int code = frame[2];
      const int fs = code >> 6;
      const int frmsizecod = code & 63;
      if (fs == 3 || frmsizecod >= 38) {
        // Not a header after all: search on from the byte after the false sync word, replaying
        // the three bytes already taken.
        const uint8_t replayed[3] = {frame[0], frame[1], frame[2]};
        syncWindow = 0x77;
        gathered = 0;
        for (uint8_t b : replayed) {
          if (syncWindow == 0x0B77)
            frame[gathered++] = b;
          else
            syncWindow = static_cast<uint16_t>((syncWindow << 8) | b);
        }
        continue;
      }
      fscod = fs;
      frameBytes = kFrameWords[frmsizecod][fs] * 2 - 2;
      inFrame = true;
    }
    size_t need = static_cast<size_t>(frameBytes - gathered);
    const size_t replayed = std::min(need, static_cast<size_t>(replayLength - replayPos));
    std::memcpy(frame + gathered, replay + replayPos, replayed);
    gathered += static_cast<int>(replayed);
    replayPos += static_cast<int>(replayed);
    need -= replayed;
    const size_t take = std::min(need, size - pos);
    std::memcpy(frame + gathered, input + pos, take);
    gathered += static_cast<int>(take);
    pos += take;
    if (take < need)
      return false;
    std::memset(frame + frameBytes, 0, 16);
    inFrame = false;
    gathered = 0;
    if (Crc16(frame, frameBytes) == 0) {
      syncWindow = 0;
      return true;
    }
    // A false sync word, or a damaged frame: the true next frame may begin inside the bytes taken,
    // so the search goes on from the byte after the sync word. The frame's bytes go before what
    // is left to replay; that is never more than one frame, since the frame came out of it or
    // took all of it.
    const int rest = replayLength - replayPos;
    const int kept = std::min(rest, kMaxFrameBytes - frameBytes);
    std::memmove(replay + frameBytes, replay + replayPos, static_cast<size_t>(kept));
    std::memcpy(replay, frame, static_cast<size_t>(frameBytes));
    replayPos = 0;
    replayLength = frameBytes + kept;
    syncWindow = 0x77;
  }
}

bool CAc3AudioEngine::SState::DecodeFrame() {
  bits.Start(frame, frameBytes);
  bits.Skip(24);  // crc1, fscod, frmsizecod

  // Bit-stream information (5.4.2). Identifiers above 10 are not AC-3 (E-AC-3 uses 16).
  const int bsid = static_cast<int>(bits.Get(5));
  if (bsid > 10)
    return false;
  bits.Skip(3);  // bsmod
  acmod = static_cast<int>(bits.Get(3));
  nfchans = kFullBandwidthChannels[acmod];
  if ((acmod & 1) && acmod != 1)
    cmixlev = static_cast<int>(bits.Get(2));
  if (acmod & 4)
    bits.Skip(2);  // surmixlev
  if (acmod == 2)
    bits.Skip(2);  // dsurmod
  lfeon = static_cast<int>(bits.Get(1));
  for (int programme = 0; programme < (acmod == 0 ? 2 : 1); ++programme) {
    bits.Skip(5);  // dialnorm
    if (bits.Get(1))
      bits.Skip(8);  // compr
    if (bits.Get(1))
      bits.Skip(8);  // langcod
    if (bits.Get(1))
      bits.Skip(7);  // mixlevel, roomtyp
  }
  bits.Skip(2);  // copyrightb, origbs
  if (bits.Get(1))
    bits.Skip(14);  // timecod1 (or the first extended information of bsid 6)
  if (bits.Get(1))
    bits.Skip(14);  // timecod2
  if (bits.Get(1))
    bits.Skip(8 * (static_cast<int>(bits.Get(6)) + 1));  // addbsi

  SetMix();
  for (int blk = 0; blk < 6; ++blk) {
    if (!DecodeBlock(blk) || bits.Overrun())
      return false;
    Transform();
    FoldDown(blk);
  }
  return true;
}

// The weights of each coded channel (slot 5 the LFE) in the signals the fold-down adds up.
void CAc3AudioEngine::SState::SetMix() {
  static constexpr double kCentreLevels[4] = {0.2928, 0.2468, 0.2071, 0.2468};
  for (auto& row : mixWeight)
    std::fill(row, row + 6, 0.0);
  switch (acmod) {
    case 0:  // the second programme is not output
    case 1:
      mixSignals = 1;
      mixWeight[0][0] = 0.7071;
      break;
    case 2:
      mixSignals = 2;
      mixWeight[0][0] = mixWeight[1][1] = 1.0;
      break;
    case 3:
      mixSignals = 2;
      mixWeight[0][0] = mixWeight[1][2] = 0.4143;
      mixWeight[0][1] = mixWeight[1][1] = kCentreLevels[cmixlev & 3];
      break;
    case 4:
      mixSignals = 3;
      mixWeight[0][0] = mixWeight[1][1] = 0.5857;
      mixWeight[2][2] = 1.0;
      break;
    case 5:
      mixSignals = 3;
      mixWeight[0][0] = mixWeight[1][2] = 0.4143;
      mixWeight[0][1] = mixWeight[1][1] = 0.2928;
      mixWeight[2][3] = 1.0;
      break;
    case 6:
      mixSignals = 3;
      mixWeight[0][0] = mixWeight[1][1] = 0.4143;
      mixWeight[2][2] = mixWeight[2][3] = 1.0;
      break;
    default:
      mixSignals = 3;
      mixWeight[0][0] = mixWeight[1][2] = 0.3204;
      mixWeight[0][1] = mixWeight[1][1] = 0.2265;
      // The LFE joins the centre only when the stream carries one.
      if (lfeon)
        mixWeight[0][5] = mixWeight[1][5] = 0.2265;
      mixWeight[2][3] = mixWeight[2][4] = 1.0;
      break;
  }
}

// Each signal's coefficients mixed and transformed. Channels of one signal with different block
// lengths are mixed and transformed per length; the second transform starts from no overlap and
// both results are added, as the transform and the overlap-add are linear.
void CAc3AudioEngine::SState::Transform() {
  for (int signal = 0; signal < mixSignals; ++signal) {
    const double* weight = mixWeight[signal];
#if defined(__x86_64__)
    if (imdct.MixesLongBlocks()) {
      // The transform takes the mix into its first pass where every channel of the signal has long
      // blocks: it reads each channel whole, and past coeffEnd (the LFE's past bin 7) they are +0.
      const double* channels[6];
      double weights[6];
      int count = 0;
      bool longOnly = true;
      for (int ch = 0; ch < 6; ++ch) {
        if (weight[ch] == 0.0)
          continue;
        longOnly &= ch == 5 || blksw[ch] == 0;
        channels[count] = coeffs[ch];
        weights[count++] = weight[ch];
      }
      if (longOnly && count >= 1 && count <= 3) {
        imdct.RunMixedLong(channels, weights, count, delay[signal], pcm[signal]);
        continue;
      }
    }
#endif
    bool used[2] = {false, false};
    for (int ch = 0; ch < 6; ++ch) {
      if (weight[ch] == 0.0)
        continue;
      const int length = ch == 5 ? 0 : blksw[ch];
      // Past coeffEnd a channel's coefficients are zero and add nothing.
      const int end = ch == 5 ? 7 : coeffEnd[ch];
      double* m = mixed[length];
      if (!used[length]) {
        for (int k = 0; k < end; ++k)
          m[k] = weight[ch] * coeffs[ch][k];
        std::fill(m + end, m + 256, 0.0);
        used[length] = true;
      } else {
        for (int k = 0; k < end; ++k)
          m[k] += weight[ch] * coeffs[ch][k];
      }
    }
    if (used[0] && used[1]) {
      alignas(16) double more[kBlockPairs];
      alignas(16) double moreDelay[256] = {};
      imdct.Run(mixed[0], 0, delay[signal], pcm[signal]);
      imdct.Run(mixed[1], 1, moreDelay, more);
      for (int n = 0; n < kBlockPairs; ++n) {
        pcm[signal][n] += more[n];
        delay[signal][n] += moreDelay[n];
      }
    } else {
      const int length = used[1] ? 1 : 0;
      if (!used[length])
        std::fill(mixed[length], mixed[length] + 256, 0.0);
      imdct.Run(mixed[length], length, delay[signal], pcm[signal]);
    }
  }
}

namespace {

// Exponents (7.1.3): 7-bit codes of three differences each, applied from the absolute value, each
// exponent written kGroupSize times. The size is a constant so that the writes are plain stores:
// with a run-time size each became a call to fill one to four bytes.
// The three differences (-2 to 2) of each code, so a group is read without dividing.
struct SExponentDiffs {
  int8_t value[125][3];
  constexpr SExponentDiffs() : value{} {
    for (int code = 0; code < 125; ++code) {
      value[code][0] = static_cast<int8_t>(code / 25 - 2);
      value[code][1] = static_cast<int8_t>(code % 25 / 5 - 2);
      value[code][2] = static_cast<int8_t>(code % 5 - 2);
    }
  }
};
constexpr SExponentDiffs kExponentDiffs;

template <int kGroupSize>
bool UnpackExponentGroups(CBitReader& bits, uint8_t* dst, int start, int absolute, int groups) {
  int e = absolute;
  int bin = start;
  for (int g = 0; g < groups; ++g) {
    const int code = static_cast<int>(bits.Get(7));
    if (code > 124)
      return false;
    for (int d : kExponentDiffs.value[code]) {
      e += d;
      if (e < 0 || e > 24)
        return false;
      for (int k = 0; k < kGroupSize; ++k)
        dst[bin + k] = static_cast<uint8_t>(e);
      bin += kGroupSize;
    }
  }
  return true;
}

}  // namespace

bool CAc3AudioEngine::SState::UnpackExponents(uint8_t* dst, int start, int absolute, int groups, int groupSize) {
  switch (groupSize) {
    case 1: return UnpackExponentGroups<1>(bits, dst, start, absolute, groups);
    case 2: return UnpackExponentGroups<2>(bits, dst, start, absolute, groups);
    case 4: return UnpackExponentGroups<4>(bits, dst, start, absolute, groups);
    default: return false;
  }
}

void CAc3AudioEngine::SState::ReadDelta(SDelta& d) {
  d.segments = static_cast<int>(bits.Get(3)) + 1;
  for (int s = 0; s < d.segments; ++s) {
    d.offset[s] = static_cast<int>(bits.Get(5));
    d.length[s] = static_cast<int>(bits.Get(4));
    d.value[s] = static_cast<int>(bits.Get(3));
  }
}

namespace {

// kLogAdd by |a - b| >> 1 without the clamp at 255: a band's sum starts at a psd (0-3072) and each
// addition raises it by 64 at most, 23 times at most (bands are up to 24 bins), so the difference
// with a psd stays within 3072 + 23 x 64.
constexpr int kLogAddReach = (3072 + 23 * 64) >> 1;
const std::array<uint8_t, kLogAddReach + 1> kLogAddWide = [] {
  std::array<uint8_t, kLogAddReach + 1> table{};
  for (int i = 0; i <= kLogAddReach; ++i)
    table[static_cast<size_t>(i)] = kLogAdd[std::min(i, 255)];
  return table;
}();

int LogAdd(int a, int b) {
  const int c = a - b;
  return std::max(a, b) + kLogAddWide[static_cast<size_t>(std::abs(c) >> 1)];
}

int LowComp(int a, int b0, int b1, int bin) {
  if (bin < 7) {
    if (b0 + 256 == b1)
      a = 384;
    else if (b0 > b1)
      a = std::max(0, a - 64);
  } else if (bin < 20) {
    if (b0 + 256 == b1)
      a = 320;
    else if (b0 > b1)
      a = std::max(0, a - 64);
  } else {
    a = std::max(0, a - 128);
  }
  return a;
}

// The allocation pointer of every (psd - m) >> 5 the allocation can form, from kBapLowest up:
// psd is 0-3072 (exponents 0-24) and m, the masking level with the floor, lies between the floor
// (-0x800 at least) and 0x1fe0 plus the floor (0x2f0 at most), so no clamp is needed.
constexpr int kBapLowest = (0 - (0x1fe0 + 0x2f0)) >> 5;
constexpr int kBapHighest = (3072 + 0x800) >> 5;
const std::array<uint8_t, kBapHighest - kBapLowest + 1> kBapByDifference = [] {
  std::array<uint8_t, kBapHighest - kBapLowest + 1> table{};
  for (int d = kBapLowest; d <= kBapHighest; ++d)
    table[static_cast<size_t>(d - kBapLowest)] = kBitAllocPointer[std::clamp(d, 0, 63)];
  return table;
}();

}  // namespace

// Parametric bit allocation (7.2.2) for bins start..end-1 of one channel slot.
bool CAc3AudioEngine::SState::AllocateBits(int slot, int start, int end) {
  if (end <= start)
    return true;
  uint8_t* out = bap[slot];
  const int snroffset = ((csnroffst - 15) * 16 + fsnroffst[slot]) * 4;
  if (snroffset == -960) {
    // Both offsets 0: the encoder sent no mantissas for this channel.
    std::memset(out + start, 0, static_cast<size_t>(end - start));
    return true;
  }
  const int sdecay = kSlowDecay[sdcycod];
  const int fdecay = kFastDecay[fdcycod];
  const int sgain = kSlowGain[sgaincod];
  const int dbknee = kDbPerBit[dbpbcod];
  const int floor = kFloor[floorcod];
  const int fgain = kFastGain[fgaincod[slot]];

  int psd[256];
  for (int bin = start; bin < end; ++bin)
    psd[bin] = 3072 - (exps[slot][bin] << 7);

  int bndpsd[kBandCount + 1] = {};
  int excite[kBandCount + 1] = {};
  int mask[kBandCount + 1] = {};
  {
    int j = start;
    int k = kBinBand[start];
    int lastbin;
    do {
      lastbin = std::min<int>(kBandStart[k + 1], end);
      bndpsd[k] = psd[j++];
      for (; j < lastbin; ++j)
        bndpsd[k] = LogAdd(bndpsd[k], psd[j]);
      ++k;
    } while (end > lastbin);
  }

  const int bndstrt = kBinBand[start];
  const int bndend = kBinBand[end - 1] + 1;
  int begin;
  int fastleak = 0, slowleak = 0;
  if (bndstrt == 0) {
    int lowcomp = 0;
    lowcomp = LowComp(lowcomp, bndpsd[0], bndpsd[1], 0);
    excite[0] = bndpsd[0] - fgain - lowcomp;
    lowcomp = LowComp(lowcomp, bndpsd[1], bndpsd[2], 1);
    excite[1] = bndpsd[1] - fgain - lowcomp;
    begin = 7;
    for (int bin = 2; bin < 7; ++bin) {
      const bool last = bndend == 7 && bin == 6;
      if (!last)
        lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = bndpsd[bin] - fgain;
      slowleak = bndpsd[bin] - sgain;
      excite[bin] = fastleak - lowcomp;
      if (!last && bndpsd[bin] <= bndpsd[bin + 1]) {
        begin = bin + 1;
        break;
      }
    }
    for (int bin = begin; bin < std::min(bndend, 22); ++bin) {
      if (!(bndend == 7 && bin == 6))
        lowcomp = LowComp(lowcomp, bndpsd[bin], bndpsd[bin + 1], bin);
      fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
      slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
      excite[bin] = std::max(fastleak - lowcomp, slowleak);
    }
    begin = 22;
  } else {
    begin = bndstrt;
    fastleak = (cplfleak << 8) + 768;
    slowleak = (cplsleak << 8) + 768;
  }
  for (int bin = begin; bin < bndend; ++bin) {
    fastleak = std::max(fastleak - fdecay, bndpsd[bin] - fgain);
    slowleak = std::max(slowleak - sdecay, bndpsd[bin] - sgain);
    excite[bin] = std::max(fastleak, slowleak);
  }
  for (int bin = bndstrt; bin < bndend; ++bin) {
    if (bndpsd[bin] < dbknee)
      excite[bin] += (dbknee - bndpsd[bin]) >> 2;
    mask[bin] = std::max<int>(excite[bin], kHearingThreshold[bin][fscod]);
  }

  const SDelta& d = delta[slot];
  if (d.mode == 0 || d.mode == 1) {
    // Offsets count from the first band the channel covers (the coupling channel's start band).
    int band = bndstrt;
    for (int s = 0; s < d.segments; ++s) {
      band += d.offset[s];
      if (band + d.length[s] > kBandCount)
        return false;
      const int change = (d.value[s] >= 4 ? d.value[s] - 3 : d.value[s] - 4) * 128;
      for (int k = 0; k < d.length[s]; ++k)
        mask[band++] += change;
    }
  }

  int i = start;
  int j = kBinBand[start];
  int lastbin;
  do {
    lastbin = std::min<int>(kBandStart[j + 1], end);
    int m = mask[j] - snroffset - floor;
    if (m < 0)
      m = 0;
    m = (m & 0x1fe0) + floor;
    for (; i < lastbin; ++i)
      out[i] = kBapByDifference[static_cast<size_t>(((psd[i] - m) >> 5) - kBapLowest)];
    ++j;
  } while (end > lastbin);
  return true;
}

namespace {

// r x 1.4142277291177099 rounded half up, for r in 0..32767, in fixed point: the same values as in
// double precision (checked below for every r), without a conversion to and from floating point.
constexpr int64_t kDitherFactor = 189814433;  // 1.4142277291177099 x 2^27, rounded
constexpr int DitherLevel(int r) {
  return static_cast<int>((r * kDitherFactor + (int64_t{1} << 26)) >> 27);
}
constexpr bool DitherLevelsAgree() {
  for (int r = 0; r < 32768; ++r)
    if (DitherLevel(r) != static_cast<int>(r * 1.4142277291177099 + 0.5))
      return false;
  return true;
}
static_assert(DitherLevelsAgree());

// The C runtime's rand(): state x 214013 + 2531011, bits 16-30.
[[gnu::always_inline]] inline int DitherStep(uint32_t& random) {
  random = random * 214013u + 2531011u;
  return DitherLevel(static_cast<int>((random >> 16) & 0x7FFF)) - 23170;
}

}  // namespace

inline int CAc3AudioEngine::SState::DitherValue() {
  return DitherStep(random);
}

// Mantissas (7.3) of bins start..end-1 as 16-bit fractions (32768 = 1.0), before the exponent:
// the level, or the dither value where bap 0 and dither are set; false for a code the standard
// does not define. The reader, the pending groups and the dither state are held in locals for the
// loop.
bool CAc3AudioEngine::SState::ReadMantissas(const uint8_t* baps, int start, int end, bool dither, int32_t* level) {
  CBitReader r = bits;
  uint64_t g1 = group1, g2 = group2, g4 = group4;
  int l1 = left1, l2 = left2, l4 = left4;
  uint32_t rand = random;
  // The frame is lost, but the dither goes on from where it stopped.
  const auto refuse = [this, &rand] {
    random = rand;
    return false;
  };
  for (int bin = start; bin < end; ++bin) {
    const int bapValue = baps[bin];
    if (!((1 << bapValue) & kGroupedOrZero)) {
      // One code per value: a level of Tables 7.21 or 7.23 (bap 3 and 5), or a two's complement
      // code left-aligned to 16 bits (bap 6-15). Chosen without a branch, as the pointers vary
      // from bin to bin.
      const int width = kSingleCodeBits[bapValue];
      const uint32_t code = r.Get(width);
      if (static_cast<int>(code) == kUndefinedCode[bapValue])
        return refuse();
      const int aligned = static_cast<int16_t>(static_cast<uint16_t>(code << (16 - width)));
      const int listed = kSingleCodeLevels.value[bapValue == 3 ? 0 : 1][code & 15];
      level[bin] = bapValue >= 6 ? aligned : listed;
      continue;
    }
    switch (bapValue) {
      case 0:
        level[bin] = dither ? DitherStep(rand) : 0;
        break;
      case 1:
        if (l1 == 0) {
          const uint32_t code = r.Get(5);
          if (code > 26)
            return refuse();
          g1 = kGroupLevels.bap1[code];
          l1 = 3;
        }
        level[bin] = static_cast<int16_t>(g1);
        g1 >>= 16;
        --l1;
        break;
      case 2:
        if (l2 == 0) {
          const uint32_t code = r.Get(7);
          if (code > 124)
            return refuse();
          g2 = kGroupLevels.bap2[code];
          l2 = 3;
        }
        level[bin] = static_cast<int16_t>(g2);
        g2 >>= 16;
        --l2;
        break;
      default:  // 4
        if (l4 == 0) {
          const uint32_t code = r.Get(7);
          if (code > 120)
            return refuse();
          g4 = kGroupLevels.bap4[code];
          l4 = 2;
        }
        level[bin] = static_cast<int16_t>(g4);
        g4 >>= 16;
        --l4;
        break;
    }
  }
  bits = r;
  group1 = g1;
  group2 = g2;
  group4 = g4;
  left1 = l1;
  left2 = l2;
  left4 = l4;
  random = rand;
  return true;
}

namespace {

// Each level times 2^-exponent / 32768. The factor is a power of two made from its exponent bits
// (1023 - 15 - exponent, exponent 0-24), the same value a table would hold, in a loop the compiler
// can vectorise.
void ScaleMantissas(const int32_t* level, const uint8_t* exponent, int start, int end, double* out) {
  for (int bin = start; bin < end; ++bin) {
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(1008 - exponent[bin]) << 52);
    out[bin] = level[bin] * scale;
  }
}

bool RunsAvx2Parts() {
#if defined(__x86_64__)
  return CCpuInfo().level == eCpuSse2 && CpuRunsAvx2();
#else
  return false;
#endif
}

}  // namespace

void CAc3AudioEngine::SState::Scale(const int32_t* level, const uint8_t* exponent, int start, int end,
                                    double* out) const {
#if defined(__x86_64__)
  if (avx2)
    return Ac3ScaleMantissasAvx2(level, exponent, start, end, out);
#endif
  ScaleMantissas(level, exponent, start, end, out);
}

// One audio block (5.4.3) up to its transform coefficients.
bool CAc3AudioEngine::SState::DecodeBlock(int blk) {
  const int nf = nfchans;
  for (int ch = 0; ch < nf; ++ch)
    blksw[ch] = static_cast<int>(bits.Get(1));
  for (int ch = 0; ch < nf; ++ch)
    dithflag[ch] = static_cast<int>(bits.Get(1));
  for (int programme = 0; programme < (acmod == 0 ? 2 : 1); ++programme)
    if (bits.Get(1))
      bits.Skip(8);  // dynrng: dynamic range is not applied

  // The allocation is recomputed only for the channels whose inputs changed in this block.
  bool reallocate[kSlots];
  std::fill(reallocate, reallocate + kSlots, blk == 0);

  // Coupling strategy.
  if (bits.Get(1)) {
    std::fill(reallocate, reallocate + kSlots, true);
    cplinu = static_cast<int>(bits.Get(1));
    if (cplinu) {
      for (int ch = 0; ch < nf; ++ch)
        chincpl[ch] = static_cast<int>(bits.Get(1));
      phsflginu = acmod == 2 ? static_cast<int>(bits.Get(1)) : 0;
      cplbegf = static_cast<int>(bits.Get(4));
      cplendf = static_cast<int>(bits.Get(4));
      ncplsubnd = 3 + cplendf - cplbegf;
      if (ncplsubnd < 1)
        return false;
      ncplbnd = ncplsubnd;
      cplbndstrc[0] = 0;
      for (int b = 1; b < ncplsubnd; ++b) {
        cplbndstrc[b] = static_cast<int>(bits.Get(1));
        ncplbnd -= cplbndstrc[b];
      }
      cplstrtmant = 37 + 12 * cplbegf;
      cplendmant = 37 + 12 * (cplendf + 3);
    } else {
      for (int ch = 0; ch < nf; ++ch)
        chincpl[ch] = 0;
    }
  } else if (blk == 0) {
    // The first block must define coupling; a frame that does not is not decodable.
    return false;
  }

  // Coupling coordinates (7.4.3). The factor 8 of the decoupling formula is folded in here.
  if (cplinu) {
    bool anyNew = false;
    for (int ch = 0; ch < nf; ++ch) {
      if (!chincpl[ch])
        continue;
      if (bits.Get(1)) {
        anyNew = true;
        const int master = static_cast<int>(bits.Get(2));
        for (int b = 0; b < ncplbnd; ++b) {
          const int e = static_cast<int>(bits.Get(4));
          const int m = static_cast<int>(bits.Get(4));
          const double mantissa = e == 15 ? m / 16.0 : (m + 16) / 32.0;
          cplco[ch][b] = 8.0 * std::ldexp(mantissa, -(e + 3 * master));
        }
      }
    }
    if (acmod == 2 && phsflginu && anyNew)
      for (int b = 0; b < ncplbnd; ++b)
        phsflg[b] = static_cast<int>(bits.Get(1));
  }

  // Rematrixing strategy (5.4.3.19): fewer bands when coupling begins low.
  if (acmod == 2) {
    if (bits.Get(1)) {
      nrematbd = (!cplinu || cplbegf > 2) ? 4 : (cplbegf > 0 ? 3 : 2);
      for (int b = 0; b < nrematbd; ++b)
        rematflg[b] = static_cast<int>(bits.Get(1));
    } else if (blk == 0) {
      nrematbd = 0;
    }
  }

  // Exponent strategies and bandwidth.
  int cplexpstr = 0, chexpstr[5] = {}, lfeexpstr = 0;
  if (cplinu)
    cplexpstr = static_cast<int>(bits.Get(2));
  for (int ch = 0; ch < nf; ++ch)
    chexpstr[ch] = static_cast<int>(bits.Get(2));
  if (lfeon)
    lfeexpstr = static_cast<int>(bits.Get(1));
  if (blk == 0 && (cplexpstr == 0 && cplinu))
    return false;
  for (int ch = 0; ch < nf; ++ch) {
    if (blk == 0 && chexpstr[ch] == 0)
      return false;
    if (chexpstr[ch] && !(cplinu && chincpl[ch])) {
      chbwcod[ch] = static_cast<int>(bits.Get(6));
      if (chbwcod[ch] > 60)
        return false;
    }
    endmant[ch] = (cplinu && chincpl[ch]) ? cplstrtmant : 37 + 3 * (chbwcod[ch] + 12);
  }
  if (blk == 0 && lfeon && !lfeexpstr)
    return false;

  // Exponents.
  if (cplinu && cplexpstr) {
    reallocate[kCpl] = true;
    const int groupSize = 1 << (cplexpstr - 1);
    const int groups = (cplendmant - cplstrtmant) / (3 * groupSize);
    const int absolute = static_cast<int>(bits.Get(4)) << 1;
    if (!UnpackExponents(exps[kCpl], cplstrtmant, absolute, groups, groupSize))
      return false;
  }
  for (int ch = 0; ch < nf; ++ch) {
    if (!chexpstr[ch])
      continue;
    reallocate[ch] = true;
    const int groupSize = 1 << (chexpstr[ch] - 1);
    const int groups = (endmant[ch] - 1 + 3 * groupSize - 3) / (3 * groupSize);
    exps[ch][0] = static_cast<uint8_t>(bits.Get(4));
    if (exps[ch][0] > 24 || !UnpackExponents(exps[ch], 1, exps[ch][0], groups, groupSize))
      return false;
    bits.Skip(2);  // gainrng
  }
  if (lfeon && lfeexpstr) {
    reallocate[kLfe] = true;
    exps[kLfe][0] = static_cast<uint8_t>(bits.Get(4));
    if (exps[kLfe][0] > 24 || !UnpackExponents(exps[kLfe], 1, exps[kLfe][0], 2, 1))
      return false;
  }

  // Bit-allocation parameters.
  if (bits.Get(1)) {
    std::fill(reallocate, reallocate + kSlots, true);
    sdcycod = static_cast<int>(bits.Get(2));
    fdcycod = static_cast<int>(bits.Get(2));
    sgaincod = static_cast<int>(bits.Get(2));
    dbpbcod = static_cast<int>(bits.Get(2));
    floorcod = static_cast<int>(bits.Get(3));
  } else if (blk == 0) {
    return false;
  }
  if (bits.Get(1)) {
    std::fill(reallocate, reallocate + kSlots, true);
    csnroffst = static_cast<int>(bits.Get(6));
    if (cplinu) {
      fsnroffst[kCpl] = static_cast<int>(bits.Get(4));
      fgaincod[kCpl] = static_cast<int>(bits.Get(3));
    }
    for (int ch = 0; ch < nf; ++ch) {
      fsnroffst[ch] = static_cast<int>(bits.Get(4));
      fgaincod[ch] = static_cast<int>(bits.Get(3));
    }
    if (lfeon) {
      fsnroffst[kLfe] = static_cast<int>(bits.Get(4));
      fgaincod[kLfe] = static_cast<int>(bits.Get(3));
    }
  } else if (blk == 0) {
    return false;
  }
  if (cplinu && bits.Get(1)) {
    reallocate[kCpl] = true;
    cplfleak = static_cast<int>(bits.Get(3));
    cplsleak = static_cast<int>(bits.Get(3));
  }
  if (bits.Get(1)) {
    std::fill(reallocate, reallocate + kSlots, true);
    if (cplinu)
      delta[kCpl].mode = static_cast<int>(bits.Get(2));
    for (int ch = 0; ch < nf; ++ch)
      delta[ch].mode = static_cast<int>(bits.Get(2));
    if (cplinu && delta[kCpl].mode == 1)
      ReadDelta(delta[kCpl]);
    for (int ch = 0; ch < nf; ++ch)
      if (delta[ch].mode == 1)
        ReadDelta(delta[ch]);
    for (int slot = 0; slot < kSlots; ++slot)
      if (delta[slot].mode == 3)
        return false;
  } else if (blk == 0) {
    for (SDelta& d : delta)
      d.mode = 2;
  }
  if (bits.Get(1))
    bits.Skip(8 * static_cast<int>(bits.Get(9)));  // skip data

  for (int ch = 0; ch < nf; ++ch)
    if (reallocate[ch] && !AllocateBits(ch, 0, endmant[ch]))
      return false;
  if (cplinu && reallocate[kCpl] && !AllocateBits(kCpl, cplstrtmant, cplendmant))
    return false;
  if (lfeon && reallocate[kLfe] && !AllocateBits(kLfe, 0, 7))
    return false;

  // Mantissas, in stream order: each channel, the coupling channel after the first coupled one,
  // then the LFE.
  left1 = left2 = left4 = 0;
  bool couplingRead = false;
  int32_t level[256];
  for (int ch = 0; ch < nf; ++ch) {
    double* c = coeffs[ch];
    if (!ReadMantissas(bap[ch], 0, endmant[ch], dithflag[ch] != 0, level))
      return false;
    Scale(level, exps[ch], 0, endmant[ch], c);
    // Coupled channels get bins up to the coupling end from the decoupling below.
    const int written = (cplinu && chincpl[ch]) ? cplendmant : endmant[ch];
    if (coeffEnd[ch] > written)
      std::fill(c + written, c + coeffEnd[ch], 0.0);
    coeffEnd[ch] = written;
    if (cplinu && chincpl[ch] && !couplingRead) {
      if (!ReadMantissas(bap[kCpl], cplstrtmant, cplendmant, false, level))
        return false;
      Scale(level, exps[kCpl], cplstrtmant, cplendmant, cplmant);
      couplingRead = true;
    }
  }
  if (lfeon) {
    double* c = coeffs[5];
    if (!ReadMantissas(bap[kLfe], 0, 7, false, level))
      return false;
    Scale(level, exps[kLfe], 0, 7, c);
  }
  if (cplinu)
    Uncouple();
  if (acmod == 2)
    Rematrix();
  return true;
}

// Decoupling (7.4): each coupled channel is the coupling channel times its coordinate per band.
void CAc3AudioEngine::SState::Uncouple() {
  // A dither value's scale 2^-15 and its exponent's 2^-e in one factor: both are powers of two, so
  // one product gives what the two in turn would.
  static const double kDitherScale[25] = {
#define P(e) 1.0 / 32768.0 / (1 << (e))
      P(0),  P(1),  P(2),  P(3),  P(4),  P(5),  P(6),  P(7),  P(8),  P(9),  P(10), P(11), P(12),
      P(13), P(14), P(15), P(16), P(17), P(18), P(19), P(20), P(21), P(22), P(23), P(24),
#undef P
  };
  int band = 0;
  for (int sub = cplbegf; sub < cplendf + 3; ++sub) {
    if (sub > cplbegf && !cplbndstrc[sub - cplbegf])
      ++band;
    const int first = 37 + 12 * sub;
    for (int ch = 0; ch < nfchans; ++ch) {
      if (!chincpl[ch])
        continue;
      double coordinate = cplco[ch][band];
      if (acmod == 2 && ch == 1 && phsflginu && phsflg[band])
        coordinate = -coordinate;
      if (!dithflag[ch]) {
        // Bins without bits hold +0 from their zero level already.
        for (int bin = first; bin < first + 12; ++bin)
          coeffs[ch][bin] = cplmant[bin] * coordinate;
        continue;
      }
      for (int bin = first; bin < first + 12; ++bin) {
        double m = cplmant[bin];
        // Coupled bins without bits get each channel's own dither, so the channels stay
        // uncorrelated where nothing was sent.
        if (bap[kCpl][bin] == 0)
          m = DitherValue() * kDitherScale[exps[kCpl][bin]];
        coeffs[ch][bin] = m * coordinate;
      }
    }
  }
}

// Rematrixing (7.5): bands flagged carry sum and difference instead of left and right.
void CAc3AudioEngine::SState::Rematrix() {
  const int end = cplinu ? cplstrtmant : 253;
  for (int b = 0; b < nrematbd; ++b) {
    if (!rematflg[b])
      continue;
    const int hi = std::min<int>(kRematrixBands[b + 1], end);
    for (int bin = kRematrixBands[b]; bin < hi; ++bin) {
      const double l = coeffs[0][bin];
      const double r = coeffs[1][bin];
      coeffs[0][bin] = l + r;
      coeffs[1][bin] = l - r;
    }
    // A band may reach past one channel's end into the other's coefficients.
    for (int ch = 0; ch < 2; ++ch)
      coeffEnd[ch] = std::max(coeffEnd[ch], hi);
  }
}

double CAc3AudioEngine::OutputGain(int acmod, int lfeon) {
  const double p = SurroundPeakGain();
  double norm = 1.0;
  switch (acmod & 7) {
    case 4: norm = 0.5857 + 0.4143 * p; break;
    case 5: norm = 0.4143 + 0.2928 + 0.2928 * p; break;
    case 6: norm = 0.4143 + 0.2928 * 2.0 * p; break;
    case 7: norm = 0.3204 + 0.2265 * (1.0 + (lfeon ? 1.0 : 0.0) + 2.0 * p); break;
    default: break;
  }
  return 32767.0 / std::max(1.0, norm);
}

// Fold-down of one block into stereo: a matrix-surround compatible mix, the surround low-passed.
// The fronts are mixed already (Transform); the mode is chosen once per block so each loop stays
// branch-free.
void CAc3AudioEngine::SState::FoldDown(int blk) {
  const double g = OutputGain(acmod, lfeon);
  int16_t* out = block + blk * kBlockPairs * 2;
  const double* left = pcm[0];
  const double* right = mixSignals > 1 ? pcm[1] : pcm[0];
  const double* surround = pcm[2];

  if (mixSignals < 3) {
    int from = 0;
#if defined(__x86_64__)
    // Four pairs a step where the processor runs AVX2. The surround's pairs below stay with SSE2:
    // written 8 at a time behind its recursion, a call each time would cost more than it saves.
    if (avx2)
      from = Ac3StorePcmPairsAvx2(out, left, right, nullptr, 0.0, g, 0, kBlockPairs);
#endif
    Ac3StorePcmPairs(out, left, right, nullptr, 0.0, g, from, kBlockPairs);
    return;
  }
  double level = 0.2265;
  if (acmod == 4)
    level = 0.4143;
  else if (acmod == 5 || acmod == 6)
    level = 0.2928;
  // The filter's input side first, in a loop without a chain; then the recursion, where the
  // older output is added before the newer so each sample waits for one multiply and one add.
  // The pairs are written a few samples behind the recursion, so that work fills its waits.
  alignas(16) double filtered[kBlockPairs];
  filtered[0] = kSurroundB * (surround[0] + 2.0 * surroundIn1 + surroundIn2);
  filtered[1] = kSurroundB * (surround[1] + 2.0 * surround[0] + surroundIn1);
  for (int n = 2; n < kBlockPairs; ++n)
    filtered[n] = kSurroundB * (surround[n] + 2.0 * surround[n - 1] + surround[n - 2]);
  surroundIn1 = surround[kBlockPairs - 1];
  surroundIn2 = surround[kBlockPairs - 2];
  double out1 = surroundOut1, out2 = surroundOut2;
  constexpr int kStep = 8;
  for (int at = 0; at < kBlockPairs; at += kStep) {
    for (int n = at; n < at + kStep; ++n) {
      const double f = (filtered[n] + kSurroundA2 * out2) + kSurroundA1 * out1;
      out2 = out1;
      out1 = f;
      filtered[n] = f;
    }
    Ac3StorePcmPairs(out, left, right, filtered, level, g, at, at + kStep);
  }
  surroundOut1 = out1;
  surroundOut2 = out2;
}

CAc3AudioEngine::CAc3AudioEngine() : m_state(std::make_unique<SState>()) {
  m_state->avx2 = RunsAvx2Parts();
  m_state->Reset();
}

CAc3AudioEngine::~CAc3AudioEngine() = default;

void CAc3AudioEngine::Reset() {
  m_state->Reset();
}

int32_t CAc3AudioEngine::Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity) {
  if (!input || inputBytes <= 0)
    return 0;
  SState& s = *m_state;
  const size_t size = static_cast<size_t>(inputBytes);
  size_t pos = 0;
  int32_t written = 0;
  constexpr int32_t kBlockBytes = kFramePairs * 4;
  while (s.FindFrame(input, size, pos)) {
    if (!s.DecodeFrame()) {
      // Only this frame is lost. Its overlap halves may hold garbage, so the next frame starts
      // from silence rather than from them.
      std::memset(s.delay, 0, sizeof s.delay);
      continue;
    }
    if (!output || capacity < kBlockBytes || written > capacity - kBlockBytes)
      return written;
    FastCopy(output + written, s.block, kBlockBytes);
    written += kBlockBytes;
  }
  return written;
}
