/*
 * Checks the typed readers and writers for settings kept as Name=value lines under a [section],
 * using small files in a temporary folder. Colours are stored as three numbers, rectangles as
 * four, and booleans as 0 or 1. Results differ by kind: the rectangle calls report whether their
 * arguments were usable, the string reader whether text came back, and the colour and integer
 * readers give the value itself. A missing key leads to a default or to zeros, so a successful
 * result does not show that the key exists.
 */
#include "Main/core/io/IniFunctions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>

// Colours pack without masking; missing keys give the default; odd values do not fail.
TEST(IniFunctions, ColourValues)
{
    struct Case {
        const char* name;
        const char* value; // null: missing
        int expected;
    };
    // The parts are shifted by 16, 8 and 0 bits as they stand: 256 in green is 256 << 8 =
    // 0x010000, the same as red 1. An empty value counts as present and gives 0, not the default.
    const Case cases[] = {
        {"plain", "255,0,128", 0xFF0080},
        {"missing gives default", nullptr, 0x123456},
        {"red above 255 spills", "300,0,0", 300 << 16},
        {"green above 255 spills into red", "0,256,1", 0x010001},
        {"fewer parts read as 0", "1,2", 0x010200},
        {"one part", "7", 0x070000},
        {"empty value", "", 0},
        {"words", "red,green,blue", 0},
        {"blanks", " 1, 2 , 3", 0x010203},
    };
    CTempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[C]\n";
        if (c.value)
            text += std::string("Colour=") + c.value + "\n";
        std::string path = dir.Put("c.ini", text);
        EXPECT_EQ(ReadIniColor(path.c_str(), "C", "Colour", 0x123456), c.expected);
    }
    std::string path = dir.Path("w.ini");
    ASSERT_EQ(WriteIniColor(path.c_str(), "C", "Colour", 0x7F00FF), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[C]\nColour=127,0,255\n");
    EXPECT_EQ(ReadIniColor(path.c_str(), "C", "Colour", 0), 0x7F00FF);
}

// Rectangles: four numbers, zeros when missing, refused for null names or outputs.
TEST(IniFunctions, RectangleValues)
{
    CTempFolder dir;
    std::string path = dir.Path("r.ini");
    RECT r{10, -20, 300, 400};
    ASSERT_EQ(WriteIniRect(path.c_str(), "Win", "Pos", &r), 1);
    EXPECT_EQ(CTempFolder::Get(path), "[Win]\nPos=10,-20,300,400\n");
    RECT back{};
    ASSERT_EQ(ReadIniRect(path.c_str(), "Win", "Pos", &back), 1);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, -20);
    EXPECT_EQ(back.right, 300);
    EXPECT_EQ(back.bottom, 400);
    // Filled beforehand, so the zeros show that a missing key overwrites the rectangle; the call
    // still returns 1.
    RECT missing{1, 2, 3, 4};
    ASSERT_EQ(ReadIniRect(path.c_str(), "Win", "Other", &missing), 1);
    EXPECT_EQ(missing.left | missing.top | missing.right | missing.bottom, 0);
    // Numbers beyond the int range are held at its ends.
    dir.Put("huge.ini", "[Win]\nPos=99999999999, -99999999999,2147483648,7\n");
    ASSERT_EQ(ReadIniRect(dir.Path("huge.ini").c_str(), "Win", "Pos", &back), 1);
    EXPECT_EQ(back.left, INT_MAX);
    EXPECT_EQ(back.top, INT_MIN);
    EXPECT_EQ(back.right, INT_MAX);
    EXPECT_EQ(back.bottom, 7);
    // The right edge still holds INT_MAX from the read before, so the 0 below shows that absent
    // numbers are cleared.
    dir.Put("short.ini", "[Win]\nPos=5,6\n");
    ASSERT_EQ(ReadIniRect(dir.Path("short.ini").c_str(), "Win", "Pos", &back), 1);
    EXPECT_EQ(back.left, 5);
    EXPECT_EQ(back.top, 6);
    EXPECT_EQ(back.right, 0);
    EXPECT_EQ(ReadIniRect(path.c_str(), nullptr, "Pos", &back), 0);
    EXPECT_EQ(ReadIniRect(path.c_str(), "Win", nullptr, &back), 0);
    EXPECT_EQ(ReadIniRect(path.c_str(), "Win", "Pos", nullptr), 0);
    EXPECT_EQ(WriteIniRect(path.c_str(), "Win", "Pos", nullptr), 0);
    EXPECT_EQ(WriteIniRect(path.c_str(), nullptr, "Pos", &r), 0);
}

// Strings report whether a non-empty text came back; booleans and integers round-trip.
TEST(IniFunctions, StringsBooleansAndIntegers)
{
    CTempFolder dir;
    std::string path = dir.Put("s.ini", "[S]\nEmpty=\nName=Holiday 2006\nFlag=17\n");
    std::string out = "x";
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "Name", "d", out), 1);
    EXPECT_EQ(out, "Holiday 2006");
    // The result speaks of the text, not of the key: a default that is used gives 1, while a key
    // that exists but is empty gives 0 and keeps the default out.
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "Missing", "default", out), 1);
    EXPECT_EQ(out, "default");
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "Missing", nullptr, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "Empty", "default", out), 0);
    EXPECT_EQ(out, "");

    EXPECT_EQ(ReadIniBool(path.c_str(), "S", "Flag", 0), 1);
    EXPECT_EQ(ReadIniBool(path.c_str(), "S", "Missing", 5), 1);
    EXPECT_EQ(ReadIniBool(path.c_str(), "S", "Missing", 0), 0);
    ASSERT_EQ(WriteIniBool(path.c_str(), "S", "On", 42), 1);
    ASSERT_EQ(WriteIniBool(path.c_str(), "S", "Off", 0), 1);
    // The smallest int is written as a difference because 2147483648 does not fit an int.
    ASSERT_EQ(WriteIniInt(path.c_str(), "S", "Min", -2147483647 - 1), 1);
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "On", nullptr, out), 1);
    EXPECT_EQ(out, "1");
    EXPECT_EQ(ReadIniInt(path.c_str(), "S", "Off", 9), 0);
    EXPECT_EQ(ReadIniInt(path.c_str(), "S", "Min", 9), -2147483647 - 1);
    // Writing null succeeds and leaves no text to read under the name.
    ASSERT_EQ(WriteIniString(path.c_str(), "S", "Name", nullptr), 1);
    EXPECT_EQ(ReadIniString(path.c_str(), "S", "Name", nullptr, out), 0);

    const unsigned char block[3] = {1, 2, 3};
    unsigned char back[3] = {};
    ASSERT_EQ(WriteIniStruct(path.c_str(), "S", "Block", block, 3), 1);
    EXPECT_EQ(ReadIniStruct(path.c_str(), "S", "Block", back, 3), 1);
    EXPECT_EQ(back[2], 3);
}
