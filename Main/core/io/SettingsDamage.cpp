#include "Main/core/io/SettingsDamage.h"

#include "Main/core/io/Trace.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::vector<std::string> g_notes;

} // namespace

void NoteDamagedSettings(const std::string& path, const std::string& why)
{
    const std::string note = path + ": " + why;
    TraceMessage(0, "Settings: %s\n", note.c_str());
    std::lock_guard guard(g_lock);
    // A reader called again for the same file must not grow the list without end.
    if (g_notes.size() < 64 && std::find(g_notes.begin(), g_notes.end(), note) == g_notes.end())
        g_notes.push_back(note);
}

std::vector<std::string> TakeDamagedSettings()
{
    std::lock_guard guard(g_lock);
    return std::exchange(g_notes, {});
}
