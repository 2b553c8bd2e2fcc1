#pragma once

// A byte output that keeps what the multiplexer writes, for the tests to parse.

#include "Main/core/io/BufferedFileWriter.h"

#include <cstdint>
#include <vector>

class CMemoryOutput : public CBinaryOutput
{
public:
    void Skip(int) override {}
    int Write(int count, const void* data) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    int WriteU32BE(std::uint32_t) override { return 0; }
    int GetWindow(std::uint8_t**, int*) override { return 0; }
    int Close() override
    {
        ++closes;
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    int closes = 0;
};
