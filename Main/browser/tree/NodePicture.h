#pragma once

// The small pictures of the media tree: a node's or a video's 24 x 24 picture, a centred crop of
// the media's thumbnail with a shadow on its right and bottom edges, and for videos the video mark
// in its top-left corner.

#include "Platform/base/WinTypes.h"

#include <memory>

class CImageBase;
class CRasterImage;

// A new 32-bit size x size picture from the source (grey without one); the mark (when given) is
// pasted unscaled at the top left; `background` (COLORREF) is the colour beside the shadow.
std::unique_ptr<CRasterImage> MakeNodePicture(CImageBase* source, int size, CImageBase* mark, COLORREF background);
// The skin's video mark as the 10 x 10 32-bit picture node pictures carry; null without one.
std::unique_ptr<CRasterImage> MakeVideoMark(CImageBase* skinPicture);
// A copy of a resource picture whose corner colour became the colour (COLORREF), for drawing on
// that background; null for a null picture.
std::unique_ptr<CImageBase> CornerReplacedCopy(CImageBase* picture, COLORREF background);
