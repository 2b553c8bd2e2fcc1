// MPEG audio layers I and II: agreement with ffmpeg's decoder on streams it and twolame make, hand
// made layer I streams, incremental input, output room, layer III and damaged headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/audio/MpegAudioHeader.h"
#include "Main/media/audio/MpegAudioTables.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

using namespace AudioTest;
constexpr int kMpeg = CMpegAudioDecoder::kMpegAudio;

// A loud test signal: pink noise on the left, a 1 kHz tone on the right (mixed down for mono).
const char* kSource = "-f lavfi -i anoisesrc=d=0.5:c=pink:r=48000:a=0.9:seed=7 -f lavfi -i sine=f=1000:r=48000:d=0.5 "
                      "-filter_complex [0][1]join=inputs=2:channel_layout=stereo ";

std::vector<double> ScaledReference(const std::filesystem::path& path, int channels) {
  const std::vector<float> f = ReadFloats(path);
  std::vector<double> r;
  r.reserve(f.size() * 2 / channels);
  for (float v : f) {
    r.push_back(v * 32767.0);
    if (channels == 1)
      r.push_back(v * 32767.0);
  }
  return r;
}

// Encodes the source with ffmpeg, decodes it with ffmpeg's float decoder and with ours.
struct SStreamPair {
  std::vector<uint8_t> stream;
  std::vector<double> reference;  // interleaved stereo, one-channel streams duplicated
};

SStreamPair MakeStream(const std::string& name, const std::string& encode, int channels, const std::string& decoder) {
  SStreamPair p;
  const std::string file = name + ".bin";
  if (!Ffmpeg(kSource + encode + " -f mp2 " + file))
    return p;
  if (!Ffmpeg("-f mp3 -c:a " + decoder + " -i " + file + " -f f32le " + name + ".f32"))
    return p;
  p.stream = ReadFile(TempDir() / file);
  p.reference = ScaledReference(TempDir() / (name + ".f32"), channels);
  return p;
}

TEST(MpegAudioDecoder, AgreesWithFfmpegOnLayer2Streams) {
  // Protects layer II decoding over the allocation tables, rates, channel modes and the CRC.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  struct SCase {
    const char* name;
    const char* encode;
    int channels;
  };
  const SCase cases[] = {
      {"48k_stereo_192_tableA", "-c:a mp2 -b:a 192k", 2},
      {"48k_stereo_64_tableC", "-c:a mp2 -b:a 64k", 2},
      {"44k_stereo_256_tableB", "-ar 44100 -c:a mp2 -b:a 256k", 2},
      {"44k_stereo_96_tableC", "-ar 44100 -c:a mp2 -b:a 96k", 2},
      {"32k_stereo_384_tableB", "-ar 32000 -c:a mp2 -b:a 384k", 2},
      {"32k_stereo_64_tableD", "-ar 32000 -c:a mp2 -b:a 64k", 2},
      {"48k_mono_96", "-ac 1 -c:a mp2 -b:a 96k", 1},
      {"44k_mono_48", "-ar 44100 -ac 1 -c:a mp2 -b:a 48k", 1},
      {"32k_mono_192", "-ar 32000 -ac 1 -c:a mp2 -b:a 192k", 1},
      {"24k_stereo_160_halfrate", "-ar 24000 -c:a mp2 -b:a 160k", 2},
      {"16k_mono_32_halfrate", "-ar 16000 -ac 1 -c:a mp2 -b:a 32k", 1},
      // Bit-rate and mode pairs the standard forbids in layer II, which ffmpeg writes and plays;
      // the first is ffmpeg's default for one channel.
      {"44k_mono_384_default", "-ar 44100 -ac 1 -c:a mp2", 1},
      {"48k_mono_256_tableA", "-ac 1 -c:a mp2 -b:a 256k", 1},
      {"32k_mono_320_tableB", "-ar 32000 -ac 1 -c:a mp2 -b:a 320k", 1},
      {"48k_stereo_56_tableC", "-c:a mp2 -b:a 56k", 2},
      {"44k_stereo_32_tableC", "-ar 44100 -c:a mp2 -b:a 32k", 2},
      {"32k_stereo_80_tableD", "-ar 32000 -c:a mp2 -b:a 80k", 2},
      {"twolame_joint_stereo", "-c:a libtwolame -mode joint_stereo -b:a 192k", 2},
      {"twolame_crc", "-c:a libtwolame -b:a 224k -error_protection 1", 2},
      {"twolame_dual_channel", "-ar 44100 -c:a libtwolame -mode dual_channel -b:a 256k", 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SStreamPair p = MakeStream(c.name, c.encode, c.channels, "mp2float");
    ASSERT_FALSE(p.stream.empty());
    const std::vector<int16_t> ours = DecodeAll(kMpeg, p.stream);
    ASSERT_FALSE(ours.empty());
    // ffmpeg leaves out the first frame of some twolame streams; the frame after it then differs by
    // the filterbank history ffmpeg lacks.
    const SComparison cmp = CompareBestOffset(ours, p.reference, 2304, 2304, 2 * 2304);
    EXPECT_GT(cmp.samples, ours.size() - 3 * 2304);
    EXPECT_LE(cmp.maxDifference, 1.0);
    EXPECT_GE(cmp.snrDb, 80.0);
    if (c.channels == 1) {
      for (size_t i = 0; i < ours.size(); i += 2)
        ASSERT_EQ(ours[i], ours[i + 1]) << i;
    }
  }
}

TEST(MpegAudioDecoder, FullScaleToneReaches90Db) {
  // Protects the output scale: a near full-scale tone decodes within rounding of ffmpeg's float output.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=f=997:r=48000:d=1,volume=7.5 -ac 2 -c:a mp2 -b:a 384k tone.mp2"));
  ASSERT_TRUE(Ffmpeg("-c:a mp2float -i tone.mp2 -f f32le tone.f32"));
  const std::vector<int16_t> ours = DecodeAll(kMpeg, ReadFile(TempDir() / "tone.mp2"));
  const SComparison cmp = Compare(ours, ScaledReference(TempDir() / "tone.f32", 2));
  EXPECT_LE(cmp.maxDifference, 1.0);
  EXPECT_GE(cmp.snrDb, 90.0);
}

// One layer I frame at 48 kHz and 448 kbit/s (448 bytes) with random allocations, scale factors and
// samples; mode 0-3 and the mode extension as given. fixedScale >= 0 sets every scale factor.
std::vector<uint8_t> MakeLayer1Frame(std::mt19937& rng, int mode, int extension, int fixedScale = -1) {
  const int channels = mode == 3 ? 1 : 2;
  const int bound = mode == 1 ? extension * 4 + 4 : 32;
  CBitWriter w;
  w.Put(0xFFF, 12);
  w.Put(1, 1);   // ID
  w.Put(3, 2);   // layer I
  w.Put(1, 1);   // no CRC
  w.Put(14, 4);  // 448 kbit/s
  w.Put(1, 2);   // 48 kHz
  w.Put(0, 1);
  w.Put(0, 1);
  w.Put(static_cast<uint32_t>(mode), 2);
  w.Put(static_cast<uint32_t>(extension), 2);
  w.Put(0, 4);
  const size_t frameBits = 12000 * 448 / 48000 * 4 * 8;
  int allocation[2][32] = {};
  // Random allocations, kept within the frame's bits.
  size_t bits = 32;
  for (int sb = 0; sb < 32; ++sb) {
    const int n = sb < bound ? channels : 1;
    for (int ch = 0; ch < n; ++ch) {
      int a = static_cast<int>(rng() % 15);
      const size_t cost = (a ? 12 * (a + 1) + 6 * (sb < bound ? 1 : channels) : 0) + 4;
      if (bits + cost + 200 > frameBits)
        a = 0;
      bits += a ? cost : 4;
      allocation[ch][sb] = a;
      if (sb >= bound)
        allocation[1][sb] = a;
    }
  }
  for (int sb = 0; sb < 32; ++sb) {
    if (sb < bound)
      for (int ch = 0; ch < channels; ++ch)
        w.Put(static_cast<uint32_t>(allocation[ch][sb]), 4);
    else
      w.Put(static_cast<uint32_t>(allocation[0][sb]), 4);
  }
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[ch][sb])
        w.Put(fixedScale >= 0 ? static_cast<uint32_t>(fixedScale) : 16 + rng() % 40, 6);
  for (int s = 0; s < 12; ++s)
    for (int sb = 0; sb < 32; ++sb) {
      const int n = sb < bound ? channels : 1;
      for (int ch = 0; ch < n; ++ch) {
        const int width = allocation[ch][sb] + 1;
        if (width > 1)
          w.Put(rng() % ((1u << width) - 1), width);  // all ones is forbidden
      }
    }
  while (w.Bits() < frameBits)
    w.Put(0, 1);
  return w.Bytes();
}

TEST(MpegAudioDecoder, AgreesWithFfmpegOnHandMadeLayer1Streams) {
  // Protects layer I: allocations, scale factors, sample widths and the intensity bound.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  struct SCase {
    const char* name;
    int mode;
  };
  const SCase cases[] = {{"stereo", 0}, {"joint", 1}, {"dual", 2}, {"mono", 3}};
  const uint32_t seed = TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(seed + static_cast<uint32_t>(c.mode));
    std::vector<uint8_t> stream;
    for (int f = 0; f < 24; ++f) {
      const std::vector<uint8_t> frame = MakeLayer1Frame(rng, c.mode, f % 4);
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const std::string name = std::string("l1_") + c.name;
    WriteFile(TempDir() / (name + ".mp1"), stream);
    ASSERT_TRUE(Ffmpeg("-f mp3 -c:a mp1float -i " + name + ".mp1 -f f32le " + name + ".f32"));
    const std::vector<double> reference = ScaledReference(TempDir() / (name + ".f32"), c.mode == 3 ? 1 : 2);
    const std::vector<int16_t> ours = DecodeAll(kMpeg, stream);
    ASSERT_EQ(ours.size(), 24u * 384 * 2);
    const SComparison cmp = CompareBestOffset(ours, reference, 768, 768, 2 * 768);
    // Random content is quieter than the streams above; the difference bound is the tight check.
    EXPECT_LE(cmp.maxDifference, 1.0);
    EXPECT_GE(cmp.snrDb, 65.0);
  }
}

TEST(MpegAudioDecoder, ScaleFactor63IsSilence) {
  // Protects the index the scale-factor table leaves out: it gives silence, not noise.
  const uint32_t seed = TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<uint8_t> stream;
  for (int f = 0; f < 3; ++f) {
    const std::vector<uint8_t> frame = MakeLayer1Frame(rng, 0, 0, 63);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  const std::vector<int16_t> pcm = DecodeAll(kMpeg, stream);
  ASSERT_EQ(pcm.size(), 3u * 768);
  for (int16_t s : pcm)
    ASSERT_EQ(s, 0);
}

class MpegAudioStreamTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!HaveFfmpeg())
      return;
    Ffmpeg(std::string(kSource) + "-c:a mp2 -b:a 192k stream192.mp2");
    Ffmpeg(std::string(kSource) + "-ac 1 -c:a mp2 -b:a 96k mono96.mp2");
    s_stereo = ReadFile(TempDir() / "stream192.mp2");
    s_mono = ReadFile(TempDir() / "mono96.mp2");
  }
  void SetUp() override {
    if (!HaveFfmpeg())
      GTEST_SKIP() << "ffmpeg not found";
    ASSERT_FALSE(s_stereo.empty());
  }
  static inline std::vector<uint8_t> s_stereo, s_mono;
};

TEST_F(MpegAudioStreamTest, InputCutAnywhereDecodesTheSame) {
  // Protects resumable gathering: headers and payloads split over calls.
  const std::vector<int16_t> whole = DecodeAll(kMpeg, s_stereo);
  ASSERT_EQ(whole.size() % 2304, 0u);
  for (size_t piece : {1, 2, 3, 5, 417, 576, 1000}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(DecodeAll(kMpeg, s_stereo, piece), whole);
  }
}

TEST_F(MpegAudioStreamTest, MonoGives4608BytesPerFrameOnBothSides) {
  // Protects one-channel output: each frame is 1152 left-right pairs with equal sides.
  CMpegAudioDecoder decoder(kMpeg);
  std::vector<uint8_t> out(16384);
  // 96 kbit/s at 48 kHz: 288-byte frames.
  const int32_t n = decoder.Decode(s_mono.data(), 288 * 2 + 10, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(n, 4608 * 2);
}

TEST_F(MpegAudioStreamTest, OutputRoom) {
  // Protects the capacity rules: 0 leaves the decoder untouched; a frame that does not fit ends the call.
  const std::vector<int16_t> whole = DecodeAll(kMpeg, s_stereo);
  CMpegAudioDecoder decoder(kMpeg);
  std::vector<uint8_t> out(s_stereo.size() * 64);
  EXPECT_EQ(decoder.Decode(s_stereo.data(), 300, out.data(), 0), 0);
  EXPECT_EQ(decoder.Decode(s_stereo.data(), 300, out.data(), -5), 0);
  // Half a frame, then the rest with room: the untouched decoder gives the same PCM.
  int32_t written = decoder.Decode(s_stereo.data(), 300, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_EQ(written, 0);
  written += decoder.Decode(s_stereo.data() + 300, static_cast<int32_t>(s_stereo.size() - 300), out.data(),
                            static_cast<int32_t>(out.size()));
  ASSERT_EQ(static_cast<size_t>(written), whole.size() * 2);
  EXPECT_EQ(std::memcmp(out.data(), whole.data(), static_cast<size_t>(written)), 0);

  // Room for one frame and a half: one frame, the rest of that input lost.
  CMpegAudioDecoder small(kMpeg);
  EXPECT_EQ(small.Decode(s_stereo.data(), static_cast<int32_t>(s_stereo.size()), out.data(), 4608 + 2000), 4608);
}

TEST_F(MpegAudioStreamTest, ResetDropsThePartialFrame) {
  // Protects Reset mid-frame: the old frame's bytes are forgotten and the search starts over.
  const size_t frame = 576;  // 192 kbit/s at 48 kHz
  CMpegAudioDecoder decoder(kMpeg);
  std::vector<uint8_t> out(s_stereo.size() * 64);
  EXPECT_EQ(decoder.Decode(s_stereo.data(), 100, out.data(), static_cast<int32_t>(out.size())), 0);
  decoder.Reset();
  const std::vector<uint8_t> rest(s_stereo.begin() + frame, s_stereo.end());
  const int32_t n = decoder.Decode(rest.data(), static_cast<int32_t>(rest.size()), out.data(), static_cast<int32_t>(out.size()));
  const std::vector<int16_t> expected = DecodeAll(kMpeg, rest);
  ASSERT_EQ(static_cast<size_t>(n), expected.size() * 2);
  EXPECT_EQ(std::memcmp(out.data(), expected.data(), static_cast<size_t>(n)), 0);
}

TEST_F(MpegAudioStreamTest, UndecodableHeadersDoNotSilenceTheStream) {
  // Protects resynchronisation past headers with a forbidden or free-format bit rate or a reserved
  // sampling rate: each is skipped like any other byte.
  const std::vector<int16_t> clean = DecodeAll(kMpeg, s_stereo);
  const uint8_t junk[][4] = {
      {0xFF, 0xFD, 0xF4, 0x00},  // bit-rate index 15
      {0xFF, 0xFD, 0x04, 0x00},  // bit-rate index 0 (free format)
      {0xFF, 0xFD, 0xAC, 0x00},  // sampling-rate index 3
  };
  for (const auto& j : junk) {
    SCOPED_TRACE(static_cast<int>(j[2]));
    std::vector<uint8_t> damaged(j, j + 4);
    damaged.insert(damaged.end(), s_stereo.begin(), s_stereo.begin() + 576 * 3);
    damaged.insert(damaged.end(), j, j + 4);
    damaged.insert(damaged.end(), s_stereo.begin() + 576 * 3, s_stereo.end());
    EXPECT_EQ(DecodeAll(kMpeg, damaged), clean);
    EXPECT_EQ(DecodeAll(kMpeg, damaged, 3), clean);
  }
}

// Where the frames of a clean stream begin, header after header from its first byte.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& stream) {
  std::vector<size_t> starts;
  CMpegAudioHeader h;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint32_t word = (uint32_t(stream[pos]) << 24) | (uint32_t(stream[pos + 1]) << 16) |
                          (uint32_t(stream[pos + 2]) << 8) | stream[pos + 3];
    if (!h.Parse(word))
      break;
    starts.push_back(pos);
    pos += static_cast<size_t>(h.payloadBytes) + 4;
  }
  return starts;
}

void Plant(std::vector<uint8_t>& stream, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    stream[at + static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

std::vector<uint8_t> Tail(const std::vector<uint8_t>& stream, size_t from, size_t to = SIZE_MAX) {
  return std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(from),
                              stream.begin() + static_cast<ptrdiff_t>(std::min(to, stream.size())));
}

TEST(MpegAudioDecoder, EnteredInsideAFrameStartsAtTheNextTrueFrame) {
  // Protects synchronisation after a seek: entered at any byte of a frame, even before a word that
  // reads as a header of the same stream, the decoder gives what it gives when the input starts at
  // the next true frame. The false frame would come out of this quiet stream as a loud burst.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg("-f lavfi -i aevalsrc='0.02*sin(2*PI*523.3*t)|0.02*sin(2*PI*659.3*t)':s=48000:d=0.5 "
                     "-c:a mp2 -b:a 192k quiet.mp2"));
  std::vector<uint8_t> stream = ReadFile(TempDir() / "quiet.mp2");
  const std::vector<size_t> starts = FrameStarts(stream);
  ASSERT_GE(starts.size(), 16u);
  // Layer II at 384 kbit/s, joint stereo: a false frame of 1152 bytes whose end meets no header.
  constexpr uint32_t kFalseHeader = 0xFFFDE440;
  const size_t frames[] = {2, 6, 10};
  const size_t offsets[] = {37, 300, 560};
  for (size_t i = 0; i < 3; ++i) {
    const size_t at = starts[frames[i]] + offsets[i];
    Plant(stream, at, kFalseHeader);
    CMpegAudioHeader h;
    ASSERT_FALSE(h.Parse((uint32_t(stream[at + 1152]) << 24) | (uint32_t(stream[at + 1153]) << 16) |
                         (uint32_t(stream[at + 1154]) << 8) | stream[at + 1155]));
  }
  for (size_t i = 0; i < 3; ++i) {
    const size_t f = frames[i];
    SCOPED_TRACE(f);
    const std::vector<int16_t> expected = DecodeAll(kMpeg, Tail(stream, starts[f + 1], starts[f + 5]));
    ASSERT_EQ(expected.size(), 4u * 2304);
    int peak = 0;
    for (int16_t v : expected)
      peak = std::max(peak, std::abs(static_cast<int>(v)));
    ASSERT_LT(peak, 1500);
    // Every byte up to just past the planted word, every seventh after it, and the frame's end.
    for (size_t entry = starts[f] + 1; entry <= starts[f + 1];
         entry += entry < starts[f] + offsets[i] + 8 || entry + 7 > starts[f + 1] ? 1 : 7) {
      const std::vector<int16_t> got = DecodeAll(kMpeg, Tail(stream, entry, starts[f + 5]), 1 + entry % 700);
      ASSERT_EQ(got, expected) << "entered at byte " << entry - starts[f] << " of the frame";
    }
  }
}

// A layer II stream whose frame 5 failed its CRC check against the same stream undamaged: the
// frames before agree, frame 5 is silence once the filter bank has faded out the frame before
// (within 512 samples), and from frame 7 on, past the history frame 5 leaves, they agree again.
void ExpectOnlyFrame5Muted(const std::vector<int16_t>& got, const std::vector<int16_t>& clean) {
  constexpr size_t kFrame = 2304;
  ASSERT_EQ(got.size(), clean.size());
  ASSERT_GT(clean.size(), 8 * kFrame);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5 * kFrame, clean.begin()));
  EXPECT_TRUE(std::any_of(clean.begin() + 5 * kFrame + 1024, clean.begin() + 6 * kFrame, [](int16_t v) { return v != 0; }));
  EXPECT_TRUE(std::all_of(got.begin() + 5 * kFrame + 1024, got.begin() + 6 * kFrame, [](int16_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(got.begin() + 7 * kFrame, got.end(), clean.begin() + 7 * kFrame));
}

TEST(MpegAudioDecoder, CrcWordsAreChecked) {
  // Protects the CRC check of layers I and II: a frame whose protected bits are damaged comes out
  // as silence of its length, a false pair of headers inside a frame is rejected by its CRC, and a
  // stream whose CRC words are all wrong still plays after its first frames.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg(std::string(kSource) + "-c:a libtwolame -b:a 224k -error_protection 1 crc.mp2"));
  const std::vector<uint8_t> stream = ReadFile(TempDir() / "crc.mp2");
  const std::vector<size_t> starts = FrameStarts(stream);
  ASSERT_GE(starts.size(), 12u);
  ASSERT_EQ(stream[1] & 1, 0) << "no CRC";
  constexpr size_t kFrame = 2304;
  const std::vector<int16_t> clean = DecodeAll(kMpeg, stream);
  ASSERT_EQ(clean.size(), starts.size() * kFrame);
  {
    SCOPED_TRACE("damaged allocation");
    std::vector<uint8_t> damaged = stream;
    damaged[starts[5] + 6] ^= 0x10;  // after the header and the CRC word: allocation bits
    ExpectOnlyFrame5Muted(DecodeAll(kMpeg, damaged), clean);
  }
  {
    SCOPED_TRACE("false header pair");
    // Layer II at 64 kbit/s with a CRC word: 192-byte frames, planted one frame apart inside frame 3.
    std::vector<uint8_t> planted = stream;
    const size_t at = starts[3] + 100;
    ASSERT_LT(at + 192 + 4, starts[4]);
    Plant(planted, at, 0xFFFC4400);
    Plant(planted, at + 192, 0xFFFC4400);
    EXPECT_EQ(DecodeAll(kMpeg, Tail(planted, starts[3] + 1)), DecodeAll(kMpeg, Tail(stream, starts[4])));
  }
  {
    SCOPED_TRACE("wrong CRC words");
    std::vector<uint8_t> wrong = stream;
    for (size_t start : starts)
      wrong[start + 4] ^= 0xFF;
    EXPECT_EQ(DecodeAll(kMpeg, wrong), DecodeAll(kMpeg, Tail(stream, starts[2])));
  }
}

// The CRC of the frame header's last 16 bits and the given bits of a frame's data (polynomial
// 0x8005, register starting at all ones).
uint16_t Crc16(const uint8_t* header, const uint8_t* data, size_t bits) {
  uint16_t crc = 0xFFFF;
  auto add = [&crc](int bit) {
    const bool feedback = ((crc >> 15) ^ bit) & 1;
    crc = static_cast<uint16_t>(crc << 1);
    if (feedback)
      crc ^= 0x8005;
  };
  for (int i = 16; i < 32; ++i)
    add((header[i / 8] >> (7 - i % 8)) & 1);
  for (size_t i = 0; i < bits; ++i)
    add((data[i / 8] >> (7 - i % 8)) & 1);
  return crc;
}

// Rewrites a one-channel layer II stream without CRC words into one with them: each frame gets a
// CRC word over its allocation (of the given table) and scale-factor selection, and its last two
// bytes make room for it.
std::vector<uint8_t> WithCrcWords(const std::vector<uint8_t>& stream, const std::vector<size_t>& starts,
                                  const MpegAudioTables::SAllocTable& table) {
  std::vector<uint8_t> out;
  for (size_t f = 0; f < starts.size(); ++f) {
    const size_t end = f + 1 < starts.size() ? starts[f + 1] : stream.size();
    const uint8_t* frame = stream.data() + starts[f];
    size_t bits = 0, allocated = 0;
    for (int sb = 0; sb < table.subbandLimit; ++sb) {
      uint32_t code = 0;
      for (int i = 0; i < table.bits[sb]; ++i, ++bits)
        code = (code << 1) | ((frame[4 + bits / 8] >> (7 - bits % 8)) & 1);
      allocated += code != 0;
    }
    const uint16_t crc = Crc16(frame, frame + 4, bits + 2 * allocated);
    out.insert(out.end(), {frame[0], static_cast<uint8_t>(frame[1] & 0xFE), frame[2], frame[3],
                           static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    out.insert(out.end(), frame + 4, stream.data() + end - 2);
  }
  return out;
}

TEST(MpegAudioDecoder, ForbiddenBitRateModePairsKeepTheirCrcCheck) {
  // Protects the CRC check of the layer II frames the standard forbids but ffmpeg writes: a frame
  // with a damaged allocation comes out as silence, the clean stream as ffmpeg decodes it.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg(std::string(kSource) + "-ac 1 -c:a mp2 -b:a 384k mono384.mp2"));
  const std::vector<uint8_t> plain = ReadFile(TempDir() / "mono384.mp2");
  // 384 kbit/s for one channel at 48 kHz takes the first table.
  const std::vector<uint8_t> stream =
      WithCrcWords(plain, FrameStarts(plain), MpegAudioTables::kAllocTables[MpegAudioTables::kAllocA]);
  WriteFile(TempDir() / "mono384crc.mp2", stream);
  ASSERT_TRUE(Ffmpeg("-f mp3 -c:a mp2float -i mono384crc.mp2 -f f32le mono384crc.f32"));
  const std::vector<size_t> starts = FrameStarts(stream);
  ASSERT_GE(starts.size(), 12u);
  constexpr size_t kFrame = 2304;
  const std::vector<int16_t> clean = DecodeAll(kMpeg, stream);
  ASSERT_EQ(clean.size(), starts.size() * kFrame);
  const SComparison cmp = Compare(clean, ScaledReference(TempDir() / "mono384crc.f32", 1));
  EXPECT_LE(cmp.maxDifference, 1.0);
  EXPECT_GE(cmp.snrDb, 80.0);

  std::vector<uint8_t> damaged = stream;
  damaged[starts[5] + 7] ^= 0x04;  // past the header and the CRC word: allocation bits
  ExpectOnlyFrame5Muted(DecodeAll(kMpeg, damaged), clean);
}

TEST(MpegAudioDecoder, Layer3IsSkipped) {
  // Protects layer III handling: frames are consumed, no PCM comes out, nothing fails.
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg not found";
  ASSERT_TRUE(Ffmpeg(std::string(kSource) + "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 l3.mp3"));
  const std::vector<uint8_t> stream = ReadFile(TempDir() / "l3.mp3");
  ASSERT_GT(stream.size(), 4000u);
  EXPECT_TRUE(DecodeAll(kMpeg, stream).empty());
  EXPECT_TRUE(DecodeAll(kMpeg, stream, 7).empty());
}

TEST(MpegAudioDecoder, UnknownKindDecodesNothing) {
  // Protects the facade with a kind it does not know.
  CMpegAudioDecoder decoder(7);
  uint8_t in[4] = {0xFF, 0xFD, 0x94, 0x00};
  uint8_t out[16];
  EXPECT_EQ(decoder.Decode(in, 4, out, 16), 0);
  decoder.Reset();
}

}  // namespace
