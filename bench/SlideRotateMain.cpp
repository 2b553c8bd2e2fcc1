// One quarter turn of a slide's JPEG as the slideshow makes it (Right on the bar): the file turned
// losslessly in place, its orientation set upright and its picture read again for the thumbnail.
// One file per process, so that bench/slide-rotate.sh can time it process against process with
// `jpegtran -rotate 90 -perfect`.

#include "Main/core/image/ImageBase.h"
#include "Main/mediafiles/PictureFiles.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.jpg\n", argv[0]);
        return 2;
    }
    int turned = 0;
    RotateMediaFile(argv[1], -1, 13, -1, -1, &turned);
    return turned ? 0 : 1;
}
