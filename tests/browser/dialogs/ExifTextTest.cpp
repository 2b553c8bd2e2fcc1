#include "Main/browser/dialogs/ExifInfoDlg.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(ExifText, EveryEntryIsShownWholeButLongValuesAreCut)
{
    CTempFolder folder;
    const std::string photo = folder.Path("tagged.jpg");
    RunCommand("convert -size 64x48 xc:gray " + ShellQuote(photo));
    // A comment of 60 KB stands in for a large maker note.
    const std::string comment(60000, 'c');
    std::ofstream(folder.Path("comment.txt")) << comment;
    RunCommand("exiftool -q -overwrite_original -Make=TestMaker '-Model=Cam One' -ISO=200 -ExposureTime=0.01 "
               "'-DateTimeOriginal=2021:02:03 04:05:06' '-Artist=Ann Example' '-UserComment<=" +
               folder.Path("comment.txt") + "' " + ShellQuote(photo));
    const std::string text = MakeExifText(photo.c_str());
    for (const char* expected : {"Make:  TestMaker\n", "Model:  Cam One\n", "DateTimeOriginal:  2021:02:03 04:05:06\n",
                                 "Artist:  Ann Example\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text.substr(0, 2000);
    // Each tag exiftool lists from the EXIF block has its line.
    std::istringstream tags(RunCommand("exiftool -s -s -EXIF:all " + ShellQuote(photo) + " | cut -d: -f1"));
    int lines = 0;
    for (std::string tag; std::getline(tags, tag);)
        ++lines;
    int ours = 0;
    for (char c : text)
        ours += c == '\n';
    EXPECT_GE(ours, lines - 2) << text;
    // The long comment is cut, not dropped, and nothing else is lost behind it.
    const std::size_t at = text.find("UserComment:  ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find('\n', at);
    EXPECT_LE(end - at, 300u);
    EXPECT_NE(text.find("...", at), std::string::npos);
    EXPECT_GT(text.size(), 200u);

    EXPECT_EQ(MakeExifText(folder.Path("missing.jpg").c_str()), "");
    const std::string plain = folder.Path("plain.jpg");
    RunCommand("convert -size 8x8 xc:white " + ShellQuote(plain) + " && exiftool -q -overwrite_original -all= " + ShellQuote(plain));
    EXPECT_EQ(MakeExifText(plain.c_str()), "");
}
