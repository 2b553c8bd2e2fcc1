// The list of folders the import watches or scans, as the user's settings file keeps it.

#include "Main/import/folders/MediaDetectManager.h"
#include "Platform/base/Profile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <filesystem>

// A save the disk cannot take keeps the old list whole and leaves no temporary beside it; the
// same save with room writes the new list.
TEST(MediaDetectConfig, SaveOnAFullDiskKeepsTheOldList)
{
    CTempFolder data;
    const std::string before = TestResources().dataFolder;
    TestResources().dataFolder = data.Path();
    FlushProfileCache();
    CMediaDetectManager detect;
    for (const char* folder : {"a", "b"})
        detect.SetFolderStatus(eFolderWatch, data.Path(folder));
    detect.SaveConfig();
    const std::string file = detect.ConfigPath();
    const std::string old = CTempFolder::Get(file);
    ASSERT_NE(old.find("Total=2"), std::string::npos) << old;

    for (const char* folder : {"c", "d", "e"})
        detect.SetFolderStatus(eFolderWatch, data.Path(folder));
    {
        CFileSizeLimit full(old.size() / 2);
        ASSERT_TRUE(full.Active());
        detect.SaveConfig();
    }
    EXPECT_EQ(CTempFolder::Get(file), old);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data.Path()))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1) << "a temporary was left";

    detect.SaveConfig();
    EXPECT_EQ(GetPrivateProfileInt("Main", "Total", 0, file.c_str()), 5);
    TestResources().dataFolder = before;
    FlushProfileCache();
}
