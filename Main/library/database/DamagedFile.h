#pragma once

// The one way out of the library's file readers: the file is damaged. The reason and the byte
// where it was found go to the trace; the caller sees EMyUserDataError with code 0, which starts
// the library's recovery.

#include <cstdint>

[[noreturn]] void RaiseDamagedFile(const char* fileName, std::int64_t offset, const char* reason);
