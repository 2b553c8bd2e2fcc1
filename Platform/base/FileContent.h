#pragma once

// The content of open files: copied from one into another in the kernel where it can be, put on
// the medium, and read with hints to the system's cache. Handles are the descriptors of
// RuntimeFile.h. Failures answer false or -1 and leave the system's reason in errno. Thread-safe.

#include <cstddef>
#include <cstdint>

// The handle is open on a regular file: true with its size.
bool RegularFileSize(int handle, std::int64_t* size);

// Everything `in` holds from its start appended to `out`: in the kernel where the two files allow
// it (no copy through this program's memory), else through the caller's buffer. The bytes copied,
// -1 on a failure.
std::int64_t CopyFileContent(int in, int out, char* buffer, std::size_t bufferSize);

// The file's data on its medium.
bool FlushFileData(int handle);

// The file is about to be read once from front to back.
void AdviseSequentialRead(int handle);
// The file's cached pages go (those not yet flushed stay), so that its next read comes from the medium.
void DropCachedPages(int handle);
