#pragma once

// The storyboard's frame at a moment rendered at a size of its own (the project's), apart from the
// player that shows it small: for the editor's snapshot.

#include <cstdint>
#include <memory>

class CMediaSource;
class CRasterImage;

// Opens the source (closed first: no player may read it meanwhile) for width x height, renders
// its frame at position into a new 32-bit picture and closes it again. Null when it cannot.
std::unique_ptr<CRasterImage> RenderStoryFrame(CMediaSource& source, std::uint32_t position, int width, int height);
