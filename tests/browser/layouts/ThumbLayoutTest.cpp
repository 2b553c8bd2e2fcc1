/*
 * Checks thumbnail and edit box layouts against small settings files written to a temporary
 * folder, and against layouts built in memory. The file tests put the text, construct a layout on
 * its path and read it, then compare the fields; the tests without a file fill the public members
 * themselves. Some tests also write a layout and read it back through a second object, and one of
 * these has Python read the same file as an outside opinion. Most expected numbers follow from the
 * distance a rectangle keeps to the cell's edges, so a changed input means working the table out
 * again.
 */
#include "Main/browser/layouts/EditBoxLayout.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/library/database/PropertyFields.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The base cell is 80 x 60. Four steps lead up to 160 x 120 and two down to 40 x 30, so one step
// is (160 - 80) / 4 = 20 wide and (120 - 60) / 4 = 15 high, and by these numbers the same on the
// way down.
const char* const kZoomSection = "[thumbnail00]\nWidth=80\nHeight=60\nMaxWidth=160\nMaxHeight=120\nMinWidth=40\n"
                                 "MinHeight=30\nZoomInLevel=4\nZoomOutLevel=2\nThumbPosX=8\nThumbPosY=10\n"
                                 "ThumbWidth=40\nThumbHeight=30\n00_FieldID=256\n00_PosX=2\n00_PosY=44\n"
                                 "00_Width=76\n00_Height=12\n00_AlignMode=4\n";

// One zoom level with the cell expected there. The text line ends 4 above the cell's bottom and
// keeps that gap: in a cell 75 high its top is 75 - 4 - 12 = 59. Its width grows with the cell,
// from 76 at 80 to 96 at 100.
struct SZoomCase
{
    int level;
    int width, height;
    // The thumbnail's bottom gap is 60 - 10 - 30 = 20, so a cell 75 high puts it at 75 - 20 - 30 =
    // 25. At 45 high the result would be -5, which is held at 0.
    int thumbX, thumbY; // thumbnail anchored left and to the bottom (align mode 0)
    int lineY, lineWidth;
};

TEST(ThumbLayoutTest, ZoomScalesFromTheBaseSize)
{
    CTempFolder folder;
    const std::string file = folder.Put("layout.cfg", kZoomSection);
    const SZoomCase cases[] = {
        {1, 100, 75, 8, 25, 59, 96}, {4, 160, 120, 8, 70, 104, 156}, {0, 80, 60, 8, 10, 44, 76},
        {-1, 60, 45, 8, 0, 29, 56},   {-2, 40, 30, 8, 0, 14, 36},    {2, 120, 90, 8, 40, 74, 116},
    };
    CThumbLayout layout(file.c_str(), "thumbnail", 0);
    layout.Read();
    // The levels run on one object and jump about on purpose. Level -2 holds the thumbnail at y 0,
    // and scaling on from there to 90 high would give 60; the expected 40 comes out only when each
    // zoom starts again from the base section.
    for (const SZoomCase& c : cases) {
        ASSERT_EQ(layout.ApplyZoom(c.level, 1), 1) << c.level;
        EXPECT_EQ(layout.width, c.width) << c.level;
        EXPECT_EQ(layout.height, c.height) << c.level;
        EXPECT_EQ(layout.thumbPosX, c.thumbX) << c.level;
        EXPECT_EQ(layout.thumbPosY, c.thumbY) << c.level;
        ASSERT_EQ(layout.GetLineCount(), 1) << "zooming re-reads the lines instead of adding to them";
        EXPECT_EQ(layout.GetLine(0)->posY, c.lineY) << c.level;
        EXPECT_EQ(layout.GetLine(0)->width, c.lineWidth) << c.level;
        EXPECT_EQ(layout.currentZoomLevel, c.level);
    }
    // Level 5 is above the four steps of the section, yet the call still returns 1. With 0 as
    // second argument the level kept is that of the last case, 2.
    EXPECT_EQ(layout.ApplyZoom(5, 0), 1);
    EXPECT_EQ(layout.currentZoomLevel, 2) << "without store the level stays";
}

TEST(ThumbLayoutTest, ReAnchoringByFlags)
{
    // A thumbnail rectangle before and after the cell grows by 100 in width and 40 in height. The
    // RECT members carry x, y, width and height here, so right and bottom are sizes and not edges.
    struct SCase
    {
        // With no flags the distance to the bottom is kept: 80 - 20 - 40 = 20, so y becomes 120 -
        // 20 - 40 = 60. The scale flags multiply by 2 and 1.5, the stretch flags add the growth to
        // the size (30 + 100 = 130), and kAlignRight adds it to x (10 + 100 = 110).
        int flags;
        RECT before; // x, y, w, h in a 100 x 80 cell
        RECT after;  // in a 200 x 120 cell
    } cases[] = {
        {0, {10, 20, 30, 40}, {10, 60, 30, 40}},
        {kScaleX | kScaleY, {10, 20, 30, 40}, {20, 30, 60, 60}},
        {kStretchWidth | kAlignTop, {10, 20, 30, 40}, {10, 20, 130, 40}},
        {kAlignRight | kStretchHeight, {10, 20, 30, 40}, {110, 20, 30, 80}},
        {kStretchWidth | kStretchHeight, {0, 0, 100, 80}, {0, 0, 200, 120}},
    };
    for (const SCase& c : cases) {
        CThumbLayout layout("", "thumbnail", 0);
        layout.width = 100;
        layout.height = 80;
        layout.thumbPosX = c.before.left, layout.thumbPosY = c.before.top;
        layout.thumbWidth = c.before.right, layout.thumbHeight = c.before.bottom;
        layout.thumbAlignMode = c.flags;
        ASSERT_EQ(layout.Scale(200, 120), 1);
        EXPECT_EQ(layout.thumbPosX, c.after.left) << c.flags;
        EXPECT_EQ(layout.thumbPosY, c.after.top) << c.flags;
        EXPECT_EQ(layout.thumbWidth, c.after.right) << c.flags;
        EXPECT_EQ(layout.thumbHeight, c.after.bottom) << c.flags;
        layout.file.clear(); // nothing to write back
    }
    CThumbLayout layout("", "thumbnail", 0);
    // A new width of 0 is refused with the result 0.
    EXPECT_EQ(layout.Scale(0, 10), 0);
    // Shrinking clamps the rectangle into the cell.
    layout.width = 100, layout.height = 80;
    // The thumbnail touches the bottom of the 80 high cell, so in one 30 high its y would be 30 -
    // 60 = -30 and is held at 0. Its width of 90 and height of 60 are then cut to the cell's 50
    // and 30.
    layout.thumbPosX = 10, layout.thumbPosY = 20, layout.thumbWidth = 90, layout.thumbHeight = 60;
    layout.Scale(50, 30);
    EXPECT_EQ(layout.thumbPosY, 0);
    EXPECT_EQ(layout.thumbWidth, 50);
    EXPECT_EQ(layout.thumbHeight, 30);
}

TEST(ThumbLayoutTest, ReadingSectionsWithTheirFallbacks)
{
    struct SCase
    {
        const char* name;
        const char* file;
        // The layout asked for; endIndex below is the one the object stands on after reading. They
        // differ where the section asked for is missing or has an unusable size and layout 0 takes
        // its place.
        int index;
        int width, height, zoomIn, zoomLevel, lines;
        int endIndex;
    } cases[] = {
        {"equal max and min ignore the zoom keys",
         "[thumbnail00]\nWidth=80\nHeight=60\nMaxWidth=90\nMaxHeight=70\nMinWidth=90\nMinHeight=70\nZoomInLevel=4\n", 0,
         80, 60, 0, 0, 0, 0},
        {"zoom level limited to the steps",
         "[thumbnail00]\nWidth=80\nHeight=60\nMaxWidth=160\nMaxHeight=120\nZoomInLevel=3\nCurrentZoomLevel=9\n", 0, 80, 60,
         3, 3, 0, 0},
        {"lines end at the first -2",
         "[thumbnail00]\nWidth=8\nHeight=6\n00_FieldID=1\n01_FieldID=2\n02_FieldID=-2\n03_FieldID=3\n04_FieldID=4\n", 0, 8,
         6, 0, 0, 2, 0},
        {"a missing section falls back to layout 0", "[thumbnail00]\nWidth=120\nHeight=90\n", 5, 120, 90, 0, 0, 0, 0},
        {"width 0 falls back to layout 0", "[thumbnail00]\nWidth=120\nHeight=90\n[thumbnail01]\nWidth=0\nHeight=50\n", 1,
         120, 90, 0, 0, 0, 0},
        {"a side beyond any screen falls back to layout 0",
         "[thumbnail00]\nWidth=120\nHeight=90\n[thumbnail01]\nWidth=2000000000\nHeight=50\n", 1, 120, 90, 0, 0, 0, 0},
        {"zoom steps limited", "[thumbnail00]\nWidth=80\nHeight=60\nMaxWidth=160\nMaxHeight=120\nZoomInLevel=2000000000\n",
         0, 80, 60, 64, 0, 0, 0},
        {"no layout with a size: 80 x 60", "[Layout_total]\nthumbnail=0\n", 0, 80, 60, 0, 0, 0, 0},
        {"a sized section is kept", "[thumbnail00]\nWidth=1\nHeight=1\n[thumbnail01]\nWidth=50\nHeight=40\n", 1, 50, 40, 0,
         0, 0, 1},
    };
    for (const SCase& c : cases) {
        CTempFolder folder;
        const std::string file = folder.Put("layout.cfg", c.file);
        CThumbLayout layout(file.c_str(), "thumbnail", c.index);
        // ReadChecked is what applies the fallbacks, so the index has to be compared after it and
        // not after the constructor.
        layout.ReadChecked();
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.zoomInLevel, c.zoomIn) << c.name;
        EXPECT_EQ(layout.currentZoomLevel, c.zoomLevel) << c.name;
        EXPECT_EQ(layout.GetLineCount(), c.lines) << c.name;
        EXPECT_EQ(layout.index, c.endIndex) << c.name;
    }
}

// A layout section of more field lines than there are fields (a damaged file) keeps the first 512
// and names the file rather than holding every line for every thumbnail.
TEST(ThumbLayoutTest, FieldLinesBeyondEveryFieldAreCutAndTheFileNamed)
{
    // The text has no line with the field -2, which would end the list early, so only the limit of
    // 512 can stop the reading.
    std::string text = "[thumbnail00]\nWidth=80\nHeight=60\n";
    for (int n = 0; n < 1000; ++n)
        text += (n < 10 ? "0" : "") + std::to_string(n) + "_FieldID=256\n";
    CTempFolder folder;
    const std::string file = folder.Put("layout.cfg", text);
    // Takes away the notes left by earlier tests, so that the one counted below belongs to this
    // read.
    TakeDamagedSettings();
    CThumbLayout layout(file.c_str(), "thumbnail", 0);
    layout.ReadChecked();
    EXPECT_EQ(layout.GetLineCount(), 512);
    const std::vector<std::string> notes = TakeDamagedSettings();
    // One note for the whole section, not one for each of the 488 lines cut.
    ASSERT_EQ(notes.size(), 1u);
    // rfind from position 0 finds the text only at the very start, so this tests the beginning of
    // the note and leaves its ending open.
    EXPECT_EQ(notes[0].rfind(file + ": [thumbnail00] has more than 512 field lines", 0), 0u) << notes[0];
}

TEST(ThumbLayoutTest, ChangeIndexCheckedGoesBackFromAnEmptyLayout)
{
    CTempFolder folder;
    const std::string file =
        folder.Put("layout.cfg", "[thumbnail00]\nWidth=80\nHeight=60\n[thumbnail01]\nWidth=100\nHeight=70\n");
    CThumbLayout layout(file.c_str(), "thumbnail", 1);
    layout.ReadChecked();
    // There is no section 7. The object returns to layout 1, where it stood, and not to layout 0
    // as ReadChecked does for a missing section; the two sizes differ so that the width tells
    // which one was read.
    layout.ChangeIndexChecked(7, 1);
    EXPECT_EQ(layout.index, 1);
    EXPECT_EQ(layout.width, 100);
}

TEST(ThumbLayoutTest, StartLayoutAndCount)
{
    // A start layout past the end becomes the last one: 7 of 4 gives 3. A negative one or a count
    // of 0 gives 0, and a file without a total counts as 2. The values 101 and 65535 pass
    // unchanged although the count is 2.
    struct SCase
    {
        const char* file;
        int count, start;
    } cases[] = {
        {"", 2, 0},
        {"[Layout_total]\nthumbnail=3\n[Current]\nthumbnail=2\n", 3, 2},
        {"[Layout_total]\nthumbnail=3\n[Current]\nthumbnail=3\n", 3, 2},
        {"[Layout_total]\nthumbnail=4\n[Current]\nthumbnail=7\n", 4, 3},
        {"[Layout_total]\nthumbnail=0\n[Current]\nthumbnail=1\n", 0, 0},
        {"[Current]\nthumbnail=101\n", 2, 101},
        {"[Current]\nthumbnail=65535\n", 2, 65535},
        {"[Current]\nthumbnail=-4\n", 2, 0},
    };
    for (const SCase& c : cases) {
        CTempFolder folder;
        const std::string file = folder.Put("layout.cfg", c.file);
        EXPECT_EQ(ReadLayoutCount(file.c_str()), c.count) << c.file;
        EXPECT_EQ(ReadStartLayout(file.c_str()), c.start) << c.file;
    }
}

TEST(ThumbLayoutTest, ArrangeFieldsModes)
{
    // Cells arranged around a 100 x 75 thumbnail and two text lines, 50 and 15 being the last two
    // arguments. Mode 0 puts the lines below: 4 + 75 + 2 * 15 = 109 high, the second at 4 + 75 +
    // 15 = 94. Mode 2 puts them above, so the thumbnail starts at 4 + 2 * 15 = 34. Mode 4 sets
    // them side by side in one row, the second at 108 + 50 = 158, and the cell stays 75 high.
    struct SCase
    {
        int mode;
        int cellW, cellH, thumbX, thumbY, line1X, line1Y;
    } cases[] = {
        {0, 110, 109, 4, 4, 1, 94},  {1, 170, 83, 8, 4, 120, 49}, {2, 110, 113, 4, 34, 1, 19},
        {3, 162, 83, 58, 4, 4, 19},   {4, 208, 75, 4, 0, 158, 0},
    };
    for (const SCase& c : cases) {
        CThumbLayout layout("", "thumbnail", 0);
        layout.SetField(0, kPropertyFileName, -1);
        layout.SetField(1, kPropertyTaken, -1);
        layout.ArrangeFields(c.mode, 100, 75, 50, 15);
        EXPECT_EQ(layout.width, c.cellW) << c.mode;
        EXPECT_EQ(layout.height, c.cellH) << c.mode;
        EXPECT_EQ(layout.thumbPosX, c.thumbX) << c.mode;
        EXPECT_EQ(layout.thumbPosY, c.thumbY) << c.mode;
        EXPECT_EQ(layout.GetLine(1)->posX, c.line1X) << c.mode;
        EXPECT_EQ(layout.GetLine(1)->posY, c.line1Y) << c.mode;
        // Mode 4 is the only one in the table that switches the list to the details view.
        EXPECT_EQ(layout.listViewMode, c.mode == 4 ? kViewDetails : 0);
    }
}

// What Python's configparser reads from the file: "section.key=value" lines.
std::map<std::string, std::string> ReadWithPython(const std::string& file)
{
    // Without optionxform=str configparser would turn the keys into lower case and "Width" would
    // not be found. interpolation=None takes a percent sign as it stands, and strict=False accepts
    // a repeated key or section instead of raising an error.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1])\n"
                               "[print(s+'.'+k+'='+v) for s in c.sections() for k,v in c[s].items()]\n";
    std::istringstream lines(RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(file)));
    std::map<std::string, std::string> out;
    // Splits at the first equals sign, so a value may hold more of them. Output without one is
    // passed over, and a run that prints nothing gives an empty map.
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
}

TEST(ThumbLayoutTest, WrittenSectionReadsBackHereAndInPython)
{
    CTempFolder folder;
    // The section starts with five field lines and will get only two back, which shows whether the
    // old ones come to an end.
    const std::string file = folder.Put("layout.cfg", "[thumbnail03]\nLineWidth=2\n00_FieldID=1\n01_FieldID=2\n"
                                                      "02_FieldID=3\n03_FieldID=4\n04_FieldID=5\n");
    {
        // The block ends this object before the file is read again, so what the second one holds
        // can only come from the file.
        CThumbLayout layout(file.c_str(), "thumbnail", 3);
        layout.Read();
        ASSERT_EQ(layout.GetLineCount(), 5);
        layout.ClearFieldsInFile();
        layout.SetName("Mine");
        layout.width = 120, layout.height = 100, layout.maxWidth = 240, layout.maxHeight = 200;
        // Level 5 is beyond the two steps set here; Write limits it to 2 in the object as well as
        // in the file.
        layout.zoomInLevel = 2, layout.currentZoomLevel = 5;
        layout.SetField(0, kPropertyFileName, -1);
        layout.SetField(1, kPropertyTaken, 7);
        CThumbFieldLayout& line = *layout.GetLine(1);
        line.posX = 3, line.posY = 80, line.width = 114, line.height = 14, line.alignMode = 0x84;
        line.colour = 0x123456;
        line.font.lfHeight = -12;
        line.font.lfWeight = 700;
        line.font.lfItalic = 1;
        // lfFaceName is an array of fixed size inside the record, so the name and its closing zero
        // must fit into it.
        std::strcpy(line.font.lfFaceName, "Sans");
        layout.Write();
        EXPECT_EQ(layout.currentZoomLevel, 2) << "clamped when written";
    }
    CThumbLayout again(file.c_str(), "thumbnail", 3);
    again.Read();
    ASSERT_EQ(again.GetLineCount(), 2);
    EXPECT_EQ(again.name, "Mine");
    EXPECT_EQ(again.currentZoomLevel, 2);
    const CThumbFieldLayout& line = *again.GetLine(1);
    EXPECT_EQ(line.fieldId, kPropertyTaken);
    EXPECT_EQ(line.format, 7);
    EXPECT_EQ(line.colour, 0x123456u);
    EXPECT_EQ(line.font.lfHeight, -12);
    EXPECT_EQ(line.font.lfWeight, 700);
    EXPECT_EQ(line.font.lfItalic, 1);
    EXPECT_STREQ(line.font.lfFaceName, "Sans");
    EXPECT_EQ(again.lineWidth, 2) << "line keys are never written";

    // The font record is 60 bytes: 120 hexadecimal digits and a two-digit checksum.
    std::map<std::string, std::string> python = ReadWithPython(file);
    ASSERT_FALSE(python.empty()) << "python3 reads the file";
    EXPECT_EQ(python["thumbnail03.01_Font"].size(), 122u);
    // Numbers are stored in decimal: the align mode 0x84 reads 132 and the colour 0x123456 reads
    // 1193046.
    const std::map<std::string, std::string> want = {
        {"thumbnail03.NAME", "Mine"},         {"thumbnail03.Width", "120"},          {"thumbnail03.MaxWidth", "240"},
        {"thumbnail03.ZoomInLevel", "2"},     {"thumbnail03.CurrentZoomLevel", "2"}, {"thumbnail03.00_FieldID", "256"},
        {"thumbnail03.01_FieldID", "267"},    {"thumbnail03.01_AlignMode", "132"},   {"thumbnail03.01_Color", "1193046"},
        {"thumbnail03.02_FieldID", "-2"},     {"thumbnail03.04_FieldID", "-2"},      {"thumbnail03.LineWidth", "2"},
    };
    // Indexing the map with a key that is not there gives an empty string, so a missing key fails
    // the comparison under its own name.
    for (const auto& [key, value] : want)
        EXPECT_EQ(python[key], value) << key;
}

TEST(ThumbLayoutTest, AFontRecordOfAnotherSizeStaysZero)
{
    CTempFolder folder;
    const std::string file = folder.Put("layout.cfg", "[thumbnail00]\nWidth=8\nHeight=6\n00_FieldID=1\n");
    // Stores 10 bytes where a font record has 60. The record is then ignored as a whole and not
    // copied in part.
    WriteIniStruct(file.c_str(), "thumbnail00", "00_Font", "0123456789", 10);
    CThumbLayout layout(file.c_str(), "thumbnail", 0);
    layout.Read();
    ASSERT_EQ(layout.GetLineCount(), 1);
    const LOGFONT zero{};
    // Comparing raw bytes works because the record has no padding: five 4-byte numbers, 8 single
    // bytes and 32 characters make 60.
    EXPECT_EQ(std::memcmp(&layout.GetLine(0)->font, &zero, sizeof zero), 0);
}

TEST(ThumbLayoutTest, EditBoxRowsRoundTrip)
{
    CTempFolder folder;
    const std::string file = folder.Put("TagEdit.cfg", "[TagEdit00]\nWidth=200\nHeight=300\n");
    {
        CEditBoxLayout layout(file.c_str(), "TagEdit");
        layout.Read();
        layout.SetField(0, 3, -1);
        // The row itself exists only after SetField; its block of boxes is made here and owned by
        // the row.
        layout.fields[0]->editBoxes = std::make_unique<SEditBoxBlock>();
        layout.fields[0]->editBoxes->textRect = RECT{8, 8, 81, 23};
        layout.SetField(1, 4, -1);
        auto two = std::make_unique<SEditBoxBlock>();
        // The count has to cover the second box, as editRect[1] is written under the key ending in
        // _01.
        two->boxCount = 2;
        two->editRect[1] = RECT{1, 2, 3, 4};
        layout.fields[1]->editBoxes = std::move(two);
        layout.Write();
    }
    std::string text = CTempFolder::Get(file);
    // Rectangles that were not set are written too, as four zeros.
    EXPECT_NE(text.find("00_BtnRect=0,0,0,0"), std::string::npos);
    EXPECT_NE(text.find("01_EditRect_01=1,2,3,4"), std::string::npos);
    CEditBoxLayout again(file.c_str(), "TagEdit");
    again.Read();
    ASSERT_EQ(again.GetLineCount(), 2);
    EXPECT_EQ(again.fields[0]->editBoxes->textRect.right, 81);
    EXPECT_EQ(again.fields[1]->editBoxes->boxCount, 2);
    // The four numbers keep the RECT order of left, top, right, bottom, so the last one is the
    // bottom.
    EXPECT_EQ(again.fields[1]->editBoxes->editRect[1].bottom, 4);
}

TEST(ThumbLayoutTest, SeedLayoutFileReads)
{
    const std::string file = std::string(TAVELOR_DATA) + "/Config0/layout.cfg";
    const int n = ReadLayoutCount(file.c_str());
    ASSERT_GE(n, 1);
    // The count limits only the ordinary layouts. The two named ones are read whatever the count
    // is, while index 0 is sure to be there once the count is at least 1.
    for (int index : {0, 1, 2, kLayoutSceneList, kLayoutSortedList}) {
        if (index < kLayoutSceneList && index >= n)
            continue;
        CThumbLayout layout(file.c_str(), "thumbnail", index);
        layout.Read();
        layout.file.clear(); // the seed is not written
        EXPECT_GT(layout.width, 0) << index;
        EXPECT_GT(layout.thumbWidth, 0) << index;
        EXPECT_GE(layout.GetLineCount(), 1) << index;
        // The thumbnail must not reach past the right edge of its cell.
        EXPECT_LE(layout.thumbPosX + layout.thumbWidth, layout.width) << index;
        EXPECT_FALSE(layout.name.empty()) << index;
    }
}

} // namespace
