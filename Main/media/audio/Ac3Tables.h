// Constant tables of AC-3 (ATSC A/52). Internal to the media library; tests read them to check
// the transcription.
#pragma once

#include <array>
#include <cstdint>

namespace Ac3Tables {

// Frame size in 16-bit words by frame-size code (0-37) and sampling-rate code (Table 5.18).
extern const uint16_t kFrameWords[38][3];
// Bit rate in kbit/s by frame-size code / 2.
extern const uint16_t kBitRates[19];
extern const uint32_t kSamplingRates[3];
// Full-bandwidth channels by audio coding mode (Table 5.8).
extern const uint8_t kFullBandwidthChannels[8];

// Bit allocation (Section 7.2, Tables 7.6-7.17).
extern const uint8_t kSlowDecay[4];
extern const uint8_t kFastDecay[4];
extern const uint16_t kSlowGain[4];
extern const uint16_t kDbPerBit[4];
extern const int16_t kFloor[8];
extern const uint16_t kFastGain[8];
constexpr int kBandCount = 50;
extern const uint8_t kBandStart[kBandCount + 1];  // first bin of each band; the last entry ends band 49
extern const std::array<uint8_t, 256> kBinBand;  // band of each bin (bins 253-255 map to band 49)
extern const uint8_t kLogAdd[260];
extern const uint16_t kHearingThreshold[kBandCount][3];
extern const uint8_t kBitAllocPointer[64];
// Mantissa widths by bit-allocation pointer 6-15 (Table 7.16; entries 0-5 are unused).
extern const uint8_t kMantissaBits[16];

// First bin of each rematrixing band, and the end of the last (Section 7.5.2).
extern const uint8_t kRematrixBands[5];

}  // namespace Ac3Tables
