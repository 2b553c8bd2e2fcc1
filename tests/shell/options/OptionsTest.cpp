/*
 * Exercises the two settings stores, CAppOptions for [UIConfig] in Main.cfg and COptions mainly
 * for option.cfg, from defaults through saving to reading back. CAppOptions loads in its
 * constructor, while COptions loads only when Read is handed a library. Saved values are checked
 * from two sides: the file as configparser sees it, and a second store that can know the values
 * only from disk. Two fakes stand in for the library and the views and record what the stores push
 * to them. Every test opens with its own CPrivateHome, so the settings files of one test don't
 * reach another.
 */
#include "Main/core/io/IniFunctions.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Ties an ini key to the CAppOptions member that holds it. The pointer to member lets one loop
// reach every setting as options.*key.field, so a new saved int needs only a new row.
struct SAppKey
{
    const char* key;
    int CAppOptions::*field;
    int defaultValue;
    // Must differ from defaultValue: a key that Save or the load forgets then comes back as its
    // default and fails the read-back test.
    int otherValue;
};

// Every saved [UIConfig] key but the window size (which defaults to the screen) and FirstLaunch.
const SAppKey kAppKeys[] = {
    {"TagEditH", &CAppOptions::tagEditHeight, 175, 210},
    {"MenuOn", &CAppOptions::menuOn, 1, 0},
    {"InfoWnd", &CAppOptions::infoWindow, 1, 0},
    {"ShowTagTips", &CAppOptions::showTagTips, 1, 0},
    {"ShowAutoTag2", &CAppOptions::askBeforeIndexing, 1, 0},
    {"InfoViewMode", &CAppOptions::infoViewMode, 1, 3},
    {"OpenStoryBoard", &CAppOptions::openStoryBoard, 0, 1},
    {"ShowAllTagIcon", &CAppOptions::showAllTagIcon, 1, 0},
    {"OffLineProxySize", &CAppOptions::offlineProxySize, 3, 5},
    {"CopyProxy", &CAppOptions::copyProxy, 1, 0},
    {"SendEmailOption", &CAppOptions::sendEmailOption, 2, 1},
    {"SendEmailQuality", &CAppOptions::sendEmailQuality, 80, 65},
    {"SearchFaceOption", &CAppOptions::searchFaceOption, 127, 5},
    {"DetectFaceWhileImport", &CAppOptions::detectFaceWhileImport, 0, 1},
    {"ShowAllHideItem", &CAppOptions::showAllHideItem, 0, 1},
    {"ShowHideShowAgain", &CAppOptions::showHideShowAgain, 1, 0},
    {"FixIndex", &CAppOptions::fixIndex, 0, 4},
    {"CropSize", &CAppOptions::cropSize, 0, 2},
    {"UsedCDLabel", &CAppOptions::usedCdLabel, 0, 1},
    {"CalendarType", &CAppOptions::calendarType, 0, 1},
    {"SearchType", &CAppOptions::searchType, 0, 1},
};

// Keeps the last value handed to each setter. The fields start at -99, a value no test passes in,
// so a setter that was never called can be told from one called with 0 or -1.
class CFakeOptionsLibrary : public IOptionsLibrary
{
public:
    explicit CFakeOptionsLibrary(int slots) : slots(slots) {}
    // A negative count plays a library without a tag table, for which Read returns 0. A count of 0
    // is still a table: Read returns 1 and loads the other settings.
    int TagFieldSlotCount() const override { return slots; }
    void SetMetaDataOptions(int mask) override { metaData = mask; }
    void SetImportLimits(int w, int h, int audio, int vw, int vh) override
    {
        limits[0] = w;
        limits[1] = h;
        limits[2] = audio;
        limits[3] = vw;
        limits[4] = vh;
    }
    void SetShowHiddenItems(int show) override { showHidden = show; }

    int slots;
    int metaData = -99;
    // In the order of the SetImportLimits arguments: image width and height, audio duration, video
    // width and height. Index 3 is therefore the video width.
    int limits[5] = {-99, -99, -99, -99, -99};
    int showHidden = -99;
};

class CFakeOptionsViews : public IOptionsViews
{
public:
    void ReloadFieldIconOption() override { ++iconReloads; }
    void RefreshViews(int code) override { refreshCodes += std::to_string(code); }
    int iconReloads = 0;
    // Codes are appended as text, so one string shows both the codes and the number of calls: "0"
    // is a single call with code 0, "00" would be two.
    std::string refreshCodes;
};

} // namespace

// A start without Main.cfg gives every key's default and a screen-sized window; the saved file
// (as configparser reads it) holds every key with Version 1500, FirstLaunch 0 and no CompanySite.
TEST(AppOptions, DefaultsAndTheSavedFile)
{
    CPrivateHome home;
    CAppOptions options;
    // With no file the version stays 0 until Save, which puts 1500 in its place. A version read
    // from a file as 7 survives Save, as the next test shows.
    EXPECT_EQ(options.version, 0);
    EXPECT_EQ(options.firstLaunch, 1);
    EXPECT_EQ(options.companySite, "");
    for (const SAppKey& key : kAppKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(options.*key.field, key.defaultValue);
    }
    EXPECT_EQ(options.mainWndWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(options.mainWndHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(options.mainWndWidth, 0);

    options.Save();
    EXPECT_EQ(options.version, 1500);
    auto saved = ReadWithConfigParser(theApp.MainCfgPath());
    ASSERT_EQ(saved.count("!error"), 0u);
    EXPECT_EQ(saved["UIConfig.Version"], "1500");
    EXPECT_EQ(saved["UIConfig.FirstLaunch"], "0");
    // Uses count because indexing a map with a missing key adds that key, which would also raise
    // the size compared below.
    EXPECT_EQ(saved.count("UIConfig.CompanySite"), 0u);
    EXPECT_EQ(saved["UIConfig.MainWndWidth"], std::to_string(options.mainWndWidth));
    for (const SAppKey& key : kAppKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(saved[std::string("UIConfig.") + key.key], std::to_string(key.defaultValue));
    }
    EXPECT_EQ(saved["UIConfig.FieldIcons"], "");
    // The five keys outside the table are Version, FirstLaunch, MainWndWidth, MainWndHeight and
    // FieldIcons, so 21 rows give 26 entries. A newly saved key has to be added to the table or to
    // this number.
    EXPECT_EQ(saved.size(), std::size(kAppKeys) + 5);

    CAppOptions again;
    EXPECT_EQ(again.firstLaunch, 0);
    EXPECT_EQ(again.version, 1500);
}

// Every key written reads back as written; a stored version other than 0 is kept; FirstLaunch is
// saved as 0 even while the run holds 1.
TEST(AppOptions, WriteAndReadBack)
{
    CPrivateHome home;
    {
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the cache is flushed. Without the flush the ini functions could still answer
        // from what they held before this direct write.
        std::ofstream(theApp.MainCfgPath()) << "[UIConfig]\nVersion=7\nCompanySite=http://example.org/\n";
        FlushProfileCache();
        CAppOptions options;
        EXPECT_EQ(options.version, 7);
        EXPECT_EQ(options.companySite, "http://example.org/");
        for (const SAppKey& key : kAppKeys)
            options.*key.field = key.otherValue;
        options.mainWndWidth = 1000;
        options.mainWndHeight = 700;
        options.firstLaunch = 1;
        options.fieldIcons = "4:2,23:0";
        options.Save();
    }
    // The store that wrote the file is already destroyed, so these values can come only from disk.
    CAppOptions read;
    for (const SAppKey& key : kAppKeys) {
        SCOPED_TRACE(key.key);
        EXPECT_EQ(read.*key.field, key.otherValue);
    }
    EXPECT_EQ(read.version, 7);
    EXPECT_EQ(read.firstLaunch, 0);
    EXPECT_EQ(read.mainWndWidth, 1000);
    EXPECT_EQ(read.mainWndHeight, 700);
    EXPECT_EQ(read.fieldIcons, "4:2,23:0");
    auto saved = ReadWithConfigParser(theApp.MainCfgPath());
    EXPECT_EQ(saved["UIConfig.CompanySite"], "http://example.org/");
    EXPECT_EQ(saved["UIConfig.Version"], "7");
}

// Flags read any non-zero value as 1 and write it as "1"; a window size with one side 0 takes the
// screen for both.
TEST(AppOptions, FlagsAndHalfAWindowSize)
{
    CPrivateHome home;
    std::ofstream(theApp.MainCfgPath()) << "[UIConfig]\nShowAutoTag2=5\nMainWndWidth=800\nMainWndHeight=0\n";
    FlushProfileCache();
    CAppOptions options;
    EXPECT_EQ(options.askBeforeIndexing, 1);
    // The usable 800 is dropped together with the 0, so the window never mixes a saved side with a
    // screen side.
    EXPECT_EQ(options.mainWndWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(options.mainWndHeight, GetSystemMetrics(SM_CYSCREEN));
    options.Save();
    EXPECT_EQ(ReadWithConfigParser(theApp.MainCfgPath())["UIConfig.ShowAutoTag2"], "1");
}

// Without option.cfg every value is its default, the import limits and metadata mask reach the
// library, the prompts show, and the folders are the XDG ones.
TEST(Options, DefaultsReachTheLibrary)
{
    CPrivateHome home;
    COptions options;
    EXPECT_EQ(options.FilePath(), home.Path() + "/config/Dravisk/option.cfg");
    // The constructor's 2 is not the default for a missing key: after Read the same field is 0.
    // The pair shows that Read assigns the field even when there is no file.
    EXPECT_EQ(options.fixType, 2);
    CFakeOptionsLibrary library(4);
    ASSERT_EQ(options.Read(&library), 1);

    EXPECT_EQ(options.firstImageAsIcon, 1);
    EXPECT_EQ(options.supportImageFileType, -1);
    EXPECT_EQ(options.supportAvFileType, -1);
    EXPECT_EQ(options.metaData, 12);
    EXPECT_EQ(options.autoSplit, 1);
    EXPECT_EQ(options.splitSeconds, 10);
    EXPECT_EQ(options.playbackFun, 0);
    EXPECT_EQ(options.playbackContinue, 0);
    EXPECT_EQ(options.keepSize, 1);
    EXPECT_EQ(options.snapWidth, 320);
    EXPECT_EQ(options.snapHeight, 240);
    EXPECT_EQ(options.snapDlgShow, 1);
    EXPECT_EQ(options.importEndPromptShown, 1);
    EXPECT_EQ(options.backupThumbnail, 1);
    EXPECT_EQ(options.overwriteFile, 1);
    EXPECT_EQ(options.fixType, 0);
    EXPECT_EQ(options.fixPromptShown, 1);
    EXPECT_EQ(options.captionPromptShown, 1);
    EXPECT_EQ(options.fileNameChange, 0);
    EXPECT_EQ(options.defaultPath, home.Path() + "/data/Dravisk");
    // Snapshots go to "Snapshots" in the pictures folder, which is the home folder when no
    // user-dirs.dirs names one.
    EXPECT_EQ(options.savePath, home.Path() + "/Snapshots");
    EXPECT_TRUE(options.FieldFormats().empty());

    EXPECT_EQ(library.metaData, 12);
    // Same order as the fake's limits: images 400 by 300, audio 60, video 160 by 120.
    const int limits[5] = {400, 300, 60, 160, 120};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(library.limits[i], limits[i]) << i;
}

// Reading waits for the tag table: without one nothing is read and the library gets nothing.
TEST(Options, NothingReadWithoutATagTable)
{
    CPrivateHome home;
    COptions options;
    CFakeOptionsLibrary library(-1);
    EXPECT_EQ(options.Read(&library), 0);
    EXPECT_EQ(options.Read(nullptr), 0);
    // 0 is the constructor's value. Had Read gone on without a file, this would be 12, the default
    // mask.
    EXPECT_EQ(options.metaData, 0);
    EXPECT_EQ(library.metaData, -99);
}

// What Write stores reads back into a fresh store; field formats of 0 or less are not loaded; the
// two show flags that belong to their dialogs are never written; the files parse with configparser.
TEST(Options, WriteAndReadBack)
{
    CPrivateHome home;
    COptions written;
    // The values set from here on differ from the defaults that Read gives without a file, so a
    // setting that Write leaves out can't pass by chance.
    written.firstImageAsIcon = 0;
    written.supportImageFileType = 0x13;
    written.supportAvFileType = 0x30;
    written.metaData = 3;
    written.minWidth = 640;
    written.minHeight = 480;
    written.minVideoWidth = 320;
    written.minVideoHeight = 200;
    written.minAudioDuration = 12;
    written.autoSplit = 0;
    written.splitSeconds = 25;
    written.playbackFun = 1;
    written.playbackContinue = 1;
    written.savePath = home.Path() + "/Snap Shots";
    written.keepSize = 0;
    written.snapWidth = 800;
    written.snapHeight = 450;
    written.defaultPath = home.Path() + "/Library With Blanks";
    written.backupThumbnail = 0;
    written.overwriteFile = 0;
    written.fixType = 1;
    written.fixPromptShown = 0;
    written.fileNameChange = 1;
    written.captionPromptShown = 0;
    // These two are set to 0 only to show that Write leaves them out: the fresh store below reads
    // them as 1, their default.
    written.snapDlgShow = 0;
    written.importEndPromptShown = 0;
    written.SetFieldFormat(0, 3);
    // Field 2 is set twice and the later format replaces the earlier one, so the file holds 4 and
    // not 5.
    written.SetFieldFormat(2, 5);
    written.SetFieldFormat(2, 4);
    written.Write();

    auto file = ReadWithConfigParser(written.FilePath());
    ASSERT_EQ(file.count("!error"), 0u);
    EXPECT_EQ(file.count("SnapShot.SnapDlgShow"), 0u);
    EXPECT_EQ(file.count("ImportEnd.DlgAgainShow"), 0u);
    EXPECT_EQ(file["NodeDisplay.Field2"], "4");
    EXPECT_EQ(file["Database.DefaultPath"], home.Path() + "/Library With Blanks");
    auto mainCfg = ReadWithConfigParser(theApp.MainCfgPath());
    // Write also stores the fix and caption answers in Main.cfg. The fix prompt is stored
    // inverted: fixPromptShown 0 becomes FixTypeDialogClose 1. The caption prompt is stored
    // straight: captionPromptShown 0 becomes ShowAgain 0. Mixing up the two senses would bring
    // back a prompt the user had turned off.
    EXPECT_EQ(mainCfg["FixTypeSelect.FixTypeDialogClose"], "1");
    EXPECT_EQ(mainCfg["FixTypeSelect.FixType"], "1");
    EXPECT_EQ(mainCfg["CaptionToFileName.FileNameChange"], "1");
    EXPECT_EQ(mainCfg["CaptionToFileName.ShowAgain"], "0");

    // A format of 0 or below in the file is not a format.
    WriteIniInt(written.FilePath().c_str(), "NodeDisplay", "Field1", 0);
    WriteIniInt(written.FilePath().c_str(), "NodeDisplay", "Field3", -2);
    COptions read;
    CFakeOptionsLibrary library(4);
    ASSERT_EQ(read.Read(&library), 1);
    EXPECT_EQ(read.firstImageAsIcon, 0);
    EXPECT_EQ(read.supportImageFileType, 0x13);
    EXPECT_EQ(read.supportAvFileType, 0x30);
    EXPECT_EQ(read.metaData, 3);
    EXPECT_EQ(read.minWidth, 640);
    EXPECT_EQ(read.minHeight, 480);
    EXPECT_EQ(read.minVideoWidth, 320);
    EXPECT_EQ(read.minVideoHeight, 200);
    EXPECT_EQ(read.minAudioDuration, 12);
    EXPECT_EQ(read.autoSplit, 0);
    EXPECT_EQ(read.splitSeconds, 25);
    EXPECT_EQ(read.playbackFun, 1);
    EXPECT_EQ(read.playbackContinue, 1);
    EXPECT_EQ(read.savePath, home.Path() + "/Snap Shots");
    EXPECT_EQ(read.keepSize, 0);
    EXPECT_EQ(read.snapWidth, 800);
    EXPECT_EQ(read.snapHeight, 450);
    EXPECT_EQ(read.defaultPath, home.Path() + "/Library With Blanks");
    EXPECT_EQ(read.backupThumbnail, 0);
    EXPECT_EQ(read.overwriteFile, 0);
    EXPECT_EQ(read.fixType, 1);
    EXPECT_EQ(read.fixPromptShown, 0);
    EXPECT_EQ(read.fileNameChange, 1);
    EXPECT_EQ(read.captionPromptShown, 0);
    EXPECT_EQ(read.snapDlgShow, 1);
    EXPECT_EQ(read.importEndPromptShown, 1);
    EXPECT_EQ(read.GetFieldFormat(0), 3);
    // 0 is the answer for a field without a format, so a stored 0 and a missing entry look the
    // same to callers.
    EXPECT_EQ(read.GetFieldFormat(1), 0);
    EXPECT_EQ(read.GetFieldFormat(2), 4);
    // Only fields 0 and 2 are left; the 0 of Field1 and the -2 of Field3 made no entries.
    EXPECT_EQ(read.FieldFormats().size(), 2u);
    // The video width from the file reaches the library, not the default 160.
    EXPECT_EQ(library.limits[3], 320);
}

// Resetting the prompts shows every one of them again, in the files and in the stores.
TEST(Options, ResetDialogFlags)
{
    CPrivateHome home;
    CAppOptions appOptions;
    COptions options;
    // ResetDialogFlags finds the [UIConfig] store through this pointer. It points to a local, so
    // it is set back to null straight after the call.
    theApp.appOptions = &appOptions;
    appOptions.showHideShowAgain = 0;
    appOptions.askBeforeIndexing = 0;
    // Fix type 1 with its prompt turned off; the next call does the same for the caption rename,
    // with the answer first and the show flag second.
    options.SaveFixTypeChoice(1, 0);
    options.SaveCaptionRenameChoice({1, 0});
    // Written straight to the file, since Write never stores these two flags.
    WriteIniBool(options.FilePath().c_str(), "SnapShot", "SnapDlgShow", 0);
    WriteIniBool(options.FilePath().c_str(), "ImportEnd", "DlgAgainShow", 0);

    options.ResetDialogFlags();
    theApp.appOptions = nullptr;
    EXPECT_EQ(appOptions.showHideShowAgain, 1);
    EXPECT_EQ(appOptions.askBeforeIndexing, 1);
    EXPECT_EQ(options.fixPromptShown, 1);
    EXPECT_EQ(options.captionPromptShown, 1);
    COptions read;
    CFakeOptionsLibrary library(0);
    ASSERT_EQ(read.Read(&library), 1);
    EXPECT_EQ(read.fixPromptShown, 1);
    // Only the prompts are reset. The answers remembered with them, fix type 1 and file name
    // change 1, stay as the user chose.
    EXPECT_EQ(read.fixType, 1);
    EXPECT_EQ(read.captionPromptShown, 1);
    EXPECT_EQ(read.fileNameChange, 1);
    EXPECT_EQ(read.snapDlgShow, 1);
    EXPECT_EQ(read.importEndPromptShown, 1);
}

// The caption-to-file-name prompt reads and saves its two answers through the store.
TEST(Options, CaptionRenameChoiceThroughTheInterface)
{
    CPrivateHome home;
    COptions options;
    // Calls go through the interface the prompt uses, while the object behind it is the ordinary
    // store. Saving writes Main.cfg at once, with no call to Write.
    ICaptionRenameOptions& prompt = options;
    prompt.SaveCaptionRenameChoice({1, 0});
    EXPECT_EQ(prompt.CaptionRenameChoice().fileNameChange, 1);
    EXPECT_EQ(prompt.CaptionRenameChoice().showAgain, 0);
    auto mainCfg = ReadWithConfigParser(theApp.MainCfgPath());
    EXPECT_EQ(mainCfg["CaptionToFileName.FileNameChange"], "1");
    EXPECT_EQ(mainCfg["CaptionToFileName.ShowAgain"], "0");
}

// A copy takes every value but the two dialog show flags and the file path; applying a working
// copy writes it, mirrors the two [UIConfig] values, and tells the library and the views only
// about what changed.
TEST(Options, CopyAndApply)
{
    CPrivateHome home;
    CAppOptions appOptions;
    // The constructor argument is the folder that holds this store's option.cfg, so the three
    // stores here don't share a file.
    COptions global(home.Path() + "/global");
    COptions working(home.Path() + "/working");
    // The global flags are 0 and the working ones 1, so a copy that took them along would show in
    // the global store.
    global.snapDlgShow = 0;
    global.importEndPromptShown = 0;
    working.snapDlgShow = 1;
    working.importEndPromptShown = 1;
    working.minWidth = 1234;
    working.minVideoWidth = 99;
    working.metaData = 1;
    working.showAllHideItem = 1;
    working.showAllTagIcon = 0;
    working.SetFieldFormat(7, 2);

    COptions copy(home.Path() + "/copy");
    copy.CopyFrom(working);
    EXPECT_EQ(copy.minWidth, 1234);
    EXPECT_EQ(copy.GetFieldFormat(7), 2);
    EXPECT_EQ(copy.FilePath(), home.Path() + "/copy/option.cfg");

    theApp.appOptions = &appOptions;
    // ApplyOptions takes its targets from theApp: the working copy goes into this store, and the
    // two mirrored values into appOptions. Both pointers must be set before the call and cleared
    // before the locals go.
    theApp.options = &global;
    CFakeOptionsLibrary library(0);
    CFakeOptionsViews views;
    ApplyOptions(working, &library, &views);
    EXPECT_EQ(global.minWidth, 1234);
    EXPECT_EQ(global.snapDlgShow, 0);
    EXPECT_EQ(global.importEndPromptShown, 0);
    EXPECT_EQ(global.FilePath(), home.Path() + "/global/option.cfg");
    EXPECT_EQ(appOptions.showAllHideItem, 1);
    EXPECT_EQ(library.showHidden, 1);
    EXPECT_EQ(library.metaData, 1);
    EXPECT_EQ(library.limits[0], 1234);
    EXPECT_EQ(library.limits[3], 99);
    // The working copy turns the icons off here, from the default 1 to 0, and no reload is
    // counted. Turning them on again in the second apply counts one.
    EXPECT_EQ(views.iconReloads, 0);
    EXPECT_EQ(views.refreshCodes, "0");
    // The values are written to the global store's own file, as its path was not copied from the
    // working one.
    EXPECT_EQ(ReadWithConfigParser(global.FilePath())["FileType.MinWidth"], "1234");

    // Nothing changed this time but the icons.
    library.showHidden = -99;
    working.showAllTagIcon = 1;
    ApplyOptions(working, &library, &views);
    // showAllHideItem is 1 on both sides by now, so the library is not told again and the -99 put
    // back above stays.
    EXPECT_EQ(library.showHidden, -99);
    EXPECT_EQ(views.iconReloads, 1);
    EXPECT_EQ(appOptions.showAllTagIcon, 1);
    theApp.appOptions = nullptr;
    theApp.options = nullptr;
}
