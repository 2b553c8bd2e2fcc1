// Loads each JPEG named on the command line at thumbnail size (160 x 120, aspect kept), one
// thread, `rounds` times over the list, and prints the seconds the best round took. With
// --library the same files are decoded instead as djpeg -scale 1/8 does it, straight through the
// JPEG library in this process (no scaling to the final size, no process start): the floor under
// any decoder built on that library. The peer comparison is bench/jpeg_thumbnail.sh.
//   bench_jpeg_thumbnail [--library] rounds file...

#include "Main/core/ImageBase.h"
#include "Main/core/ImageFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace {

// The decode of djpeg -scale 1/8 with its defaults, rows to RGB; false when the file fails.
bool DecodeEighthWithLibrary(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = 8;
    jpeg_start_decompress(&d);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(d.output_width) * d.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, rows, 1);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(file);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool library = argc > 1 && std::strcmp(argv[1], "--library") == 0;
    if (library)
    {
        --argc;
        ++argv;
    }
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: bench_jpeg_thumbnail [--library] rounds file...\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 2; i < argc; ++i)
        {
            if (library)
            {
                if (!DecodeEighthWithLibrary(argv[i]))
                    return 1;
                continue;
            }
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
