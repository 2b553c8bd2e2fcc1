// AC-3 syntax that ffmpeg's encoder never writes: the optional bit-stream information (compression
// word, language code, production information, time codes, additional information), the dual-mono
// mode with its second programme, skip data and delta bit allocation. The frames are written from
// A/52's syntax, either rewritten from the committed corpus or made whole, and ffmpeg checks that
// every one of them decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstdint>
#include <string>
#include <vector>

#include "Main/media/audio/Ac3AudioEngine.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

using namespace AudioTest;
constexpr int kAc3 = CMpegAudioDecoder::kAc3;

// Frame sizes in 16-bit words at 48 kHz, by frmsizecod / 2 (A/52 Table 5.18).
constexpr int kWords48k[19] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280};

class CBitReader {
public:
  CBitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}
  uint32_t Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++m_pos)
      v = (v << 1) | (m_pos < m_bits ? (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1u : 0u);
    return v;
  }
  size_t Position() const { return m_pos; }

private:
  const uint8_t* m_data;
  size_t m_bits;
  size_t m_pos = 0;
};

// Sets crc1, which protects the first five eighths of the frame after the sync word and stands in
// front of them, and crc2, which protects the whole frame after the sync word. crc1 is found from
// the CRC's linearity: each of its bits changes the region's CRC by a fixed pattern.
void SetCrcs(std::vector<uint8_t>& frame) {
  const size_t words = frame.size() / 2;
  const size_t region = 2 * ((words >> 1) + (words >> 3)) - 2;
  frame[2] = frame[3] = 0;
  const uint16_t target = Ac3Crc16(frame.data() + 2, region);
  uint16_t pattern[16];
  for (int i = 0; i < 16; ++i) {
    frame[2] = static_cast<uint8_t>((1u << i) >> 8);
    frame[3] = static_cast<uint8_t>((1u << i) & 0xFF);
    pattern[i] = static_cast<uint16_t>(Ac3Crc16(frame.data() + 2, region) ^ target);
  }
  uint32_t crc1 = 0;
  for (; crc1 < 0x10000; ++crc1) {
    uint16_t sum = 0;
    for (int i = 0; i < 16; ++i)
      if (crc1 >> i & 1)
        sum ^= pattern[i];
    if (sum == target)
      break;
  }
  ASSERT_LT(crc1, 0x10000u);
  frame[2] = static_cast<uint8_t>(crc1 >> 8);
  frame[3] = static_cast<uint8_t>(crc1);
  const uint16_t crc2 = Ac3Crc16(frame.data() + 2, frame.size() - 4);
  frame[frame.size() - 2] = static_cast<uint8_t>(crc2 >> 8);
  frame[frame.size() - 1] = static_cast<uint8_t>(crc2);
  ASSERT_EQ(Ac3Crc16(frame.data() + 2, region), 0);
}

// A 48 kHz frame from the bit-stream information on (body), in the smallest size it fits.
std::vector<uint8_t> FinishFrame(CBitWriter& body) {
  const size_t bits = 40 + body.Bits() + 16;
  int code = 0;
  while (code < 18 && static_cast<size_t>(kWords48k[code]) * 16 < bits)
    ++code;
  std::vector<uint8_t> frame = {0x0B, 0x77, 0, 0, static_cast<uint8_t>(code * 2)};
  frame.insert(frame.end(), body.Bytes().begin(), body.Bytes().end());
  frame.resize(static_cast<size_t>(kWords48k[code]) * 2, 0);
  SetCrcs(frame);
  return frame;
}

// The optional fields of the bit-stream information, each either left out or written.
struct SInformation {
  bool compr = false, langcod = false, audprod = false, timecod1 = false, timecod2 = false;
  int addbsiBytes = 0;  // 0: none; else 1-64
};

// Writes the optional fields of one programme (compression word, language, production information).
void PutProgramme(CBitWriter& w, const SInformation& x) {
  w.Put(x.compr, 1);
  if (x.compr)
    w.Put(0x5A, 8);
  w.Put(x.langcod, 1);
  if (x.langcod)
    w.Put(0x09, 8);
  w.Put(x.audprod, 1);
  if (x.audprod)
    w.Put(0x4B, 7);  // mixlevel, roomtyp
}

// Writes the fields after the programmes: copyright, original, time codes, additional information.
void PutTail(CBitWriter& w, const SInformation& x, uint32_t copyrightAndOriginal) {
  w.Put(copyrightAndOriginal, 2);
  w.Put(x.timecod1, 1);
  if (x.timecod1)
    w.Put(0x2C3A, 14);
  w.Put(x.timecod2, 1);
  if (x.timecod2)
    w.Put(0x1E5F, 14);
  w.Put(x.addbsiBytes > 0, 1);
  if (x.addbsiBytes > 0) {
    w.Put(static_cast<uint32_t>(x.addbsiBytes - 1), 6);
    for (int i = 0; i < x.addbsiBytes; ++i)
      w.Put(static_cast<uint32_t>(0xC3 ^ (i * 29)) & 0xFF, 8);
  }
}

// One 48 kHz frame of ffmpeg's with the optional fields written into its bit-stream information;
// the audio blocks follow unchanged, in a frame as much larger as they need.
std::vector<uint8_t> WithInformation(const uint8_t* frame, size_t size, const SInformation& x) {
  CBitReader r(frame, size);
  EXPECT_EQ(r.Get(16), 0x0B77u);
  r.Get(16);
  EXPECT_EQ(r.Get(2), 0u) << "48 kHz";
  r.Get(6);
  CBitWriter w;
  const uint32_t bsid = r.Get(5);
  EXPECT_EQ(bsid, 8u) << "the standard syntax, with time codes";
  w.Put(bsid, 5);
  w.Put(r.Get(3), 3);  // bsmod
  const uint32_t acmod = r.Get(3);
  EXPECT_NE(acmod, 0u) << "one programme";
  w.Put(acmod, 3);
  const int mixBits = ((acmod & 1) && acmod != 1 ? 2 : 0) + (acmod & 4 ? 2 : 0) + (acmod == 2 ? 2 : 0);
  w.Put(r.Get(mixBits), mixBits);
  w.Put(r.Get(1), 1);  // lfeon
  w.Put(r.Get(5), 5);  // dialnorm
  // ffmpeg writes none of the optional fields: the frame's audio blocks start right after them.
  EXPECT_EQ(r.Get(3), 0u) << "compre, langcode, audprodie";
  PutProgramme(w, x);
  const uint32_t copyrightAndOriginal = r.Get(2);
  EXPECT_EQ(r.Get(3), 0u) << "timecod1e, timecod2e, addbsie";
  PutTail(w, x, copyrightAndOriginal);
  // The audio blocks and the auxiliary data, all but crc2.
  for (size_t left = size * 8 - 16 - r.Position(); left > 0;) {
    const int n = static_cast<int>(std::min<size_t>(left, 16));
    w.Put(r.Get(n), n);
    left -= static_cast<size_t>(n);
  }
  return FinishFrame(w);
}

std::vector<uint8_t> CorpusStream(const char* name) {
  // The corpus files start with the fuzz driver's control byte.
  std::vector<uint8_t> bytes = ReadFile(std::string(TAVELOR_AUDIO_CORPUS) + "/ac3/" + name);
  if (!bytes.empty())
    bytes.erase(bytes.begin());
  return bytes;
}

std::vector<float> FfmpegDecode(const std::vector<uint8_t>& stream, const std::string& name) {
  WriteFile(TempDir() / (name + ".ac3"), stream);
  if (!Ffmpeg("-xerror -err_detect crccheck+bitstream -f ac3 -i " + name + ".ac3 -f f32le " + name + ".f32"))
    return {};
  return ReadFloats(TempDir() / (name + ".f32"));
}

TEST(Ac3Syntax, OptionalInformationIsSkippedWhateverItHolds) {
  // Protects the walk over the bit-stream information: with every optional field present, and the
  // additional information at its shortest and longest, the audio decodes exactly as without them.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  struct SCase {
    const char* name;
    SInformation information;
  };
  const SCase cases[] = {
      {"every field, one byte of additional information", {true, true, true, true, true, 1}},
      {"64 bytes of additional information", {false, false, false, false, false, 64}},
      {"time codes and production information", {false, false, true, true, true, 0}},
  };
  // Two frame sizes and layouts: 2/0 (with dsurmod) and 3/2 with LFE (cmixlev, surmixlev).
  for (const char* source : {"stereo_96k", "surround_51"}) {
    SCOPED_TRACE(source);
    const std::vector<uint8_t> stream = CorpusStream(source);
    const size_t frameBytes = source == std::string("stereo_96k") ? 96 * 4 : 384 * 4;
    ASSERT_GE(stream.size(), 3 * frameBytes);
    std::vector<uint8_t> original(stream.begin(), stream.begin() + static_cast<long>(stream.size() / frameBytes * frameBytes));
    const std::vector<int16_t> expected = DecodeAll(kAc3, original);
    ASSERT_EQ(expected.size(), original.size() / frameBytes * 3072);
    const std::vector<float> ffmpegExpected = FfmpegDecode(original, std::string(source) + "_original");
    ASSERT_FALSE(ffmpegExpected.empty());
    for (const SCase& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<uint8_t> rewritten;
      for (size_t at = 0; at < original.size(); at += frameBytes) {
        const std::vector<uint8_t> frame = WithInformation(original.data() + at, frameBytes, c.information);
        rewritten.insert(rewritten.end(), frame.begin(), frame.end());
      }
      ASSERT_GT(rewritten.size(), original.size());
      EXPECT_EQ(DecodeAll(kAc3, rewritten), expected);
      EXPECT_EQ(DecodeAll(kAc3, rewritten, 7), expected);
      // The rewritten frames are sound AC-3: ffmpeg decodes them as it decodes the original.
      EXPECT_EQ(FfmpegDecode(rewritten, std::string(source) + "_rewritten"), ffmpegExpected);
    }
  }
}

// A frame made whole at 48 kHz, 1/0 or 1+1, bandwidth code 0 (73 bins), every exponent 6-8. With
// the highest SNR offsets, the lowest fast gain, floor code 7 and no dB-per-bit knee every bin's
// mask ends at least 63 steps below its level, so every bit-allocation pointer is 15: a 16-bit
// mantissa a bin, and the frame's layout follows from its syntax alone. The mantissas are random
// and the same for the first channel of every kind at the same index.
struct SHandFrame {
  const char* name;
  int acmod;           // 0 (1+1) or 1 (1/0)
  bool optional;       // the programmes' optional fields, and dynamic range words in every block
  int skipBytes;       // skip data in block 1
  bool delta;          // delta bit allocation (which moves no pointer off 15)
};

std::vector<uint8_t> MakeHandFrame(const SHandFrame& s, int index) {
  const int channels = s.acmod == 0 ? 2 : 1;
  SInformation x;
  x.compr = x.langcod = x.audprod = x.timecod1 = x.timecod2 = s.optional;
  x.addbsiBytes = s.optional ? 3 : 0;
  CBitWriter w;
  w.Put(8, 5);  // bsid
  w.Put(0, 3);  // bsmod
  w.Put(static_cast<uint32_t>(s.acmod), 3);
  w.Put(0, 1);   // lfeon
  w.Put(27, 5);  // dialnorm
  PutProgramme(w, x);
  if (s.acmod == 0) {
    w.Put(24, 5);  // dialnorm2
    PutProgramme(w, x);
  }
  PutTail(w, x, 1);
  constexpr int kBins = 73;
  constexpr int kGroups = (kBins + 8) / 12;  // D45
  std::mt19937 channelRandom[2] = {std::mt19937(1000 + index), std::mt19937(2000 + index)};
  for (int blk = 0; blk < 6; ++blk) {
    for (int ch = 0; ch < channels; ++ch)
      w.Put(0, 1);  // blksw
    for (int ch = 0; ch < channels; ++ch)
      w.Put(0, 1);  // dithflag
    for (int programme = 0; programme < channels; ++programme) {
      w.Put(s.optional, 1);  // dynrnge, dynrng2e
      if (s.optional)
        w.Put(programme == 0 ? 0 : 0x30, 8);  // 0 dB for the first programme
    }
    w.Put(blk == 0, 1);  // cplstre
    if (blk == 0)
      w.Put(0, 1);  // cplinu
    for (int ch = 0; ch < channels; ++ch)
      w.Put(blk == 0 ? 3 : 0, 2);  // chexpstr: D45 once, then reused
    if (blk == 0) {
      for (int ch = 0; ch < channels; ++ch)
        w.Put(0, 6);  // chbwcod
      for (int ch = 0; ch < channels; ++ch) {
        w.Put(static_cast<uint32_t>(ch == 0 ? 7 - index % 2 : 7), 4);
        // Exponent deltas: up one, then down one again, so they stay within 6-8.
        for (int g = 0; g < kGroups; ++g)
          w.Put(g % 2 == 0 ? 25 * 3 + 5 * 2 + 2 : 25 * 1 + 5 * 2 + 2, 7);
        w.Put(0, 2);  // gainrng
      }
      w.Put(1, 1);  // baie
      w.Put(2, 2);  // sdcycod
      w.Put(1, 2);  // fdcycod
      w.Put(1, 2);  // sgaincod
      w.Put(0, 2);  // dbpbcod
      w.Put(7, 3);  // floorcod
      w.Put(1, 1);  // snroffste
      w.Put(63, 6);  // csnroffst
      for (int ch = 0; ch < channels; ++ch) {
        w.Put(15, 4);  // fsnroffst
        w.Put(0, 3);   // fgaincod
      }
    } else {
      w.Put(0, 1);  // baie
      w.Put(0, 1);  // snroffste
    }
    const bool delta = s.delta && blk == 0;
    w.Put(delta, 1);  // deltbaie
    if (delta) {
      for (int ch = 0; ch < channels; ++ch)
        w.Put(1, 2);  // deltbae: new information
      for (int ch = 0; ch < channels; ++ch) {
        w.Put(1, 3);  // two segments
        w.Put(2, 5), w.Put(3, 4), w.Put(7, 3);  // bands 2-4 up by 24 dB
        w.Put(4, 5), w.Put(5, 4), w.Put(0, 3);  // bands 9-13 down by 24 dB
      }
    }
    const bool skip = s.skipBytes > 0 && blk == 1;
    w.Put(skip, 1);  // skiple
    if (skip) {
      w.Put(static_cast<uint32_t>(s.skipBytes), 9);
      for (int i = 0; i < s.skipBytes; ++i)
        w.Put(static_cast<uint32_t>(0xA5 ^ i) & 0xFF, 8);
    }
    for (int ch = 0; ch < channels; ++ch)
      for (int bin = 0; bin < kBins; ++bin)
        w.Put(channelRandom[ch]() & 0xFFFF, 16);
  }
  return FinishFrame(w);
}

TEST(Ac3Syntax, DualMonoSkipDataAndDeltaAllocationAgreeWithFfmpeg) {
  // Protects the second programme of 1+1 (its information fields and dynamic range words), skip
  // data and delta bit allocation: frames with them decode as ffmpeg decodes them, the first
  // programme at 0.7071 on both sides, and to the same samples as the plain 1/0 frames whose
  // channel they carry.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  const SHandFrame cases[] = {
      {"1/0", 1, false, 0, false},
      {"1/0 with every optional field", 1, true, 0, false},
      {"1/0 with skip data", 1, false, 300, false},
      {"1/0 with delta bit allocation", 1, false, 0, true},
      {"1+1", 0, false, 0, false},
      {"1+1 with everything, the longest skip", 0, true, 511, true},
  };
  constexpr int kFrames = 4;
  std::vector<int16_t> plain;
  for (const SHandFrame& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream;
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<uint8_t> frame = MakeHandFrame(c, f);
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const std::vector<int16_t> ours = DecodeAll(kAc3, stream);
    ASSERT_EQ(ours.size(), kFrames * 3072u);
    const std::vector<float> theirs = FfmpegDecode(stream, std::string("hand") + std::to_string(&c - cases));
    const size_t channels = c.acmod == 0 ? 2 : 1;
    ASSERT_EQ(theirs.size(), kFrames * 1536u * channels);
    std::vector<double> reference;
    const double g = CAc3AudioEngine::OutputGain(c.acmod, 0);
    for (size_t i = 0; i < theirs.size(); i += channels) {
      reference.push_back(g * 0.7071 * theirs[i]);
      reference.push_back(g * 0.7071 * theirs[i]);
    }
    const SComparison cmp = Compare(ours, reference);
    ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 4000.0) << "loud, and not clipped";
    ASSERT_LT(*std::max_element(reference.begin(), reference.end()), 32000.0);
    EXPECT_LE(cmp.maxDifference, 1.0);
    EXPECT_GE(cmp.snrDb, 70.0);
    if (plain.empty())
      plain = ours;
    else
      EXPECT_EQ(ours, plain);
  }
}

}  // namespace
