#include "Main/core/image/ImageBase.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/movie/disc/MenuStill.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/sequence/export/AuthorDlg.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The English module, the test skin and a private data folder; no recorder is asked for.
class AuthorDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
        ASSERT_NE(m_module, nullptr) << error;
        TestResources().languageModule = m_module;
        m_previous = AfxSetResourceHandle(m_module);
        m_ui = TestResources().uiFolder;
        m_data = TestResources().dataFolder;
        TestResources().uiFolder = TAVELOR_TEST_SKIN;
        TestResources().dataFolder = folder.Path();
        // No header or footer unless a test writes them: the thumbnails and the background alone.
        const std::string settings = folder.Path("SBProjSetting.cfg");
        WritePrivateProfileString("BurningSetting", "HeaderText", "", settings.c_str());
        WritePrivateProfileString("BurningSetting", "FooterText", "", settings.c_str());
    }
    void TearDown() override
    {
        TestResources().uiFolder = m_ui;
        TestResources().dataFolder = m_data;
        TestResources().languageModule = nullptr;
        AfxSetResourceHandle(m_previous);
        FreeLanguageModule(m_module);
    }
    // Runs the dialog, does the steps once it shows and cancels it.
    void Run(CAuthorDlg& dialog, const std::function<void()>& steps)
    {
        QTimer::singleShot(0, [&] {
            steps();
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        });
        dialog.DoModal();
    }
    // A picture file of one colour.
    std::string Solid(const std::string& name, const char* colour, const char* size = "320x240")
    {
        const std::string path = folder.Path(name);
        Ffmpeg(std::string("-f lavfi -i color=c=") + colour + ":s=" + size + " -frames:v 1 " + ShellQuote(path));
        return path;
    }

    CTempFolder folder;
    CNullRecorder recorder{"none"};

private:
    HLANGMODULE m_module = nullptr;
    HLANGMODULE m_previous = nullptr;
    std::string m_ui, m_data;
};

// Red, green or blue (within JPEG's error), or black.
char ColourAt(CImageBase* picture, int x, int y)
{
    const std::uint32_t c = GetPixelColor(picture, x, y);
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    if (r > 200 && g < 60 && b < 60)
        return 'r';
    if (g > 100 && r < 60 && b < 60)
        return 'g';
    if (b > 200 && r < 60 && g < 60)
        return 'b';
    if (r < 20 && g < 20 && b < 20)
        return 'k';
    return '?';
}

} // namespace

// The first clips' thumbnails stand side by side across the middle: one at x = 126 of a VCD's 352
// pixels, three at 8, 124 and 240; a storyboard without clips shows none.
TEST_F(AuthorDlgTest, ThumbnailsOfTheFirstClipsAcrossTheMiddle)
{
    const std::string pictures[] = {Solid("r.png", "red"), Solid("g.png", "0x00A000"), Solid("b.png", "blue"),
                                    Solid("r2.png", "red")};
    struct SCase
    {
        int clips;
        int shown;
        std::vector<std::pair<int, char>> spans; // where each thumbnail starts, and its colour
    } cases[] = {{0, 0, {}}, {1, 1, {{126, 'r'}}}, {4, 3, {{8, 'r'}, {124, 'g'}, {240, 'b'}}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.clips);
        CStoryTimeline timeline;
        for (int i = 0; i < c.clips; ++i) {
            auto clip = std::make_unique<CImageClip>(pictures[i].c_str());
            clip->length = 2000;
            timeline.InsertClip(std::move(clip), i);
        }
        CAuthorDlg dialog(nullptr, &timeline, recorder, eMpegPresetVcd, eTvNtsc);
        std::string row;
        int shown = -1;
        Run(dialog, [&] {
            shown = dialog.ThumbnailCount();
            CImageBase* picture = dialog.Composed();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width, 352);
            EXPECT_EQ(picture->height, 240);
            for (int x = 0; x < 352; x += 4)
                row.push_back(ColourAt(picture, x, 120));
            // The thumbnails are 75 high, centred: rows 82 to 156.
            if (c.shown) {
                EXPECT_EQ(ColourAt(picture, 160, 82), c.shown == 1 ? 'r' : 'g');
            }
            EXPECT_EQ(ColourAt(picture, 160, 81), 'k');
        });
        EXPECT_EQ(shown, c.shown);
        // Each thumbnail is 100 pixels wide; black elsewhere.
        std::string expected;
        for (int x = 0; x < 352; x += 4) {
            char colour = 'k';
            for (auto [start, thumbColour] : c.spans)
                if (x >= start && x < start + 100)
                    colour = thumbColour;
            expected.push_back(colour);
        }
        EXPECT_EQ(row, expected);
    }
}

// A background smaller than the menu stays its size, centred, when fitted; stretched it covers the
// whole menu. The menu picture is a JPEG file of quality 90, gone with the dialog.
TEST_F(AuthorDlgTest, BackgroundFittedOrStretchedAndSavedAsJpeg)
{
    const std::string small = Solid("small.png", "red", "100x50");
    WritePrivateProfileString("BurningSetting", "BackgroundImage", small.c_str(),
                              folder.Path("SBProjSetting.cfg").c_str());
    std::string fitted, stretched, quality, menu;
    {
        CAuthorDlg dialog(nullptr, nullptr, recorder, eMpegPresetVcd, eTvPal);
        Run(dialog, [&] {
            CImageBase* picture = dialog.Composed();
            ASSERT_NE(picture, nullptr);
            // 352 x 288: the picture at 126..225 x 119..168.
            for (auto [x, y] : {std::pair{125, 140}, {126, 140}, {225, 140}, {226, 140}, {170, 118}, {170, 119}, {170, 168},
                                {170, 169}, {5, 5}})
                fitted.push_back(ColourAt(picture, x, y));
            menu = dialog.MenuPicturePath();
            quality = RunCommand("identify -format %Q " + ShellQuote(menu));
            auto* mode = dynamic_cast<CComboBox*>(dialog.GetDlgItem(4322));
            ASSERT_NE(mode, nullptr);
            mode->SetCurSel(0);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4322, CBN_SELCHANGE), 0);
            for (auto [x, y] : {std::pair{0, 0}, {351, 287}, {170, 140}})
                stretched.push_back(ColourAt(dialog.Composed(), x, y));
        });
    }
    EXPECT_EQ(fitted, "krrkkrrkk");
    EXPECT_EQ(stretched, "rrr");
    EXPECT_EQ(quality, "90");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.substr(menu.size() - 4), ".jpg");
    EXPECT_FALSE(PathExists(menu.c_str()));
}

// Typing recomposes the picture once per burst, within the timer's 100 ms; the lines are read
// from their own fields, cut to 80 characters, and kept for the next time.
TEST_F(AuthorDlgTest, TypingComposesOncePerBurstAndTheLinesAreKept)
{
    std::string settings = folder.Path("SBProjSetting.cfg");
    int before = -1, afterBurst = -1, later = -1, afterSecond = -1;
    UseManualTimerClock(true);
    {
        CAuthorDlg dialog(nullptr, nullptr, recorder, eMpegPresetSvcd, eTvPal);
        Run(dialog, [&] {
            before = dialog.CompositionCount();
            // As the edits report typed keys.
            const auto type = [&](UINT id, const std::string& text) {
                dialog.SetDlgItemText(id, text.c_str());
                dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
            };
            for (const char* text : {"S", "Su", "Sum", "Summer"})
                type(4314, text);
            type(4315, std::string(100, 'x'));
            AdvanceTimerClock(100);
            afterBurst = dialog.CompositionCount();
            AdvanceTimerClock(500);
            later = dialog.CompositionCount();
            type(4315, "Press Play");
            AdvanceTimerClock(100);
            afterSecond = dialog.CompositionCount();
            EXPECT_EQ(dialog.Composed()->width, 480);
            EXPECT_EQ(dialog.Composed()->height, 576);
        });
    }
    UseManualTimerClock(false);
    EXPECT_EQ(afterBurst, before + 1);
    EXPECT_EQ(later, afterBurst);
    EXPECT_EQ(afterSecond, later + 1);
    std::string header, footer;
    GetPrivateProfileString("BurningSetting", "HeaderText", "", header, settings.c_str());
    GetPrivateProfileString("BurningSetting", "FooterText", "", footer, settings.c_str());
    EXPECT_EQ(header, "Summer");
    EXPECT_EQ(footer, "Press Play");
}

// The menu becomes a one-picture MPEG stream of the disc's size, which FFmpeg reads back.
TEST_F(AuthorDlgTest, MenuStillIsOneMpegPicture)
{
    CAuthorDlg dialog(nullptr, nullptr, recorder, eMpegPresetVcd, eTvPal);
    Run(dialog, [&] {
        CImageBase* menu = dialog.Composed();
        ASSERT_NE(menu, nullptr);
        const std::string still = folder.Path("menu.mpg");
        ASSERT_TRUE(WriteMenuStill(menu, eMpegPresetVcd, eTvPal, still));
        const std::string probe = RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                             "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " +
                                             ShellQuote(still));
        EXPECT_EQ(probe, "mpeg1video,352,288,1\n");
    });
}
