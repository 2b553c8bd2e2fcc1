/*
 * Checks album templates: reading them from profile files with defaults and limits, building
 * grids, fitting to a page, and saving user templates. Most reading tests write a small file into
 * a temporary folder, drop the profile cache and then call Read, in that order, so that the file
 * just written is what gets read. Saved files are also read back by a Python script, which shows
 * that the format does not depend on the program's own reader. The last test covers the pure rules
 * behind user templates: slot places, picture counts, edge types and text limits.
 */
#include "Main/library/database/PropertyFields.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/pages/UserTemplate.h"
#include "Platform/base/Profile.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One template file per case, read as a set.
struct SReadCase
{
    const char* name;
    // Only the keys: the test puts the [Template0] header in front, so a case may leave out a key
    // to get its default.
    const char* section;
    // A plain function pointer, so the check lambdas cannot capture anything.
    void (*check)(const CAlbumTemplate&);
};

TEST(AlbumTemplate, ReadsSectionsWithTheirDefaults)
{
    const SReadCase cases[] = {
        {"slots take the one alignment key, 12 when absent",
         "MediaNumber=3\nRect1=0,0,100,80\nRect2=100,0,200,80\nRect3=200,0,300,80\n",
         [](const CAlbumTemplate& t) {
             ASSERT_EQ(t.slotList.size(), 3u);
             for (const auto& s : t.slotList)
                 EXPECT_EQ(s->alignment, 12);
             EXPECT_EQ(t.name, "Template");
             EXPECT_TRUE(t.titleRect.IsNull()) << "no TitleRect";
         }},
        {"three lines of alignment 0 make 48 of field height",
         "MediaNumber=1\nRect1=0,0,100,200\nFieldNumber=3\nFieldID1=256\nFieldID2=258\nFieldID3=260\nLayoutMode1=1\n"
         "ThumbAlignMode=5\n",
         [](const CAlbumTemplate& t) {
             ASSERT_EQ(t.slotList.size(), 1u);
             // Three lines of 16 take 48 from the 200 high slot, which leaves the picture 152.
             EXPECT_EQ(t.slotList[0]->picture, (SPageRect{0, 0, 100, 152}));
             EXPECT_EQ(t.slotList[0]->alignment, 5);
             ASSERT_EQ(t.slotList[0]->fields.size(), 3u);
             // Lines are stacked from the bottom up: the first starts at 183, the second at 167.
             EXPECT_EQ(t.slotList[0]->fields[0].rect.top, 200 - 16 - 1);
             EXPECT_EQ(t.slotList[0]->fields[1].rect.top, 200 - 32 - 1);
             EXPECT_EQ(t.slotList[0]->fields[2].fieldId, kPropertyModified);
         }},
        {"a field alignment of 1 keeps the height at 16",
         "MediaNumber=1\nRect1=0,0,100,200\nFieldNumber=3\nFieldAlignMode=1\nLayoutMode1=1\n",
         [](const CAlbumTemplate& t) {
             // With this alignment the three lines take the height of one, 200 - 16 = 184.
             EXPECT_EQ(t.slotList[0]->picture.bottom, 184);
             for (const CItemField& f : t.slotList[0]->fields)
                 EXPECT_EQ(f.alignment, 1);
         }},
        {"counts beyond any page are cut",
         "MediaNumber=2000000000\nFieldNumber=2000000000\n",
         [](const CAlbumTemplate& t) {
             // The count comes straight from the file, so it must be cut before slots are made for
             // it. The slots exist even though the file has no rectangles for them.
             EXPECT_EQ(t.slotList.size(), static_cast<std::size_t>(kMaxTemplateSlots));
             EXPECT_EQ(t.slotList[0]->fields.size(), static_cast<std::size_t>(kMaxTemplateFields));
         }},
        {"page texts end at the first absent mode",
         "PageTextMode1=0\nPageTextField1=256\nPageTextRect1=10,20,300,50\nPageTextField2=7\nTitleRect=1,2,3,4\n"
         "ThumbEdgeColor1=1,2,3\nMediaNumber=1\nRect1=0,0,50,50\nThumbEdgeType1=3\n",
         [](const CAlbumTemplate& t) {
             // PageTextMode2 is absent, so PageTextField2 is not used although it is there.
             ASSERT_EQ(t.pageTexts.size(), 1u);
             EXPECT_EQ(t.pageTexts[0].fieldId, kPropertyFileName);
             EXPECT_EQ(t.pageTexts[0].rect, (SPageRect{10, 20, 300, 50}));
             EXPECT_EQ(t.titleRect, (SPageRect{1, 2, 3, 4}));
             // The file gives the colour as red, green, blue in decimal, and red lands in the
             // highest of the three bytes: 1,2,3 becomes 0x010203.
             EXPECT_EQ(t.slotList[0]->edgeColour, 0x010203u);
             EXPECT_EQ(t.slotList[0]->edgeType, 3);
         }},
    };
    for (const SReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        const std::string file = dir.Put("t.cfg", std::string("[Template0]\n") + c.section);
        // Dropped after the file is written and before Read, so that nothing cached earlier can
        // answer for it.
        FlushProfileCache();
        CAlbumTemplate t;
        ASSERT_EQ(t.Read(file.c_str(), 0), 1);
        c.check(t);
    }
    CTempFolder dir;
    const std::string many = dir.Put("many.cfg", "[Default]\nTemplateNumber=2000000000\n");
    FlushProfileCache();
    EXPECT_EQ(ReadTemplateCounts(many.c_str()).templateNumber, kMaxTemplates);
    CAlbumTemplate t;
    EXPECT_EQ(t.Read(nullptr, 0), 0);
    EXPECT_EQ(t.Write(nullptr, 0), 0);
}

// A template that still lays out a page but lost part of its file (cut short by a crash, written
// over) says what it lost, and its copies say it too; whole templates, the program's own seed
// templates among them, say nothing.
TEST(AlbumTemplate, DamageThatStillLaysOutAPageIsNamed)
{
    const struct
    {
        const char* name;
        const char* section;
        // The text names the first bad place and no later ones: with places 2 and 3 both missing,
        // only 2 is reported. An empty text means the template is whole.
        const char* damage;
    } cases[] = {
        {"whole", "MediaNumber=2\nRect1=0,0,100,80\nRect2=100,0,200,80\n", ""},
        {"cut inside a place", "MediaNumber=3\nRect1=0,0,100,80\nRect2=100,0,2", "picture place 2 of 3 has no rectangle"},
        {"places lost at the end", "MediaNumber=3\nRect1=0,0,100,80\n", "picture place 2 of 3 has no rectangle"},
        {"a place of no width", "MediaNumber=1\nRect1=50,50,50,80\n", "picture place 1 of 1 has no rectangle"},
        {"a place upside down", "MediaNumber=1\nRect1=0,80,50,20\n", "picture place 1 of 1 has no rectangle"},
        {"letters for a place", "MediaNumber=1\nRect1=a,b,c,d\n", "picture place 1 of 1 has no rectangle"},
        {"places beyond reason", "MediaNumber=2000000000\n", "it names 2000000000 picture places"},
        {"lines beyond reason", "MediaNumber=1\nRect1=0,0,10,10\nFieldNumber=99\n", "it names 99 caption lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        const std::string file = dir.Put("t.cfg", std::string("[Template0]\nWidth=800\nHeight=600\n") + c.section);
        FlushProfileCache();
        CAlbumTemplate t;
        // Damage does not make Read fail. It returns 1 and leaves the finding in the damage text,
        // so a caller that looks at the result alone will not notice.
        ASSERT_EQ(t.Read(file.c_str(), 0), 1);
        EXPECT_EQ(t.damage, c.damage);
        EXPECT_EQ(CAlbumTemplate(t).damage, c.damage);
        // Read again from a whole file, the note goes.
        const std::string whole = dir.Put("w.cfg", "[Template0]\nWidth=800\nHeight=600\nMediaNumber=1\nRect1=0,0,9,9\n");
        FlushProfileCache();
        // The same object is read twice on purpose: Read has to clear the old note, not just set a
        // new one.
        ASSERT_EQ(t.Read(whole.c_str(), 0), 1);
        EXPECT_EQ(t.damage, "");
    }
    // The print variants hold the templates of the set's file, which counts them.
    const std::string seed = std::string(TAVELOR_DATA) + "/Config0/";
    const int count = ReadTemplateCounts((seed + "VuzaRud.cfg").c_str()).templateNumber;
    // With a count of 0 the loops below would pass without having read a template.
    EXPECT_GT(count, 0);
    for (const char* name : {"VuzaRud.cfg", "VuzaRud_Prn.cfg", "VuzaRud_Prn2.cfg", "VuzaRud_PrnR.cfg", "VuzaRud_Prn2R.cfg"}) {
        const std::string file = seed + name;
        for (int i = 0; i < count; ++i) {
            CAlbumTemplate t;
            ASSERT_EQ(t.Read(file.c_str(), i), 1);
            EXPECT_EQ(t.damage, "") << name << " template " << i;
        }
    }
}

TEST(AlbumTemplate, GridAndFitToPage)
{
    SGridLayout layout;
    layout.cellWidth = 200;
    layout.cellHeight = 150;
    layout.thumb = {10, 10, 190, 120};
    layout.fields = {{kPropertyFileName, 0, {0, 120, 200, 136}}};
    CAlbumTemplate grid;
    // Four columns and four rows: 1000 - 4 * 200 = 200 makes five gaps of 40, and 700 - 4 * 150 =
    // 100 five gaps of 20. Five columns would fill the width exactly and leave no gap, and are not
    // chosen. Slot 5 is the second in the second row, at 40 + 240 = 280 and 20 + 170 = 190.
    ASSERT_EQ(grid.BuildGrid(&layout, 1000, 700, 0), 1);
    EXPECT_EQ(grid.mediaNumber, 16);
    EXPECT_EQ(grid.slotList[0]->frame, (SPageRect{40, 20, 240, 170}));
    EXPECT_EQ(grid.slotList[5]->frame, (SPageRect{280, 190, 480, 340}));
    EXPECT_EQ(grid.slotList[5]->fields.size(), 1u);
    CAlbumTemplate single;
    // The last argument asks for a single cell, centred: (1000 - 200) / 2 = 400 and (700 - 150) /
    // 2 = 275.
    ASSERT_EQ(single.BuildGrid(&layout, 1000, 700, 1), 1);
    EXPECT_EQ(single.mediaNumber, 1);
    EXPECT_EQ(single.slotList[0]->frame, (SPageRect{400, 275, 600, 425})) << "alone on the page, in its middle";
    EXPECT_EQ(single.BuildGrid(&layout, 0, 700, 0), 0);
    EXPECT_EQ(single.BuildGrid(nullptr, 10, 10, 0), 0);

    CAlbumTemplate t;
    t.width = 800, t.height = 600, t.mediaNumber = 1;
    t.slotList.push_back(std::make_unique<CPageItem>());
    t.slotList[0]->frame = {80, 60, 400, 300};
    t.slotList[0]->picture = {0, 0, 320, 240};
    // The two directions scale on their own, by 1000 / 800 and 500 / 600, so the frame's shape
    // changes: 80 becomes 100 while 60 becomes 50.
    ASSERT_EQ(t.FitToPage(1000, 500), 1);
    EXPECT_EQ(t.slotList[0]->frame, (SPageRect{100, 50, 500, 250}));
    EXPECT_EQ(t.width, 1000);
    EXPECT_EQ(t.height, 500);
    EXPECT_EQ(t.FitToPage(2000, 2000), 1);
    EXPECT_EQ(t.width, 1000) << "a larger page changes nothing";
    EXPECT_EQ(t.FitToPage(0, 10), 0);
    CAlbumTemplate sizeless;
    EXPECT_EQ(sizeless.FitToPage(100, 100), 0) << "no division by a zero size";
    EXPECT_EQ(t.SetEdgeForAllSlots(-1), 0);
    EXPECT_EQ(t.SetEdgeForAllSlots(0x103), 1);
    EXPECT_EQ(t.slotList[0]->edgeType, 0x103);
}

TEST(AlbumTemplate, UserTemplateIndices)
{
    const struct
    {
        // start is the index of the first user template and place the one wanted, counted from 0.
        // A place past the end is not left with a hole before it: with 12 templates, place 2 goes
        // to index 12 and the count becomes 13.
        int start, count, place, index, newCount;
    } cases[] = {
        {12, 15, 1, 13, 15}, // all three exist: overwrite in place
        {12, 12, 2, 12, 13}, // none: the first place
        {12, 13, 2, 13, 14}, // beyond those existing: appended
        {12, 14, 0, 12, 14}, // an existing one overwritten
    };
    for (const auto& c : cases) {
        // The function writes the new count through the pointer, so it gets a copy of the constant
        // case.
        int count = c.count;
        EXPECT_EQ(UserTemplateIndex(c.start, &count, c.place), c.index);
        EXPECT_EQ(count, c.newCount);
    }
}

// What Write puts in the file, read back by Python's configparser with the same keys.
TEST(AlbumTemplate, SavedUserTemplateReadsBackElsewhere)
{
    CTempFolder dir;
    std::string body = "[Default]\nTemplateNumber=15\nUserDefineStart=12\n";
    for (int i = 12; i < 15; ++i)
        body += "[Template" + std::to_string(i) + "]\nName=User" + std::to_string(i) + "\n";
    const std::string file = dir.Put("VuzaRud.cfg", body);
    // The file is made read-only to show that saving works on a template file without write
    // permission.
    chmod(file.c_str(), 0444);
    FlushProfileCache();
    CAlbumTemplate t;
    t.name = "Mine";
    t.background = "/pictures/b.jpg";
    t.width = 800, t.height = 600, t.mediaNumber = 2, t.fieldNumber = 1;
    for (int i = 0; i < 2; ++i) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = {i * 300, 10, i * 300 + 200, 210};
        // Written in decimal: 0x402 appears as 1026 in the script's output, and the colour
        // 0xFF8000 as 255,128,0.
        slot->edgeType = 0x402;
        slot->edgeColour = 0xFF8000;
        slot->fields.push_back({kPropertyFileSize, 0, {}});
        t.slotList.push_back(std::move(slot));
    }
    // Place 1 after the start of 12 is index 13, which exists already, so it is overwritten and
    // the count stays 15.
    EXPECT_EQ(SaveUserTemplate(file.c_str(), t, 1), 13);
    // configparser ignores the case of keys and by default raises an error on a section or key
    // that occurs twice. The script therefore also fails if saving adds a second [Template13] or a
    // second name key beside the old one.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.read(sys.argv[1])\n"
        "s=c['Template13']\n"
        "print(c['Default']['TemplateNumber'],s['Name'],s['Rect2'],s['LayoutMode1'],s['LayoutMode2'],"
        "s['FieldHeight'],s['ThumbEdgeType1'],s['ThumbEdgeColor2'],s['FieldID1'],c['Template12']['Name'])\n";
    const std::string py = dir.Put("read.py", script);
    // User12 at the end shows that the neighbouring section was kept. The expected text includes
    // the newline that print adds.
    EXPECT_EQ(RunCommand("python3 " + py + " " + file),
              "15 Mine 300,10,500,210 1 1 16 1026 255,128,0 258 User12\n");
}

// A user template's display name: "NAME" of "Template%02d"; files from before it had that key
// give the template's own "Name"; a user template saved below index 10 keeps both sections.
TEST(AlbumTemplate, UserTemplateNamesNewAndOld)
{
    CTempFolder dir;
    const std::string file = dir.Put("VuzaRud.cfg",
                                     "[Default]\nTemplateNumber=14\nUserDefineStart=3\n"
                                     "[Template03]\nNAME=Holidays\n[Template3]\nName=Template\n"
                                     "[Template4]\nName=Old file\n"
                                     "[Template12]\nNAME=Twelve\n"
                                     "[Template06]\nNAME=\n[Template6]\nName=Empty key, old name\n");
    FlushProfileCache();
    // Index 3 has both sections, and the two-digit one wins. At index 6 its NAME is empty, which
    // counts as absent, so the older section answers. Index 12 is spelled the same either way. An
    // index without a section, or a negative one, gives an empty name.
    struct
    {
        int index;
        const char* name;
    } const cases[] = {
        {3, "Holidays"}, {4, "Old file"}, {12, "Twelve"}, {6, "Empty key, old name"}, {5, ""}, {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadUserTemplateName(file.c_str(), c.index), c.name) << c.index;
    EXPECT_EQ(ReadUserTemplateName(nullptr, 3), "");

    const std::string fresh = dir.Put("Fresh.cfg", "[Default]\nTemplateNumber=3\nUserDefineStart=3\n");
    FlushProfileCache();
    CAlbumTemplate t;
    t.name = "Mine";
    t.width = 800, t.height = 600;
    // The count equals the start, so no user template exists yet and place 0 becomes index 3.
    ASSERT_EQ(SaveUserTemplate(fresh.c_str(), t, 0), 3);
    EXPECT_EQ(ReadUserTemplateName(fresh.c_str(), 3), "Mine");
    // Below index 10 the two spellings are different sections, and the name must be in both.
    const std::string py = dir.Put("names.py",
                                   "import configparser,sys\n"
                                   "c=configparser.ConfigParser(interpolation=None)\n"
                                   "c.read(sys.argv[1])\n"
                                   "print(c['Template03']['NAME'],c['Template3']['Name'])\n");
    EXPECT_EQ(RunCommand("python3 " + py + " " + fresh), "Mine Mine\n");
}

} // namespace

namespace {

TEST(UserTemplate, SlotsCountsAndEdges)
{
    // A single picture is 300 square in the middle of an 800 by 600 page.
    EXPECT_EQ(UserTemplateSlot(0, 1), (SPageRect{250, 150, 550, 450}));
    // Three columns of 200 leave 200 for four gaps of 50. Two rows leave 200 for three gaps, 66
    // after rounding down, so the second row starts at 66 + 200 + 66 = 332.
    const int lefts[] = {50, 300, 550};
    for (int k = 0; k < 6; ++k) {
        const SPageRect r = UserTemplateSlot(k, 6);
        EXPECT_EQ(r.left, lefts[k % 3]) << k;
        EXPECT_EQ(r.top, k < 3 ? 66 : 332) << k;
        EXPECT_EQ(r.Width(), 200);
        EXPECT_EQ(r.Height(), 200);
    }
    EXPECT_EQ(UserTemplateSlot(3, 4).left, UserTemplateSlot(1, 4).left) << "four pictures in two columns";
    const struct
    {
        // Typed numbers are brought into the range 1 to 9 and not refused.
        int typed, count;
    } counts[] = {{12, 9}, {0, 1}, {-3, 1}, {5, 5}};
    for (const auto& c : counts)
        EXPECT_EQ(ClampPictureCount(c.typed), c.count);
    // In these cases a first argument of 0 gives 0x100 whatever the others hold. With 1, the
    // second argument chooses between 0x800 and 0x400, and the third goes into the low bits.
    EXPECT_EQ(UserEdgeType(0, 1, 4), 0x100);
    EXPECT_EQ(UserEdgeType(1, 1, 2), 0x802);
    EXPECT_EQ(UserEdgeType(1, 0, 0), 0x400);

    const std::vector<int> fields{kPropertyFileName, kPropertyTaken, kPropertyDimensions, kPropertyFileSize};
    // Each input here is over a limit: the name is cut from 80 to 63 bytes, 12 pictures become 9,
    // and the fourth field is dropped with the order of the others kept.
    const CAlbumTemplate t = BuildUserTemplate(std::string(80, 'n'), "/b.jpg", 12, fields, 0x100, 0xFF0000);
    EXPECT_EQ(t.name.size(), 63u);
    EXPECT_EQ(t.mediaNumber, 9);
    EXPECT_EQ(t.fieldNumber, 3) << "four fields keep three";
    ASSERT_EQ(t.slotList.size(), 9u);
    for (const auto& slot : t.slotList) {
        EXPECT_EQ(slot->edgeType, 0x100);
        ASSERT_EQ(slot->fields.size(), 3u);
        // The three lines take 45 from the height of the frame, and the picture gets the rest.
        EXPECT_EQ(slot->picture.bottom, slot->frame.Height() - 45);
    }
    EXPECT_EQ(t.slotList[0]->fields[2].fieldId, kPropertyDimensions);
}

} // namespace
