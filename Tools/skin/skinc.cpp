// skinc: compiles a readable skin source into the layout file the program reads.
//   skinc <source.skin> <picture folder> <output.WUI>

#include "Main/core/io/FileFunctions.h"
#include "Tools/skin/SkinCompiler.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: skinc <source.skin> <picture folder> <output.WUI>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "skinc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::uint8_t> bytes;
    try {
        bytes = CompileSkinSource(text.str(), FolderPictureLoader(argv[2]));
    } catch (const CSkinSourceError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    const std::string temporary = std::string(argv[3]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "skinc: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (!ReplaceFileSafely(argv[3], temporary.c_str())) {
        std::fprintf(stderr, "skinc: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
