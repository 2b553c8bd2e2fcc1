// Polyphase synthesis filterbank of MPEG audio layers I and II (ISO/IEC 11172-3, 2.4.3.2).
// Internal to the media library.
#pragma once

#include <cstdint>

class CMpegAudioSynthesis {
public:
  static constexpr int kMaxChannels = 2;

  CMpegAudioSynthesis();

  // Forgets all history, as at the start of a stream.
  void Reset();

  // Turns 32 sub-band samples per channel (samples[ch][sb], on the scale where 32767 is full
  // scale) into 32 PCM samples per channel, rounded to nearest (ties to even) and clamped.
  // Channel ch's samples go to out[ch + i * stride]. Steps the shared history position once.
  void Run(const float (*samples)[32], int channels, int16_t* out, int stride);

private:
  // The 64-value V vector of the last 16 runs per channel, each slot stored twice (at s and s + 16)
  // so the 16 slots from the newest run on lie contiguously.
  alignas(16) float m_history[kMaxChannels][32][64];
  int m_position = 0;
};
