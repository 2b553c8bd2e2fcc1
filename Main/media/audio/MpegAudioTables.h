// Constant tables of MPEG audio layers I and II (ISO/IEC 11172-3 and its half-rate extension in
// ISO/IEC 13818-3). Internal to the media library; tests read them to check the transcription.
#pragma once

#include <cstdint>

namespace MpegAudioTables {

// Bit rates in kbit/s by [low sampling frequency][layer - 1][bit-rate index]; index 0 is free format
// and 15 is forbidden, both 0 here.
extern const uint16_t kBitRates[2][3][16];
// Sampling rates in Hz by sampling-rate index (0-2) at the full rate; the half-rate extension halves them.
extern const uint32_t kSamplingRates[3];

// A layer II quantisation class (Table 3-B.4): levels, bits per code and whether three samples share
// one code.
struct SQuantClass {
  uint32_t levels;
  uint8_t bits;
  bool grouped;
};
constexpr int kQuantClassCount = 17;
extern const SQuantClass kQuantClasses[kQuantClassCount];

// A layer II bit-allocation table (Tables 3-B.2a-d and the half-rate table B.1): per sub-band the
// allocation code width and the class of each code (-1 for code 0, nothing transmitted).
struct SAllocTable {
  int subbandLimit;
  uint8_t bits[32];
  const int8_t (*classes[32])[16];
};
enum eAllocTable { kAllocA, kAllocB, kAllocC, kAllocD, kAllocHalfRate, kAllocTableCount };
extern const SAllocTable kAllocTables[kAllocTableCount];

// Synthesis window D[i] of Table 3-B.3 in units of 2^-16: the standard prints each coefficient as a
// multiple of 2^-16 rounded to nine decimals, so these integers are exact.
extern const int32_t kSynthesisWindow[512];

// Analysis window C[i] of Table 3-C.1 as printed, to nine decimals (the synthesis window over 32).
extern const double kAnalysisWindow[512];

}  // namespace MpegAudioTables
