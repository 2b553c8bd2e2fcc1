#pragma once

#include "Main/core/image/Yuv.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// One row of the picture list: path, Debian package, labels (comma-separated scenes, or "other"),
// licence, and the set it belongs to ("train" or "test").
struct SPictureEntry {
    std::string path;
    std::string package;
    std::vector<std::string> labels;
    std::string licence;
    std::string set;
    int line = 0;

    bool Shows(std::string_view scene) const;
};

// Reads the tab-separated list; '#' lines and blank lines are skipped. Throws std::runtime_error
// naming the line for a malformed row. With a root, the listed paths are relative to it and must stay
// inside it.
std::vector<SPictureEntry> ReadPictureList(const std::string& path, const std::string& root = "");

struct SRgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width x height x 3, red first
};

// Decodes any picture file ImageMagick reads, fitted into maxSide x maxSide, as 8-bit sRGB.
// Throws std::runtime_error when the file is missing or cannot be decoded.
SRgbPicture DecodePicture(const std::string& path, int maxSide);

// The views one training picture enters its class with: the whole, and crops of 85 % of its width
// and height at the left and at the right (the sky stays at the top), each also mirrored. Every
// picture gets the same number of views, so each weighs the same in its class.
std::vector<SRgbPicture> TrainingViews(const SRgbPicture& picture);

// What the program hands the scene models: the picture shrunk into an 80 x 80 box (aspect kept, never
// enlarged) with its height cut down to a multiple of 8, as a 4:4:4 picture in JPEG's full-range YCbCr.
std::unique_ptr<CYUV> AnalysisPicture(const SRgbPicture& picture);
