#pragma once

#include "Components/Petravox/FeatureModels.h"
#include "Components/Petravox/PlanarPicture.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CPreparedPicture;

// A two-class picture model: wavelet and colour-grid evidence per class, decided by the sum of
// log-likelihood ratios against the threshold.
class CObjectModel
{
public:
    // Null for grid sizes outside 1 ... 5 or an unknown style.
    static std::unique_ptr<CObjectModel> Create(std::string path, int a, int b, int style, int threshold);

    // Reads the model file; false when it cannot be opened or does not hold exactly FileSize bytes.
    bool Load();
    // The same from the bytes of a model file: false unless it holds exactly FileSize bytes.
    bool LoadBytes(std::span<const uint8_t> bytes);
    // Writes the model file; false on failure.
    bool Save() const;
    static uint64_t FileSize(int a, int b);

    // label 0 or 1.
    void Train(const SPlanarPicture& picture, int label);
    // flag != 0: wavelet score + colour score; else twice the wavelet score. True at or above the threshold.
    bool Check(const SPlanarPicture& picture, int flag) const;
    bool Check(CPreparedPicture& prepared, int flag) const;

    long double Score(std::span<const int16_t> coefficients, int width, int height,
                      std::span<const ColorValues> colorValues, int flag) const;

    int ColorGrid() const { return m_colorGrid; }

private:
    CObjectModel(std::string path, int a, int b, int style, int threshold);

    long double WaveletScore(std::span<const int16_t> coefficients, int width, int height) const;
    long double ColorScore(std::span<const ColorValues> colorValues) const;

    std::string m_path;
    CWaveletModel m_wavelet0, m_wavelet1;
    CColorGridModel m_color0, m_color1;
    double m_threshold;
    int m_waveletGrid;
    int m_colorGrid;
    int m_style;
};
