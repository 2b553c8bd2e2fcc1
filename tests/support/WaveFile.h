#pragma once

// A WAV file of 16-bit mono PCM for the tests that need sound files: `samples` samples at `rate`,
// each as `sample` gives it for its index.

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

inline void WriteMonoWave(const std::string& path, std::uint32_t rate, std::uint32_t samples,
                          const std::function<std::int16_t(std::uint32_t)>& sample)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = samples * 2;
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(sample(i)));
}
