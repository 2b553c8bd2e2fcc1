#pragma once

// A full disk for the library's tests: the test program's writes to files go through a wrapper
// (linked with --wrap=write) that refuses them with ENOSPC once the byte budget is spent.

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
