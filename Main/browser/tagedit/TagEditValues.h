#pragma once

// The texts of the tag edit window: a multi-value text ("ann & Tom") made canonical, split into a
// line's boxes and joined back, the caption made into a file name, and the year tag's name of a
// typed date. Pure functions.

#include <string>
#include <vector>

constexpr std::size_t kMaxValueText = 255;

// Trimmed; a text with "&" becomes its pieces, trimmed, case-insensitively unique (the first
// spelling kept) and sorted case-insensitively, joined by " & "; at most 255 bytes.
std::string NormalizeValueList(const std::string& text);
// The pieces a line of `boxes` boxes shows: one box the whole text; several the trimmed pieces
// between "&", the boxes after the last piece empty. Never more than `boxes` entries.
std::vector<std::string> SplitValueText(const std::string& text, int boxes);
// The boxes' texts joined by "&", empty ones left out; at most 255 bytes.
std::string JoinBoxTexts(const std::vector<std::string>& texts);
// The caption as one file-name component: path separators, control characters and the
// characters file names cannot hold become "_", surrounding spaces and dots are trimmed, and the
// name is cut (between UTF-8 characters) so that with the extension it stays within 255 bytes.
// Empty when nothing usable is left: "", ".", ".." and blanks give no name.
std::string CaptionFileName(const std::string& caption, const std::string& extension);
// The name of the year tag of a parsed date ("%04d"); empty for no year (an invalid date gives -1).
std::string YearTagName(int year);
