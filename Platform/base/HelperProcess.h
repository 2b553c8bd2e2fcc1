#pragma once

// Helper programs of the desktop (xdg-open, xdg-mime, xdg-email, gsettings, dbus-send...) run
// without a shell, found on the PATH, each in a process group of its own. A wait for one is bounded
// when asked and gives way to a termination signal: the program's window must take a logout's
// SIGTERM at once, so the helper is then left to finish on its own and reaped in the background.
// Any thread.

#include <string>
#include <vector>

enum eHelperEnd : int
{
    eHelperExited = 0,     // it ended; exitCode holds its status (-1 when a signal ended it)
    eHelperNotStarted = 1, // it could not be started (not on the PATH, no resources)
    eHelperKilled = 2,     // it outlived the limit and was killed, with what it started
    eHelperLeftRunning = 3 // the wait ended (the limit, or a termination signal) and it runs on
};

struct SHelperOptions
{
    // How long to wait, in ms; negative: until it ends (or a termination signal comes).
    int limitMs = -1;
    // At the limit: kill it (and its process group), or leave it running.
    bool killAtLimit = true;
    // Its standard output is collected (at most 4 MB).
    bool captureOutput = false;
    // What it writes goes to /dev/null (its standard output unless collected, and its errors);
    // else where the program's goes.
    bool quiet = false;
};

struct SHelperResult
{
    eHelperEnd end = eHelperNotStarted;
    int exitCode = -1;
    std::string output;

    // It ended by itself with status 0.
    bool Succeeded() const { return end == eHelperExited && exitCode == 0; }
};

// Runs the program (arguments[0], looked up on the PATH) and waits as the options say.
SHelperResult RunHelper(const std::vector<std::string>& arguments, const SHelperOptions& options = {});

// Starts the program and does not wait: it is reaped in the background. False when it could not
// be started.
bool StartHelper(const std::vector<std::string>& arguments);

// Whether the program is an executable file in a folder of the PATH.
bool HelperOnPath(const char* program);
