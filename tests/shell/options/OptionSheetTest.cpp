/*
 * Drives the modal option sheet, in its general and its import form, by clicks and typed text,
 * then compares the working copy, the global options and option.cfg with the expected outcome.
 * Tables bind a COptions field to its value before the sheet opens and after the edits. The
 * parameterized test seeds the globals from such a table, runs the form's edit function while the
 * sheet is open, presses OK or Cancel and walks the table again. Tables and edit functions
 * therefore have to change together. Two further tests cover the tabs with their help topics and a
 * typed folder, and the bit behind each picture box.
 */
#include "Main/shell/app/HelpTopics.h"
#include "Main/shell/options/OptionPropertySheet.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/controls/TabCtrl.h"
#include "tests/shell/ShellDialogSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One value a page edits: where it shows, what it is before the sheet opens and after the
// test's edits.
struct SBinding
{
    const char* name;
    int page;
    // A pointer to member lets one loop seed and check the same field in both the global options
    // and the sheet's working copy.
    int COptions::*field;
    int before;
    // Expected in the working copy after either button, but in the global options only after OK.
    int after;
};

// The general form: the boxes and radios of every page, the edits with a number and a text.
const SBinding kGeneralBindings[] = {
    {"ShowAllHideItem", 0, &COptions::showAllHideItem, 0, 1},
    {"ShowAllTagIcon", 0, &COptions::showAllTagIcon, 1, 0},
    {"PlaybackContinue", 0, &COptions::playbackContinue, 0, 1},
    {"Playbackfun", 0, &COptions::playbackFun, 1, 0},
    {"AutoSplit", 1, &COptions::autoSplit, 1, 0},
    {"SplitSeconds", 1, &COptions::splitSeconds, 10, 25},
    {"KeepSize", 1, &COptions::keepSize, 0, 1},
    {"Snp_Width", 1, &COptions::snapWidth, 320, 0},  // typed "wide": not a number
    {"Snp_Height", 1, &COptions::snapHeight, 240, 480},
    {"FixType", 2, &COptions::fixType, 2, 1},
};

// The masks follow from the clicks in EditImportForm: pictures start at 0x03, lose BMP (0x01) and
// gain PNG (0x10), which gives 0x12; the audio and video types go from 0x01 to 0x31 because one
// box sets both bits of 0x30.
const SBinding kImportBindings[] = {
    {"MinWidth", 0, &COptions::minWidth, 400, 640},
    {"MinHeight", 0, &COptions::minHeight, 300, 480},
    {"MinVideoWidth", 0, &COptions::minVideoWidth, 160, 176},
    {"MinVideoHeight", 0, &COptions::minVideoHeight, 120, 144},
    {"MinAudioDuration", 0, &COptions::minAudioDuration, 60, 0}, // emptied
    {"SupportImageFileType", 1, &COptions::supportImageFileType, 0x03, 0x13 & ~0x01},
    {"SupportAVFileType", 1, &COptions::supportAvFileType, 0x01, 0x01 | 0x30},
    {"MetaData", 3, &COptions::metaData, 0x05, 0x08},
};

// Writes only the fields named in the table; the other options keep the values they had.
void SetBefore(COptions& options, const SBinding* bindings, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        options.*bindings[i].field = bindings[i].before;
}

// Shows every page of the general form, checks that its controls show the working copy, then edits
// each value as the bindings say.
void EditGeneralForm(COptionPropertySheet& sheet, const std::string& snapshots, const std::string& missing)
{
    ASSERT_TRUE(sheet.SetActivePage(0));
    CWnd* page = sheet.GetPage(0);
    // The four boxes open clear, ticked, clear, ticked, as the before values 0, 1, 0, 1 of page 0
    // ask. One click on each further down turns them into 1, 0, 1, 0.
    EXPECT_FALSE(Checked(page, 1411));
    EXPECT_TRUE(Checked(page, 1412));
    EXPECT_FALSE(Checked(page, 1303));
    EXPECT_TRUE(Checked(page, 1285));
    EXPECT_EQ(page->GetDlgItem(1413)->GetWindowText(), CEnglishDialogScope::Text(11100));
    // The mouse over a box shows its description.
    page->GetDlgItem(1412)->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    DispatchPendingMessages();
    EXPECT_EQ(page->GetDlgItem(1413)->GetWindowText(), CEnglishDialogScope::Text(11101));
    Click(page, 1411);
    Click(page, 1412);
    Click(page, 1303);
    // Read before the last box is clicked, since the description belongs to the box used last.
    EXPECT_EQ(page->GetDlgItem(1413)->GetWindowText(), CEnglishDialogScope::Text(11102)) << "the box clicked";
    Click(page, 1285);

    ASSERT_TRUE(sheet.SetActivePage(1));
    page = sheet.GetPage(1);
    EXPECT_TRUE(Checked(page, 1353));
    EXPECT_FALSE(Checked(page, 1354));
    EXPECT_FALSE(page->GetDlgItem(1229)->IsWindowEnabled()) << "automatic scenes need no interval";
    EXPECT_EQ(static_cast<CDialog*>(page)->GetDlgItemText(1229), "10");
    EXPECT_TRUE(Checked(page, 1280));
    EXPECT_TRUE(page->GetDlgItem(1269)->IsWindowEnabled());
    EXPECT_EQ(static_cast<CDialog*>(page)->GetDlgItemText(1269), "320");
    EXPECT_EQ(static_cast<CDialog*>(page)->GetDlgItemText(1282), "240");
    EXPECT_EQ(static_cast<CDialog*>(page)->GetDlgItemText(1267), snapshots);
    // Leaves automatic scenes, so autoSplit goes from 1 to 0 and the interval edit becomes usable
    // before 25 is typed into it.
    Click(page, 1354);
    EXPECT_TRUE(page->GetDlgItem(1229)->IsWindowEnabled());
    Type(page, 1229, "25");
    Type(page, 1269, "wide");
    Type(page, 1282, "480");
    // Clicked after the sizes are typed, because it disables the width edit. The typed text still
    // counts: "wide" has to end as 0 rather than as the old 320, and the height as 480.
    Click(page, 1270);
    EXPECT_FALSE(page->GetDlgItem(1269)->IsWindowEnabled()) << "the video's own size";
    // This folder is never created, so the caller can check that savePath keeps the old one.
    Type(page, 1267, missing.c_str());

    ASSERT_TRUE(sheet.SetActivePage(2));
    page = sheet.GetPage(2);
    EXPECT_TRUE(Checked(page, 3203));
    // The two are radios of one group: choosing 3202 moves fixType from 2 to 1 and must clear 3203
    // by itself.
    Click(page, 3202);
    EXPECT_FALSE(Checked(page, 3203));

    ASSERT_TRUE(sheet.SetActivePage(3));
    page = sheet.GetPage(3);
    EXPECT_TRUE(Checked(page, 1289)) << "SearchFaceOption 0x01";
    EXPECT_FALSE(Checked(page, 1290)) << "0x02";
    // These clicks change the application options, not COptions, so no binding covers them and the
    // caller checks the result itself.
    Click(page, 1290);
    Click(page, 1284);
}

void EditImportForm(COptionPropertySheet& sheet)
{
    ASSERT_TRUE(sheet.SetActivePage(0));
    CWnd* page = sheet.GetPage(0);
    const std::pair<UINT, const char*> edits[] = {
        {1230, "640"}, {1266, "480"}, {1241, "176"}, {1268, "144"}, {1242, ""}};
    // Runs parallel to edits: entry i is the text that box i shows before it is replaced, so both
    // lists need the same order and length. The last edit is emptied, which has to turn 60 into 0.
    const char* shown[] = {"400", "300", "160", "120", "60"};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        EXPECT_EQ(static_cast<CDialog*>(page)->GetDlgItemText(edits[i].first), shown[i]);
        Type(page, edits[i].first, edits[i].second);
    }

    ASSERT_TRUE(sheet.SetActivePage(1));
    page = sheet.GetPage(1);
    EXPECT_TRUE(Checked(page, 1264)) << "BMP";
    EXPECT_TRUE(Checked(page, 1260)) << "JPEG";
    EXPECT_FALSE(Checked(page, 1250)) << "PNG";
    EXPECT_TRUE(Checked(page, 1248)) << "MPEG";
    EXPECT_FALSE(Checked(page, 1286)) << "WMA with neither audio bit";
    Click(page, 1264); // BMP off
    Click(page, 1250); // PNG on
    Click(page, 1286); // WMA sets both audio bits
    EXPECT_FALSE(Checked(page, 1284)) << "the MP3 box shows the change only when the page opens again";

    ASSERT_TRUE(sheet.SetActivePage(2));
    page = sheet.GetPage(2);
    EXPECT_TRUE(Checked(page, 1407));
    // Takes effect on the application options at once, without waiting for OK; the caller expects
    // 1 there even after Cancel.
    Click(page, 1406);

    ASSERT_TRUE(sheet.SetActivePage(3));
    page = sheet.GetPage(3);
    EXPECT_TRUE(Checked(page, 1246));
    EXPECT_FALSE(Checked(page, 1355));
    EXPECT_TRUE(Checked(page, 1244));
    EXPECT_FALSE(Checked(page, 1245));
    // The start value 0x05 ticks 1246 and 1244, and one click clears each. Three clicks leave 1245
    // set and two leave 1355 clear again, so only 0x08 remains. The repeated clicks show that a
    // box toggles its bit and does not merely set it.
    Click(page, 1246);
    Click(page, 1244);
    Click(page, 1245);
    Click(page, 1245);
    Click(page, 1245);
    Click(page, 1355);
    Click(page, 1355);
}

struct SFormCase
{
    const char* name;
    COptionPropertySheet::eForm form;
    const SBinding* bindings;
    // Carried along because the table is held as a plain pointer, which has lost its length.
    std::size_t count;
    bool ok;
};

// Test names show the case's name, not the structure's bytes.
inline void PrintTo(const SFormCase& c, std::ostream* out) { *out << c.name; }

class OptionSheetForms : public ::testing::TestWithParam<SFormCase>
{
};

} // namespace

// Every page's controls show the working copy and edit it; OK hands every edited value to the
// global options and option.cfg, Cancel leaves both as they were. The category page's bits of the
// application options follow the same rule; the face-detection page changes them at once, so
// Cancel keeps its change.
TEST_P(OptionSheetForms, PagesEditTheWorkingCopy)
{
    const SFormCase& c = GetParam();
    CShellRun run;
    COptions& global = *run.options;
    // Done before the sheet is built, so that its controls open on these values.
    SetBefore(global, c.bindings, c.count);
    const std::string snapshots = run.home.Path("Snapshots");
    std::filesystem::create_directories(snapshots);
    global.savePath = snapshots;
    run.appOptions->searchFaceOption = 0x01;
    run.appOptions->detectFaceWhileImport = 0;
    const std::string optionFile = global.FilePath();
    // Without this, the later check that only OK writes the file would prove nothing.
    ASSERT_FALSE(PathExists(optionFile.c_str()));
    const std::string typedFolder = run.home.Path("typed");

    const std::string caption = CEnglishDialogScope::Text(c.form ? 11104 : 11105);
    COptionPropertySheet sheet(caption.c_str(), nullptr, 0, c.form);
    // The second function works on the sheet while DoModal runs, and its button press ends the
    // modal loop. A failed ASSERT inside an edit function leaves only that function, so the press
    // still follows.
    const int result = RunDriven([&] { return sheet.DoModal(); }, [&] {
        EXPECT_EQ(sheet.GetWindowText(), c.form ? "Import Options" : "Options");
        if (c.form == COptionPropertySheet::eFormGeneral) {
            std::filesystem::create_directories(typedFolder);
            EditGeneralForm(sheet, snapshots, run.home.Path("not-there"));
        } else {
            EditImportForm(sheet);
        }
        // At this point all edits are made but not confirmed, so the globals must still hold every
        // before value.
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(global.*c.bindings[i].field, c.bindings[i].before) << c.bindings[i].name << ": global before OK";
        sheet.PressButton(c.ok ? PSBTN_OK : PSBTN_CANCEL);
    });
    ASSERT_EQ(result, c.ok ? IDOK : IDCANCEL);
    if (c.ok)
        sheet.ApplyOptions(nullptr, nullptr);

    for (std::size_t i = 0; i < c.count; ++i) {
        const SBinding& b = c.bindings[i];
        // The working copy keeps the edits even after Cancel; what the button decides is whether
        // they reach the globals.
        EXPECT_EQ(sheet.WorkingCopy().*b.field, b.after) << b.name << " in the working copy";
        EXPECT_EQ(global.*b.field, c.ok ? b.after : b.before) << b.name;
    }
    EXPECT_EQ(global.savePath, snapshots) << "a typed folder that does not exist is ignored";
    EXPECT_EQ(PathExists(optionFile.c_str()), c.ok) << "option.cfg is written by OK only";
    if (c.ok) {
        const auto written = ReadWithConfigParser(optionFile);
        EXPECT_FALSE(written.count("!error"));
        EXPECT_FALSE(written.empty());
    }
    if (c.form == COptionPropertySheet::eFormGeneral) {
        // After OK the start bit 0x01 is joined by 0x02 and 0x40 from the two clicks, 0x43 in all.
        EXPECT_EQ(run.appOptions->searchFaceOption, c.ok ? 0x01 | 0x02 | 0x40 : 0x01) << "OK takes the categories";
    } else {
        EXPECT_EQ(run.appOptions->detectFaceWhileImport, 1) << "changed at once, whatever the end";
    }
}

// Each form runs once with OK and once with Cancel. The last argument builds the test names, which
// must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Forms, OptionSheetForms,
    ::testing::Values(SFormCase{"GeneralOk", COptionPropertySheet::eFormGeneral, kGeneralBindings, std::size(kGeneralBindings), true},
                      SFormCase{"GeneralCancel", COptionPropertySheet::eFormGeneral, kGeneralBindings,
                                std::size(kGeneralBindings), false},
                      SFormCase{"ImportOk", COptionPropertySheet::eFormImport, kImportBindings, std::size(kImportBindings), true},
                      SFormCase{"ImportCancel", COptionPropertySheet::eFormImport, kImportBindings,
                                std::size(kImportBindings), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The tabs switch pages; Help opens the topic of the active page (page 0 of the import form has
// the general page's topic); a typed snapshot folder that exists is taken.
TEST(OptionSheet, TabsHelpAndTypedFolder)
{
    CShellRun run;
    // Static, so that the handler can reach it without a capture; cleared because it outlives a
    // single run of the test.
    static std::vector<int> topics;
    topics.clear();
    const HelpTopicHandler before = SetHelpTopicHandler([](int topic) { topics.push_back(topic); });
    const std::string typed = run.home.Path("typed");
    std::filesystem::create_directories(typed);
    for (auto form : {COptionPropertySheet::eFormImport, COptionPropertySheet::eFormGeneral}) {
        COptionPropertySheet sheet("Options", nullptr, 0, form);
        RunDriven([&] { return sheet.DoModal(); }, [&] {
            CTabCtrl* tabs = sheet.GetTabControl();
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->GetItemCount(), 4);
            // Asks for help on page 0, which is active when the sheet opens. The loop can then
            // start at 1, where a previous page exists to be found hidden.
            sheet.PressButton(PSBTN_HELP);
            for (int i = 1; i < 4; ++i) {
                ASSERT_TRUE(sheet.SetActivePage(i));
                EXPECT_EQ(tabs->GetCurSel(), i);
                EXPECT_TRUE(sheet.GetPage(i)->IsWindowVisible());
                EXPECT_FALSE(sheet.GetPage(i - 1)->IsWindowVisible());
                sheet.PressButton(PSBTN_HELP);
            }
            if (form == COptionPropertySheet::eFormGeneral) {
                ASSERT_TRUE(sheet.SetActivePage(1));
                Type(sheet.GetPage(1), 1267, typed.c_str());
            }
            sheet.PressButton(PSBTN_OK);
        });
        if (form == COptionPropertySheet::eFormGeneral) {
            EXPECT_EQ(sheet.WorkingCopy().savePath, typed);
        }
    }
    // Puts the earlier handler back, so that later help requests are no longer recorded here.
    SetHelpTopicHandler(before);
    // Four help requests per form, for pages 0 to 3 in order, and both forms give the same four
    // topics.
    EXPECT_EQ(topics, (std::vector<int>{4418, 4419, 4405, 4409, 4418, 4419, 4405, 4409}));
}

// Each picture box of the file type page shows and sets its own format's bit and no other: shown
// with only that bit set, only that box is ticked, and clicking it clears exactly that bit.
TEST(OptionSheet, EachPictureBoxHasItsOwnBit)
{
    CShellRun run;
    const std::pair<UINT, int> boxes[] = {{1264, 0x01}, {1260, 0x02}, {1263, 0x04}, {1262, 0x08},
                                          {1250, 0x10}, {1414, 0x40}, {1415, 0x80}};
    for (const auto& [box, bit] : boxes) {
        SCOPED_TRACE(box);
        // No box in the list owns 0x20, so it shows whether a click disturbs other bits. For box
        // 1250 the value starts as 0x10 | 0x20 = 0x30 and must end as 0x20.
        run.options->supportImageFileType = bit | 0x20;
        COptionPropertySheet sheet("Options", nullptr, 0, COptionPropertySheet::eFormImport);
        RunDriven([&] { return sheet.DoModal(); }, [&] {
            ASSERT_TRUE(sheet.SetActivePage(1));
            CWnd* page = sheet.GetPage(1);
            for (const auto& [other, otherBit] : boxes)
                EXPECT_EQ(Checked(page, other), other == box) << other;
            Click(page, box);
            sheet.PressButton(PSBTN_OK);
        });
        EXPECT_EQ(sheet.WorkingCopy().supportImageFileType, 0x20);
    }
}
