#pragma once

// Opening a file or an address in the desktop's program for it (ShellExecute "open"), through
// xdg-open, which runs without a shell with the path as its one argument. Thread-safe.

// 1 when xdg-open was started (it opens the file on its own and is reaped when it ends), 0 for a
// null or empty path or when it cannot be started.
int ShellOpen(const char* pathOrAddress);

// As ShellOpen, waiting up to waitMs for xdg-open's answer: 0 as well when it ended with an error
// (nothing on the desktop opens the path); 1 when it ended well or was still running.
int ShellOpenWait(const char* pathOrAddress, int waitMs);

// A hook, when installed, takes the path instead of xdg-open (tests); the previous one is answered.
using ShellOpenHook = int (*)(const char* pathOrAddress);
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);
