#pragma once

// Writers of the variable-length codes of MPEG-1/MPEG-2 video and of whole coefficient blocks.
// The refusing writers answer 0 and leave their reason in *error.

#include <cstdint>
#include <string>

class BitWriter;

void PutAddressIncrement(BitWriter& bits, int increment);
// Flags: 1 intra, 2 pattern, 4 backward, 8 forward, 16 quantiser.
void PutMacroblockType(BitWriter& bits, int pictureCodingType, int flags);
void PutCodedBlockPattern(BitWriter& bits, int cbp);
// One motion vector component difference in half samples at f_code fcode (1..9).
void PutMotionComponent(BitWriter& bits, int delta, int fcode);
void PutDmvector(BitWriter& bits, int value);
// DC difference of component 0 (luminance) or 1, 2.
int PutDcDifference(BitWriter& bits, int component, int delta, bool mpeg1, std::string* error);
// One (run, signed level) pair with table B-14 (intraVlcFormat 0) or B-15, sign bit included.
int PutAcCoefficient(BitWriter& bits, int run, int level, int intraVlcFormat, bool mpeg1, std::string* error);

// Coefficient blocks are in raster order; scan is the scan position -> raster position table.
// The intra writer updates the component's DC predictor; a refused DC ends the block with 0.
int PutIntraBlock(BitWriter& bits, const int16_t* block, int component, int* dcPredictor, int intraVlcFormat,
                  const uint8_t* scan, bool mpeg1, std::string* error);
void PutNonIntraBlock(BitWriter& bits, const int16_t* block, const uint8_t* scan, bool mpeg1, std::string* error);

// The 25-bit time_code of a GOP header for picture count c at the frame rate.
uint32_t GopTimeCode(long long count, double frameRate);
