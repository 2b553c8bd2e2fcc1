#pragma once
// The media files of the reader tests, made once per build by make_media_fixtures.sh with
// Debian's ffmpeg, and ffmpeg's own decodes of them.

#include <cstdint>
#include <string>
#include <vector>

// The folder with the files; made on first use (under a lock, so parallel tests wait for one
// maker). Fails the calling test when ffmpeg is missing.
const std::string& MediaFixtureDir();
std::string MediaFixture(const std::string& name);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// ffprobe's format duration and start of a file, in seconds.
struct SProbeInfo
{
    double duration = 0;
    double start = 0;
};
SProbeInfo ProbeInfo(const std::string& name);

// ffmpeg's video frames of a file: their times (from the file's start, in seconds) and pixels.
struct SReferenceFrames
{
    int width = 0;
    int height = 0;
    std::vector<double> times;
    std::vector<uint8_t> pixels; // frames of width x height x 4 bytes, blue-green-red-X

    const uint8_t* Frame(size_t index) const { return pixels.data() + index * static_cast<size_t>(width) * height * 4; }
    // The frame shown at t: the last starting at or before it.
    size_t IndexAt(double t) const;
};
SReferenceFrames ReferenceFrames(const std::string& name, int width, int height);

// Peak signal-to-noise ratio of two pictures' colour bytes (the fourth byte of each pixel ignored).
double Psnr(const uint8_t* a, int aPitch, const uint8_t* b, int bPitch, int width, int height);
