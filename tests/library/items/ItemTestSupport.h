#pragma once

// Helpers of the media item tests: the fixtures' ffprobe answers, average colours of pictures
// (ours and ffmpeg's), and requests of the players.

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/PixelLock.h"
#include "Main/media/readers/MediaSource.h"
#include "tests/media/readers/MediaFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

struct SColour
{
    double blue = 0, green = 0, red = 0;
};

// The largest difference of the three channel means.
inline double ColourDistance(const SColour& a, const SColour& b)
{
    return std::max({std::fabs(a.blue - b.blue), std::fabs(a.green - b.green), std::fabs(a.red - b.red)});
}

// Mean blue, green and red of a 24- or 32-bit picture.
inline SColour AverageColour(CImageBase* picture)
{
    SColour c;
    CPixelLock lock(picture);
    if (!lock.bits || (picture->bpp != 24 && picture->bpp != 32))
        return c;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
            const std::uint8_t* p = lock.At(x, y);
            c.blue += p[0], c.green += p[1], c.red += p[2];
        }
    const double n = static_cast<double>(picture->width) * picture->height;
    c.blue /= n, c.green /= n, c.red /= n;
    return c;
}

// Mean colour of the blue-green-red-X frame ffmpeg wrote into the fixture file.
inline SColour AverageOfFfmpegFrame(const std::string& fixture)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(MediaFixture(fixture));
    SColour c;
    const std::size_t pixels = bytes.size() / 4;
    for (std::size_t i = 0; i < pixels; ++i)
        c.blue += bytes[4 * i], c.green += bytes[4 * i + 1], c.red += bytes[4 * i + 2];
    if (pixels) {
        c.blue /= static_cast<double>(pixels), c.green /= static_cast<double>(pixels);
        c.red /= static_cast<double>(pixels);
    }
    return c;
}

// ffprobe's format tags of a fixture ("title", "artist", ...).
inline std::map<std::string, std::string> ProbeTags(const std::string& name)
{
    std::map<std::string, std::string> tags;
    std::ifstream in(MediaFixture(name) + ".tags");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

// What the preview asks of a source: pictures in memory at the size and rate, 16-bit stereo.
inline MediaFormat PreviewRequest(int width, int height, double rate)
{
    MediaFormat f;
    f.width = width;
    f.height = height;
    f.frameRate = rate;
    f.imageKind = 0;
    f.streamKind = -1;
    f.tvStandard = eTvPal;
    f.channels = 2;
    f.sampleRate = 48000;
    f.bits = 16;
    f.audioKind = 2;
    return f;
}
