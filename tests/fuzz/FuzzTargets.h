#pragma once

// Entry points shared by the libFuzzer programs and the corpus replay test. Each answers 0 and
// aborts when a property of the reader does not hold.

#include <cstddef>
#include <cstdint>

int FuzzProfile(const std::uint8_t* data, std::size_t size);
int FuzzImageRecord(const std::uint8_t* data, std::size_t size);
