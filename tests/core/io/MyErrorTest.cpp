#include "Main/core/io/Trace.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/MessageBoxHook.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct SShown
{
    int calls = 0;
    std::string text;
    std::string caption;
    UINT type = 0;
};
SShown g_shown;

int RecordingBox(void*, const char* text, const char* caption, UINT type)
{
    ++g_shown.calls;
    g_shown.text = text;
    g_shown.caption = caption;
    g_shown.type = type;
    return IDOK;
}

// Installs the recording message box for one test.
class MyErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_shown = SShown();
        m_previous = SetMessageBoxHook(&RecordingBox);
    }
    void TearDown() override { SetMessageBoxHook(m_previous); }

    MessageBoxHook m_previous = nullptr;
};

} // namespace

// Each class carries its exact message; caught through its bases it still shows its own.
TEST_F(MyErrorTest, MessagesOfTheTree)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* text;
    };
    const Case cases[] = {
        {"open file", [] { throw EMyOpenFileError("a.jpg"); }, "can not open the file :  a.jpg"},
        {"file format", [] { throw EMyFileFormatError(); }, "file format error"},
        {"file end", [] { throw EMyFileEnd(); }, "file end"},
        {"ddraw", [] { throw EMyDDrawError(); }, "directdraw error"},
        {"ddraw busy", [] { throw EMyDDrawBusyError(); }, "directdraw busy error"},
        {"null pointer", [] { throw EMyNULLPointerError(); }, "null pointer error"},
        {"internal", [] { throw EMyInternalError(); }, "internal error"},
        {"ui", [] { throw EMyUIError(); }, "UI Component error"},
        {"user data", [] { throw EMyUserDataError(); }, "User data error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_shown = SShown();
        try {
            c.raise();
        } catch (const EMyError& e) {
            ASSERT_NE(e.Text(), nullptr);
            EXPECT_STREQ(e.Text(), c.text);
            e.Show(nullptr, "Warning");
        }
        EXPECT_EQ(g_shown.calls, 1);
        EXPECT_EQ(g_shown.text, c.text);
        EXPECT_EQ(g_shown.caption, "Warning");
        EXPECT_EQ(g_shown.type, MB_SETFOREGROUND | MB_ICONERROR);
    }
    try {
        throw EMyDDrawBusyError();
    } catch (const EMyDDrawError& e) {
        EXPECT_STREQ(e.Text(), "directdraw busy error");
    }
}

// A plain EMyError, or one with an empty text, shows nothing.
TEST_F(MyErrorTest, NoTextShowsNothing)
{
    EMyError plain;
    EXPECT_EQ(plain.Text(), nullptr);
    plain.Show(nullptr, "Warning");
    EMyError empty;
    empty.Format("%s", "");
    empty.Show(nullptr, "Warning");
    EXPECT_EQ(g_shown.calls, 0);
}

// Copies own their text; code travels with a user-data error; long texts are cut at 1023.
TEST_F(MyErrorTest, CopiesCodesAndLongTexts)
{
    auto original = std::make_unique<EMyUserDataError>();
    original->code = 2;
    EMyUserDataError copy(*original);
    original.reset();
    EXPECT_STREQ(copy.Text(), "User data error");
    EXPECT_EQ(copy.code, 2);
    EMyError assigned;
    assigned = copy;
    assigned.Format("%d items", 3); // a copy's text block is reused at full size
    EXPECT_STREQ(assigned.Text(), "3 items");
    EXPECT_STREQ(copy.Text(), "User data error");

    std::string longPath(3000, 'p');
    EMyOpenFileError open(longPath.c_str());
    EXPECT_EQ(std::strlen(open.Text()), 1023u);
    EXPECT_EQ(std::string(open.Text()).substr(0, 27), "can not open the file :  pp");
    EMyOpenFileError copied(open);
    EXPECT_EQ(std::strlen(copied.Text()), 1023u);
    EMyOpenFileError nullPath(nullptr);
    EXPECT_STREQ(nullPath.Text(), "can not open the file :  ");
}

// Without a window layer, a message goes to standard error.
TEST(MessageBox, FallsBackToStandardError)
{
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "file format error", "Warning", MB_ICONERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: file format error\n");
}

// The trace: in the data folder by default, only ever appended to (a second program started
// beside a running one writes there too) until the run knows it is the only program: then the
// earlier runs' lines go and its own stay; appended afterwards (also to a file named later),
// indented 16 blanks per level up to 50, cut at 2047.
TEST(Trace, FileIndentAndLimits)
{
    CTempFolder dir;
    ::setenv("XDG_DATA_HOME", dir.Path("data").c_str(), 1);
    std::filesystem::create_directories(dir.Path("data/Dravisk"));
    std::string first = dir.Put("data/Dravisk/trace.txt", "from the last run\n");
    TraceMessage(0, "start %d\n", 1);
    TraceMessage(3, "deeper\n");
    const std::string ours = "start 1\n" + std::string(48, ' ') + "deeper\n";
    EXPECT_EQ(CTempFolder::Get(first), "from the last run\n" + ours);
    TraceSoleWriter();
    EXPECT_EQ(CTempFolder::Get(first), ours);
    TraceMessage(0, "alone\n");
    TraceSoleWriter();
    EXPECT_EQ(CTempFolder::Get(first), ours + "alone\n") << "only the first call empties the file";

    std::string second = dir.Put("other.txt", "kept\n");
    SetTraceFile(second.c_str());
    TraceMessage(80, "x\n");
    TraceMessage(-4, "y\n");
    std::string longText(5000, 'L');
    TraceMessage(1, "%s", longText.c_str());
    std::string expected = "kept\n" + std::string(800, ' ') + "x\ny\n" + std::string(16, ' ') + std::string(2047 - 16, 'L');
    EXPECT_EQ(CTempFolder::Get(second), expected);

    // Two programs writing one trace (a second started beside the first): every line whole.
    const std::string shared = dir.Put("shared.txt", "");
    SetTraceFile(shared.c_str());
    std::fflush(nullptr);
    const pid_t child = fork();
    for (int i = 0; i < 2000; ++i)
        TraceMessage(0, "%s %04d\n", child == 0 ? "child" : "first", i);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::istringstream lines(CTempFolder::Get(shared));
    std::map<std::string, int> next;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const std::string who = line.substr(0, 5);
        ASSERT_TRUE((who == "child" || who == "first") && line.size() == 10) << line;
        EXPECT_EQ(std::stoi(line.substr(6)), next[who]++) << line;
    }
    EXPECT_EQ(count, 4000);

    // A trace file that cannot be opened loses the line quietly.
    SetTraceFile(dir.Path("no/such/folder/t.txt").c_str());
    TraceMessage(0, "lost\n");
    ::unsetenv("XDG_DATA_HOME");
}
