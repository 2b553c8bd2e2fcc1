// Thumbnails out of an MPEG file the way the media library makes them: open a frame source, decode
// at the reduced size that covers the box, scale into a 24-bit picture. Prints the mean
// milliseconds per picture. bench/mpeg_reader_seek.sh compares it with ffmpeg.
//   bench_mpeg_reader FILE WIDTH HEIGHT first COUNT
//   bench_mpeg_reader FILE WIDTH HEIGHT seek T1 [T2 ...]

#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/MpegFrameSource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s FILE WIDTH HEIGHT first COUNT | seek T1 [T2 ...]\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const bool seek = std::strcmp(argv[4], "seek") == 0;
    const int count = seek ? argc - 5 : std::atoi(argv[5]);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        CRasterImage picture(width, height, 24);
        int ok = 0;
        if (seek) {
            CMpegSeekFrameSource source;
            ok = source.Open(path, 0, nullptr) && source.SetStartFrame(std::atoi(argv[5 + i]))
                 && source.Read(&picture);
        } else {
            CMpegFirstFrameSource source;
            ok = source.Open(path, 0, nullptr) && source.Read(&picture);
        }
        if (!ok) {
            std::fprintf(stderr, "picture %d failed\n", i);
            return 1;
        }
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", elapsed.count() / count);
    return 0;
}
