// Turns compressed audio out of MPEG files into interleaved stereo 16-bit PCM (left, right,
// little-endian; a one-channel stream is written to both sides). Kind 0 decodes AC-3 (private
// stream 1 of program streams), kind 1 MPEG audio layers I and II (layer III frames are skipped).
// The sampling rate is not reported: callers know it from the stream.
//
// Both kinds are incremental: input may be cut anywhere, and the next call goes on from there.
// One decoder per stream; not thread-safe. No exception leaves it.
#pragma once

#include <cstdint>
#include <memory>

class CAc3AudioEngine;
class CMpegAudioEngine;

class CMpegAudioDecoder {
public:
  enum eKind { kAc3 = 0, kMpegAudio = 1 };

  // Any other kind makes a decoder whose Decode always returns 0.
  explicit CMpegAudioDecoder(int kind);
  ~CMpegAudioDecoder();
  CMpegAudioDecoder(const CMpegAudioDecoder&) = delete;
  CMpegAudioDecoder& operator=(const CMpegAudioDecoder&) = delete;

  int Kind() const { return m_kind; }

  // Consumes inputBytes of input and writes whole frames of PCM to output; returns the bytes
  // written (a multiple of 4: 6144 per AC-3 frame, 1536 or 4608 per MPEG audio frame). When a frame
  // does not fit within capacity the call ends there and the rest of this input is lost, so size
  // output for the whole input. A capacity of 0 or less returns 0 and leaves the decoder untouched.
  // Damaged or foreign bytes give fewer bytes of PCM, never an error.
  int32_t Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity);

  // Forgets partial frames and filter history; call after every seek. Entered anywhere after it,
  // the decoder gives no false frame: MPEG audio waits for the header after its first frame, AC-3
  // checks the frame's CRC.
  void Reset();

private:
  int m_kind;
  std::unique_ptr<CAc3AudioEngine> m_ac3;
  std::unique_ptr<CMpegAudioEngine> m_mpeg;
};
