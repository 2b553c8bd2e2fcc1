// libFuzzer target: the MPEG reader (open, measure, seek, step back, decode) on a file of bytes.
#include "../MpegFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMpegReaderInput(data, size);
    return 0;
}
