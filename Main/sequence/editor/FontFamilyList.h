#pragma once

// The font families a caption can be drawn in: every family fontconfig knows of which at least one
// file FreeType opens, each name once, sorted as the font combo shows them.

#include <string>
#include <vector>

std::vector<std::string> ListFontFamilies();
