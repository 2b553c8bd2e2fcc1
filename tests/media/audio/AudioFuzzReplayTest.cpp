// Replays the fuzz corpus of both decoders (seeds and any crashes found since) through the fuzz
// entry points, so every build checks the inputs that once mattered.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/media/audio/AudioTestSupport.h"
#include "tests/media/audio/fuzz/AudioFuzzTargets.h"

namespace {

void Replay(const char* folder, int (*target)(const uint8_t*, size_t)) {
  const std::filesystem::path dir = std::filesystem::path(TAVELOR_AUDIO_CORPUS) / folder;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file())
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> data = AudioTest::ReadFile(entry.path());
    target(data.data(), data.size());
    // Truncations and a bit flip of every seed, as the fuzzer would try first.
    for (size_t cut : {data.size() / 3, data.size() / 2, data.size() - 1})
      if (cut < data.size())
        target(data.data(), cut);
    std::vector<uint8_t> flipped = data;
    for (size_t i = 1; i < flipped.size(); i += 97)
      flipped[i] ^= static_cast<uint8_t>(1 << (i % 8));
    target(flipped.data(), flipped.size());
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(AudioFuzzReplay, MpegAudioCorpus) {
  // Protects against crashes and hangs on damaged MPEG audio.
  Replay("mpeg", FuzzMpegAudio);
}

TEST(AudioFuzzReplay, Ac3Corpus) {
  // Protects against crashes and hangs on damaged AC-3.
  Replay("ac3", FuzzAc3Audio);
}

TEST(AudioFuzzReplay, GarbageAndSyncFloods) {
  // Protects the frame searches against inputs made of nothing but sync words and random bytes.
  std::vector<uint8_t> data(20000);
  uint32_t x = 12345;
  for (uint8_t& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  FuzzMpegAudio(data.data(), data.size());
  FuzzAc3Audio(data.data(), data.size());
  std::vector<uint8_t> syncs(20000);
  for (size_t i = 0; i < syncs.size(); ++i)
    syncs[i] = (i % 2) ? 0x77 : 0x0B;
  FuzzAc3Audio(syncs.data(), syncs.size());
  std::fill(syncs.begin(), syncs.end(), 0xFF);
  FuzzMpegAudio(syncs.data(), syncs.size());
}

}  // namespace
