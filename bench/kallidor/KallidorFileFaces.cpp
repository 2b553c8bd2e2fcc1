// The face count the library files a JPEG picture by, as its import reaches it: the file decoded by
// the JPEG codec fitted into the analysis box (CFaceStore::kAnalysisSide, 4:4:4), libkallidor.so's
// SearchFace bound with dlopen as the program binds it, one face giving One Face and more giving
// Two or More Faces. compare_faces.py --library-path scores it against OpenCV on the same pixels.
//
// usage: kallidor_file_faces LIBRARY OUTFOLDER JPEG...
// Output, one line per file: "path width height faces x y w h ..." on the analysis picture; the
// analysis picture's planes go to OUTFOLDER/N.yuv (N the file's index, width x height luma bytes and
// then the U and V planes), for the peer to read the same pixels. A file the library would not
// analyse (not a colour JPEG) gives "path 0 0 -1".

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/Yuv.h"
#include "Main/library/stores/FaceStore.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using SearchFaceFn = int (*)(CYUV*, RECT*, int);

// As the face store loads a picture to analyse.
std::unique_ptr<CYUV> LoadAnalysisPicture(const char* path)
{
    CJpegCodec codec;
    if (!codec.Open(path, 0, nullptr))
        return nullptr;
    std::unique_ptr<CImageBase> decoded =
        codec.DecodeToNewImage(CFaceStore::kAnalysisSide, CFaceStore::kAnalysisSide, 32, 1, 1);
    if (!decoded || decoded->kind != eImageYuv)
        return nullptr;
    return std::unique_ptr<CYUV>(static_cast<CYUV*>(decoded.release()));
}

void WritePlanes(const std::string& path, const CYUV& picture)
{
    std::ofstream out(path, std::ios::binary);
    const auto plane = [&](const std::uint8_t* rows, int pitch) {
        for (int y = 0; y < picture.height; ++y)
            out.write(reinterpret_cast<const char*>(rows + static_cast<size_t>(y) * pitch), picture.width);
    };
    plane(picture.buffer, picture.yPitch);
    plane(picture.UPlane(), picture.uPitch);
    plane(picture.VPlane(), picture.vPitch);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s LIBRARY OUTFOLDER JPEG...\n", argv[0]);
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
    for (int i = 3; i < argc; ++i)
    {
        std::unique_ptr<CYUV> picture = LoadAnalysisPicture(argv[i]);
        if (!picture || picture->bpp != 24)
        {
            std::printf("%s 0 0 -1\n", argv[i]);
            continue;
        }
        WritePlanes(std::string(argv[2]) + "/" + std::to_string(i - 3) + ".yuv", *picture);
        RECT rects[CFaceStore::kMaxFaces];
        const int faces = searchFace(picture.get(), rects, CFaceStore::kMaxFaces);
        std::printf("%s %d %d %d", argv[i], picture->width, picture->height, faces);
        for (int f = 0; f < faces; ++f)
            std::printf(" %d %d %d %d", rects[f].left, rects[f].top, rects[f].right - rects[f].left,
                        rects[f].bottom - rects[f].top);
        std::printf("\n");
    }
    return 0;
}
