#include "Main/core/io/Trace.h"

#include "Main/core/io/FileFunctions.h"
#include "Platform/base/Folders.h"
#include "Platform/base/RuntimeFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kLineBytes = 2048;
constexpr int kMaxLevel = 50;
constexpr int kIndentPerLevel = 16;

std::mutex g_traceLock;
std::string g_tracePath; // empty until set or first used
bool g_firstTrace = true;

} // namespace

void SetTraceFile(const char* path)
{
    std::lock_guard lock(g_traceLock);
    g_tracePath = path ? path : "";
}

void SetTraceFile(const CWidePath& path)
{
    SetTraceFile(path.Utf8());
}

void TraceMessage(int level, const char* format, ...)
{
    if (level < 0)
        level = 0;
    if (level > kMaxLevel)
        level = kMaxLevel;
    char line[kLineBytes];
    int indent = level * kIndentPerLevel;
    std::memset(line, ' ', static_cast<size_t>(indent));
    line[indent] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(line + indent, static_cast<size_t>(kLineBytes - indent), format, args);
        va_end(args);
    }
    line[kLineBytes - 1] = '\0';

    std::lock_guard lock(g_traceLock);
    if (g_tracePath.empty()) {
        std::string folder = GetDataFolder();
        if (folder.empty())
            return;
        CreateFolderChain(folder);
        g_tracePath = folder + "/trace.txt";
    }
    // Only a regular file, and never a wait: a named pipe or a device in the trace's place would
    // hold the caller (the start, before any window) for as long as nobody reads it.
    const int handle = RuntimeOpenRegularForWriting(g_tracePath.c_str(), g_firstTrace);
    g_firstTrace = false;
    if (handle < 0)
        return;
    RuntimeSeek(handle, 0, 2);
    RuntimeWrite(handle, line, static_cast<unsigned>(std::strlen(line)));
    RuntimeClose(handle);
}
