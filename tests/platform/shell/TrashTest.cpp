#include "Platform/shell/Trash.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

// A file goes to the home trash with an info file naming where it was (escaped) and when; a second
// file of the same name gets another name there; a missing file is refused and nothing is made.
TEST(Trash, FilesGoToTheHomeTrashWithTheirInfo)
{
    CTempFolder root;
    CScopedEnv data("XDG_DATA_HOME", root.Path("data").c_str());
    std::filesystem::create_directories(root.Path("photos/a b"));
    const std::string first = root.Path("photos/a b/100%.jpg");
    WriteText(first, "one");
    std::string error;
    ASSERT_TRUE(MoveToTrash(first.c_str(), &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(first));
    const std::string trash = root.Path("data/Trash");
    EXPECT_EQ(ReadText(trash + "/files/100%.jpg"), "one");
    const std::string info = ReadText(trash + "/info/100%.jpg.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    EXPECT_NE(info.find("Path=" + root.Path("photos/a%20b/100%25.jpg") + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    WriteText(first, "two");
    ASSERT_TRUE(MoveToTrash(first.c_str()));
    EXPECT_EQ(ReadText(trash + "/files/100%.jpg"), "one");
    EXPECT_EQ(ReadText(trash + "/files/100%.jpg.2"), "two");
    EXPECT_TRUE(std::filesystem::exists(trash + "/info/100%.jpg.2.trashinfo"));

    EXPECT_FALSE(MoveToTrash(root.Path("photos/none.jpg").c_str(), &error));
    EXPECT_FALSE(MoveToTrash(nullptr));
    EXPECT_FALSE(std::filesystem::exists(trash + "/info/none.jpg.trashinfo"));
}
