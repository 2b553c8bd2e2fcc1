// The four-byte frame header of MPEG audio (ISO/IEC 11172-3 2.4.2.3, with the half-rate sampling
// extension of ISO/IEC 13818-3).
#pragma once

#include <cstdint>

struct CMpegAudioHeader {
  uint8_t bytes[4] = {};
  int mainDataBytes = 0;   // payload without the CRC and, for layer III, the side information
  int payloadBytes = 0;    // frame length minus the four header bytes
  int bitRate = 0;         // kbit/s
  int samplingRate = 0;    // Hz
  int bitRateIndex = 0;
  int samplingRateIndex = 0;
  int lowSamplingFrequency = 0;  // 1 when the ID bit is 0 (half-rate extension)
  int crcPresent = 0;
  int padding = 0;
  int layer = 0;           // 1, 2 or 3
  int mode = 0;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int channels = 0;        // 1 for single channel, else 2
  int sideInfoBytes = 0;   // layer III only

  // True when the big-endian word can start a frame we can measure: twelve sync bits, a layer, a
  // bit-rate index other than 0 (free format, whose length is unknown) and 15 (forbidden), and a
  // sampling-rate index other than 3 (reserved).
  static bool IsValid(uint32_t word);

  // Fills every field from the word; false (fields unspecified) when IsValid(word) is false.
  bool Parse(uint32_t word);

  // Samples per channel that one frame of this layer carries.
  int SamplesPerChannel() const { return layer == 1 ? 384 : 1152; }
};
