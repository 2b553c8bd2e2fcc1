#pragma once

// The system version the program's version queries see. This platform answers as the NT family
// at 6.1, the newest generation the system distinguishes.

constexpr int kVerPlatformWin32Windows = 1; // the 9x family
constexpr int kVerPlatformWin32Nt = 2;

struct SSystemVersion
{
    int platformId;
    int major;
    int minor;
};

// True with the version; the query cannot fail here.
bool QuerySystemVersion(SSystemVersion* version);
