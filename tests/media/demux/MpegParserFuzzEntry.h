#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz target's body, shared with the test that replays its corpus under the sanitizers: the
// stream parser opened on arbitrary bytes, seeked and read to the end of a range. Nothing may
// crash, leak, read outside a buffer or loop without end; a broken property aborts.
void RunMpegStreamParserInput(const std::uint8_t* data, std::size_t size);
