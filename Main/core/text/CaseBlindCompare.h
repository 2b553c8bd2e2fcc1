#pragma once

// Comparing texts without regard to case, the way the C run time's strcasecmp does in the C locale:
// the ASCII letters A-Z compare as a-z, and every other byte (UTF-8 and other 8-bit text included)
// compares as its unsigned value. The locale the program runs in plays no part: names, extensions
// and tags sort and match alike whatever language the user has set.

#include <cstddef>

// Negative, zero or positive as `a` sorts before, with or after `b`: the difference of the first
// pair of folded bytes that differ, or 0. Neither text may be null.
int CaseBlindCompare(const char* a, const char* b);
// The same over at most `count` bytes of each (strncasecmp).
int CaseBlindCompare(const char* a, const char* b, std::size_t count);
