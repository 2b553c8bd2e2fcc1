/*
 * Gives the audio tests a scratch folder, ffmpeg runs, file access, a CRC, whole-stream decoding
 * and PCM comparison. Ffmpeg works inside TempDir, so tests name files bare in its arguments and
 * read them back under TempDir(). DecodeAll returns samples that Compare measures against a
 * reference in the same scale, and CompareBestOffset repeats that over several alignments.
 */
#include "tests/media/audio/AudioTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Main/media/audio/MpegAudioDecoder.h"

namespace AudioTest {

namespace {

// Owns the folder from construction to destruction; the process id in its name keeps test
// processes running side by side apart.
struct STempDir {
  std::filesystem::path path;
  STempDir() {
    path = std::filesystem::temp_directory_path() / ("tavelor_audio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~STempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path TempDir() {
  // Created on the first call and destroyed at normal exit.
  static STempDir dir;
  return dir.path;
}

uint32_t TestSeed() {
  if (const char* text = std::getenv("TAVELOR_TEST_SEED"))
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return 20261212u;
}

bool HaveFfmpeg() {
  // The static runs the shell probe once per process.
  static const bool found = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  return found;
}

bool Ffmpeg(const std::string& args) {
  // The arguments reach the shell as written, so callers must quote characters such as |
  // themselves.
  const std::string command = "cd '" + TempDir().string() + "' && ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  return std::system(command.c_str()) == 0;
}

uint16_t Ac3Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // Each byte enters at the top of the register. For a single 0x01 the register is 0x0100, seven
    // shifts make it 0x8000, and the eighth leaves 0x8005.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; ++b)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, so callers check for that.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> ReadFloats(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  // The division drops a trailing partial float.
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

std::vector<int16_t> DecodeAll(int kind, const std::vector<uint8_t>& stream, size_t pieceBytes) {
  CMpegAudioDecoder decoder(kind);
  // AC-3 at its lowest rate gives 6144 bytes of PCM for 128 bytes of input.
  std::vector<uint8_t> out(stream.size() * 64 + 65536);
  size_t written = 0;
  if (pieceBytes == 0)
    pieceBytes = stream.size();
  for (size_t pos = 0; pos < stream.size(); pos += pieceBytes) {
    const size_t n = std::min(pieceBytes, stream.size() - pos);
    // Each call appends after the PCM already written and is offered only the room that remains.
    written += static_cast<size_t>(decoder.Decode(stream.data() + pos, static_cast<int32_t>(n), out.data() + written,
                                                  static_cast<int32_t>(out.size() - written)));
  }
  std::vector<int16_t> samples(written / 2);
  if (!samples.empty())
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
  return samples;
}

SComparison Compare(const std::vector<int16_t>& ours, const std::vector<double>& reference, long offset, size_t skip) {
  SComparison c;
  double signal = 0.0, noise = 0.0;
  for (size_t i = skip; i < ours.size(); ++i) {
    // Signed, so that an index before the reference start is seen as negative and skipped.
    const long j = static_cast<long>(i) + offset;
    if (j < 0 || j >= static_cast<long>(reference.size()))
      continue;
    const double d = ours[i] - reference[static_cast<size_t>(j)];
    signal += reference[static_cast<size_t>(j)] * reference[static_cast<size_t>(j)];
    noise += d * d;
    c.maxDifference = std::max(c.maxDifference, std::fabs(d));
    ++c.samples;
  }
  // Identical samples give 999 instead of a division by zero, but so does an empty overlap; only
  // the samples count tells them apart.
  c.snrDb = noise > 0.0 ? 10.0 * std::log10(signal / noise) : 999.0;
  return c;
}

SComparison CompareBestOffset(const std::vector<int16_t>& ours, const std::vector<double>& reference, long step,
                              long maxShift, size_t skip) {
  SComparison best;
  // Starts below any real result so that a negative SNR can still win; with no overlap at any
  // offset this value is returned with samples at 0.
  best.snrDb = -999.0;
  // With step and maxShift both 2304 this tries -2304, 0 and 2304; step must be positive for the
  // loop to end.
  for (long offset = -maxShift; offset <= maxShift; offset += step) {
    const SComparison c = Compare(ours, reference, offset, offset ? skip : 0);
    if (c.samples > 0 && c.snrDb > best.snrDb)
      best = c;
  }
  return best;
}

}  // namespace AudioTest
