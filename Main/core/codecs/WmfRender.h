#pragma once

// Windows metafiles rendered to a PNG in memory by the metafile library (not for other callers).

#include <cstddef>
#include <cstdint>
#include <vector>

// Renders the metafile's bytes at 72 dots per inch; false when the library refuses them.
bool RenderWmfToPng(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& png);
