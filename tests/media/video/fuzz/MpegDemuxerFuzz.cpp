// libFuzzer target: the program-stream demultiplexer on arbitrary files.
#include "../MpegFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMpegDemuxerInput(data, size);
    return 0;
}
