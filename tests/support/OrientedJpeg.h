#pragma once

// JPEG files whose stored pixels lie turned and whose EXIF Orientation says how to stand them up,
// made with ImageMagick, jpegtran and exiftool; and a check that a decoded picture stands upright.
//
// The upright picture is 320 x 240 in four flat quarters: red, green on top, blue, white below.
// Every one of the eight orientations gives a different arrangement or shape, so any wrong turn
// shows.

#include "Main/core/image/ImageBase.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

constexpr int kUprightWidth = 320;
constexpr int kUprightHeight = 240;

// Red, green, blue, white: the top-left, top-right, bottom-left and bottom-right quarters.
constexpr std::array<std::array<int, 3>, 4> kUprightQuarters = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};

// The upright picture, 4:4:4 so that the colours keep their quarters.
inline std::string MakeUprightJpeg(const std::string& folder)
{
    const std::string path = folder + "/upright.jpg";
    RunCommand("convert \\( -size 160x120 xc:'#FF0000' xc:'#00FF00' +append \\) \\( -size 160x120 xc:'#0000FF' "
               "xc:'#FFFFFF' +append \\) -append -sampling-factor 1x1 -quality 95 " +
               ShellQuote(path));
    return path;
}

// The upright picture stored so that `orientation` (1 ... 8) stands it up again: jpegtran turns the
// blocks the inverse way and exiftool writes the tag.
inline std::string MakeOrientedJpeg(const std::string& folder, int orientation)
{
    static const char* const kInverse[] = {"",           "",           "-flip horizontal", "-rotate 180",
                                           "-flip vertical", "-transpose", "-rotate 270",      "-transverse",
                                           "-rotate 90"};
    const std::string upright = folder + "/upright.jpg";
    if (!std::ifstream(upright))
        MakeUprightJpeg(folder);
    const std::string path = folder + "/oriented-" + std::to_string(orientation) + ".jpg";
    RunCommand(std::string("jpegtran -perfect -copy all ") + kInverse[orientation] + " -outfile " + ShellQuote(path) +
               " " + ShellQuote(upright));
    RunCommand("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) + " " + ShellQuote(path));
    return path;
}

inline std::string WholeFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The red, green and blue of a 24- or 32-bit picture's pixel (stored blue first).
inline std::array<int, 3> UprightTestRgb(CImageBase* picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    std::array<int, 3> rgb{-1, -1, -1};
    if (SUCCEEDED(picture->Lock(&bits)) && bits) {
        const std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * (picture->bpp / 8);
        rgb = {p[2], p[1], p[0]};
    }
    picture->Unlock();
    return rgb;
}

// The picture has the upright shape (within a pixel of the aspect) and its quarters' colours.
inline void ExpectUprightQuarters(CImageBase* picture)
{
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->height, 0);
    EXPECT_NEAR(picture->width * kUprightHeight, picture->height * kUprightWidth, kUprightWidth)
        << picture->width << " x " << picture->height;
    for (int q = 0; q < 4; ++q) {
        const int x = picture->width * (1 + 2 * (q % 2)) / 4;
        const int y = picture->height * (1 + 2 * (q / 2)) / 4;
        const std::array<int, 3> rgb = UprightTestRgb(picture, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], kUprightQuarters[q][c], 12) << "quarter " << q << " channel " << c;
    }
}
