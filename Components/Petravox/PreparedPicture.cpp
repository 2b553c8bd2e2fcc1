#include "Components/Petravox/PreparedPicture.h"

#include "Components/Petravox/WaveletFeatures.h"


CPreparedPicture::CPreparedPicture(const SPlanarPicture& picture)
    : m_width(picture.width), m_height(picture.height), m_coefficients(ComputeWaveletFeatures(picture)),
      m_colorBins(ComputeColorBins(picture))
{
}

std::span<const ColorValues> CPreparedPicture::ColorValuesFor(int b)
{
    std::vector<ColorValues>& values = m_colorValues[static_cast<size_t>(b)];
    if (values.empty()) {
        values.resize(static_cast<size_t>(b * b));
        ComputeColorValues(m_colorBins, m_width, m_height, b, values);
    }
    return values;
}
