// Runs libkallidor.so's SearchFace, bound with dlopen as the program binds it, over raw pictures and
// prints the faces and the time per call; compare_faces.py feeds it and scores it against OpenCV.
//
// usage: kallidor_search LIBRARY REPEATS PICTURE...
// A picture file holds "W H BPP\n" and then the planes: W x H luma bytes, and for BPP 24 two more
// full-size planes (U, V); for BPP 8 only the luma.
// Output, one line per picture: "name faces milliseconds-per-call x y w h ...", the milliseconds of
// processor time, which other work on a shared machine does not inflate as it does the wall clock.

#include "Main/core/image/Yuv.h"

#include <dlfcn.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using SearchFaceFn = int (*)(CYUV*, RECT*, int);

std::unique_ptr<CYUV> ReadPicture(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    int width = 0, height = 0, bpp = 0;
    if (!(in >> width >> height >> bpp) || in.get() != '\n' || (bpp != 8 && bpp != 24))
        return nullptr;
    auto picture = std::make_unique<CYUV>(width, height, bpp == 24 ? eYuv444 : eYuvGrey);
    if (!picture->buffer)
        return nullptr;
    // The file's planes are packed W x H each; the picture's start where its layout puts them (the
    // chroma planes at aligned offsets), row by row at their pitches. Grey keeps its chroma at 128.
    const size_t plane = static_cast<size_t>(width) * height;
    std::vector<char> data(plane * (bpp == 24 ? 3 : 1));
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size())))
        return nullptr;
    const auto copyPlane = [&](const char* from, std::uint8_t* to, int pitch) {
        for (int y = 0; y < height; ++y)
            std::memcpy(to + static_cast<size_t>(y) * pitch, from + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    };
    copyPlane(data.data(), picture->buffer, picture->yPitch);
    if (bpp == 24)
    {
        copyPlane(data.data() + plane, picture->UPlane(), picture->uPitch);
        copyPlane(data.data() + 2 * plane, picture->VPlane(), picture->vPitch);
    }
    return picture;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s LIBRARY REPEATS PICTURE...\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto searchFace = reinterpret_cast<SearchFaceFn>(dlsym(library, "SearchFace"));
    if (!searchFace)
        return 1;
    const int repeats = std::max(1, std::atoi(argv[2]));
    for (int i = 3; i < argc; ++i)
    {
        auto picture = ReadPicture(argv[i]);
        if (!picture)
        {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        RECT rects[100];
        int faces = searchFace(picture.get(), rects, 100);   // builds the engine for this width
        const std::clock_t start = std::clock();
        for (int r = 0; r < repeats; ++r)
            faces = searchFace(picture.get(), rects, 100);
        const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / repeats;
        std::printf("%s %d %.3f", argv[i], faces, ms);
        for (int f = 0; f < faces; ++f)
            std::printf(" %d %d %d %d", rects[f].left, rects[f].top, rects[f].right - rects[f].left,
                        rects[f].bottom - rects[f].top);
        std::printf("\n");
    }
    return 0;
}
