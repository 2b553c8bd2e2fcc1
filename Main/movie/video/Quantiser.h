#pragma once

// Quantisation and inverse quantisation of the video coder's coefficient blocks (raster order).
// q is quantiser_scale (2..62 with linear scales); matrices are in raster order.

#include <cstdint>

// The encoder's own non-intra matrix, sent in every sequence header.
extern const uint8_t g_encoderNonIntraMatrix[64];

// Answers whether no level was clipped (255 for MPEG-1, 2047 for MPEG-2).
bool QuantiseIntra(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1);
// Answers whether any level is nonzero.
bool QuantiseNonIntra(int16_t* block, const uint8_t* matrix, int q, bool mpeg1);
void InverseQuantiseIntra(int16_t* block, const uint8_t* matrix, int q, int intraDcPrecision, bool mpeg1);
void InverseQuantiseNonIntra(int16_t* block, const uint8_t* matrix, int q, bool mpeg1);
