// Fuzz entry points for the audio decoders, shared by the libFuzzer programs and the corpus replay
// test. Each feeds the input in pieces of varying size, with varying output room and a Reset now
// and then, and checks the invariants every caller relies on.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzMpegAudio(const uint8_t* data, size_t size);
int FuzzAc3Audio(const uint8_t* data, size_t size);
