#pragma once

// JPEG files whose stored pixels lie turned and whose EXIF Orientation says how to stand them up,
// made with ImageMagick and exiftool; and a check that a decoded picture stands upright.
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

// The upright picture stored so that `orientation` (1 ... 8) stands it up again: ImageMagick turns
// the pixels the inverse way and exiftool writes the tag. 4:4:4, so that the colours keep their
// quarters; any size (the quarters are halves of each side).
inline std::string MakeOrientedJpeg(const std::string& folder, int orientation, int width = kUprightWidth,
                                    int height = kUprightHeight)
{
    static const char* const kInverse[] = {"", "", "-flop", "-rotate 180", "-flip", "-transpose", "-rotate 270",
                                           "-transverse", "-rotate 90"};
    const std::string size = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    const std::string path = folder + "/oriented-" + std::to_string(orientation) + "-" + std::to_string(width) + "x" +
                             std::to_string(height) + ".jpg";
    RunCommand("convert \\( -size " + size + " xc:'#FF0000' xc:'#00FF00' +append \\) \\( -size " + size +
               " xc:'#0000FF' xc:'#FFFFFF' +append \\) -append -resize " + std::to_string(width) + "x" +
               std::to_string(height) + "! " + kInverse[orientation] + " -sampling-factor 1x1 -quality 95 " +
               ShellQuote(path));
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
inline void ExpectUprightQuarters(CImageBase* picture, int aspectX = kUprightWidth, int aspectY = kUprightHeight)
{
    ASSERT_NE(picture, nullptr);
    ASSERT_GT(picture->height, 0);
    EXPECT_NEAR(picture->width * aspectY, picture->height * aspectX, aspectX)
        << picture->width << " x " << picture->height;
    for (int q = 0; q < 4; ++q) {
        const int x = picture->width * (1 + 2 * (q % 2)) / 4;
        const int y = picture->height * (1 + 2 * (q / 2)) / 4;
        const std::array<int, 3> rgb = UprightTestRgb(picture, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], kUprightQuarters[q][c], 12) << "quarter " << q << " channel " << c;
    }
}
