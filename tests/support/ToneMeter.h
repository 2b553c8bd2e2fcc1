#pragma once

// What a written file sounds like, as ffmpeg decodes it: its sound as mono samples at a fixed
// rate, and the strength of a tone in a stretch of them (a Goertzel filter), so that a test can
// say which song plays where, and at which pitch.

#include "tests/support/Command.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr int kToneMeterRate = 48000;

// The file's first sound stream, mixed to mono at 48 kHz; empty when ffmpeg finds none.
inline std::vector<std::int16_t> DecodedSound(const std::string& path)
{
    const std::string bytes = RunCommand("ffmpeg -v error -threads 1 -i " + ShellQuote(path) +
                                         " -map 0:a:0 -ac 1 -ar 48000 -f s16le - 2>/dev/null");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The amplitude (0 ... 32768) of the tone at `hz` in the samples [from, from + count).
inline double ToneLevel(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count, double hz)
{
    if (from >= samples.size())
        return 0.0;
    count = std::min(count, samples.size() - from);
    if (count == 0)
        return 0.0;
    const double w = 2.0 * M_PI * hz / kToneMeterRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s0 = samples[from + i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

// The loudest sample's size in the stretch.
inline int PeakLevel(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count)
{
    int peak = 0;
    for (std::size_t i = from; i < samples.size() && i < from + count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}
