#include "Main/browser/commands/SelectionNames.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

} // namespace

TEST(SelectionNames, UniqueNamesCountUpBesideExistingFiles)
{
    CTempFolder folder;
    const std::string a = folder.Path("a.jpg");
    EXPECT_EQ(MakeUniqueFileName(a), a) << "a free name stays";
    Touch(a);
    EXPECT_EQ(MakeUniqueFileName(a), folder.Path("a(1).jpg"));
    Touch(folder.Path("a(1).jpg"));
    EXPECT_EQ(MakeUniqueFileName(a), folder.Path("a(2).jpg"));
    // Names are not patterns: "*" and "?" match only themselves.
    Touch(folder.Path("b.jpg"));
    EXPECT_EQ(MakeUniqueFileName(folder.Path("*.jpg")), folder.Path("*.jpg"));
    Touch(folder.Path("?.jpg"));
    EXPECT_EQ(MakeUniqueFileName(folder.Path("?.jpg")), folder.Path("?(1).jpg"));
    Touch(folder.Path("noext"));
    EXPECT_EQ(MakeUniqueFileName(folder.Path("noext")), folder.Path("noext(1)"));
}

TEST(SelectionNames, NumberedNamesAndUnfixedOriginals)
{
    struct SNumbered
    {
        const char* pattern;
        char mark;
        int n, digits;
        const char* name;
    } numbered[] = {
        {"Trip?", '?', 7, 2, "Trip07"}, {"Trip?", '?', 123, 2, "Trip123"}, {"a#b#", '#', 5, 3, "a005b#"},
        {"Plain", '?', 4, 2, "Plain"},  {"?", '?', 0, 1, "0"},
    };
    for (const SNumbered& c : numbered)
        EXPECT_EQ(NumberedName(c.pattern, c.mark, c.n, c.digits), c.name) << c.pattern;

    struct SFixed
    {
        const char* path;
        const char* original;
    } fixed[] = {
        {"/p/IMG_fixed.jpg", "/p/IMG.jpg"},       {"/p/IMG_fixed_fixed.jpg", ""}, {"/p/IMG.jpg", ""},
        {"/p_fixed/IMG.jpg", ""},                 {"/p/a.b_fixed.JPG", "/p/a.b.JPG"}, {"/p/_fixed.jpg", ""},
        {"/p/noext_fixed", "/p/noext"},
    };
    for (const SFixed& c : fixed)
        EXPECT_EQ(UnfixedPath(c.path), c.original) << c.path;
}
