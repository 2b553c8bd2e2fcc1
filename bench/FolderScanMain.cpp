// The folder scan job on a tree, two ways:
//   bench_folder_scan walk FOLDER   a sync walk of the folder; prints every media file it found,
//                                   one path a line, as find prints its files (a process against find)
//   bench_folder_scan sync FOLDER   a sync scan of the folder against a library that already holds
//                                   every media file of it: prints the seconds of the scan (the walk
//                                   and the comparison), then, on stderr, what it found new and missing
// (bench/folder_scan.sh).

#include "Main/core/text/StringMap.h"
#include "Main/import/model/FolderScanJob.h"
#include "Main/library/database/FolderScanDiff.h"
#include "Main/mediafiles/MediaFiles.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The program's media types, as its folder monitor takes them.
bool IsMediaFile(const char* name) { return IsSupportedMediaFile(name, 1) != 0; }

class CBenchHost final : public IFolderScanHost
{
public:
    bool PostToFrame(UINT, WPARAM, LPARAM) override { return true; }
    bool IsBlackListed(const std::string&) override { return false; }
    void AddToBlackList(const std::string&) override {}
    std::int32_t FindMedia(const std::string&) override { return -1; }
    std::int32_t AddMedia(const std::string&, bool) override { return ++added; }
    void BeginImportSession() override {}
    void MediaAdded(std::int32_t, bool) override {}
    bool GetMediaFile(std::int32_t, std::string&, std::int64_t&) override { return false; }
    void DiffFolderScan(const std::vector<const char*>& scanned, const std::vector<std::string>& watched,
                        std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths) override
    {
        if (library) {
            ::DiffFolderScan(*library, scanned, watched, missing, newPaths);
            found = static_cast<int>(newPaths.size());
            gone = static_cast<int>(missing.size());
            return;
        }
        for (const char* path : scanned) {
            std::fputs(path, stdout);
            std::fputc('\n', stdout);
        }
    }
    CStringMap* library = nullptr;
    int added = 0, found = 0, gone = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "walk") != 0 && std::strcmp(argv[1], "sync") != 0)) {
        std::fprintf(stderr, "usage: bench_folder_scan walk|sync FOLDER\n");
        return 2;
    }
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    CBenchHost host;
    const std::vector<ScanFolderItem> folders{{argv[2], 1}};
    if (std::strcmp(argv[1], "walk") == 0) {
        CFolderScanJob job(&host, "/nonexistent-home", IsMediaFile);
        job.Start(folders, 0, nullptr, nullptr);
        job.Join();
        return 0;
    }
    // The library's path index: every media file of the tree, as a first walk finds them.
    CStringMap library(true);
    {
        struct CCollect final : public IFolderScanHost
        {
            bool PostToFrame(UINT, WPARAM, LPARAM) override { return true; }
            bool IsBlackListed(const std::string&) override { return false; }
            void AddToBlackList(const std::string&) override {}
            std::int32_t FindMedia(const std::string&) override { return -1; }
            std::int32_t AddMedia(const std::string&, bool) override { return -1; }
            void BeginImportSession() override {}
            void MediaAdded(std::int32_t, bool) override {}
            bool GetMediaFile(std::int32_t, std::string&, std::int64_t&) override { return false; }
            void DiffFolderScan(const std::vector<const char*>& scanned, const std::vector<std::string>&,
                                std::vector<std::int32_t>&, std::vector<const char*>&) override
            {
                std::int32_t id = 0;
                for (const char* path : scanned)
                    into->Insert(path, id++);
            }
            CStringMap* into = nullptr;
        } collect;
        collect.into = &library;
        CFolderScanJob job(&collect, "/nonexistent-home", IsMediaFile);
        job.Start(folders, 0, nullptr, nullptr);
        job.Join();
    }
    host.library = &library;
    const auto start = std::chrono::steady_clock::now();
    CFolderScanJob job(&host, "/nonexistent-home", IsMediaFile);
    job.Start(folders, 0, nullptr, nullptr);
    job.Join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f\n", seconds);
    std::fprintf(stderr, "new %d, missing %d\n", host.found, host.gone);
    return 0;
}
