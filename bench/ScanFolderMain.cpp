// Prints every supported media file below a folder, one path a line, as find prints its files:
// the process the folder-walk benchmark times against find (bench/scan_folder.sh).

#include "Main/mediafiles/MediaFiles.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_folder FOLDER\n");
        return 2;
    }
    CStringArray list(1024, true);
    ScanFolderForMedia(argv[1], &list, nullptr, 0);
    // Lines gathered in one block and written a block at a time: the list is what is timed, not
    // the C library's stream locking a call.
    static char buffer[1 << 16];
    std::size_t used = 0;
    for (int i = 0; i < list.usedCount; ++i) {
        const char* path = list.At(i);
        if (!path)
            continue;
        const std::size_t length = std::strlen(path);
        if (used + length + 1 > sizeof buffer) {
            std::fwrite(buffer, 1, used, stdout);
            used = 0;
        }
        if (length + 1 > sizeof buffer) {
            std::fwrite(path, 1, length, stdout);
            std::fputc('\n', stdout);
            continue;
        }
        std::memcpy(buffer + used, path, length);
        buffer[used + length] = '\n';
        used += length + 1;
    }
    std::fwrite(buffer, 1, used, stdout);
    return 0;
}
