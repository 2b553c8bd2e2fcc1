// Picture indexing throughput: the files imported into a new library in a temporary folder
// without recognition (as an import without face search leaves them), then the indexing worker
// run over the library as the frame runs it: face search in every picture and scene
// classification in those without a face, on its own thread, the records written under the
// table lock one by one.
//   bench_indexing file...
// Prints the seconds of the indexing pass, the number of pictures it analysed, and pictures per
// second.

#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/shell/app/PictureIndexer.h"
#include "Platform/base/Folders.h"
#include "tests/library/database/TagTemplate.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every analysis the options offer ("SearchFaceOption" at its default).
constexpr int kAllAnalyses = 127;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_indexing file...\n");
        return 2;
    }
    const std::string folder = GetTempFolder() + "/bench-indexing-" + std::to_string(::getpid());
    fs::remove_all(folder);
    fs::create_directories(folder + "/db");
    WriteRoleTemplate(folder + "/template.tab");
    int analysed = 0;
    double seconds = 0;
    {
        CMediaLibrary library(nullptr, (folder + "/db").c_str(), (folder + "/db").c_str());
        CopyFileIfMissing(library.GetTagTable(), (folder + "/template.tab").c_str());
        library.Load();
        library.BeginImportSession(nullptr, nullptr, nullptr, 0);
        for (int i = 1; i < argc; ++i)
            library.AddMedia(argv[i], nullptr, 0, 0, 0, 0, 0, nullptr);
        library.EndImportSession();

        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        CPictureIndexer indexer;
        const auto start = std::chrono::steady_clock::now();
        indexer.Start(
            [&](const std::atomic<int>& run) {
                library.DetectFacesInLibrary(run, kAllAnalyses,
                                             [](int, int, int, const CImageBase*, const char*) {});
            },
            [&](int) {
                std::lock_guard lock(mutex);
                done = true;
                ended.notify_all();
            });
        {
            std::unique_lock lock(mutex);
            ended.wait(lock, [&] { return done; });
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        indexer.Finished(1);
        for (int id = 0; id < library.GetMediaTable()->GetRecordSlotCount(); ++id)
            if (const CMediaRecord* record = library.GetMediaTable()->GetRecord(id))
                analysed += record->faceIndex != -1 ? 1 : 0;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::printf("%.4f %d %.2f\n", seconds, analysed, analysed / seconds);
    return analysed == argc - 1 ? 0 : 1;
}
