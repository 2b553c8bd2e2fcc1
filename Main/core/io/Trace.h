#pragma once

// The diagnostic trace: printf-style lines appended to a file, "trace.txt" in the data folder
// unless SetTraceFile names another. Lines are only ever appended: a program started beside a
// running one shares its file. Once the run knows it is the only program (TraceSoleWriter), the
// file is emptied of earlier runs' lines. Nothing turns it off. Thread-safe: one line is written at
// a time.

#include "Platform/base/WidePath.h"

// level (0 to 50; more counts as 50, less as 0) gives 16 blanks of indent each; the message
// carries its own "\n". A line is at most 2047 bytes, indent included; the text is cut to fit.
// When the file cannot be opened the line is lost silently.
void TraceMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces the trace file's path (UTF-8; the wide form converts it once); the new file is not
// emptied. A null path goes back to the default.
void SetTraceFile(const char* path);
void SetTraceFile(const CWidePath& path);

// The run is the only program writing the trace: the file is emptied and keeps the lines this run
// wrote to it (all of them when they were not many, else the file is left as it is). Later calls
// do nothing.
void TraceSoleWriter();
