#pragma once

#include <cstddef>
#include <cstdint>

// The fuzz targets' bodies, shared with the test that replays their corpus under the sanitizers.
// Each drives one component through its operations on arbitrary bytes; nothing may crash, leak or
// read outside a buffer, whatever the input.
void RunMpegVideoInput(const uint8_t* data, size_t size);
void RunMpegDemuxerInput(const uint8_t* data, size_t size);
// The MPEG reader's whole path on a file of these bytes: open, measure, seek, step back, decode
// pictures and audio.
void RunMpegReaderInput(const uint8_t* data, size_t size);
