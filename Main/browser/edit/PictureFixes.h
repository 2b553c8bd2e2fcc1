#pragma once

// The arithmetic and pixel work behind fixing a picture in edit mode, apart from any window: the
// ten effects of the fix tools, the crop and resize sizes, the selection rectangle's ratio, the
// aspect lock of the size edits, the "_fixed" path of a saved copy and the shortened path label of
// the save dialog.

#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>

class CImageBase;
class CRasterImage;

// Rectangle helpers: the common part (empty when none) and a shift.
RECT CommonRect(const RECT& a, const RECT& b);
void ShiftRect(RECT* r, int dx, int dy);
inline bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Effect numbers: 0 brightness and contrast (p1, p2), 2 saturation (p1), 3 sharpen (p1 > 0) or
// soften (p1 < 0), 4 grey, 5 equalise, 6 sepia, 7 negative, 8 oil paint, 9 emboss.
constexpr int kFixEffectCount = 10;

// Writes the effect of the source into the destination (a new picture of the source's size and
// depth when null). Null for an unknown effect (1 included) or a null source; else the destination.
CImageBase* ApplyFixEffect(CImageBase* destination, CImageBase* source, int effect, int p1, int p2,
                           std::unique_ptr<CImageBase>* made);
// v from -128 to 128: one pass below 64 in size (soften 5 x 5 from -32 down, else 3 x 3; sharpen
// with 4 x v), two passes from 64 on (soften 5 x 5 twice, or sharpen with 2 x v twice).
void SharpenOrSoften(CImageBase* destination, CImageBase* source, int v);

// The part of the working picture a rectangle of the canvas stands for: made relative to the
// view's corner and scaled from the shown picture to the working picture, each direction by its
// own ratio, then kept inside the working picture. Empty when nothing is left.
RECT ScaleRectToPicture(const RECT& rect, POINT viewCorner, int shownWidth, int shownHeight, int workingWidth,
                        int workingHeight);
// A resize to w x h changes the picture unless it is already that size or a side is below 1.
bool ResizeChangesPicture(int w, int h, int workingWidth, int workingHeight);

// The rectangle given the ratio rw : rh, keeping its area and centre, within the area; empty when
// it does not fit.
RECT FitRectToRatio(const RECT& rect, const RECT& area, int rw, int rh);
// The rectangle spanned from the anchor to the pointer inside the area, cut to the ratio (rw 0:
// free) against the anchor on the pointer's side.
RECT SpanRatioRect(POINT anchor, POINT pointer, const RECT& area, int rw, int rh);

// The aspect lock: the other side for a side typed in (truncated, kept within 1 to 10000).
int LockedOtherSide(int typed, int typedSide, int otherSide);

// The path a "save as new file" writes: the file's name without its extension, "_fixed" unless the
// name holds it already, and ".jpg", in the same folder.
std::string FixedPicturePath(const std::string& path);
// True for ".jpg" and ".jpeg" in any case.
bool IsJpegPath(const std::string& path);

// The path for a label of `fit` characters: whole when at most fit + 8, else the head of the
// folder, "..." and the whole file name; when the name alone leaves no room, "For ..." and the
// head of the name.
std::string ShortenPathLabel(const std::string& path, int fit);
