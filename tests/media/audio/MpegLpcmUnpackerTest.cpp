// DVD LPCM unpacking entered in the middle of a stream: at every byte of a sample group, for 20 and
// 24 bits, one and two channels, audio with real low bits and 16-bit audio stored deeper.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Main/media/audio/MpegLpcmUnpacker.h"
#include "tests/media/audio/AudioTestSupport.h"

namespace {

// Packs 24-bit samples (interleaved, frames of `channels`) as DVD LPCM of `bits`: per group of two
// frames the top 16 bits of every sample, then the low byte (24 bits) or nibble (20 bits) of each.
std::vector<uint8_t> Pack(const std::vector<int32_t>& samples, int bits, int channels) {
  std::vector<uint8_t> out;
  const size_t groupSamples = 2 * static_cast<size_t>(channels);
  for (size_t g = 0; g + groupSamples <= samples.size(); g += groupSamples) {
    for (size_t k = 0; k < groupSamples; ++k) {
      out.push_back(static_cast<uint8_t>(samples[g + k] >> 16));
      out.push_back(static_cast<uint8_t>(samples[g + k] >> 8));
    }
    if (bits == 24) {
      for (size_t k = 0; k < groupSamples; ++k)
        out.push_back(static_cast<uint8_t>(samples[g + k]));
    } else {
      for (size_t k = 0; k < groupSamples; k += 2)
        out.push_back(static_cast<uint8_t>((samples[g + k] & 0xF0) | ((samples[g + k + 1] >> 4) & 0x0F)));
    }
  }
  return out;
}

// Feeds the bytes from `from` on in packets of `packet` bytes (ffmpeg's header: the first access
// unit named at the first payload byte) to a fresh unpacker.
std::vector<int16_t> Unpack(const std::vector<uint8_t>& bytes, size_t from, size_t packet, int bits, int channels) {
  CMpegLpcmUnpacker unpacker;
  std::vector<int16_t> out;
  for (size_t at = from; at < bytes.size(); at += packet) {
    const size_t n = std::min(packet, bytes.size() - at);
    unpacker.Unpack(std::span<const uint8_t>(bytes.data() + at, n), bits, channels, 4, &out);
  }
  return out;
}

std::vector<int32_t> Tones(size_t frames, int channels, double hz, double amplitude, bool sixteenBits) {
  std::vector<int32_t> s;
  for (size_t i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch) {
      const double v = amplitude * std::sin(2 * M_PI * hz * (ch + 1) * static_cast<double>(i) / 48000.0 + ch);
      const int32_t deep = static_cast<int32_t>(std::lround(v * 8388607.0));
      s.push_back(sixteenBits ? deep & ~0xFF : deep);
    }
  return s;
}

TEST(MpegLpcmUnpacker, EnteredAtAnyByteOfAGroupResumesOnTheNextGroup) {
  // Protects realignment after a seek: from every byte of a group, the samples out are those of
  // the groups from the next whole one on, in every packet after. High tones of 16-bit audio need
  // the zero low bits; the smoothness alone would take their low bytes for a quieter signal.
  struct SCase {
    const char* name;
    double hz, amplitude;
    bool sixteenBits;
  };
  const SCase signals[] = {
      {"low tones", 331.3, 0.5, false},
      {"quiet low tones", 97.1, 0.001, false},
      {"high tones of 16-bit audio", 11003.0, 0.7, true},
      {"low tones of 16-bit audio", 251.3, 0.3, true},
  };
  for (int bits : {20, 24}) {
    for (int channels : {1, 2}) {
      for (const SCase& c : signals) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " + c.name);
        const std::vector<int32_t> samples = Tones(6000, channels, c.hz, c.amplitude, c.sixteenBits);
        const std::vector<uint8_t> bytes = Pack(samples, bits, channels);
        const size_t groupBytes = static_cast<size_t>(bits == 24 ? 6 : 5) * channels;
        const size_t groupSamples = 2 * static_cast<size_t>(channels);
        for (size_t from = 7 * groupBytes; from < 8 * groupBytes; ++from) {
          const std::vector<int16_t> got = Unpack(bytes, from, 2010, bits, channels);
          const size_t first = (from + groupBytes - 1) / groupBytes * groupSamples;
          ASSERT_EQ(got.size(), samples.size() - first) << "entered at byte " << from % groupBytes;
          for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], static_cast<int16_t>(samples[first + i] >> 8))
                << "entered at byte " << from % groupBytes << ", sample " << i;
        }
      }
    }
  }
}

TEST(MpegLpcmUnpacker, SilenceAndNoiseLeaveTheChoiceOpen) {
  // Protects against a wrong choice where the samples cannot tell: silence and noise keep the
  // groups where the header puts them, and the first packet of a tone after them settles it.
  const uint32_t seed = AudioTest::TestSeed();
  SCOPED_TRACE("TAVELOR_TEST_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<int32_t> noise(4000);
  for (int32_t& v : noise)
    v = static_cast<int32_t>(rng() % 16777216u) - 8388608;
  const std::vector<uint8_t> noisy = Pack(noise, 24, 2);
  for (int start = 1; start < 12; ++start)
    EXPECT_EQ(CMpegLpcmUnpacker::ChooseGroupStart(std::span<const uint8_t>(noisy).subspan(static_cast<size_t>(start)), 24, 2), -1)
        << start;
  const std::vector<uint8_t> silent(1200, 0);
  EXPECT_EQ(CMpegLpcmUnpacker::ChooseGroupStart(silent, 24, 2), -1);

  // Two seconds of silence, then a tone; entered six bytes into a group.
  std::vector<int32_t> samples(2 * 96000, 0);
  const std::vector<int32_t> tone = Tones(4000, 2, 440.0, 0.5, false);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const std::vector<uint8_t> bytes = Pack(samples, 24, 2);
  const std::vector<int16_t> got = Unpack(bytes, 6, 2010, 24, 2);
  // Until the tone the groups were taken at the payload, half a group off; from the tone on the
  // true groups follow, one group fewer than the stream holds.
  ASSERT_EQ(got.size(), samples.size() - 4);
  for (size_t i = samples.size() - 3000; i < samples.size(); ++i)
    ASSERT_EQ(got[i - 4], static_cast<int16_t>(samples[i] >> 8)) << i;
}

}  // namespace
