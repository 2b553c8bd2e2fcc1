#pragma once

// What ffmpeg finds in a movie of white flashes and 1 kHz beeps, in seconds on the file's own
// clock: when each flash first shows (a bright picture after a dark one), when each beep starts
// (sound rising out of `silence` seconds of quiet), and where the pictures and the sound begin and
// end. The sound is decoded to `scratch`.

#include "tests/support/Command.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

struct SFlashBeepFacts
{
    std::vector<double> flashes;
    std::vector<double> beeps;
    double picturesStart = -1;
    double picturesEnd = 0;
    double soundEnd = 0;
};

inline SFlashBeepFacts MeasureFlashesAndBeeps(const std::string& path, const std::string& scratch, double silence)
{
    SFlashBeepFacts facts;
    std::istringstream frames(
        RunCommand("ffprobe -v error -f lavfi -i " + ShellQuote("movie=" + path + ",signalstats") +
                   " -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0"));
    double last = -1, interval = 0, luma = 0, before = 0;
    for (std::string line; std::getline(frames, line);) {
        double at = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &at, &luma) != 2)
            continue;
        if (luma > 128 && before <= 128)
            facts.flashes.push_back(at);
        before = luma;
        if (last >= 0)
            interval = at - last;
        else
            facts.picturesStart = at;
        last = at;
    }
    facts.picturesEnd = last + interval;
    // The sound on the same clock: silence before its first frame, so that sample n lies at n / rate.
    constexpr int kRate = 48000;
    RunCommand("ffmpeg -nostdin -loglevel error -y -copyts -i " + ShellQuote(path) +
               " -map 0:a -ac 1 -ar 48000 -af aresample=async=1:first_pts=0 -f s16le " + ShellQuote(scratch));
    std::ifstream in(scratch, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t count = bytes.size() / 2;
    const auto quietNeeded = static_cast<std::size_t>(silence * kRate);
    std::size_t quiet = quietNeeded + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                      static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
        if (std::abs(sample) > 4000) {
            if (quiet > quietNeeded)
                facts.beeps.push_back(static_cast<double>(i) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    facts.soundEnd = static_cast<double>(count) / kRate;
    return facts;
}
