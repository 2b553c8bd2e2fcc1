#pragma once

// The threshold in quiet of the masking model per FFT line, in its energy scale, for 32000, 44100
// and 48000 Hz (rows 0, 1, 2).
extern const double kAbsoluteThreshold[3][513];
