#pragma once

// Placement and scaling shared by the picture-file loaders and the JPEG codec (not for other
// callers).

#include <memory>

class CImageBase;
class CImageView;

// Fits a file picture of fileWidth x fileHeight into the target for a display aspect
// (aspectX:aspectY, both non-zero; otherwise the whole target is used): fitted into the target's
// width and the aspect's height, enlarging when asked, then mapped back to the target's rows. When
// the placed rectangle is not the whole target, the margins are filled with the colour (0x00RRGGBB,
// unless below 0) and a view of the rectangle is returned; null means "use the whole target".
std::unique_ptr<CImageView> PlaceForAspect(CImageBase* target, int fileWidth, int fileHeight, int aspectX, int aspectY,
                                           int marginColor, int enlarge);

// Copies an RGB picture (8-bit grey or palette, 24 or 32 bits) into an RGB picture of 24 or 32
// bits, area-scaling when the sizes differ. 1 on success, 0 when a picture does not lock or the
// depths are not handled.
int ScaleRasterInto(CImageBase* destination, CImageBase* source);

// The source size fitted into the box keeping its aspect, never enlarged (enlarged too with
// `enlarge`), each side at least 1; the rectangle is centred in the box. Answers the right edge.
int FitRectInBox(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight, bool enlarge, int* left, int* top,
                 int* right, int* bottom);
