// Helpers of the audio tests: streams made by ffmpeg at test time, streams written bit by bit,
// whole-stream decoding and comparison of PCM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace AudioTest {

// A folder private to this test process, removed at exit.
std::filesystem::path TempDir();

// The seed of the random inputs: TAVELOR_TEST_SEED when set, else a fixed one. Tests put it in
// their trace and add their own offsets.
uint32_t TestSeed();

// True when an ffmpeg program is on the path; tests that need one skip without it.
bool HaveFfmpeg();

// Runs "ffmpeg -hide_banner -loglevel error -y <args>"; true on exit status 0.
bool Ffmpeg(const std::string& args);

// Writes most-significant-first bit fields.
class CBitWriter {
public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_bit == 0)
        m_bytes.push_back(0);
      if ((value >> i) & 1)
        m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_bit);
      m_bit = (m_bit + 1) & 7;
    }
  }
  size_t Bits() const { return m_bytes.size() * 8 - (m_bit ? 8 - m_bit : 0); }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  int m_bit = 0;
};

// The CRC-16 of A/52 (x^16 + x^15 + x^2 + 1, most significant bit first, from 0) over data: crc2
// when taken over a frame after its sync word, all but the last two bytes.
uint16_t Ac3Crc16(const uint8_t* data, size_t size);

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Raw 32-bit float samples, interleaved.
std::vector<float> ReadFloats(const std::filesystem::path& path);

// Decodes a whole stream with a fresh decoder, in pieces of pieceBytes (0: one piece), with room
// for everything; returns the interleaved stereo samples.
std::vector<int16_t> DecodeAll(int kind, const std::vector<uint8_t>& stream, size_t pieceBytes = 0);

struct SComparison {
  double maxDifference = 0.0;
  double snrDb = 0.0;
  size_t samples = 0;
};
// Compares ours[i] with reference[i + offset] over the overlap (both interleaved the same way).
SComparison Compare(const std::vector<int16_t>& ours, const std::vector<double>& reference, long offset = 0,
                    size_t skip = 0);
// The comparison at the offset (a multiple of step within +-maxShift) with the best SNR: ffmpeg
// drops a leading frame of some streams. At a non-zero offset the first skip samples of ours are
// left out.
SComparison CompareBestOffset(const std::vector<int16_t>& ours, const std::vector<double>& reference, long step,
                              long maxShift, size_t skip);

}  // namespace AudioTest
