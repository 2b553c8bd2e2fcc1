/*
 * Decodes a 32-bit MPEG audio header word into fields and derives the frame's byte counts from
 * them; Parse relies on IsValid to keep its table indices in range.
 */
#include "Main/media/audio/MpegAudioHeader.h"

#include "Main/media/audio/MpegAudioTables.h"

bool CMpegAudioHeader::IsValid(uint32_t word) {
  if ((word & 0xFFF00000u) != 0xFFF00000u)
    return false;
  const uint32_t layerBits = (word >> 17) & 3;
  const uint32_t bitRateIndex = (word >> 12) & 15;
  const uint32_t samplingIndex = (word >> 10) & 3;
  return layerBits != 0 && bitRateIndex != 0 && bitRateIndex != 15 && samplingIndex != 3;
}

bool CMpegAudioHeader::Parse(uint32_t word) {
  if (!IsValid(word))
    return false;
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
  lowSamplingFrequency = ((word >> 19) & 1) ? 0 : 1;
  // The layer bits count down: 3 gives layer 1 and 1 gives layer 3. IsValid has refused 0, which
  // would give 4 and index past the bit-rate table.
  layer = 4 - static_cast<int>((word >> 17) & 3);
  crcPresent = ((word >> 16) & 1) ? 0 : 1;
  bitRateIndex = static_cast<int>((word >> 12) & 15);
  samplingRateIndex = static_cast<int>((word >> 10) & 3);
  padding = static_cast<int>((word >> 9) & 1);
  mode = static_cast<int>((word >> 6) & 3);
  modeExtension = static_cast<int>((word >> 4) & 3);
  channels = mode == 3 ? 1 : 2;

  bitRate = MpegAudioTables::kBitRates[lowSamplingFrequency][layer - 1][bitRateIndex];
  samplingRate = static_cast<int>(MpegAudioTables::kSamplingRates[samplingRateIndex] >> lowSamplingFrequency);

  int frameBytes;
  if (layer == 1)
    frameBytes = 12000 * bitRate / samplingRate * 4 + 4 * padding;
  else if (layer == 3 && lowSamplingFrequency)
    frameBytes = 72000 * bitRate / samplingRate + padding;
  else
    frameBytes = 144000 * bitRate / samplingRate + padding;

  sideInfoBytes = 0;
  if (layer == 3) {
    if (lowSamplingFrequency)
      sideInfoBytes = channels == 1 ? 9 : 17;
    else
      sideInfoBytes = channels == 1 ? 17 : 32;
  }
  payloadBytes = frameBytes - 4;
  // Full-rate layer III stereo at 128 kbit/s and 44100 Hz, unpadded, with CRC: 417 - 4 - 32 - 2 =
  // 379.
  mainDataBytes = payloadBytes - sideInfoBytes - (crcPresent ? 2 : 0);
  return true;
}
