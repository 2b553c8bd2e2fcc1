/*
 * Checks the helpers around files and text: durations, finding and editing parts of a path,
 * conversions, folder creation, special folders, string splitting and the registry text store. The
 * path finders and editors work on the text alone, while the folder, unique-name and registry
 * tests need real files and put them in a temporary folder. The two system tests also change state
 * shared by the whole process: environment variables and, in one of them, g_osVersionClass. These
 * must be set before the calls that depend on them, and must not leak into later tests.
 */
#include "Main/core/io/PathFunctions.h"
#include "Main/core/io/SystemFunctions.h"
#include "Main/core/text/StringSplit.h"
#include "Main/core/util/MyError.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <utility>

// Durations round up to whole seconds; the short form drops the hours.
TEST(PathFunctions, FormatDuration)
{
    struct Case {
        unsigned ms;
        const char* longForm;
        const char* shortForm;
    };
    // The value is rounded up as (ms + 999) / 1000: 1001 gives 2 seconds, and 3599001 gives 3600,
    // a full hour, of which the short form shows 00:00. For 4294967295 the sum wraps to 998, hence
    // 0.
    const Case cases[] = {
        {0, "00:00:00", "00:00"},
        {1, "00:00:01", "00:01"},
        {1000, "00:00:01", "00:01"},
        {1001, "00:00:02", "00:02"},
        {3599001, "01:00:00", "00:00"},
        {100 * 3600 * 1000u, "100:00:00", "00:00"},
        {4294967295u, "00:00:00", "00:00"}, // the rounding sum wraps, as it always did
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        std::string out;
        EXPECT_EQ(FormatDuration(c.ms, out, 0), c.longForm);
        EXPECT_EQ(FormatDuration(c.ms, out, 1), c.shortForm);
    }
    int h, m, s;
    // 3723500 rounds up to 3724 seconds, which is 3600 + 2 * 60 + 4.
    SplitDuration(3723500, &h, &m, &s);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 4);
}

// Finding parts of a path.
TEST(PathFunctions, FindParts)
{
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
        const char* parentAndName;
        const char* next;
    };
    // The results run from some point to the end of the path, so a trailing "/" stays in the name.
    // The extension begins at the last dot of the file name: the dot in b.d belongs to a folder,
    // and the one with a blank behind it does not count. The next component starts after the first
    // "/"; it is empty when there is none, and null for an empty path.
    const Case cases[] = {
        {"/a/b/c.jpg", "c.jpg", ".jpg", "b/c.jpg", "a/b/c.jpg"},
        {"c.jpg", "c.jpg", ".jpg", "c.jpg", ""},
        {"a/c.tar.gz", "c.tar.gz", ".gz", "a/c.tar.gz", "c.tar.gz"},
        {"/a/b.d/file", "file", "", "b.d/file", "a/b.d/file"},
        {"/a/b/", "b/", "", "a/b/", "a/b/"},
        {"/x/my file. jpg", "my file. jpg", "", "x/my file. jpg", "x/my file. jpg"},
        {".hidden", ".hidden", ".hidden", ".hidden", ""},
        {"", "", "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(FindFileName(c.path), c.fileName);
        EXPECT_STREQ(FindExtension(c.path), c.extension);
        EXPECT_STREQ(FindParentAndFileName(c.path), c.parentAndName);
        if (c.next) {
            EXPECT_STREQ(FindNextPathComponent(c.path), c.next);
        } else {
            EXPECT_EQ(FindNextPathComponent(c.path), nullptr);
        }
    }
    EXPECT_EQ(FindFileName(nullptr), nullptr);
    // Runs of "/": the name starts after the last one that has a name after it.
    const std::pair<const char*, const char*> names[] = {
        {"a//b", "b"}, {"/a/b//", "b//"}, {"//", "//"}, {"/", "/"}, {"a///", "a///"}, {"//a", "a"}, {"x/y/z/é.jpg", "é.jpg"},
    };
    for (const auto& [path, name] : names)
        EXPECT_STREQ(FindFileName(path), name) << path;
}

// Editing paths in place, and combining them with "." and ".." resolved.
TEST(PathFunctions, EditAndCombine)
{
    std::string p = "/a/b/c.jpg";
    RenameExtension(p, ".png");
    EXPECT_EQ(p, "/a/b/c.png");
    RemoveExtension(p);
    EXPECT_EQ(p, "/a/b/c");
    RenameExtension(p, ".bmp");
    EXPECT_EQ(p, "/a/b/c.bmp");

    struct Spec {
        const char* path;
        const char* after;
        int removed;
    };
    // The result tells whether something was cut off. The root "/" is kept. A trailing "/" goes
    // alone, so "/a/b/" becomes "/a/b", while a doubled one goes together with the name behind it.
    const Spec specs[] = {
        {"/a/b/c.jpg", "/a/b", 1}, {"/a", "/", 1}, {"/", "/", 0}, {"a/b", "a", 1},
        {"a", "", 1}, {"", "", 0}, {"/a/b/", "/a/b", 1}, {"/a//b", "/a", 1},
    };
    for (const Spec& s : specs) {
        SCOPED_TRACE(s.path);
        std::string q = s.path;
        EXPECT_EQ(RemoveFileSpec(q), s.removed);
        EXPECT_EQ(q, s.after);
    }

    struct Combine {
        const char* folder;
        const char* file;
        const char* expected;
    };
    // An absolute file replaces the folder. A ".." removes the folder before it; at the root a
    // surplus one is dropped, but in a relative path it has to stay, since rel/../../a means ../a.
    const Combine combines[] = {
        {"/photos", "a.jpg", "/photos/a.jpg"},
        {"/photos/", "a.jpg", "/photos/a.jpg"},
        {"/photos", "/abs/a.jpg", "/abs/a.jpg"},
        {"/photos/2006", "../2007/./a.jpg", "/photos/2007/a.jpg"},
        {"/", "../../a", "/a"},
        {"rel", "../../a", "../a"},
        {nullptr, "a.jpg", "a.jpg"},
        {"/photos", nullptr, "/photos"},
        {"/photos", "", "/photos"},
    };
    for (const Combine& c : combines) {
        SCOPED_TRACE(c.expected);
        std::string out = "old";
        EXPECT_EQ(CombinePath(out, c.folder, c.file), 1);
        EXPECT_EQ(out, c.expected);
    }
    // With neither a folder nor a file the call fails, yet it still clears the old text.
    std::string out = "old";
    EXPECT_EQ(CombinePath(out, nullptr, ""), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(CombinePathWithSuffix(out, "/ui", "Main", ".UI"), "/ui/Main.UI");
    GetParentFolder("/a/b/c.jpg", out);
    EXPECT_EQ(out, "/a/b");
}

// Strings and conversions: bounded copies, and the size conventions of the conversions.
TEST(PathFunctions, CopiesAndConversions)
{
    char small[4];
    EXPECT_STREQ(CopyString(small, sizeof small, "abcdef"), "abc");
    EXPECT_STREQ(CopyString(small, sizeof small, nullptr), "");
    std::string s = "x";
    EXPECT_EQ(CopyString(s, "path"), "path");

    const wchar_t* wide = L"\u00e9t\u00e9";
    // A size of 0 asks for the space needed. A real buffer that is too small gives 0, and 5 is one
    // short here because the NUL counts as well.
    EXPECT_EQ(WideToAnsi(wide, nullptr, 0), 6); // 2 + 1 + 2 + NUL
    char out[6];
    EXPECT_EQ(WideToAnsi(wide, out, 5), 0);
    EXPECT_EQ(WideToAnsi(wide, out, 6), 6);
    // The "t" ends the escape before it; a letter from a to f would be read as another hex digit.
    EXPECT_STREQ(out, "\xC3\xA9t\xC3\xA9");
    wchar_t back[4];
    EXPECT_EQ(AnsiToWide(out, back, 3), 0);
    EXPECT_EQ(AnsiToWide(out, back, 4), 4);
    EXPECT_STREQ(back, wide);
    std::wstring path;
    EXPECT_STREQ(ToWidePath("/a/\xC3\xA9", path), L"/a/\u00e9");
    EXPECT_EQ(WideToAnsi(nullptr, out, 6), 0);
}

// Folder chains are made parents first; the result says whether the last one was new.
TEST(PathFunctions, CreateDirectoryChainAndExists)
{
    CTempFolder dir;
    std::string deep = dir.Path("x/y/z");
    EXPECT_EQ(FileExists(deep.c_str()), 0);
    EXPECT_EQ(CreateDirectoryChain(deep.c_str()), 1);
    EXPECT_EQ(FileExists(deep.c_str()), 1);
    // 0 also stands for a folder that was already there, so by itself it is no sign of failure;
    // FileExists can settle it.
    EXPECT_EQ(CreateDirectoryChain(deep.c_str()), 0);
    EXPECT_EQ(CreateDirectoryChain((deep + "/").c_str()), 0);
    EXPECT_EQ(CreateDirectoryChain(nullptr), 0);
    EXPECT_EQ(FileExists(nullptr), 0);
}

// Unique names count up past the names that exist, in the given folder whatever folder the path
// names.
TEST(PathFunctions, MakeUniqueFileName)
{
    CTempFolder dir;
    std::string base = dir.Path() + "/";
    std::string unique;
    MakeUniqueFileName("/elsewhere/a.jpg", unique, base.c_str());
    EXPECT_EQ(unique, base + "a.jpg");
    // With both names taken, the count goes past (1) and stops at (2), placed before the
    // extension.
    dir.Put("a.jpg", "x");
    dir.Put("a(1).jpg", "x");
    MakeUniqueFileName("/elsewhere/a.jpg", unique, base.c_str());
    EXPECT_EQ(unique, base + "a(2).jpg");
    MakeUniqueFileName("/elsewhere/a.jpg", unique, dir.Path().c_str());
    EXPECT_EQ(unique, base + "a(2).jpg") << "the folder's '/' is added";
    MakeUniqueFileName("a", unique, base.c_str());
    EXPECT_EQ(unique, base + "a") << "no extension";
}

// The version class, the special folders (also the older systems' fallbacks) and module paths.
TEST(SystemFunctions, VersionFoldersAndModules)
{
    EXPECT_EQ(GetOsVersionClass(), 6);
    EXPECT_EQ(g_osVersionClass, 6);

    CTempFolder dir;
    std::string home = dir.Path("home");
    const char* oldHome = std::getenv("HOME");
    // Copied because a later setenv may change the text that getenv points to.
    std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/cfg").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    // The documents and pictures folders are looked up in user-dirs.dirs inside the config folder,
    // with $HOME filled in by the lookup, so the folder and the file must exist first.
    std::filesystem::create_directories(home + "/cfg");
    dir.Put("home/cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n");

    std::string out;
    EXPECT_EQ(GetSpecialFolder(eFolderCommonAppData, out, 0), 1);
    EXPECT_EQ(out, home + "/data");
    EXPECT_EQ(GetSpecialFolder(eFolderAppData, out, 1), 1);
    EXPECT_EQ(out, home + "/cfg");
    EXPECT_EQ(GetSpecialFolder(eFolderPictures, out, 0), 1);
    EXPECT_EQ(out, home + "/Pics");
    EXPECT_EQ(GetSpecialFolder(11, out, 0), 0);
    EXPECT_EQ(GetSpecialFolder(-1, out, 0), 0);

    // On the first systems, pictures were a sub-folder of the documents, made when asked.
    g_osVersionClass = 1;
    EXPECT_EQ(GetSpecialFolder(eFolderPictures, out, 1), 1);
    EXPECT_EQ(out, home + "/Docs/My Pictures");
    EXPECT_TRUE(std::filesystem::is_directory(out));
    // Class 2 gives neither a common data folder nor a burn staging folder, but pictures come from
    // the user's own setting again instead of the sub-folder used by class 1.
    g_osVersionClass = 2;
    EXPECT_EQ(GetSpecialFolder(eFolderCommonAppData, out, 0), 0);
    EXPECT_EQ(GetSpecialFolder(eFolderPictures, out, 0), 1);
    EXPECT_EQ(out, home + "/Pics");
    EXPECT_EQ(GetSpecialFolder(eFolderBurnStaging, out, 0), 0);
    g_osVersionClass = 6;

    ::setenv("HOME", savedHome.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");

    std::string module;
    // A null module stands for the running program: the given file name is put behind the folder
    // that holds it, which /proc/self/exe leads to.
    EXPECT_EQ(GetModuleFilePath(nullptr, module, "Kallidor.cfg"), 1);
    EXPECT_EQ(module, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/Kallidor.cfg");
}

// Splitting: empty pieces kept; quoted names or long words.
TEST(StringSplit, PiecesAndNames)
{
    struct Case {
        const char* name;
        std::unique_ptr<CStringArray> result;
        std::vector<std::string> expected;
    };
    // When the text has quotes, what stands between a pair is a name and the rest is dropped: x, y
    // and the unpaired "rest go, while the empty pair gives an empty name. Without quotes, words
    // need at least 4 characters, so abc is left out.
    Case cases[] = {
        {"empty piece kept", SplitString("a,,b", ','), {"a", "", "b"}},
        {"empty text", SplitString("", ','), {""}},
        {"null text", SplitString(nullptr, ','), {""}},
        {"trailing separator", SplitString("a,", ','), {"a", ""}},
        {"many pieces grow the array", SplitString("1;2;3;4;5;6;7;8;9;10", ';'),
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"quoted names", SplitQuotedNames("\"my photo.jpg\" \"b.jpg\""), {"my photo.jpg", "b.jpg"}},
        {"empty quotes and an unpaired one", SplitQuotedNames("x\"\"y \"a\" \"rest"), {"", "a"}},
        {"words longer than 3", SplitQuotedNames("abc defg hijkl"), {"defg", "hijkl"}},
        {"double spaces", SplitQuotedNames("  abcd  "), {"abcd"}},
        {"nothing", SplitQuotedNames(""), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.result);
        std::vector<std::string> got;
        for (int i = 0; i < c.result->usedCount; ++i)
            got.push_back(c.result->At(i));
        EXPECT_EQ(got, c.expected);
    }
    auto array = SplitString("a", ',');
    // There is room for 8 pieces at first, so the ten pieces above make the array grow.
    EXPECT_EQ(array->capacity, 8);
    EXPECT_EQ(array->growth, 6);
}

// The registry writer stores "abc" as those three characters and raises EMyError when it cannot.
TEST(SystemFunctions, SetRegistryString)
{
    CTempFolder dir;
    // The store lies below the config folder, so this setting keeps the test away from the user's
    // own values. It is declared after dir and therefore ends before it.
    CScopedEnv config("XDG_CONFIG_HOME", dir.Path().c_str());
    SetRegistryString("Software\\Dravisk\\Tavelor", "Value", "abc", HKEY_CURRENT_USER);
    std::string text;
    EXPECT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Dravisk\\Tavelor", "Value", text));
    EXPECT_EQ(text, "abc");
    EXPECT_THROW(SetRegistryString("Software", "Value", "a\nb", HKEY_CURRENT_USER), EMyError);

    // An existing key is opened: a value is replaced, the key's other values stay.
    SetRegistryString("Software\\Dravisk\\Tavelor", "Other", " two words ", HKEY_CURRENT_USER);
    // An empty text is a value too: the entry is still found afterwards and reads as "".
    SetRegistryString("Software\\Dravisk\\Tavelor", "Value", "", HKEY_CURRENT_USER);
    EXPECT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Dravisk\\Tavelor", "Value", text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Dravisk\\Tavelor", "Other", text));
    EXPECT_EQ(text, " two words ");

    // A store that cannot be written (its folder is a file) raises EMyError, as a key that can be
    // neither opened nor created does.
    const std::string blocked = dir.Path() + "/not-a-folder";
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // store is tried.
    std::ofstream(blocked) << "x";
    CScopedEnv unwritable("XDG_CONFIG_HOME", blocked.c_str());
    EXPECT_THROW(SetRegistryString("Software\\Dravisk\\Tavelor", "Value", "abc", HKEY_CURRENT_USER), EMyError);
}
