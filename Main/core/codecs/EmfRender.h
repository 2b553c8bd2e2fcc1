#pragma once

// Enhanced metafiles drawn into 32-bit pixels: the records turned into SVG by the metafile
// converter, the SVG drawn by the vector library (not for other callers).

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether the bytes begin as an enhanced metafile: its header record with the signature.
bool IsEmfHeader(const std::uint8_t* data, std::size_t size);

// Draws the metafile over white at its frame's size at 96 dots per inch (at most 4096 a side and
// maxPixels; smaller for a file of very many records): top-down rows of blue, green, red, alpha. False for a file whose records do not chain
// inside it, whose bitmaps claim more pixels than they hold, or that the libraries refuse.
bool RenderEmf(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, int& width, int& height,
               std::vector<std::uint8_t>& bgra);
