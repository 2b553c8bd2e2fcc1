#pragma once

// Placement for a display aspect, shared by the picture-file loaders and the JPEG codec (not for
// other callers).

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
