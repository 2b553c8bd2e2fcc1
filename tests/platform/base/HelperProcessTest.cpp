#include "Platform/base/HelperProcess.h"
#include "Platform/base/TerminationSignals.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int ReadPid(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        int pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

// What a helper says and how it ended; a program that is not there is told apart from one that
// failed.
TEST(HelperProcess, StatusOutputAndAProgramNotThere)
{
    SHelperOptions collect;
    collect.captureOutput = true;
    const SHelperResult said = RunHelper({"sh", "-c", "echo first; echo second >&2; exit 3"}, collect);
    EXPECT_EQ(said.end, eHelperExited);
    EXPECT_EQ(said.exitCode, 3);
    EXPECT_EQ(said.output, "first\n");
    EXPECT_FALSE(said.Succeeded());
    EXPECT_TRUE(RunHelper({"true"}).Succeeded());
    // More than a pipe holds is read as it comes, never holding the helper up.
    const SHelperResult large = RunHelper({"sh", "-c", "head -c 300000 /dev/zero"}, collect);
    EXPECT_TRUE(large.Succeeded());
    EXPECT_EQ(large.output.size(), 300000u);

    const SHelperResult missing = RunHelper({"no-such-helper-program"});
    EXPECT_EQ(missing.end, eHelperNotStarted);
    EXPECT_FALSE(HelperOnPath("no-such-helper-program"));
    EXPECT_TRUE(HelperOnPath("sh"));
}

// At its limit a helper is killed with everything it started (a script's own children), or left
// to run on, as the caller asks.
TEST(HelperProcess, LimitKillsTheWholeHelperOrLeavesItRunning)
{
    CTempFolder folder;
    const std::string child = folder.Path("child");
    SHelperOptions limited;
    limited.limitMs = 300;
    const auto start = Clock::now();
    const SHelperResult killed =
        RunHelper({"sh", "-c", "sleep 30 & echo $! > " + child + "; wait"}, limited);
    EXPECT_EQ(killed.end, eHelperKilled);
    EXPECT_LT(SecondsSince(start), 10.0);
    const int sleeper = ReadPid(child);
    ASSERT_GT(sleeper, 0);
    for (int i = 0; i < 200 && ProcessRuns(sleeper); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ProcessRuns(sleeper)) << "the script's own child outlived it";

    SHelperOptions left = limited;
    left.killAtLimit = false;
    const std::string done = folder.Path("done");
    const SHelperResult running = RunHelper({"sh", "-c", "sleep 1; touch " + done}, left);
    EXPECT_EQ(running.end, eHelperLeftRunning);
    EXPECT_FALSE(std::filesystem::exists(done));
    for (int i = 0; i < 1000 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(done)) << "the helper left running finished its work";
}

// A termination signal that the window has not taken yet ends every wait for a helper at once,
// limit or none: the helper finishes on its own.
TEST(HelperProcess, WaitGivesWayToATerminationSignal)
{
    CTempFolder folder;
    const std::string done = folder.Path("done");
    NoteTerminationSignal(SIGTERM);
    ASSERT_TRUE(TerminationSignalPending());
    const auto start = Clock::now();
    const SHelperResult result = RunHelper({"sh", "-c", "sleep 1; touch " + done});
    EXPECT_EQ(result.end, eHelperLeftRunning);
    EXPECT_LT(SecondsSince(start), 0.9);
    TakeTerminationSignals();
    EXPECT_FALSE(TerminationSignalPending());
    EXPECT_EQ(LastTerminationSignal(), SIGTERM);
    for (int i = 0; i < 1000 && !std::filesystem::exists(done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(done));
    // Taken, the signal no longer cuts waits short.
    EXPECT_TRUE(RunHelper({"sh", "-c", "sleep 0.2"}).Succeeded());
}
