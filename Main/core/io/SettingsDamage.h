#pragma once

// Settings files the program could not use as they were: each reader notes the file and what was
// wrong with it and goes on with defaults; the window tells the user once it is up. Thread-safe.

#include <string>
#include <vector>

// Notes that the settings file (its path) was not used, or not wholly: why says what was wrong
// ("is not a regular file", "names 2147483647 folders"). The note is traced too; a file noted
// twice for the same reason is listed once.
void NoteDamagedSettings(const std::string& path, const std::string& why);

// The notes so far, "path: why" each, and forgets them.
std::vector<std::string> TakeDamagedSettings();
