// Decoding engine for AC-3 audio (ATSC A/52): every channel configuration is decoded in full and
// folded down to matrix-surround compatible stereo. Reached through CMpegAudioDecoder. Not
// thread-safe: one engine per stream, used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

class CAc3AudioEngine {
public:
  CAc3AudioEngine();
  ~CAc3AudioEngine();

  // Consumes the input and appends one block of 1536 interleaved stereo 16-bit pairs (6144 bytes)
  // per good frame; returns the bytes written. A frame that does not fit within capacity ends the
  // call, and that frame and the rest of the input are lost. A frame that fails its CRC or whose
  // content is invalid gives nothing; the next frame decodes normally. After a CRC failure the
  // search resumes at the byte after that frame's sync word, so a false sync word costs no frame.
  int32_t Decode(const uint8_t* input, int32_t inputBytes, uint8_t* output, int32_t capacity);

  // Forgets the partly gathered frame, the overlap and filter history and restarts the dither.
  void Reset();

  // The gain from a decoded sample (1.0 full scale) to 16-bit output for an audio coding mode: the
  // largest that keeps every fold-down of full-scale channels within range.
  static double OutputGain(int acmod, int lfeon);

private:
  struct SState;
  std::unique_ptr<SState> m_state;
};
