#include "Components/Petravox/PreparedPicture.h"

#include "Components/Petravox/WaveletFeatures.h"

#include <cstring>

CPreparedPicture::CPreparedPicture(const SPlanarPicture& picture)
    : m_width(picture.width), m_height(picture.height), m_coefficients(ComputeWaveletFeatures(picture))
{
    const size_t w = static_cast<size_t>(m_width);
    const size_t plane = w * static_cast<size_t>(m_height);
    m_planes.resize(3 * plane);
    const uint8_t* sources[3] = {picture.y, picture.u, picture.v};
    for (size_t p = 0; p < 3; ++p)
        for (int row = 0; row < m_height; ++row)
            std::memcpy(m_planes.data() + p * plane + static_cast<size_t>(row) * w,
                        sources[p] + static_cast<size_t>(row) * static_cast<size_t>(picture.pitch), w);
}

std::span<const ColorValues> CPreparedPicture::ColorValuesFor(int b)
{
    std::vector<ColorValues>& values = m_colorValues[static_cast<size_t>(b)];
    if (values.empty()) {
        const size_t plane = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
        SPlanarPicture copy{m_width, m_height, m_width, m_planes.data(), m_planes.data() + plane,
                            m_planes.data() + 2 * plane};
        values.resize(static_cast<size_t>(b * b));
        ComputeColorValues(copy, b, values);
    }
    return values;
}
