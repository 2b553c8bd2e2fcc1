// The text pane's font list as a process of its own, linked with nothing else the program loads,
// for process-against-process timing with `fc-list : family` (bench/story_panes.sh): the count of
// families printed; with "--startup" it answers at once (the start-up the script takes out).
//   bench_font_list [--startup]

#include "Main/sequence/editor/FontFamilyList.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--startup") == 0)
        return 0;
    std::printf("%zu\n", ListFontFamilies().size());
    return 0;
}
