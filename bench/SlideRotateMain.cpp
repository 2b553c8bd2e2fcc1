// Quarter turns of JPEG files as the program makes them: each file turned losslessly in place, its
// orientation set upright and its picture read again for the thumbnail (RotateMediaFile). One file
// is the slideshow's Right on the bar; several are the selection's Rotate, which keeps its working
// memory from one file to the next. bench/slide-rotate.sh and bench/rotate-selection.sh time it
// process against process with `jpegtran -rotate 90 -perfect`.

#include "Main/core/image/ImageBase.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Platform/base/MemoryAdvice.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s picture.jpg...\n", argv[0]);
        return 2;
    }
    CHugePageHeap heap(0);
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        int turned = 0;
        RotateMediaFile(argv[i], -1, 13, -1, -1, &turned);
        failed += turned ? 0 : 1;
    }
    return failed ? 1 : 0;
}
