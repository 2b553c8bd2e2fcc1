#pragma once

// Pictures, comparisons and processor levels shared by the effect and transition tests.

#include "Main/core/image/RasterImage.h"
#include "tests/support/FirstDifference.h"
#include "tests/support/TestSeed.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The levels whose kernels this processor can run (plain always).
std::vector<int> RunnableLevels();

// Forces a processor level for the length of a scope.
class CLevelScope
{
public:
    explicit CLevelScope(int level);
    ~CLevelScope();
    CLevelScope(const CLevelScope&) = delete;
    CLevelScope& operator=(const CLevelScope&) = delete;

private:
    int previous;
};

std::unique_ptr<CRasterImage> RandomPicture(std::mt19937& rng, int width, int height, int bpp);
std::unique_ptr<CRasterImage> FilledPicture(int width, int height, int bpp, std::uint8_t value);

// The pixel at (x, y).
std::uint8_t* PixelAt(CRasterImage& picture, int x, int y);
// The three colour bytes of every pixel, row by row (fourth bytes and row padding left out).
std::vector<std::uint8_t> ColourBytes(CRasterImage& picture);
// The largest difference between the colour bytes of two pictures of one size.
int MaxDifference(CRasterImage& a, CRasterImage& b);
// "" when the colour bytes agree within `tolerance`, else where they first differ.
std::string FirstDifference(CRasterImage& expected, CRasterImage& actual, int tolerance = 0);
