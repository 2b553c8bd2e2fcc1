#pragma once

// Faults of the disk for the library's tests. A full disk: the test program's writes to files go
// through a wrapper (linked with --wrap=write) that refuses them with ENOSPC once the byte budget
// is spent. A kill: the points where a save makes its writes last (rename, link, unlink,
// fdatasync, fsync, linked with --wrap) are counted, and the process kills itself with SIGKILL
// before the chosen one (by its number, or by what it does to which file); or that one point
// fails. The points can also be recorded, in order, with what they name.

#include <functional>
#include <string>
#include <vector>

// Bytes that may still be written; -1 (the default) for no limit.
void SetWriteBudget(long bytes);

// The budget for the scope; no limit again at its end.
class CDiskFull
{
public:
    explicit CDiskFull(long bytes = 0) { SetWriteBudget(bytes); }
    ~CDiskFull() { SetWriteBudget(-1); }
    CDiskFull(const CDiskFull&) = delete;
    CDiskFull& operator=(const CDiskFull&) = delete;
};

// The process kills itself before its n-th write point from now (1 the next); 0 never.
void KillAtWritePoint(long n);
// The process kills itself before the first write point of that kind ("rename", "unlink", ...)
// whose path ends in "/<name>" (a rename by its new name); an empty kind never.
void KillAtWritePointNaming(const std::string& what, const std::string& name);
// That write point fails with the error instead (once), and the process goes on.
void FailAtWritePointNaming(const std::string& what, const std::string& name, int error);
// The action runs once, right before that write point (and before a kill or failure set for it),
// on the thread that comes to it: what the user does while a save runs.
void AtWritePointNaming(const std::string& what, const std::string& name, std::function<void()> action);
// Every change of a file's mode through a descriptor (fchmod) fails with the error, as on a share
// that shows every file as another account's; 0 (the default) lets them through.
void FailModeChanges(int error);
// Write points passed since the last KillAtWritePoint.
long WritePointsPassed();

// A write point as recorded: "rename" (path the new name, from the old), "link", "unlink",
// "fdatasync" or "fsync" (path the flushed file or folder as the system names it now).
struct SWritePoint
{
    std::string what;
    std::string path;
    std::string from;
};
// Recording on (the list emptied) or off.
void RecordWritePoints(bool on);
std::vector<SWritePoint> RecordedWritePoints();
