#pragma once

// Windows metafiles rendered to a PNG in memory by the metafile library (not for other callers).

#include <cstddef>
#include <cstdint>
#include <vector>

// Renders the metafile's bytes: a placeable one at the size its header gives at 96 pixels an inch
// (as the desktop shows it), another at the size the library finds at 72; false when the library
// refuses them, or the size is none or more than the program draws.
bool RenderWmfToPng(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& png);
