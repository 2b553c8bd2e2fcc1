#pragma once

// Display pictures given back by the cells that showed them, kept for the next cell of the same
// size: paging through a view makes a page of display pictures at every press, and a kept one is
// filled again instead of a fresh block that must be zeroed and faulted in page by page. Bounded in
// count and bytes; the oldest kept picture goes first. Safe from any thread.

#include <cstdint>
#include <memory>

class CImageBase;

// Keeps a cell's display picture (an RGB surface or picture of 24 or 32 bits; others, lost surfaces
// and large pictures are dropped).
void RecycleDisplayPicture(std::unique_ptr<CImageBase> picture);
// A kept picture of that size and depth, a surface with those caps (a plain picture when
// surfaceCaps is negative); its pixels are stale. Null when none is kept.
std::unique_ptr<CImageBase> TakeDisplayPicture(int width, int height, int bpp, std::int64_t surfaceCaps);
// The pictures kept, and dropping them all.
int KeptDisplayPictures();
void DropDisplayPictures();
