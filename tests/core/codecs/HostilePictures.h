#pragma once

// Small damaged or hostile picture files, made in memory, one table for every reader: headers that
// claim far more pixels than their data holds, run-length data that jumps or ends early, a JPEG of
// very many scans, compressed chunks that expand far. Each is loaded the way the program loads a
// file, in a child process, which reports whether a picture came back, the processor time and the
// peak memory. The codec tests bound them; bench/hostile_pictures.sh prints the figures.

#include <cstdint>
#include <string>
#include <vector>

struct SHostilePicture
{
    std::string reader;   // "bmp", "tga", ... also the fuzz corpus folder
    std::string name;     // what is wrong with it
    std::string fileName; // with the extension the loader types files by
    std::vector<std::uint8_t> bytes;
    bool decodes;         // a (partial) picture comes back; else the file is refused
};

std::vector<SHostilePicture> MakeHostilePictures();
// Files just under 1 MB claiming about the most pixels such a file may (for the benchmark).
std::vector<SHostilePicture> MakeLargeHostilePictures();

struct SLoadCost
{
    bool finished = false;      // the child ended by itself before the guard
    bool decoded = false;       // a picture came back
    double cpuSeconds = 0;      // processor time of the load, user and system
    std::int64_t peakBytes = 0; // see kPeakMeasure
};

// How peak memory is measured: under AddressSanitizer the largest total of heap bytes held at once
// (its allocator's own accounting, every library's allocations included), else the growth of the
// child's resident set (pages really touched).
extern const char* const kPeakMeasure;

// Writes the file into the folder and loads it at full size as a 32-bit picture in a child process
// (PCX, which has no type by name, through its reader). A child still running after guardSeconds is
// killed and reported as not finished.
SLoadCost LoadInChild(const SHostilePicture& file, const std::string& folder, int guardSeconds);
