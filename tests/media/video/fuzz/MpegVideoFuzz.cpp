// libFuzzer target: the MPEG video decoder on arbitrary streams.
#include "../MpegFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMpegVideoInput(data, size);
    return 0;
}
