#pragma once

// Red-eye correction: finds the red pupils inside a rectangle of a picture and darkens them in place.

#include "Platform/base/WinTypes.h"

class CImageBase;

// The rectangle (right and bottom exclusive) must lie inside the picture; pixels are 24 or 32 bits,
// blue first. Each red region the rectangle holds is judged whole, also where it goes on past the
// rectangle's edge (a pupil the rectangle cuts, or one the rectangle was drawn inside). The reddest
// region shaped like a pupil and those like it are fixed (both eyes of one rectangle). A pupil is a
// disc up to a little over 230 pixels across, whole, foreshortened or narrowed by the lids, its
// centre perhaps dark (not lit red, or fixed before by a rectangle inside it); a region larger than
// an eye, a band, bar or block, a large ring, or a loop of lettering that shows the ground around
// the rectangle through it (an O, the rings of a "%") is not fixed. A red ring or letter O on black
// looks like a pupil whose centre is dark, and the rings of a "%" in letters a few pixels high blur
// in a photo into a pupil with its catch light: such shapes can be fixed as pupils. A pupil's
// reddest pixel stands well above its green and blue: a brown iris around a black pupil, or a pupil
// fixed and saved before, is refused. The work is bounded whatever the rectangle and the red area
// it covers. Only the pupils' pixels inside the rectangle change, their soft edge by its share of
// pupil; a fixed pupil is a neutral grey as dark as a share of its green and blue, whatever red it
// was; reddish skin beside it, coloured like what lies just beyond, is left as it is. A fix that
// would leave red on the disc found for the pupil, or the pupil as a whole reading red, is undone
// and refused. 1 when a
// pupil was found and recoloured; 0 (picture unchanged) when there is no red pixel, no red region
// is shaped like a pupil, the fix would leave it red, the rectangle or depth is refused, or the
// picture does not lock. Any thread, one picture per thread.
int FixRedEye(CImageBase* picture, const RECT* rect);

// Hue in degrees (0..360), saturation and value in percent, each rounded.
void RgbToHsv(int red, int green, int blue, int* hue, int* saturation, int* value);
