#pragma once

// The runtime library's low-level file handles, as the system's file functions use them: open
// flags in the runtime's own values, reads and writes of whole counts, 64-bit positions.
// Handles are POSIX descriptors, opened close-on-exec. All functions are thread-safe.

#include <cstdint>

// Open flags, in the values the system passes (a mode outside 0-3 arrives as these bits).
constexpr int kRtReadOnly = 0x0000;
constexpr int kRtWriteOnly = 0x0001;
constexpr int kRtReadWrite = 0x0002;
constexpr int kRtAppend = 0x0008;
constexpr int kRtCreate = 0x0100;
constexpr int kRtTruncate = 0x0200;
constexpr int kRtExclusive = 0x0400;
constexpr int kRtText = 0x4000;
constexpr int kRtBinary = 0x8000; // every file is binary here; text mode is not translated

// Opens with the runtime flags; permission bits apply when the file is created (the umask
// still applies). Answers a handle greater than 0, or -1 (never 0, which would read as failure).
int RuntimeOpen(const char* path, int flags, int permission);

// Opens an existing regular file for reading, never waiting: a named pipe, a device or a folder in
// its place (a symbolic link followed) is refused at once with -1 and errno ENXIO (EISDIR for a
// folder), instead of an open that blocks until a writer comes or a read that never ends.
// Otherwise as RuntimeOpen with kRtReadOnly.
int RuntimeOpenRegular(const char* path);

// Opens a regular file for writing, made when missing (the umask applies), and emptied first when
// asked, never waiting: a named pipe, a device or a folder in its place is refused at once with -1
// and errno ENXIO (EISDIR for a folder), a symbolic link with ELOOP (never followed), and nothing is
// emptied but a regular file. Not emptied, every write goes to the file's end, wherever another
// process's writes left it; emptied, the handle writes at its position, as RuntimeOpen's.
int RuntimeOpenRegularForWriting(const char* path, bool truncate);

// Reads up to n bytes, retrying short and interrupted reads until n bytes or the end:
// the count read, 0 at the end, -1 on an error or a bad handle.
int RuntimeRead(int handle, void* buffer, unsigned n);

// As RuntimeRead, from `offset` without using or moving the file position.
int RuntimeReadAt(int handle, void* buffer, unsigned n, std::int64_t offset);

// Writes all n bytes unless an error stops it: the count written (less than n only on an
// error after some bytes went out), -1 when nothing could be written.
int RuntimeWrite(int handle, const void* buffer, unsigned n);

// 0, or -1 on an error.
int RuntimeClose(int handle);

// origin 0 begin, 1 current, 2 end: the new position, or -1.
std::int64_t RuntimeSeek(int handle, std::int64_t offset, int origin);

// The file's length, or -1.
std::int64_t RuntimeLength(int handle);

// Cuts (or extends) the file to `length` bytes: 0, or -1 on an error. Cutting needs no free space.
int RuntimeTruncate(int handle, std::int64_t length);
