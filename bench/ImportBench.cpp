// Import throughput: the files imported into a new library in a temporary folder the way the folder
// scan imports them, on one thread: a batch every 100 files (BeginImportSession, AddMedia with the
// import limits, EndImportSession, which places the batch in the tree), the library saved at a
// batch end once 512 media were added since the last save, and at the end. The peer comparisons
// are in bench/import_throughput.sh.
//   bench_import MODE rounds file...
// MODE:
//   plain        no face search or scene classification
//   recognition  faces searched in every picture, scenes classified in those without one
// Prints the seconds of the best round (each round imports every file into a fresh library), then
// the number of media added.

#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/Folders.h"
#include "tests/library/database/TagTemplate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBatch = 100;
constexpr int kSaveEvery = 512;
constexpr int kAllAnalyses = 127;

// One import of every file into a new library: the seconds it took and the media added.
double ImportOnce(const std::vector<const char*>& files, int faceFlags, const std::string& folder, int* added)
{
    fs::remove_all(folder);
    fs::create_directories(folder + "/db");
    WriteRoleTemplate(folder + "/template.tab");
    CMediaLibrary library(nullptr, (folder + "/db").c_str(), (folder + "/db").c_str());
    CopyFileIfMissing(library.GetTagTable(), (folder + "/template.tab").c_str());
    library.Load();
    *added = 0;
    int sinceSave = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i % kBatch == 0) {
            library.EndImportSession();
            if (sinceSave >= kSaveEvery) {
                library.Save();
                sinceSave = 0;
            }
            library.BeginImportSession(nullptr, nullptr, nullptr, 0);
        }
        if (library.AddMedia(files[i], nullptr, 0, 0, 1, faceFlags, 0, nullptr) >= 0) {
            ++*added;
            ++sinceSave;
        }
    }
    library.EndImportSession();
    library.Save();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "plain") != 0 && std::strcmp(argv[1], "recognition") != 0)) {
        std::fprintf(stderr, "usage: bench_import plain|recognition rounds file...\n");
        return 2;
    }
    const int faceFlags = std::strcmp(argv[1], "recognition") == 0 ? kAllAnalyses : 0;
    const int rounds = std::max(1, std::atoi(argv[2]));
    std::vector<const char*> files(argv + 3, argv + argc);
    const std::string folder = GetTempFolder() + "/bench-import-" + std::to_string(::getpid());
    double best = std::numeric_limits<double>::max();
    int added = 0;
    for (int round = 0; round < rounds; ++round)
        best = std::min(best, ImportOnce(files, faceFlags, folder, &added));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::printf("%.4f %d\n", best, added);
    return added == static_cast<int>(files.size()) ? 0 : 1;
}
