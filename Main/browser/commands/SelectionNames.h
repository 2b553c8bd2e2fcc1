#pragma once

// The file names the operations on the selection make: a free name beside existing files, a name
// of a numbered batch, and the unfixed original of a "_fixed" picture. Paths use "/". Qt-free.

#include <string>

// The path itself when nothing is there, else "<folder><name>(1)<ext>", "(2)", ... the first one
// free. Existence is asked of the file system (PathExists), never matched as a pattern, so names
// with "*" or "?" are taken as they stand.
std::string MakeUniqueFileName(const std::string& path);

// The name of item n of a batch: the pattern's text before the first placeholder, n with at least
// `digits` digits (leading zeros), the text after it; the whole pattern when it has no
// placeholder. A negative n is written as it is.
std::string NumberedName(const std::string& pattern, char placeholder, int n, int digits);

// For ".../photo_fixed.jpg" the path ".../photo.jpg"; empty when the first "_fixed" of the file
// name (without its extension) is not at its end.
std::string UnfixedPath(const std::string& path);
