/*
 * Decodes the input in pseudo-random pieces and aborts when a returned byte count breaks its
 * bounds. Both entry points share one loop and differ only in the decoder kind. Piece sizes,
 * output room and resets all derive from the first byte, so a failing input replays identically.
 */
#include "tests/media/audio/fuzz/AudioFuzzTargets.h"

#include <cstdlib>
#include <vector>

#include "Main/media/audio/MpegAudioDecoder.h"

namespace {

// The first input byte steers the piece sizes and the output room; the rest is the stream.
int Drive(int kind, const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t control = data[0];
  ++data;
  --size;
  CMpegAudioDecoder decoder(kind);
  const int frameBytes = kind == CMpegAudioDecoder::kAc3 ? 6144 : 1536;
  std::vector<uint8_t> output(64 * 1024);
  size_t pos = 0;
  unsigned step = control;
  while (pos < size) {
    // Unsigned overflow wraps, as the generator needs. Control byte 0 gives step 12345, whose
    // upper half is 0, so the first piece is 1 byte.
    step = step * 1103515245u + 12345u;
    size_t piece = 1 + (step >> 16) % 4096;
    if (piece > size - pos)
      piece = size - pos;
    int32_t capacity = static_cast<int32_t>(output.size());
    // The reduced room can be 0.
    if ((control & 3) == 1)
      capacity = static_cast<int32_t>((step >> 8) % output.size());
    const int32_t written = decoder.Decode(data + pos, static_cast<int32_t>(piece), output.data(), capacity);
    // Whole stereo frames, never more than the room given.
    if (written < 0 || written > capacity || written % (kind == CMpegAudioDecoder::kAc3 ? frameBytes : 4) != 0)
      std::abort();
    if ((control & 0x80) && ((step >> 24) & 15) == 0)
      decoder.Reset();
    pos += piece;
  }
  return 0;
}

}  // namespace

int FuzzMpegAudio(const uint8_t* data, size_t size) {
  return Drive(CMpegAudioDecoder::kMpegAudio, data, size);
}

int FuzzAc3Audio(const uint8_t* data, size_t size) {
  return Drive(CMpegAudioDecoder::kAc3, data, size);
}
