#include "tests/media/demux/MpegParserFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunMpegStreamParserInput(data, size);
    return 0;
}
