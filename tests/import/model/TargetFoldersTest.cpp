// The names of a device import's target folder and event label, and the target shown shortened.

#include "Main/import/model/TargetFolders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(TargetFolders, DatedTargetFolders)
{
    const std::set<std::string> existing = {"/p/Dravisk Captures/2006-05-01_Party(2)",
                                            "/p/Dravisk Captures/2006-05-01_Party(2)2", "/2006-05-01",
                                            "/p/Dravisk Captures/2006-05-01"};
    auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
    const struct
    {
        const char* folder;
        const char* label;
        const char* expected;
    } cases[] = {
        {"/p/Dravisk Captures", "Party(2)", "/p/Dravisk Captures/2006-05-01_Party(2)3"},
        {"/p/Dravisk Captures/", "Trip", "/p/Dravisk Captures/2006-05-01_Trip"},
        {"/p/Dravisk Captures", "", "/p/Dravisk Captures/2006-05-012"},
        {"/", "", "/2006-05-012"},
        {"/", "Zoo", "/2006-05-01_Zoo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeTargetFolderName(c.folder, 2006, 5, 1, c.label, exists), c.expected) << c.folder << c.label;
    // The name is cut to 255 bytes.
    EXPECT_EQ(MakeTargetFolderName("/" + std::string(300, 'a'), 2006, 5, 1, "x", nullptr).size(), 255u);
    const std::set<std::string> tags = {"Party", "Party(2)"};
    auto tagged = [&](const std::string& name) { return tags.count(name) > 0; };
    EXPECT_EQ(MakeUniqueLabelText("Party", tagged), "Party(3)");
    EXPECT_EQ(MakeUniqueLabelText("Zoo", tagged), "Zoo");
    EXPECT_EQ(MakeUniqueLabelText("", tagged), "");
}

TEST(TargetFolders, LongTargetPathsKeepTheirLastFolder)
{
    auto within = [](std::size_t most) { return [most](const std::string& text) { return text.size() <= most; }; };
    EXPECT_EQ(ShortenPath("/home/ann/Pictures/2006-05-01_Party", within(40)), "/home/ann/Pictures/2006-05-01_Party");
    EXPECT_EQ(ShortenPath("/home/ann/Pictures/Dravisk Captures/2006-05-01_Party", within(30)),
              "/home/ann/.../2006-05-01_Party");
    EXPECT_EQ(ShortenPath("/home/ann/2006-05-01_Party", within(12)), "...-01_Party");
}
