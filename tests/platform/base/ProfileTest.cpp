#include "Platform/base/Profile.h"
#include "Platform/base/ProfileDocument.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

// Reading follows the system's private-profile rules: case, defaults, empty values, blanks,
// quotes, comments, duplicates and line ends.
TEST(Profile, ReadsWithTheSystemRules)
{
    struct Case {
        const char* name;
        const char* file; // null: no file at all
        const char* section;
        const char* key;
        const char* defaultText;
        const char* expected;
    };
    const Case cases[] = {
        {"exact", "[Main]\nKey=value\n", "Main", "Key", "d", "value"},
        {"section and key ignore case", "[Main]\nKey=value\n", "mAIN", "KEY", "d", "value"},
        {"missing key gives default", "[Main]\nKey=value\n", "Main", "Other", "d", "d"},
        {"missing section gives default", "[Main]\nKey=value\n", "Else", "Key", "d", "d"},
        {"missing file gives default", nullptr, "Main", "Key", "d", "d"},
        {"null default is empty", nullptr, "Main", "Key", nullptr, ""},
        {"default loses trailing blanks", nullptr, "Main", "Key", "d  \t", "d"},
        {"empty value is found, not the default", "[Main]\nKey=\n", "Main", "Key", "d", ""},
        {"blanks around name and value", "[Main]\n  Key \t=  two words \t\n", "Main", "Key", "d", "two words"},
        {"double quotes removed", "[Main]\nKey=\"  padded \"\n", "Main", "Key", "d", "  padded "},
        {"single quotes removed", "[Main]\nKey='x'\n", "Main", "Key", "d", "x"},
        {"unmatched quotes kept", "[Main]\nKey=\"x'\n", "Main", "Key", "d", "\"x'"},
        {"comment line is no key", "[Main]\n;Key=hidden\n", "Main", "Key", "d", "d"},
        {"semicolon inside a value stays", "[Main]\nKey=a ;b\n", "Main", "Key", "d", "a ;b"},
        {"equals inside a value", "[Main]\nKey=a=b\n", "Main", "Key", "d", "a=b"},
        {"line without equals is no key", "[Main]\nKey\n", "Main", "Key", "d", "d"},
        {"first of duplicate keys", "[Main]\nKey=1\nkey=2\n", "Main", "Key", "d", "1"},
        {"first of duplicate sections", "[Main]\nKey=1\n[MAIN]\nKey=2\nMore=3\n", "Main", "More", "d", "d"},
        {"key before any section", "Key=1\n[Main]\n", "Main", "Key", "d", "d"},
        {"CR LF line ends", "[Main]\r\nKey=v\r\nNext=w\r\n", "Main", "Next", "d", "w"},
        {"CR line ends", "[Main]\rKey=v\r", "Main", "Key", "d", "v"},
        {"blanks inside the brackets", "[ Main ]\nKey=v\n", "Main", "Key", "d", "v"},
        {"header without closing bracket", "[Main\nKey=v\n", "Main", "Key", "d", "v"},
        {"byte order mark", "\xEF\xBB\xBF[Main]\nKey=v\n", "Main", "Key", "d", "v"},
        {"no line end at the end", "[Main]\nKey=last", "Main", "Key", "d", "last"},
        {"empty file", "", "Main", "Key", "d", "d"},
    };
    CTempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Path("t.ini");
        ::unlink(path.c_str());
        if (c.file)
            dir.Put("t.ini", c.file);
        std::string out = "garbage";
        unsigned n = GetPrivateProfileString(c.section, c.key, c.defaultText, out, path.c_str());
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(n, out.size());
    }
}

// Integers: decimal with a sign, the leading digits only; an empty or missing value is the default.
TEST(Profile, ReadsIntegers)
{
    struct Case {
        const char* value; // null: key missing
        int expected;
    };
    const Case cases[] = {
        {"12", 12}, {"-7", -7}, {"+5", 5}, {"  42x", 42}, {"abc", 0}, {"0x10", 0},
        {"", 99}, {nullptr, 99}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    CTempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        std::string text = "[S]\n";
        if (c.value)
            text += std::string("K=") + c.value + "\n";
        std::string path = dir.Put("i.ini", text);
        EXPECT_EQ(GetPrivateProfileInt("S", "K", 99, path.c_str()), c.expected);
    }
}

// A write edits only its own line: comments, blank lines and other spellings survive.
TEST(Profile, WriteKeepsTheRestOfTheFile)
{
    CTempFolder dir;
    std::string path = dir.Put("w.ini", "; settings\r\n[View]\r\nZoom = 3\r\n\r\n[Other]\r\nA=1\r\n");
    ASSERT_EQ(WritePrivateProfileString("view", "ZOOM", "4", path.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("View", "Grid", "on", path.c_str()), 1);
    ASSERT_EQ(WritePrivateProfileString("New", "B", "2", path.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path),
              "; settings\r\n[View]\r\nZoom =4\r\nGrid=on\r\n\r\n[Other]\r\nA=1\r\n[New]\r\nB=2\r\n");
}

// Deleting keys and sections, and what a deletion of nothing does.
TEST(Profile, DeletesKeysAndSections)
{
    CTempFolder dir;
    std::string path = dir.Put("d.ini", "[A]\nx=1\ny=2\nX=3\n[B]\nz=4\n");
    EXPECT_EQ(WritePrivateProfileString("a", "X", nullptr, path.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[A]\ny=2\n[B]\nz=4\n");
    EXPECT_EQ(WritePrivateProfileString("b", nullptr, nullptr, path.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[A]\ny=2\n");
    EXPECT_EQ(WritePrivateProfileString("none", "k", nullptr, path.c_str()), 1);
    EXPECT_EQ(WritePrivateProfileString("none", nullptr, nullptr, path.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[A]\ny=2\n");
    // Deleting from a missing file succeeds without making one.
    std::string missing = dir.Path("missing.ini");
    EXPECT_EQ(WritePrivateProfileString("A", "k", nullptr, missing.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Writes that cannot be stored faithfully, or cannot be stored at all, fail and change nothing.
TEST(Profile, RefusedWritesLeaveTheFileAlone)
{
    CTempFolder dir;
    const std::string original = "[A]\nk=1\n";
    std::string path = dir.Put("r.ini", original);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"null section", nullptr, "k", "v"},
        {"line break in value", "A", "k", "v\n[B]\nx=1"},
        {"line break in key", "A", "k\nx", "v"},
        {"bracket in section", "A]x", "k", "v"},
        {"equals in key", "A", "k=x", "v"},
        {"key that reads as a comment", "A", ";k", "v"},
        {"empty key", "A", "  ", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()), 0);
        EXPECT_EQ(CTempFolder::Get(path), original);
    }
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", dir.Path("no/such/folder.ini").c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "v", nullptr), 0);

    if (::geteuid() != 0) {
        ::chmod(path.c_str(), 0444);
        EXPECT_EQ(WritePrivateProfileString("A", "k", "2", path.c_str()), 0);
        EXPECT_EQ(CTempFolder::Get(path), original);
    }
}

// A write replaces the file in one step: a new inode, no temporary left behind, the old
// permissions kept; a first save creates the file; writing the same value touches nothing.
TEST(Profile, WritesReplaceTheFileSafely)
{
    CTempFolder dir;
    std::string path = dir.Path("s.ini");
    ASSERT_EQ(WritePrivateProfileString("A", "k", "1", path.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[A]\nk=1\n");
    ::chmod(path.c_str(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_EQ(WritePrivateProfileString("A", "k", "1", path.c_str()), 1);
    struct stat same;
    ASSERT_EQ(::stat(path.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);

    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", path.c_str()), 1);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"s.ini"});

    // A link to the settings keeps pointing at them.
    std::string link = dir.Path("link.ini");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "3", link.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[A]\nk=3\n");
    struct stat linkStat;
    ASSERT_EQ(::lstat(link.c_str(), &linkStat), 0);
    EXPECT_TRUE(S_ISLNK(linkStat.st_mode));
}

// Reads of an unchanged file do not parse it again; a change on the disk is seen at once.
TEST(Profile, ParsesAnUnchangedFileOnce)
{
    CTempFolder dir;
    std::string text = "[Big]\n";
    for (int i = 0; i < 2000; ++i)
        text += "Item" + std::to_string(i) + "=" + std::to_string(i * 3) + "\n";
    std::string path = dir.Put("big.ini", text);
    unsigned parses = GetProfileParseCount();
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(GetPrivateProfileInt("Big", ("item" + std::to_string(i)).c_str(), -1, path.c_str()), i * 3);
    EXPECT_EQ(GetProfileParseCount() - parses, 1u);

    // Our own write refreshes the cache without a parse.
    ASSERT_EQ(WritePrivateProfileString("Big", "Item5", "x", path.c_str()), 1);
    parses = GetProfileParseCount();
    std::string out;
    GetPrivateProfileString("Big", "Item5", "", out, path.c_str());
    EXPECT_EQ(out, "x");
    EXPECT_EQ(GetProfileParseCount(), parses);

    // Another program's edit (a different size) is seen.
    dir.Put("big.ini", "[Big]\nItem5=changed\n");
    GetPrivateProfileString("Big", "Item5", "", out, path.c_str());
    EXPECT_EQ(out, "changed");
}

// Numbered keys, as lists are kept, write and read back in order.
TEST(Profile, NumberedKeysRoundTrip)
{
    CTempFolder dir;
    std::string path = dir.Path("n.ini");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(WritePrivateProfileString("List", ("Path" + std::to_string(i)).c_str(),
                                            ("/photos/" + std::to_string(i)).c_str(), path.c_str()), 1);
    for (int i = 0; i < 50; ++i) {
        std::string out;
        GetPrivateProfileString("list", ("PATH" + std::to_string(i)).c_str(), "", out, path.c_str());
        EXPECT_EQ(out, "/photos/" + std::to_string(i));
    }
}

// The struct form: hexadecimal bytes and a checksum; anything else is refused untouched.
TEST(Profile, StructFormWithChecksum)
{
    CTempFolder dir;
    std::string path = dir.Path("st.ini");
    const std::uint8_t block[5] = {0x01, 0xAB, 0xFF, 0x00, 0x10};
    ASSERT_EQ(WritePrivateProfileStruct("S", "Block", block, sizeof block, path.c_str()), 1);
    // Sum 0x01 + 0xAB + 0xFF + 0x00 + 0x10 = 0x1BB: checksum BB.
    EXPECT_EQ(CTempFolder::Get(path), "[S]\nBlock=01ABFF0010BB\n");
    std::uint8_t read[5] = {};
    ASSERT_EQ(GetPrivateProfileStruct("s", "block", read, sizeof read, path.c_str()), 1);
    EXPECT_EQ(std::memcmp(read, block, sizeof block), 0);

    struct Case {
        const char* name;
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"lower-case digits", "01abff0010bb", 1},
        {"bad checksum", "01ABFF0010BC", 0},
        {"one byte short", "01ABFF00BB", 0},
        {"one byte long", "01ABFF001000BB", 0},
        {"odd length", "01ABFF0010B", 0},
        {"not hexadecimal", "01ABFG0010BB", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Put("case.ini", std::string("[S]\nBlock=") + c.value + "\n");
        std::uint8_t out[5] = {9, 9, 9, 9, 9};
        EXPECT_EQ(GetPrivateProfileStruct("S", "Block", out, sizeof out, dir.Path("case.ini").c_str()), c.expected);
        if (!c.expected) {
            EXPECT_EQ(out[0], 9);
        }
    }
    EXPECT_EQ(GetPrivateProfileStruct("S", "Missing", read, sizeof read, path.c_str()), 0);
    // An empty block is just its checksum.
    ASSERT_EQ(WritePrivateProfileStruct("S", "Empty", block, 0, path.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileStruct("S", "Empty", read, 0, path.c_str()), 1);
    // Null data deletes the key.
    ASSERT_EQ(WritePrivateProfileStruct("S", "Block", nullptr, 5, path.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileStruct("S", "Block", read, sizeof read, path.c_str()), 0);
}

// The text of a parsed document is the text it was given, byte for byte.
TEST(ProfileDocument, TextRoundTrips)
{
    const char* texts[] = {
        "", "\n", "[A]", "[A]\n", "x\n\n\n", "; only a comment", "\xEF\xBB\xBF[A]\r\nk = v \r\n\r\n",
        "pre=1\n[A]\nk=v\n[A]\nk=w\n  [ B ] trailing\n=\n", "mixed\r\nends\rhere\n\r\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        CProfileDocument document;
        document.Parse(text);
        EXPECT_EQ(document.Text(), text);
    }
}

// Files that are not settings: too large, binary, a folder. Reads give defaults, writes fail or
// leave them alone; nothing crashes.
TEST(Profile, FilesThatAreNotSettings)
{
    CTempFolder dir;
    std::string huge = dir.Put("huge.ini", "[A]\nk=1\n");
    ASSERT_EQ(::truncate(huge.c_str(), (16 << 20) + 1), 0); // sparse: no disk used
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, huge.c_str()), 7);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "2", huge.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(huge), (16u << 20) + 1);

    // Tiny lines by the million cost far more parsed than their bytes: a file of more lines than
    // any settings file has is not read; one at the limit is, whatever its line ends.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string lines = std::string("[A]") + end + "k=1" + end;
        for (int i = 2; i < 500000; ++i)
            lines += std::string("x") + end;
        const std::string atLimit = dir.Put("limit.ini", lines);
        EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, atLimit.c_str()), 1);
        const std::string beyond = dir.Put("beyond.ini", lines + "x" + end);
        EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, beyond.c_str()), 7);
        EXPECT_EQ(WritePrivateProfileString("A", "k", "2", beyond.c_str()), 0);
    }

    std::string binary;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        binary += static_cast<char>(seed >> 24);
    }
    std::string path = dir.Put("random.ini", binary);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, path.c_str()), 7);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", path.c_str()), 1);
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, path.c_str()), 2);
    EXPECT_EQ(CTempFolder::Get(path).substr(0, binary.size()), binary); // only added to

    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, dir.Path().c_str()), 7);
    EXPECT_EQ(WritePrivateProfileString("A", "k", "2", dir.Path().c_str()), 0);
}

// New lines take the file's first line end; a last line without one gets it before the addition.
TEST(ProfileDocument, NewLinesAndTheLastLineEnd)
{
    struct Case {
        const char* name;
        const char* text;
        const char* section;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", "", "A", "[A]\nk=v\n"},
        {"no end at the end", "[A]\r\nx=1", "A", "[A]\r\nx=1\r\nk=v\r\n"},
        {"new section after a bare last line", "[A]\nx=1", "B", "[A]\nx=1\n[B]\nk=v\n"},
        {"before trailing blanks", "[A]\nx=1\n\n[B]\n", "A", "[A]\nx=1\nk=v\n\n[B]\n"},
        {"header only, no end", "[A]", "A", "[A]\nk=v\n"},
        {"CR file", "[A]\rx=1\r", "A", "[A]\rx=1\rk=v\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProfileDocument document;
        document.Parse(c.text);
        ASSERT_TRUE(document.Set(c.section, "k", "v"));
        EXPECT_EQ(document.Text(), c.expected);
    }
}
