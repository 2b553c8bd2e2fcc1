#pragma once

#include <string>
#include <vector>

// A boosted cascade of stumps on upright Haar features, as OpenCV stores it in its XML files
// (the "opencv-cascade-classifier" form with a 24 x 24 window).
struct SHaarRect
{
    int x, y, w, h;
    double weight;
};

struct SHaarWeak
{
    int feature;
    double threshold;   // compared with the feature value / (window area x standard deviation)
    double left;        // added when the value is below the threshold
    double right;
};

struct SHaarStage
{
    double threshold;
    std::vector<SHaarWeak> weak;
};

struct CHaarCascade
{
    int width = 0;
    int height = 0;
    std::vector<SHaarStage> stages;
    std::vector<std::vector<SHaarRect>> features;

    // Throws std::runtime_error when the file is missing or not of that form.
    static CHaarCascade Load(const std::string& path);
};
