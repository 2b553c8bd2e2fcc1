// Decoding engine for MPEG audio layers I and II (ISO/IEC 11172-3 and the half-rate extension of
// ISO/IEC 13818-3); layer III frames are recognised and skipped. Reached through
// CMpegAudioDecoder. Not thread-safe: one engine per stream, used by one thread at a time.
#pragma once

#include <cstdint>

#include "Main/media/MpegAudioHeader.h"
#include "Main/media/MpegAudioSynthesis.h"

class CMpegAudioEngine {
public:
  CMpegAudioEngine();

  // Consumes the input and appends whole frames of interleaved stereo 16-bit PCM (a one-channel
  // stream on both sides) to output; returns the bytes written. A frame that does not fit within
  // capacity ends the call, and that frame and the rest of the input are lost. Bytes that form no
  // frame are skipped; a frame may be split over any number of calls.
  int32_t Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity);

  // Forgets the partly gathered frame and the synthesis history (after a seek).
  void Reset();

private:
  static constexpr int kFrameBufferBytes = 4096;
  static constexpr int kMaxBlockSamples = 1152 * 2;

  // Decodes the gathered frame into m_block; returns the samples per channel, 0 for none.
  int DecodeFrame();
  void DecodeLayer1();
  void DecodeLayer2();

  uint32_t m_window = 0;
  bool m_haveHeader = false;
  CMpegAudioHeader m_header;
  int m_gathered = 0;
  // The payload, followed by zero bytes so that a bit reader running off a damaged frame reads
  // silence rather than the previous frame.
  uint8_t m_frame[kFrameBufferBytes + 8] = {};
  CMpegAudioSynthesis m_synthesis;
  int16_t m_block[kMaxBlockSamples] = {};
};
