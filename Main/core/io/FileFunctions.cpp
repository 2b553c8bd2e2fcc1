/*
 * Wraps the runtime's file handles behind guards: FileOpen folds a failed open to 0, and the other
 * handle functions turn away 0 and below before the runtime is called. Typed reads go through
 * ReadTyped, and counted strings are built from FileReadU16, FileRead and FileWrite, so they share
 * the same guards and failure values. No state is kept here; the position belongs to the handle,
 * so values must be read back in the order they were written. The functions at the end take paths
 * instead of handles and answer 1 or 0.
 */
#include "Main/core/io/FileFunctions.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/RuntimeFile.h"
#include "Platform/base/TextCodec.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The count is length + 1 and 0xFFFF reads as "nothing", so 65,533 bytes is the longest text
// that reads back.
constexpr unsigned kMaxCountedText = 65533;

int RuntimeFlagsOf(int mode)
{
    switch (mode) {
    case eFileRead: return kRtBinary | kRtReadOnly;
    case eFileCreate: return kRtBinary | kRtTruncate | kRtCreate | kRtWriteOnly;
    // Without kRtTruncate the old contents stay, so writing less than the file held leaves its old
    // tail in place; eFileWrite behaves the same.
    case eFileReadWrite: return kRtBinary | kRtCreate | kRtReadWrite;
    case eFileWrite: return kRtBinary | kRtCreate | kRtWriteOnly;
    default: return mode;
    }
}

// Reads into bytes that start as the failure value, so a short read keeps its unread part.
template <class T>
T ReadTyped(int handle, T failure)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &failure, sizeof(T));
    // The count is not looked at, because the prefilled bytes already carry the outcome. An int32
    // read that finds only 01 02 turns FF FF FF FF into 01 02 FF FF, which is 0xFFFF0201. A stored
    // value equal to the failure value cannot be told from a failed read.
    if (handle > 0)
        FileRead(handle, bytes, sizeof(T));
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

int FileOpen(const char* path, int mode)
{
    int handle = RuntimeOpen(path, RuntimeFlagsOf(mode), 0666);
    return handle > 0 ? handle : 0;
}

int FileOpenW(const wchar_t* path, int mode)
{
    if (!path)
        return 0;
    // The converted temporary lives until the full expression ends, so its c_str() stays valid
    // throughout the call.
    return FileOpen(WideToUtf8(path).c_str(), mode);
}

int FileRead(int handle, void* buffer, unsigned n)
{
    if (handle <= 0)
        return -1;
    return RuntimeRead(handle, buffer, n);
}

// The values are little-endian in files, as in memory on the processors we build for.
static_assert(std::endian::native == std::endian::little, "typed file reads assume a little-endian machine");

std::uint8_t FileReadU8(int handle)
{
    return ReadTyped<std::uint8_t>(handle, 0xFF);
}

std::uint16_t FileReadU16(int handle)
{
    return ReadTyped<std::uint16_t>(handle, 0xFFFF);
}

std::int32_t FileReadI32(int handle)
{
    return ReadTyped<std::int32_t>(handle, -1);
}

double FileReadDouble(int handle)
{
    return ReadTyped<double>(handle, -1.0);
}

char* FileReadString(int handle)
{
    std::uint16_t n = FileReadU16(handle);
    // A lone last byte also ends in null: 05 reads as 0xFF05, and the read of 65,285 bytes below
    // then comes up short.
    if (n == 0 || n == 0xFFFF)
        return nullptr;
    char* text = static_cast<char*>(std::malloc(n));
    if (!text)
        return nullptr;
    if (FileRead(handle, text, n) != n) {
        std::free(text);
        return nullptr;
    }
    text[n - 1] = '\0';
    return text;
}

int FileWrite(int handle, const void* buffer, unsigned n)
{
    if (handle <= 0)
        return -1;
    return RuntimeWrite(handle, buffer, n);
}

int FileWriteString(int handle, const char* text)
{
    if (!text) {
        // Null is stored as count 0 and reads back as null, while "" is stored as count 1 plus a
        // NUL and reads back as "".
        std::uint16_t zero = 0;
        return FileWrite(handle, &zero, 2);
    }
    size_t length = std::strlen(text);
    if (length > kMaxCountedText)
        length = kMaxCountedText;
    // "abc" becomes 04 00, the three letters and a NUL, 6 bytes in all. The longest text gives
    // 0xFFFE, the highest count FileReadString accepts.
    std::uint16_t n = static_cast<std::uint16_t>(length + 1);
    int head = FileWrite(handle, &n, 2);
    if (head != 2)
        return head;
    int body = FileWrite(handle, text, static_cast<unsigned>(length));
    if (body != static_cast<int>(length))
        return body < 0 ? 2 : 2 + body;
    char nul = '\0';
    int end = FileWrite(handle, &nul, 1);
    return 2 + body + (end > 0 ? end : 0);
}

int FileClose(int handle)
{
    if (handle <= 0)
        return handle;
    return RuntimeClose(handle);
}

std::int64_t FileSeek(int handle, std::int64_t offset, int origin)
{
    if (handle <= 0)
        return -1;
    return RuntimeSeek(handle, offset, origin);
}

std::int64_t FileLength(int handle)
{
    if (handle <= 0)
        return -1;
    return RuntimeLength(handle);
}

std::int64_t FileTell(int handle)
{
    if (handle <= 0)
        return -1;
    // Moving by 0 from the current position changes nothing and answers where the handle stands.
    return RuntimeSeek(handle, 0, 1);
}

int ClearReadOnly(const char* path)
{
    bool readOnly = false;
    if (!path || !IsReadOnly(path, &readOnly))
        return 0;
    if (!readOnly)
        return 1;
    return SetReadOnly(path, false) ? 1 : 0;
}

int ReplaceFileSafely(const char* target, const char* replacement)
{
    if (!target || !replacement)
        return 0;
    bool readOnly = false;
    // Only a read-only target that cannot be unlocked stops here; when IsReadOnly fails, the
    // replacement is still tried.
    if (IsReadOnly(target, &readOnly) && readOnly && !SetReadOnly(target, false))
        return 0;
    // A rename over the target is atomic: the old file stays whole until the new one is in place.
    return ReplaceFileWith(target, replacement) ? 1 : 0;
}

int CopyFileIfMissing(SCopyOnceRecord* record, const char* source)
{
    if (!source || !record)
        return 1;
    // Set before the target is checked, so the record names this source even when nothing is
    // copied.
    record->source = source;
    if (PathExists(record->target.c_str()))
        return 1;
    return CopyFileTo(source, record->target.c_str(), false) ? 1 : 0;
}
