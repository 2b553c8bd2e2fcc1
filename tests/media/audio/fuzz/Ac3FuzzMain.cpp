/*
 * Passes each libFuzzer input to the AC-3 target unchanged.
 */
#include "tests/media/audio/fuzz/AudioFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzAc3Audio(data, size);
}
