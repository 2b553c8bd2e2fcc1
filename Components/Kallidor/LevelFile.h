#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The window sizes the detector scans, by index; features are trained on the first.
constexpr int kWindowSizeCount = 15;
constexpr std::array<int, kWindowSizeCount> kWindowSizes{24, 28, 34, 42, 50, 60, 72, 84, 102, 126, 150, 180, 216, 252, 306};
constexpr int kTrainWindow = 24;

// Feature kinds of a level file.
enum eFeatureType : int32_t
{
    eFeatureTwoBoxes = 0,   // left and right boxes (y0 == y1) or upper and lower boxes
    eFeatureStripes = 1,    // three stripes side by side, the middle one twice as wide
    eFeatureChecker = 2,    // 2 x 2 checkerboard around (x4, y4)
};

// One feature of a level as stored: geometry on the 24 x 24 window (point coordinates, -1 to 24),
// the weights and one threshold per window size.
struct SFaceFeature
{
    int32_t polarity = 0;   // 0: passes when the value is below the threshold; else at or above it
    int32_t type = eFeatureTwoBoxes;
    std::array<int16_t, 9> x{};
    std::array<int16_t, 9> y{};
    double passWeight = 0;  // added to the level sum when the feature passes
    double failWeight = 0;  // subtracted when it fails
    std::array<int32_t, kWindowSizeCount> thresholds{};
};

// A level file holds n features as four blocks: n records of 84 bytes, n pass weights, n fail weights
// and n x 15 thresholds; n is the file size / 160, any tail shorter than that is ignored.
constexpr size_t kFeatureRecordBytes = 84;
constexpr size_t kBytesPerFeature = kFeatureRecordBytes + 8 + 8 + 4 * kWindowSizeCount;

// Largest level file read; a real level has a few hundred features.
constexpr size_t kMaxLevelFileBytes = 100000 * kBytesPerFeature;

// Parses and validates a level file; nothing when a feature's type or geometry is out of range, so
// that no point can fall outside the window.
std::optional<std::vector<SFaceFeature>> ParseLevelFile(std::span<const uint8_t> bytes);

// The bytes of a level file, the exact inverse of ParseLevelFile for valid features.
std::vector<uint8_t> EncodeLevelFile(std::span<const SFaceFeature> features);
