#pragma once

// The font families a caption can be drawn in: every installed family of which at least one face
// has characters (one the text drawing can open), each name once, sorted as the font combo shows
// them.

#include "Platform/ui/drawing/InstalledFonts.h"

#include <string>
#include <vector>

std::vector<std::string> ListFontFamilies();
// The same of the given faces.
std::vector<std::string> FontFamiliesOf(const std::vector<SInstalledFont>& fonts);
