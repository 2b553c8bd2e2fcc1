// Loads each JPEG named on the command line at thumbnail size (160 x 120, aspect kept), one
// thread, `rounds` times over the list, and prints the seconds the best round took. The peer
// comparison is bench/jpeg_thumbnail.sh.
//   bench_jpeg_thumbnail rounds file...

#include "Main/core/ImageBase.h"
#include "Main/core/ImageFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s rounds file...\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 2; i < argc; ++i)
        {
            auto picture = LoadImageFile(argv[i], 160, 120, 0, 32, 1);
            if (!picture || picture->width != 160 || picture->height != 120)
            {
                std::fprintf(stderr, "%s: not loaded at 160 x 120\n", argv[i]);
                return 1;
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("%.6f\n", best);
    return 0;
}
