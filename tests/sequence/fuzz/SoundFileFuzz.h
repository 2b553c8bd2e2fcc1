#pragma once

// The sound-file clip's open and read on any file: what comes out is whole 16-bit stereo samples,
// never more than the buffer takes, and nothing is written past it.

#include <cstddef>
#include <cstdint>

int FuzzSoundFileClip(const std::uint8_t* data, std::size_t size);
