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

// The whole list goes into the file in one write: the folders numbered without gaps in their
// order, a path the file cannot hold (a line break) left out, and the count of what was written.
TEST(MediaDetectConfig, SaveWritesEveryFolderItCanHold)
{
    CTempFolder data;
    const std::string before = TestResources().dataFolder;
    TestResources().dataFolder = data.Path();
    FlushProfileCache();
    CMediaDetectManager detect;
    const auto record = [&](const std::string& name, int status) {
        WatchedFolderRecord r;
        r.status = static_cast<std::uint8_t>(status);
        r.path = data.Path(name);
        return r;
    };
    std::vector<WatchedFolderRecord> many = {record("a", eFolderWatch), record("b\nc", eFolderWatch),
                                             record("d", eFolderScanOnce), record("e", eFolderWatch)};
    for (int i = 0; i < 2000; ++i)
        many.push_back(record("f" + std::to_string(i), eFolderWatch));
    detect.ReplaceFolderRecords(many);
    detect.SaveConfig();
    const std::string file = detect.ConfigPath();
    FlushProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("Main", "Total", 0, file.c_str()), 2003);
    const std::string expected[] = {data.Path("a"), data.Path("d"), data.Path("e"), data.Path("f0"),
                                    data.Path("f1999")};
    const int nodes[] = {0, 1, 2, 3, 2002};
    for (int i = 0; i < 5; ++i) {
        const std::string section = "Node" + std::to_string(nodes[i]);
        std::string path;
        GetPrivateProfileString(section.c_str(), "Path", "", path, file.c_str());
        EXPECT_EQ(path, expected[i]) << section;
    }
    EXPECT_EQ(GetPrivateProfileInt("Node1", "Status", -1, file.c_str()), eFolderScanOnce);
    TestResources().dataFolder = before;
    FlushProfileCache();
}
