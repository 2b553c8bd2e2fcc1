#pragma once

// Whether two files hold the same bytes.

// Both are regular files of the same length and the same bytes; false when either cannot be read.
bool SameFileContent(const char* a, const char* b);
