#include "Platform/ui/resources/LanguageModule.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

// Texts load by number with escapes; a cut keeps UTF-8 whole; sections of other kinds are skipped.
TEST(LanguageModule, TextsByNumber)
{
    CTempFolder dir;
    std::string path = dir.Put("Resource0.lang", "# c\n[Icons]\nanything at all\n[Strings]\n"
                                    "101 = Two\\nlines\n102=\"quoted\\\"\"\n103 = caf\xC3\xA9\n");
    HLANGMODULE module = LoadLanguageModule(path.c_str());
    ASSERT_NE(module, nullptr);
    char buffer[260];
    EXPECT_EQ(LoadString(module, 101, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Two\nlines");
    LoadString(module, 102, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\"quoted\"\"");
    EXPECT_EQ(LoadString(module, 103, buffer, 5), 3) << "the two-byte letter does not fit, so it is left out";
    EXPECT_STREQ(buffer, "caf");
    EXPECT_EQ(LoadString(module, 999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    FreeLanguageModule(module);
}

// A line that is not "number = text", a text holding a NUL byte (a caller would see a shorter text
// than the length it was told) or a number given twice refuses the module and says where.
TEST(LanguageModule, RefusesBadLines)
{
    using namespace std::string_literals;
    CTempFolder dir;
    for (const std::string& bad : {"[Strings]\nabc = x\n"s, "[Strings]\n101 text\n"s, "[Strings]\n101 = bad \\q escape\n"s,
                                   "[Strings]\n70000 = too big\n"s, "[Strings]\n101 = ab\0cd\n"s}) {
        SCOPED_TRACE(bad);
        std::string path = dir.Put("Resource1.lang", bad);
        std::string error;
        EXPECT_EQ(LoadLanguageModule(path.c_str(), &error), nullptr);
        EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    }
    std::string error;
    const std::string twice = dir.Put("Resource2.lang", "[Strings]\n101 = One\n101 = Other\n");
    EXPECT_EQ(LoadLanguageModule(twice.c_str(), &error), nullptr);
    EXPECT_NE(error.find(":3: text 101 comes twice"), std::string::npos) << error;
    EXPECT_EQ(LoadLanguageModule("/nonexistent/Resource9.lang"), nullptr);
}
