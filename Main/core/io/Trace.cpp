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

// What this run wrote to the trace file is kept until the run knows it writes the file alone, so
// that it can empty the file of earlier runs' lines and keep its own.
constexpr std::size_t kMostKeptBytes = 64 * 1024;

std::mutex g_traceLock;
std::string g_tracePath; // empty until set or first used
bool g_sole = false;     // TraceSoleWriter was called
std::string g_kept;      // this run's lines in the file, while !g_sole
bool g_keptWhole = true; // g_kept holds all of them

} // namespace

void SetTraceFile(const char* path)
{
    std::lock_guard lock(g_traceLock);
    g_tracePath = path ? path : "";
    g_kept.clear();
    g_keptWhole = true;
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
    // hold the caller (the start, before any window) for as long as nobody reads it. Never emptied
    // here: a second program started beside a running one writes into the same file.
    const int handle = RuntimeOpenRegularForWriting(g_tracePath.c_str(), false);
    if (handle < 0)
        return;
    const std::size_t length = std::strlen(line);
    RuntimeWrite(handle, line, static_cast<unsigned>(length));
    RuntimeClose(handle);
    if (!g_sole && g_keptWhole) {
        if (g_kept.size() + length <= kMostKeptBytes)
            g_kept.append(line, length);
        else
            g_keptWhole = false;
    }
}

void TraceSoleWriter()
{
    std::lock_guard lock(g_traceLock);
    if (g_sole)
        return;
    g_sole = true;
    if (g_tracePath.empty() || !g_keptWhole) {
        g_kept.clear();
        return;
    }
    const int handle = RuntimeOpenRegularForWriting(g_tracePath.c_str(), true);
    if (handle >= 0) {
        RuntimeWrite(handle, g_kept.data(), static_cast<unsigned>(g_kept.size()));
        RuntimeClose(handle);
    }
    g_kept.clear();
}
