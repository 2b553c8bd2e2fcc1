#pragma once

// The EXIF block of a JPEG stream made to follow a turn of its pixels: the picture's stored size
// (ExifImageWidth and ExifImageHeight) and the embedded thumbnail, which viewers show for the
// picture and which shows the pixels as the picture stores them.

#include "Main/core/imageops/PictureTurn.h"

#include <string>
#include <string_view>

// `jpeg` is a whole stream whose pixels were just turned by `turn` from `source`; its first EXIF
// block (among the segments before the scan) is edited in place: the two sizes are the source's,
// traded when the turn swaps the sides and kept in the source's types (SHORT or LONG), and the
// thumbnail is turned the same way (losslessly when its sides allow, else encoded again). A
// thumbnail that cannot be turned, or whose turned form no longer fits where it stood, is left out
// of the block (the directory that describes it is unlinked). Every other byte stays as it was; a
// stream without EXIF, or with a block that cannot be read, is left alone. Any thread.
void FollowTurnInExif(std::string& jpeg, SPictureTurn turn, std::string_view source);
