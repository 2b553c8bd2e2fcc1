/*
 * Checks how project settings are read from and written to an INI-style file with a [ProjSetting]
 * section. The tests work in a fresh temporary folder, load through CStoryProjectSettings, and
 * compare its public fields with expected values. Two of them also save, then look at the raw text
 * with GetPrivateProfileString before loading into a second object, so that writer and reader are
 * checked separately. The profile cache is flushed between putting a file in place and reading it
 * back.
 */
#include "Main/sequence/model/project/StoryProjectSettings.h"
#include "Platform/base/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

struct SDurationCase
{
    const char* name;
    const char* file; // null: no file
    // Expected values in milliseconds after the load; a key absent from the file leaves its
    // default, subject to the same raising.
    int image, transition, title;
};

TEST(StoryProjectSettings, DurationsReadWithTheirLimits)
{
    // The transition is limited first, then picture and title are raised to at least twice the
    // transition plus a margin: 1000 ms from a 1000 ms transition up, 40 ms below that. So 999
    // gives 2 * 999 + 40 = 2038, while 1000 gives 2 * 1000 + 1000 = 3000. The raise may pass the
    // 600000 limit: 2 * 300000 + 1000 = 601000.
    const SDurationCase cases[] = {
        {"absent file", nullptr, 7000, 3000, 7000},
        {"picture raised to two transitions and a second", "TransDuration=3000\nImgDuration=5000\n", 7000, 3000, 7000},
        {"short transition adds 40 ms", "TransDuration=500\nImgDuration=120\nTextClipDuration=120\n", 1040, 500,
         1040},
        {"negative counts as above the top", "ImgDuration=-5\n", 600000, 3000, 7000},
        {"longest transition raises past the clip limit", "TransDuration=-1\n", 601000, 300000, 601000},
        {"below the bottom", "ImgDuration=1\nTransDuration=1\nTextClipDuration=1\n", 120, 40, 120},
        {"999 ms transition", "TransDuration=999\nImgDuration=2000\n", 2038, 999, 7000},
        {"1000 ms transition", "TransDuration=1000\nImgDuration=2000\n", 3000, 1000, 7000},
    };
    for (const SDurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        std::string path = folder.Path("SBProjSetting.cfg");
        if (c.file)
            folder.Put("SBProjSetting.cfg", std::string("[ProjSetting]\n") + c.file);
        FlushProfileCache();
        CStoryProjectSettings settings(path.c_str());
        // The load reports 1 for the absent file too, so the return value does not tell defaults
        // from stored settings.
        EXPECT_EQ(settings.LoadProjectSettings(), 1);
        EXPECT_EQ(settings.ImgDuration, c.image);
        EXPECT_EQ(settings.TransDuration, c.transition);
        EXPECT_EQ(settings.TextClipDuration, c.title);
    }
}

TEST(StoryProjectSettings, AbsentFileGivesADvdNtscProject)
{
    CTempFolder folder;
    CStoryProjectSettings settings(folder.Path("none.cfg").c_str());
    // The constructor already sets a player size; the load below replaces it with a different
    // default, even without a file.
    EXPECT_EQ(settings.PlayerWidth, 320);
    EXPECT_EQ(settings.PlayerHeight, 240);
    settings.LoadProjectSettings();
    EXPECT_EQ(settings.Type, eMpegPresetDvd);
    EXPECT_EQ(settings.TVFormat, eTvNtsc);
    EXPECT_EQ(settings.Width, 720);
    EXPECT_EQ(settings.Height, 480);
    EXPECT_EQ(settings.FieldID, 8);
    EXPECT_EQ(settings.PlayerWidth, 465);
    EXPECT_EQ(settings.PlayerHeight, 368);
}

TEST(StoryProjectSettings, FormatOutOfRangeFallsBack)
{
    // Disc type and TV system fall back separately, each keeping the other and the size. Width and
    // height fall back as a pair: a width of 0 also discards the valid height 288. The replacement
    // is 720 by 480 even when the TV system is PAL.
    struct SCase
    {
        const char* file;
        eMpegPreset type;
        eTvSystem tv;
        int width, height;
    } cases[] = {
        {"Type=3\nTVFormat=2\nWidth=352\nHeight=288\n", eMpegPresetSvcd, eTvPal, 352, 288},
        {"Type=0\nTVFormat=3\nWidth=352\nHeight=288\n", eMpegPresetDvd, eTvNtsc, 352, 288},
        {"Type=4\nTVFormat=-1\nWidth=0\nHeight=288\n", eMpegPresetDvd, eTvNtsc, 720, 480},
        {"Type=2\nTVFormat=2\nWidth=100000\nHeight=100000\n", eMpegPresetVcd, eTvPal, 720, 480},
        {"Type=2\nTVFormat=2\nWidth=480\nHeight=-576\n", eMpegPresetVcd, eTvPal, 720, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CTempFolder folder;
        const std::string path = folder.Put("SBProjSetting.cfg", std::string("[ProjSetting]\n") + c.file);
        FlushProfileCache();
        CStoryProjectSettings settings(path.c_str());
        settings.LoadProjectSettings();
        EXPECT_EQ(settings.Type, c.type);
        EXPECT_EQ(settings.TVFormat, c.tv);
        EXPECT_EQ(settings.Width, c.width);
        EXPECT_EQ(settings.Height, c.height);
    }
}

// The file counts the discs and TV systems its own way (1 DVD, 2 VCD, 3 SVCD; 1 NTSC, 2 PAL), which
// files written before keep: every pair is written with those numbers and read back unchanged.
TEST(StoryProjectSettings, DiscAndTvSystemKeepTheFilesNumbers)
{
    const struct
    {
        eMpegPreset disc;
        eTvSystem tv;
        const char* type;
        const char* tvFormat;
    } cases[] = {
        {eMpegPresetDvd, eTvNtsc, "1", "1"}, {eMpegPresetDvd, eTvPal, "1", "2"},  {eMpegPresetVcd, eTvNtsc, "2", "1"},
        {eMpegPresetVcd, eTvPal, "2", "2"},  {eMpegPresetSvcd, eTvNtsc, "3", "1"}, {eMpegPresetSvcd, eTvPal, "3", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.tvFormat);
        CTempFolder folder;
        const std::string path = folder.Path("SBProjSetting.cfg");
        CStoryProjectSettings settings(path.c_str());
        // Nothing exists at this path yet, so this load gives the fields not set below their
        // defaults before the save.
        settings.LoadProjectSettings();
        settings.Type = c.disc;
        settings.TVFormat = c.tv;
        ASSERT_EQ(settings.SaveProjectSettings(), 1);
        FlushProfileCache();
        std::string value;
        // Reading the raw text catches a numbering mistake made alike in saving and loading, which
        // the round trip further down would let through.
        GetPrivateProfileString("ProjSetting", "Type", "", value, path.c_str());
        EXPECT_EQ(value, c.type);
        GetPrivateProfileString("ProjSetting", "TVFormat", "", value, path.c_str());
        EXPECT_EQ(value, c.tvFormat);
        CStoryProjectSettings again(path.c_str());
        again.LoadProjectSettings();
        EXPECT_EQ(again.Type, c.disc);
        EXPECT_EQ(again.TVFormat, c.tv);
    }
}

TEST(StoryProjectSettings, SaveLimitsAndWritesSwitchesAsOneOrZero)
{
    CTempFolder folder;
    const std::string path = folder.Path("SBProjSetting.cfg");
    CStoryProjectSettings settings(path.c_str());
    settings.LoadProjectSettings();
    settings.ImgDuration = 10;
    settings.TransDuration = 400000;
    settings.AddField = 7;
    settings.EffectRepeat = 1;
    settings.PlayerWidth = 600;
    EXPECT_EQ(settings.SaveProjectSettings(), 1);
    // Saving limits the object's own fields, not just the text written: 10 becomes 120 and 400000
    // becomes 300000.
    EXPECT_EQ(settings.ImgDuration, 120);
    EXPECT_EQ(settings.TransDuration, 300000);
    FlushProfileCache();
    std::string value;
    GetPrivateProfileString("ProjSetting", "AddField", "", value, path.c_str());
    EXPECT_EQ(value, "1");
    // The save does not raise the picture for its transition, so 120 is stored beside a 300000 ms
    // transition and only the next load turns it into 601000.
    GetPrivateProfileString("ProjSetting", "ImgDuration", "", value, path.c_str());
    EXPECT_EQ(value, "120");

    CStoryProjectSettings again(path.c_str());
    again.LoadProjectSettings();
    EXPECT_EQ(again.AddField, 1);
    EXPECT_EQ(again.EffectRepeat, 1);
    // Never assigned here, so it shows that a switch left off comes back as 0 next to one that was
    // turned on.
    EXPECT_EQ(again.TransitionRepeat, 0);
    EXPECT_EQ(again.PlayerWidth, 600);
    EXPECT_EQ(again.TransDuration, 300000);
    EXPECT_EQ(again.ImgDuration, 601000); // the raise to two transitions and a second comes after the limit
}

} // namespace
