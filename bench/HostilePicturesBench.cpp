// The small hostile picture files of the codec tests, each loaded at full size in a child process
// of an optimised build: whether a picture came back, processor time and peak memory.
//   bench_hostile_pictures [rounds, default 5]          the table, and files just under 1 MB that
//                                                       claim the most such a file may; times are the
//                                                       best of the rounds
//   bench_hostile_pictures --corpus FOLDER              writes the files into FOLDER/<reader>/ (the
//                                                       fuzz corpora: tests/fuzz/corpus)

#include "tests/core/codecs/HostilePictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include <unistd.h>

int main(int argc, char** argv)
{
    auto files = MakeHostilePictures();
    if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0)
    {
        for (const SHostilePicture& file : files)
        {
            const auto folder = std::filesystem::path(argv[2]) / file.reader;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / ("hostile-" + file.fileName), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        }
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (SHostilePicture& file : MakeLargeHostilePictures())
        files.push_back(std::move(file));
    const auto work = std::filesystem::temp_directory_path() / ("hostile-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    std::printf("%-5s %-52s %7s  %-8s %9s %10s\n", "", "file", "bytes", "answer", "cpu ms", "peak MB");
    int failures = 0;
    for (const SHostilePicture& file : files)
    {
        SLoadCost best;
        best.cpuSeconds = 1e9;
        for (int round = 0; round < rounds; ++round)
        {
            const SLoadCost cost = LoadInChild(file, work.string(), 60);
            if (!cost.finished)
            {
                best = cost;
                break;
            }
            best.finished = true;
            best.decoded = cost.decoded;
            best.cpuSeconds = std::min(best.cpuSeconds, cost.cpuSeconds);
            best.peakBytes = std::max(best.peakBytes, cost.peakBytes);
        }
        const char* answer = !best.finished ? "HUNG" : best.decoded ? "decoded" : "refused";
        failures += !best.finished || best.decoded != file.decodes;
        std::printf("%-5s %-52s %7zu  %-8s %9.2f %10.1f\n", file.reader.c_str(), file.name.c_str(), file.bytes.size(),
                    answer, best.cpuSeconds * 1000, static_cast<double>(best.peakBytes) / (1 << 20));
    }
    std::printf("peak: %s; cpu: best of %d rounds\n", kPeakMeasure, rounds);
    std::filesystem::remove_all(work);
    return failures ? 1 : 0;
}
