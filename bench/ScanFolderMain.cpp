// Prints every supported media file below a folder, one path a line, as find prints its files:
// the process the folder-walk benchmark times against find (bench/scan_folder.sh).

#include "Main/mediafiles/MediaFiles.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_folder FOLDER\n");
        return 2;
    }
    CStringArray list(1024, true);
    ScanFolderForMedia(argv[1], &list, nullptr, 0);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    for (int i = 0; i < list.usedCount; ++i) {
        if (const char* path = list.At(i)) {
            std::fputs(path, stdout);
            std::fputc('\n', stdout);
        }
    }
    return 0;
}
