// Crash safety of the library's files: a child process adds media and saves in a loop until it is
// killed with SIGKILL at a random moment; the database must then always load (at worst rolled back
// to its backup) and hold every media of every save the child completed.

#include "Main/core/util/MyError.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/BlobThumbnail.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace library_fixture;

constexpr int kRounds = 12;
constexpr int kMediaPerSave = 5;
// A child that is never killed stops by itself.
constexpr int kMaxSaves = 400;

std::string MediaPath(int round, int save, int n)
{
    return "/crash/round " + std::to_string(round) + "/" + std::to_string(save) + "_" + std::to_string(n) + ".jpg";
}

// The child: after each completed save it writes "<save>\n" to the pipe.
[[noreturn]] void RunChild(const CLibraryFolders& folders, int round, int pipe)
{
    try {
        auto library = folders.Make();
        try {
            library->Load();
        } catch (const EMyUserDataError& error) {
            if (error.code != 1 && error.code != 2)
                _exit(2);
        }
        for (int save = 0; save < kMaxSaves; ++save) {
            for (int n = 0; n < kMediaPerSave; ++n) {
                std::string path = MediaPath(round, save, n);
                CMediaFileInfo info(path.c_str());
                CBlobThumbnail thumbnail(std::string(200 + 37 * n, static_cast<char>('a' + n)));
                MediaId id = library->GetMediaTable()->AddRecord(&thumbnail, 0, info);
                library->MarkDirty();
                library->SetFolderFields(id, path.c_str(), 1);
            }
            if (library->Save() != 1)
                _exit(3);
            std::string line = std::to_string(save) + "\n";
            if (write(pipe, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                _exit(4);
        }
    } catch (...) {
        _exit(5);
    }
    _exit(0);
}

} // namespace

// Killed at any moment while adding and saving, the database loads and holds all saved media.
TEST(MediaLibraryCrash, KilledWhileSavingKeepsEverySavedMedia)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CLibraryFolders folders;
    std::set<std::string> saved;
    int killedWhileRunning = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            RunChild(folders, round, fds[1]);
        }
        close(fds[1]);
        // The moment of the kill: anywhere from before the first save to after several.
        usleep(static_cast<useconds_t>(random() % 400000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status))
            ++killedWhileRunning;
        else
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the child failed on its own";
        std::string reports;
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            reports.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        std::istringstream lines(reports);
        int lastSave = -1;
        for (int save; lines >> save;)
            lastSave = save;
        for (int save = 0; save <= lastSave; ++save)
            for (int n = 0; n < kMediaPerSave; ++n)
                saved.insert(MediaPath(round, save, n));

        auto library = folders.Make();
        try {
            EXPECT_EQ(library->Load(), 1);
        } catch (const EMyUserDataError& error) {
            ASSERT_EQ(error.code, 1) << "the database had to be reset";
        }
        const CMediaTable& table = *library->GetMediaTable();
        for (const std::string& path : saved)
            ASSERT_GE(table.FindPath(path.c_str()), 0) << path << " was saved but is gone";
    }
    EXPECT_GT(killedWhileRunning, 0);
    std::printf("%zu media saved by %d children, %d killed while running\n", saved.size(), kRounds,
                killedWhileRunning);
}
