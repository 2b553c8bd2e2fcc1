#pragma once

// Thin functions over the runtime's low-level file handles: open by mode, whole-count reads and
// writes, typed little-endian reads that answer a failure value instead of an error code,
// counted strings and 64-bit positions. A handle greater than 0 is open; 0 means the open
// failed. Then whole files: made writable, replaced in one step, copied once. Re-entrant; one
// thread uses a handle at a time.

#include <cstdint>
#include <string>

// Open modes; any other value is passed on as the runtime's own open flags.
enum eFileOpenMode : int
{
    eFileRead = 0, // read only
    eFileCreate = 1, // write only, create, truncate
    eFileReadWrite = 2, // read and write, create
    eFileWrite = 3, // write only, create, keep the contents
};

// Files are created readable and writable for everyone the umask allows.
int FileOpen(const char* path, int mode);
int FileOpenW(const wchar_t* path, int mode);

// Bytes read (fewer only at the end of the file), 0 at the end, -1 on an error.
int FileRead(int handle, void* buffer, unsigned n);

// Typed reads in little-endian order. When fewer bytes arrive than asked, the bytes not read keep
// those of the failure value: 0xFF, 0xFFFF, -1, -1.0 when nothing was read; a u16 read that gets
// one byte answers that byte with 0xFF above it.
std::uint8_t FileReadU8(int handle);
std::uint16_t FileReadU16(int handle);
std::int32_t FileReadI32(int handle);
double FileReadDouble(int handle);

// A counted string (u16 n = length + 1, then n bytes ending in NUL) in a new block of exactly n
// bytes from malloc, always terminated (a corrupt last byte is replaced by NUL); the caller frees
// it with free(). Null when n is 0 or 0xFFFF, or the file ends before the n bytes.
char* FileReadString(int handle);

// Bytes written: n unless an error stopped the write; -1 when nothing could be written.
int FileWrite(int handle, const void* buffer, unsigned n);

// Writes the counted string (u16 0 for null). A text longer than 65,533 bytes is cut there: a
// longer one would need the count 0xFFFF, which readers take for "nothing", or overflow it. Answers the bytes written: n + 2 (2 for null) unless the write failed.
int FileWriteString(int handle, const char* text);

// Closes a handle greater than 0: 0, or -1 on an error. Any other handle is answered unchanged.
int FileClose(int handle);

// origin 0 begin, 1 current, 2 end: the new position, or -1.
std::int64_t FileSeek(int handle, std::int64_t offset, int origin);
std::int64_t FileLength(int handle);
std::int64_t FileTell(int handle);

// 0 for a null path or a missing file; 1 when the file is writable or was made writable; else 0.
int ClearReadOnly(const char* path);

// Puts the replacement file in the target's place in one step: 1 when the replacement now stands
// at the target path, else 0 with the old target untouched. A read-only target is made writable
// first (0 when that fails). Works as well when there is no target yet (a first save).
int ReplaceFileSafely(const char* target, const char* replacement);

// A target path and the source it is copied from once.
struct SCopyOnceRecord
{
    std::string target;
    std::string source;
};
// Copies the source to the record's target when no file stands there yet; 1 also for a null source
// and an existing target; 0 when the copy fails.
int CopyFileIfMissing(SCopyOnceRecord* record, const char* source);
