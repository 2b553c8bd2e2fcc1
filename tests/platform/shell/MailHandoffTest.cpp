#include "Platform/shell/MailHandoff.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>


// The window's question whether a mail program is set never waits for the desktop's slow answer:
// it says no until the answer comes on a thread of its own, which then tells the window once; the
// answer is kept, and asked again only when stale.
TEST(MailHandoff, TheWindowsQuestionNeverWaitsForTheDesktop)
{
    CTempFolder bin;
    const std::string asked = bin.Path("asked");
    bin.PutProgram("xdg-email", "#!/bin/sh\nexit 0\n");
    bin.PutProgram("xdg-mime", "#!/bin/sh\necho asked >> " + asked + "\nsleep 1\necho mail.desktop\n");
    CScopedEnv path("PATH", (bin.Path() + ":/usr/bin:/bin").c_str());
    std::atomic<int> notices{0};
    SetMailHandoffNotice([&notices] { ++notices; });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(IsMailHandoffAvailableNow());
    EXPECT_FALSE(IsMailHandoffAvailableNow()) << "asked once while the answer is on its way";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    for (int i = 0; i < 3000 && notices == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(notices.load(), 1);
    EXPECT_TRUE(IsMailHandoffAvailableNow());
    EXPECT_TRUE(IsMailHandoffAvailable()) << "the answer kept serves the waiting question too";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(notices.load(), 1);
    SetMailHandoffNotice(nullptr);
    std::ifstream in(asked);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    EXPECT_EQ(lines, 1);
}
