// AC-3: agreement with ffmpeg's decoder on every channel layout its encoder writes (folded down
// with our matrix), damaged frames, false syncs, incremental input and repeatability.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Main/core/util/CpuInfo.h"
#include "Main/media/audio/Ac3AudioEngine.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

using namespace AudioTest;
constexpr int kAc3 = CMpegAudioDecoder::kAc3;

// Independent noise on every channel and a low tone for the LFE.
std::string NoiseSource(const std::string& layout, int channels, double amplitude, int rate) {
  std::string inputs, pads;
  for (int i = 0; i < channels; ++i) {
    inputs += "-f lavfi -i anoisesrc=d=0.5:c=white:r=" + std::to_string(rate) + ":a=" + std::to_string(amplitude) +
              ":seed=" + std::to_string(11 + i) + " ";
    pads += "[" + std::to_string(i) + "]";
  }
  if (channels == 1)
    return inputs + "-ac 1 ";
  return inputs + "-filter_complex '" + pads + "join=inputs=" + std::to_string(channels) + ":channel_layout=" + layout + "' ";
}

// The fold-down of ffmpeg's channels (named as ffmpeg orders them) with our matrix and gain.
std::vector<double> FoldDown(const std::vector<float>& in, const std::vector<std::string>& names, int acmod, int lfeon,
                             int cmixlev) {
  const size_t n = names.size();
  const double g = CAc3AudioEngine::OutputGain(acmod, lfeon);
  static const double kCentre[4] = {0.2928, 0.2468, 0.2071, 0.2468};
  std::vector<double> out;
  double s1 = 0, s2 = 0, f1 = 0, f2 = 0;
  for (size_t i = 0; i + n <= in.size(); i += n) {
    std::map<std::string, double> c;
    for (size_t k = 0; k < n; ++k)
      c[names[k]] = in[i + k];
    const double s = c["BC"] + c["SL"] + c["SR"] + c["BL"] + c["BR"];
    const double f = 0.12531781 * (s + 2 * s1 + s2) + 0.77997062 * f1 - 0.28124186 * f2;
    s2 = s1;
    s1 = s;
    f2 = f1;
    f1 = f;
    double l = 0, r = 0;
    switch (acmod) {
      case 1: l = r = 0.7071 * c["FC"]; break;
      case 2: l = c["FL"]; r = c["FR"]; break;
      case 3: l = 0.4143 * c["FL"] + kCentre[cmixlev] * c["FC"]; r = 0.4143 * c["FR"] + kCentre[cmixlev] * c["FC"]; break;
      case 4: l = 0.5857 * c["FL"] - 0.4143 * f; r = 0.5857 * c["FR"] + 0.4143 * f; break;
      case 5:
        l = 0.4143 * c["FL"] + 0.2928 * c["FC"] - 0.2928 * f;
        r = 0.4143 * c["FR"] + 0.2928 * c["FC"] + 0.2928 * f;
        break;
      case 6: l = 0.4143 * c["FL"] - 0.2928 * f; r = 0.4143 * c["FR"] + 0.2928 * f; break;
      case 7:
        l = 0.3204 * c["FL"] + 0.2265 * (c["FC"] + c["LFE"] - f);
        r = 0.3204 * c["FR"] + 0.2265 * (c["FC"] + c["LFE"] + f);
        break;
    }
    out.push_back(g * l);
    out.push_back(g * r);
  }
  return out;
}

TEST(Ac3AudioEngine, AgreesWithFfmpegOnEveryLayout) {
  // Protects parsing, bit allocation, transform and the fold-down of each audio coding mode. The
  // streams are loud noise at a high rate per channel, so no coefficient is left to dither (whose
  // random values differ between decoders) and the full-bandwidth check stays bit-for-bit tight.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  struct SCase {
    const char* name;
    const char* layout;
    std::vector<std::string> channels;
    int acmod, lfeon;
    const char* extra;
    double amplitude = 0.55;
  };
  const SCase cases[] = {
      {"1_0", "mono", {"FC"}, 1, 0, "-b:a 640k"},
      {"2_0", "stereo", {"FL", "FR"}, 2, 0, "-b:a 640k"},
      {"2_0_44k", "stereo", {"FL", "FR"}, 2, 0, "-ar 44100 -b:a 640k"},
      {"2_0_32k", "stereo", {"FL", "FR"}, 2, 0, "-ar 32000 -b:a 640k"},
      {"3_0", "3.0", {"FL", "FR", "FC"}, 3, 0, "-b:a 640k -cutoff 12000"},
      {"2_1", "3.0(back)", {"FL", "FR", "BC"}, 4, 0, "-b:a 640k -cutoff 12000"},
      {"3_1", "4.0", {"FL", "FR", "FC", "BC"}, 5, 0, "-b:a 640k -cutoff 8000"},
      {"2_2", "quad(side)", {"FL", "FR", "SL", "SR"}, 6, 0, "-b:a 640k -cutoff 8000"},
      {"3_2", "5.0(side)", {"FL", "FR", "FC", "SL", "SR"}, 7, 0, "-b:a 640k -cutoff 6000"},
      {"3_2_lfe", "5.1(side)", {"FL", "FR", "FC", "LFE", "SL", "SR"}, 7, 1, "-b:a 640k -cutoff 6000"},
      // Coupling from band 1 up; quieter, as the coupled channels overshoot full scale sooner.
      {"2_0_coupled", "stereo", {"FL", "FR"}, 2, 0, "-b:a 640k -channel_coupling 1 -cpl_start_band 1", 0.4},
      {"3_2_lfe_coupled", "5.1(side)", {"FL", "FR", "FC", "LFE", "SL", "SR"}, 7, 1,
       "-b:a 640k -channel_coupling 1 -cpl_start_band 1 -cutoff 8000", 0.4},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.channels.size());
    const std::string name = std::string("ac3_") + c.name;
    ASSERT_TRUE(Ffmpeg(NoiseSource(c.layout, n, c.amplitude, 48000) + "-c:a ac3 " + c.extra + " " + name + ".ac3"));
    ASSERT_TRUE(Ffmpeg("-drc_scale 0 -i " + name + ".ac3 -f f32le " + name + ".f32"));
    const std::vector<double> reference =
        FoldDown(ReadFloats(TempDir() / (name + ".f32")), c.channels, c.acmod, c.lfeon, 1);
    std::vector<int16_t> ours = DecodeAll(kAc3, ReadFile(TempDir() / (name + ".ac3")));
    ASSERT_EQ(ours.size(), reference.size());
    // The last frame holds the end of the noise and the encoder's padding, where dither is in use.
    ours.resize(ours.size() - 3072);
    const SComparison cmp = Compare(ours, reference);
    EXPECT_LE(cmp.maxDifference, 1.0);
    EXPECT_GE(cmp.snrDb, 70.0);
  }
}

TEST(Ac3AudioEngine, EveryProcessorLevelGivesTheSameSamples) {
  // Protects the kernels the SSE2 level puts in (with AVX2 where the processor runs it: the scaling
  // of mantissas, the mix taken into the transform) on whole streams with coupling, dither and an
  // LFE: the plain and MMX-class levels must give the same samples bit for bit.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  struct SCase {
    const char* name;
    const char* layout;
    int channels;
    const char* extra;
  };
  const SCase cases[] = {
      {"levels_5_1", "5.1(side)", 6, "-b:a 256k -channel_coupling 1"},
      {"levels_2_0", "stereo", 2, "-b:a 96k -channel_coupling 1"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("ac3_") + c.name;
    ASSERT_TRUE(Ffmpeg(NoiseSource(c.layout, c.channels, 0.3, 48000) + "-c:a ac3 " + c.extra + " " + name + ".ac3"));
    const std::vector<uint8_t> stream = ReadFile(TempDir() / (name + ".ac3"));
    const int before = OverrideCpuLevel(eCpuSse2);
    const std::vector<int16_t> sse2 = DecodeAll(kAc3, stream);
    ASSERT_FALSE(sse2.empty());
    for (int level : {eCpuPlain, eCpuMmx}) {
      SCOPED_TRACE(level);
      OverrideCpuLevel(level);
      EXPECT_EQ(DecodeAll(kAc3, stream), sse2);
    }
    OverrideCpuLevel(before);
  }
}

// Reads a frame's bits most significant first; enough to walk the bit-stream information.
class CHeaderBits {
public:
  explicit CHeaderBits(const uint8_t* data) : m_data(data) {}
  int Get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++m_pos)
      v = (v << 1) | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1);
    return v;
  }
  size_t Position() const { return m_pos; }

private:
  const uint8_t* m_data;
  size_t m_pos = 0;
};

// The bit position of the first block-switch flag of a 3/2 frame with LFE (just after the
// bit-stream information).
size_t FirstBlockSwitchBit(const uint8_t* frame) {
  CHeaderBits b(frame);
  b.Get(16 + 16 + 8);   // sync word, crc1, fscod and frmsizecod
  b.Get(5 + 3);         // bsid, bsmod
  EXPECT_EQ(b.Get(3), 7);
  b.Get(2 + 2);         // cmixlev, surmixlev
  EXPECT_EQ(b.Get(1), 1);
  b.Get(5);             // dialnorm
  for (int skip : {8, 8, 7})
    if (b.Get(1))
      b.Get(skip);
  b.Get(2);             // copyrightb, origbs
  for (int skip : {14, 14})
    if (b.Get(1))
      b.Get(skip);
  if (b.Get(1))
    b.Get(8 * (b.Get(6) + 1));
  return b.Position();
}

uint16_t FrameCrc(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int k = 0; k < 8; ++k)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

TEST(Ac3AudioEngine, ChannelsOfMixedBlockLengthsFoldAsTheyDecode) {
  // Protects the fold-down made before the transform: channels that share a fold-down signal but
  // switch to short blocks on their own must still come out as if each were transformed alone.
  // ffmpeg's encoder never switches, so the first block's flags are set by hand (the frame's last
  // CRC made again) and ffmpeg decodes the same frames, every channel alone, as the reference.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  const std::vector<std::string> channels = {"FL", "FR", "FC", "LFE", "SL", "SR"};
  ASSERT_TRUE(Ffmpeg(NoiseSource("5.1(side)", 6, 0.3, 48000) + "-c:a ac3 -b:a 640k -cutoff 6000 ac3_switch.ac3"));
  std::vector<uint8_t> stream = ReadFile(TempDir() / "ac3_switch.ac3");
  constexpr size_t kFrame = 2560;  // 640 kbit/s at 48 kHz
  ASSERT_EQ(stream.size() % kFrame, 0u);
  // Short blocks for: left alone (left mix: left short, centre and LFE long), one surround, the
  // centre alone (in both front mixes), every channel, none.
  const int patterns[] = {0b10000, 0b00010, 0b01000, 0b11111, 0b00000, 0b10101};
  for (size_t f = 0; f < stream.size() / kFrame; ++f) {
    uint8_t* frame = stream.data() + f * kFrame;
    const size_t first = FirstBlockSwitchBit(frame);
    const int pattern = patterns[f % std::size(patterns)];
    for (int ch = 0; ch < 5; ++ch) {
      const size_t bit = first + static_cast<size_t>(ch);
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
      frame[bit >> 3] = static_cast<uint8_t>((pattern >> (4 - ch)) & 1 ? frame[bit >> 3] | mask : frame[bit >> 3] & ~mask);
    }
    const uint16_t crc = FrameCrc(frame + 2, kFrame - 4);
    frame[kFrame - 2] = static_cast<uint8_t>(crc >> 8);
    frame[kFrame - 1] = static_cast<uint8_t>(crc);
  }
  WriteFile(TempDir() / "ac3_switched.ac3", stream);
  ASSERT_TRUE(Ffmpeg("-drc_scale 0 -i ac3_switched.ac3 -f f32le ac3_switched.f32"));
  const std::vector<double> reference = FoldDown(ReadFloats(TempDir() / "ac3_switched.f32"), channels, 7, 1, 1);
  std::vector<int16_t> ours = DecodeAll(kAc3, stream);
  ASSERT_EQ(ours.size(), reference.size());
  ours.resize(ours.size() - 3072);
  const SComparison cmp = Compare(ours, reference);
  EXPECT_LE(cmp.maxDifference, 1.0);
  EXPECT_GE(cmp.snrDb, 70.0);
}

TEST(Ac3AudioEngine, FullScaleFoldDownDoesNotClip) {
  // Protects the output gain: one loud signal on every channel, the surrounds in opposite phase so
  // that the left fold-down adds every term, stays within range (a fixed gain of 3 would clip far
  // below full scale). Noise rather than a tone keeps dither, which differs between decoders, out of
  // the comparison.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i anoisesrc=d=1:c=white:r=48000:a=0.7:seed=7 -af "
                     "'pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=-1*c0|c5=-1*c0' -c:a ac3 -b:a 640k -cutoff 6000 loud.ac3"));
  ASSERT_TRUE(Ffmpeg("-drc_scale 0 -i loud.ac3 -f f32le loud.f32"));
  const std::vector<double> reference =
      FoldDown(ReadFloats(TempDir() / "loud.f32"), {"FL", "FR", "FC", "LFE", "SL", "SR"}, 7, 1, 1);
  double peak = 0;
  for (double v : reference)
    peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 16000.0);
  EXPECT_LT(peak, 32767.0);
  std::vector<int16_t> ours = DecodeAll(kAc3, ReadFile(TempDir() / "loud.ac3"));
  ours.resize(ours.size() - 3072);
  const SComparison cmp = Compare(ours, reference);
  EXPECT_LE(cmp.maxDifference, 1.0);
}

TEST(Ac3AudioEngine, GainKeepsEveryModeWithinRange) {
  // Protects the gain rule for all modes: the sum of the fold-down weights times the gain is at most
  // full scale, and plain stereo keeps unity gain.
  EXPECT_DOUBLE_EQ(CAc3AudioEngine::OutputGain(2, 0), 32767.0);
  EXPECT_DOUBLE_EQ(CAc3AudioEngine::OutputGain(1, 0), 32767.0);
  for (int acmod = 0; acmod < 8; ++acmod)
    for (int lfeon = 0; lfeon < 2; ++lfeon) {
      const double g = CAc3AudioEngine::OutputGain(acmod, lfeon);
      EXPECT_GT(g, 20000.0);
      EXPECT_LE(g, 32767.0);
    }
}

class Ac3StreamTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!HaveFfmpeg())
      return;
    // Pink noise at a modest rate: coupling, dither and reused exponents are all in use.
    Ffmpeg("-f lavfi -i anoisesrc=d=0.5:c=pink:r=48000:a=0.5:seed=9 -ac 2 -c:a ac3 -b:a 96k pink.ac3");
    s_stream = ReadFile(TempDir() / "pink.ac3");
  }
  void SetUp() override {
    if (!HaveFfmpeg())
      GTEST_SKIP() << "ffmpeg not found";
    ASSERT_FALSE(s_stream.empty());
  }
  static constexpr size_t kFrameBytes = 96 * 4;  // 96 kbit/s at 48 kHz: 192 words
  static inline std::vector<uint8_t> s_stream;
};

TEST_F(Ac3StreamTest, InputCutAnywhereDecodesTheSame) {
  // Protects resumable frame gathering.
  const std::vector<int16_t> whole = DecodeAll(kAc3, s_stream);
  ASSERT_EQ(whole.size(), s_stream.size() / kFrameBytes * 3072);
  for (size_t piece : {1, 2, 5, 383, 1000}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(DecodeAll(kAc3, s_stream, piece), whole);
  }
}

TEST_F(Ac3StreamTest, ResetRepeatsTheSamplesExactly) {
  // Protects repeatability: Reset restarts the dither, so the same input gives the same PCM.
  CMpegAudioDecoder decoder(kAc3);
  std::vector<uint8_t> a(s_stream.size() * 64), b(s_stream.size() * 64);
  const int32_t na = decoder.Decode(s_stream.data(), static_cast<int32_t>(s_stream.size()), a.data(), static_cast<int32_t>(a.size()));
  decoder.Reset();
  const int32_t nb = decoder.Decode(s_stream.data(), static_cast<int32_t>(s_stream.size()), b.data(), static_cast<int32_t>(b.size()));
  ASSERT_GT(na, 0);
  ASSERT_EQ(na, nb);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(na)), 0);
}

TEST_F(Ac3StreamTest, OnlyTheDamagedFrameIsLost) {
  // Protects the error handling: a frame failing its CRC, or one whose CRC holds but whose content is
  // invalid, is dropped alone; the frames after it decode.
  const size_t frames = s_stream.size() / kFrameBytes;
  const std::vector<int16_t> clean = DecodeAll(kAc3, s_stream);

  std::vector<uint8_t> flipped = s_stream;
  flipped[kFrameBytes * 2 + 100] ^= 0x10;
  const std::vector<int16_t> a = DecodeAll(kAc3, flipped);
  EXPECT_EQ(a.size(), (frames - 1) * 3072);

  // Bit-stream identifier 11 in frame 2, with crc2 recomputed so that only the content is wrong.
  std::vector<uint8_t> invalid = s_stream;
  uint8_t* f = invalid.data() + kFrameBytes * 2;
  f[5] = static_cast<uint8_t>((f[5] & 0x07) | (11 << 3));
  const uint16_t crc = Ac3Crc16(f + 2, kFrameBytes - 4);
  f[kFrameBytes - 2] = static_cast<uint8_t>(crc >> 8);
  f[kFrameBytes - 1] = static_cast<uint8_t>(crc);
  const std::vector<int16_t> b = DecodeAll(kAc3, invalid);
  ASSERT_EQ(b.size(), (frames - 1) * 3072);
  // Frames before the bad one are untouched.
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 2 * 3072, clean.begin()));
}

TEST_F(Ac3StreamTest, FalseSyncWordsAreSearchedPast) {
  // Protects resynchronisation past sync words followed by a reserved sampling-rate code or a frame
  // size code above 37: one byte is dropped and the search goes on.
  const std::vector<int16_t> clean = DecodeAll(kAc3, s_stream);
  const std::vector<uint8_t> junk[] = {
      {0x0B, 0x77, 0x12, 0x34, 0xC4},  // fscod 3
      {0x0B, 0x77, 0x12, 0x34, 0x2A},  // frmsizecod 42
      {0x0B, 0x77, 0x0B, 0x77, 0xFF},  // a sync word inside a false header
  };
  for (const auto& j : junk) {
    SCOPED_TRACE(static_cast<int>(j[4]));
    std::vector<uint8_t> damaged = j;
    damaged.insert(damaged.end(), s_stream.begin(), s_stream.end());
    EXPECT_EQ(DecodeAll(kAc3, damaged), clean);
    EXPECT_EQ(DecodeAll(kAc3, damaged, 1), clean);
  }
}

TEST(Ac3AudioEngine, FramesInsideAFalseFrameAreFound) {
  // Protects the search after a CRC failure: a false sync word before frame 3 announces a 3840-byte
  // frame that swallows frame 3 and the start of frame 4. Both are found again among the bytes
  // taken, so the output is the clean stream's, which is ffmpeg's decode (loud noise at a high
  // rate: no dither, so the decoders agree to the last bit but one).
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg(NoiseSource("stereo", 2, 0.55, 48000) + "-c:a ac3 -b:a 640k ac3_false_sync.ac3"));
  ASSERT_TRUE(Ffmpeg("-drc_scale 0 -i ac3_false_sync.ac3 -f f32le ac3_false_sync.f32"));
  const std::vector<uint8_t> stream = ReadFile(TempDir() / "ac3_false_sync.ac3");
  constexpr size_t kFrame = 640 * 4;  // 640 kbit/s at 48 kHz
  ASSERT_EQ(stream.size() % kFrame, 0u);
  ASSERT_GE(stream.size() / kFrame, 8u);
  const std::vector<int16_t> clean = DecodeAll(kAc3, stream);
  ASSERT_EQ(clean.size(), stream.size() / kFrame * 3072);

  // Sync word, a CRC that fails, 32 kHz with the largest frame size code; then filler to frame 3.
  std::vector<uint8_t> junk = {0x0B, 0x77, 0x12, 0x34, 0x80 | 37};
  junk.resize(100, 0x5A);
  std::vector<uint8_t> damaged(stream.begin(), stream.begin() + 3 * kFrame);
  damaged.insert(damaged.end(), junk.begin(), junk.end());
  damaged.insert(damaged.end(), stream.begin() + 3 * kFrame, stream.end());
  for (size_t piece : {size_t(0), size_t(1), size_t(700)}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(DecodeAll(kAc3, damaged, piece), clean);
  }

  // Against ffmpeg, from the frame after the false one on (the last frame holds padding, where
  // dither is in use).
  std::vector<int16_t> ours = DecodeAll(kAc3, damaged);
  const std::vector<double> reference =
      FoldDown(ReadFloats(TempDir() / "ac3_false_sync.f32"), {"FL", "FR"}, 2, 0, 1);
  ASSERT_EQ(ours.size(), reference.size());
  ours.resize(ours.size() - 3072);
  const SComparison cmp = Compare(ours, reference, 0, 3 * 3072);
  EXPECT_LE(cmp.maxDifference, 1.0);
  EXPECT_GE(cmp.snrDb, 70.0);
}

TEST_F(Ac3StreamTest, OutputRoomEndsTheCall) {
  // Protects the capacity rule: a frame that does not fit ends the call and is not written.
  CMpegAudioDecoder decoder(kAc3);
  std::vector<uint8_t> out(6144 * 3);
  EXPECT_EQ(decoder.Decode(s_stream.data(), static_cast<int32_t>(kFrameBytes * 3), out.data(), 6144 * 2 + 100), 6144 * 2);
  EXPECT_EQ(decoder.Decode(s_stream.data(), static_cast<int32_t>(kFrameBytes), out.data(), 0), 0);
}

}  // namespace
