#pragma once

// What stands at a path and what the user may do with it, asked without opening it, and a second
// name for a file. Paths are UTF-8 with "/". Failures leave the system's reason in errno.
// Thread-safe.

#include <cstdint>

// An entry of any kind has the name: a link counts itself, even one that points nowhere.
bool PathIsTaken(const char* path);
// A regular file is there (a link followed): true with its size.
bool RegularFileAt(const char* path, std::uint64_t* size);
// The user may read the file.
bool CanReadPath(const char* path);
// The user may list the folder and reach what it holds.
bool CanEnterFolder(const char* path);
// The existing file gets a second name; an entry already there is never replaced (errno EEXIST).
bool LinkFile(const char* existing, const char* newName);
