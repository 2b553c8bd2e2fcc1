// The transcribed tables of ISO/IEC 11172-3 and ATSC A/52: entries as the standards print them,
// rows written out again here, and the structure and formulas the tables follow. Every entry is also
// exercised by the decoders' agreement with ffmpeg (MpegAudioDecoderTest, Ac3AudioEngineTest).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "Main/core/util/CpuInfo.h"
#include "Main/media/audio/Ac3Imdct.h"
#include "Main/media/audio/Ac3Tables.h"
#include "Main/media/audio/MpegAudioTables.h"

namespace {

TEST(MpegAudioTables, SynthesisWindowEntriesAndSymmetry) {
  // Protects printed coefficients of Table 3-B.3 (units of 2^-16) and the window's symmetry.
  const int32_t* d = MpegAudioTables::kSynthesisWindow;
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], -1);         // -0.000015259
  EXPECT_EQ(d[64], 213);       //  0.003250122
  EXPECT_EQ(d[128], 2037);     //  0.031082153
  EXPECT_EQ(d[256], 75038);    //  1.144989014
  EXPECT_EQ(d[511], 1);        //  0.000015259
  for (int i = 1; i < 256; ++i) {
    SCOPED_TRACE(i);
    // The window is odd about 256 except at multiples of 64, where it is even.
    EXPECT_EQ(d[512 - i], i % 64 ? -d[i] : d[i]);
  }
}

TEST(MpegAudioTables, AnalysisWindowEntriesAgreeWithTheSynthesisWindow) {
  // Protects printed coefficients of Table 3-C.1; each is the synthesis coefficient over 32 as
  // printed to nine decimals.
  const double* c = MpegAudioTables::kAnalysisWindow;
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], -0.000000477);
  EXPECT_EQ(c[128], 0.000971317);
  EXPECT_EQ(c[255], -0.035758972);
  EXPECT_EQ(c[256], 0.035780907);
  EXPECT_EQ(c[300], 0.007703304);
  for (int i = 0; i < 512; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c[i], MpegAudioTables::kSynthesisWindow[i] / 2097152.0, 5.01e-10);
  }
}

TEST(MpegAudioTables, BitRatesAndSamplingRates) {
  // Protects the bit-rate rows by ID and layer, and the sampling rates.
  using MpegAudioTables::kBitRates;
  // kbit/s by index 1-14; index 0 (free format) and 15 (forbidden) are 0.
  const int rows[2][3][14] = {
      {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  for (int lsf = 0; lsf < 2; ++lsf)
    for (int layer = 0; layer < 3; ++layer) {
      SCOPED_TRACE(testing::Message() << (lsf ? "lower sampling rates" : "ID 1") << ", layer " << layer + 1);
      EXPECT_EQ(kBitRates[lsf][layer][0], 0);
      for (int i = 1; i <= 14; ++i)
        EXPECT_EQ(kBitRates[lsf][layer][i], rows[lsf][layer][i - 1]) << "index " << i;
      EXPECT_EQ(kBitRates[lsf][layer][15], 0);
    }
  EXPECT_EQ(MpegAudioTables::kSamplingRates[0], 44100u);
  EXPECT_EQ(MpegAudioTables::kSamplingRates[1], 48000u);
  EXPECT_EQ(MpegAudioTables::kSamplingRates[2], 32000u);
}

TEST(MpegAudioTables, Layer2AllocationTables) {
  // Protects the sub-band limits, code widths and code-to-class rows of Tables 3-B.2a-d and B.1.
  using namespace MpegAudioTables;
  struct SCase {
    const char* name;
    int table, limit, bitsTotal, lastClassOfSb0;
  };
  const SCase cases[] = {
      {"a", kAllocA, 27, 4 * 11 + 3 * 12 + 2 * 4, 16},
      {"b", kAllocB, 30, 4 * 11 + 3 * 12 + 2 * 7, 16},
      {"c", kAllocC, 8, 4 * 2 + 3 * 6, 15},
      {"d", kAllocD, 12, 4 * 2 + 3 * 10, 15},
      {"half-rate", kAllocHalfRate, 30, 4 * 4 + 3 * 7 + 2 * 19, 14},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SAllocTable& t = kAllocTables[c.table];
    EXPECT_EQ(t.subbandLimit, c.limit);
    EXPECT_EQ(std::accumulate(t.bits, t.bits + t.subbandLimit, 0), c.bitsTotal);
    EXPECT_EQ((*t.classes[0])[0], -1);
    EXPECT_EQ((*t.classes[0])[15], c.lastClassOfSb0);
    EXPECT_EQ((*t.classes[0])[1], 0);  // code 1 is always 3 levels
  }
  // The wide rows: sub-band 0 of table a goes 3, 7, 15 levels; sub-band 3 of table a ends in 65535.
  EXPECT_EQ((*kAllocTables[kAllocA].classes[0])[2], 2);
  EXPECT_EQ((*kAllocTables[kAllocA].classes[3])[14], 13);
  EXPECT_EQ((*kAllocTables[kAllocA].classes[3])[15], 16);
  EXPECT_EQ((*kAllocTables[kAllocB].classes[29])[3], 16);
  EXPECT_EQ((*kAllocTables[kAllocHalfRate].classes[29])[3], 3);
  for (int i = 0; i < kQuantClassCount; ++i) {
    SCOPED_TRACE(i);
    const SQuantClass& q = kQuantClasses[i];
    if (!q.grouped)
      EXPECT_EQ(q.levels, (1u << q.bits) - 1);
    else
      EXPECT_GE(1u << q.bits, q.levels * q.levels * q.levels);
  }
}

TEST(Ac3Tables, FrameSizesFollowTheBitRate) {
  // Protects Table 5.18: words = bit rate x 96000 / rate, with one padding word at 44.1 kHz odd codes.
  for (int code = 0; code < 38; ++code) {
    SCOPED_TRACE(code);
    const int rate = Ac3Tables::kBitRates[code / 2];
    EXPECT_EQ(Ac3Tables::kFrameWords[code][0], rate * 2);
    EXPECT_EQ(Ac3Tables::kFrameWords[code][1], rate * 96000 / 44100 + (code & 1));
    EXPECT_EQ(Ac3Tables::kFrameWords[code][2], rate * 3);
  }
  EXPECT_EQ(Ac3Tables::kFrameWords[37][1], 1394);
}

TEST(Ac3Tables, BitAllocationTables) {
  // Protects Tables 7.6-7.16: printed entries of the log-addition and hearing-threshold tables, the
  // log-addition table against its definition, the pointer table as printed, and the band layout.
  using namespace Ac3Tables;
  EXPECT_EQ(kLogAdd[0], 0x40);
  EXPECT_EQ(kLogAdd[12], 0x34);
  EXPECT_EQ(kLogAdd[13], 0x34);
  EXPECT_EQ(kLogAdd[178], 0x01);
  EXPECT_EQ(kLogAdd[209], 0x01);
  EXPECT_EQ(kLogAdd[210], 0x00);
  // Adding two powers whose levels differ by 2i (128 to a factor of 4) raises the larger by
  // 64 log2(1 + 2^(-i/32)); the printed table rounds that to within one step.
  for (int i = 0; i < 260; ++i)
    EXPECT_NEAR(kLogAdd[i], 64 * std::log2(1 + std::exp2(-i / 32.0)), 1.0) << i;
  EXPECT_EQ(kHearingThreshold[0][0], 0x4d0);
  EXPECT_EQ(kHearingThreshold[49][2], 0x4e0);
  const uint8_t pointers[64] = {0,  1,  1,  1,  1,  1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  6,
                                6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10,
                                10, 10, 10, 11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14,
                                14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15};
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(kBitAllocPointer[i], pointers[i]) << i;
  EXPECT_EQ(kFloor[7], -2048);
  EXPECT_EQ(kBandStart[28], 28);
  EXPECT_EQ(kBandStart[36], 55);
  EXPECT_EQ(kBandStart[kBandCount], 253);
  for (int band = 0; band < kBandCount; ++band)
    for (int bin = kBandStart[band]; bin < kBandStart[band + 1]; ++bin)
      ASSERT_EQ(kBinBand[bin], band) << bin;
}

TEST(Ac3Tables, TransformWindowMatchesTable733AndIsPowerComplementary) {
  // Protects the window of the inverse transform: the printed entries and perfect reconstruction.
  CAc3Imdct imdct(eCpuPlain);
  const double* w = imdct.Window();
  const double printed[] = {0.00014, 0.00024, 0.00037, 0.00051, 0.00067, 0.00086, 0.00107, 0.00130};
  for (int n = 0; n < 8; ++n)
    EXPECT_NEAR(w[n], printed[n], 0.000005) << n;
  EXPECT_NEAR(w[255], 1.0, 0.000005);
  for (int n = 0; n < 128; ++n)
    EXPECT_NEAR(w[n] * w[n] + w[255 - n] * w[255 - n], 1.0, 1e-12) << n;
}

}  // namespace
