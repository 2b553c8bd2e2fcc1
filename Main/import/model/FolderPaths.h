#pragma once

// Folder paths as the watched folders and the default folder set compare them: byte for byte,
// "/" between components.

#include <string>

// A folder path with no final "/" (the root stays "/").
std::string WithoutSlash(std::string path);
// The folder lies below the other one (not equal to it), by whole components.
bool IsPathBelow(const std::string& path, const std::string& folder);
