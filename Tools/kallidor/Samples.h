#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A grey picture, row by row.
struct SGreyImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    // For colour pictures, 1 where the pixel passes the library's skin-colour test; empty for grey.
    std::vector<uint8_t> skin;

    float At(int x, int y) const;   // edge samples repeat beyond the picture
};

constexpr int kSampleSide = 24;
using SWindow = std::array<uint8_t, kSampleSide * kSampleSide>;

// Reads a PNG file as grey (luma of its colours), with the skin mask of a colour picture; throws
// std::runtime_error on failure.
SGreyImage ReadPngGrey(const std::string& path);

// Reads a JPEG file as grey, shrunk by the decoder (1/2, 1/4, 1/8) until its longer side is at most
// maxSide where it can, with the skin mask of a colour picture; throws std::runtime_error on failure.
SGreyImage ReadJpegGrey(const std::string& path, int maxSide);

// A PNG or JPEG file (by its extension) as grey; JPEG photographs shrunk as ReadJpegGrey does.
SGreyImage ReadPictureGrey(const std::string& path, int maxSide);

// Reads a NumPy .npy array of float64 images in [0, 1], shape (count, side, side), as grey images.
std::vector<SGreyImage> ReadNpyImages(const std::string& path);

// The square of side `side` at (x, y), area-averaged or interpolated to 24 x 24.
SWindow Resample(const SGreyImage& image, double x, double y, double side);

SWindow Mirror(const SWindow& window);

// A small deterministic generator, the same on every standard library.
class CRandom
{
public:
    explicit CRandom(uint64_t seed) : m_state(seed) {}
    uint32_t Next();
    double Uniform(double low, double high);   // [low, high)
private:
    uint64_t m_state;
};
