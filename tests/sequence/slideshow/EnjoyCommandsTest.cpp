#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Platform/base/MessageBox.h"
#include "Platform/ui/dialogs/LanguageModule.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

int g_beeps = 0;
void CountBeep(UINT) { ++g_beeps; }
int g_answer = IDNO;
int g_questions = 0;
int Answer(void*, const char*, const char*, UINT)
{
    ++g_questions;
    return g_answer;
}

// A picture with a different colour in each corner, so that a turn shows.
void SaveCorners(const std::string& path, int width, int height)
{
    const SRgbColor grey{128, 128, 128};
    auto picture = CRasterImage::CreateFilled(width, height, 24, &grey);
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(picture->Lock(&bits), S_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bits + static_cast<std::size_t>(y) * picture->pitch + 3 * x;
            p[0] = static_cast<std::uint8_t>(x < width / 2 ? 230 : 20);
            p[1] = static_cast<std::uint8_t>(y < height / 2 ? 210 : 40);
            p[2] = static_cast<std::uint8_t>(4 * x);
        }
    picture->Unlock();
    SaveJpeg(picture.get(), path.c_str(), 92);
}

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

bool HaveTools() { return std::system("command -v jpegtran >/dev/null && command -v djpeg >/dev/null && command -v exiftool >/dev/null") == 0; }

struct SCommandShow
{
    CTempFolder folder;
    std::vector<SSlideSource> media;
    std::unique_ptr<CEnjoyWnd> wnd;
    CWnd frame;
    MessageBoxHook previousBox;
    MessageBeepHook previousBeep;
    int ended = 0;
    LanguageModule* module = nullptr;

    SCommandShow()
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
        std::string error;
        module = LoadLanguageModule((std::string(TAVELOR_PROGRAM_SKIN) + "/../Resource0.lang").c_str(), &error);
        TestResources().languageModule = module;
        previousBox = SetMessageBoxHook(&Answer);
        previousBeep = SetMessageBeepHook(&CountBeep);
        g_beeps = g_questions = 0;
        frame.Create("", WS_POPUP, RECT{0, 0, 100, 100}, nullptr);
        wnd = std::make_unique<CEnjoyWnd>();
        wnd->screenWidth = 800;
        wnd->screenHeight = 600;
        wnd->screenSaverBus = "unix:path=/nonexistent/bus";
        wnd->settingsPath = folder.Path("Main.cfg");
        wnd->audioAlbumPath = folder.Path("AudioAlbum.cfg");
        wnd->modalOptions = false;
        wnd->onEnded = [this] { ++ended; };
    }
    ~SCommandShow()
    {
        wnd.reset();
        TestResources().languageModule = nullptr;
        FreeLanguageModule(module);
        frame.DestroyWindow();
        SetMessageBoxHook(previousBox);
        SetMessageBeepHook(previousBeep);
        SetSkinLayoutFolder(nullptr);
    }
    SSlideSource Picture(int id, const char* name)
    {
        const std::string path = folder.Path(name);
        SaveCorners(path, 64, 48);
        return SSlideSource{id, path, eMediaPicture, false};
    }
};

} // namespace

// The turn of the current slide gives the pixels jpegtran gives for a perfect quarter turn, and
// keeps the file's other EXIF values with the orientation set upright.
TEST(EnjoyCommands, RotationMatchesJpegtran)
{
    if (!HaveTools())
        GTEST_SKIP() << "jpegtran, djpeg or exiftool missing";
    SCommandShow show;
    show.media.push_back(show.Picture(7, "turn.jpg"));
    const std::string path = show.media[0].path;
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Artist=Ann -Orientation#=6 '" + path + "'").c_str()), 0);
    const std::string expected = Output("jpegtran -rotate 90 -perfect '" + path + "' | djpeg -pnm");
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    show.wnd->SendMessage(WM_COMMAND, kEnjoyTurnRightButton, 0);
    EXPECT_EQ(g_beeps, 0);
    EXPECT_TRUE(Output("djpeg -pnm '" + path + "'") == expected);
    EXPECT_EQ(Output("exiftool -s3 -Artist '" + path + "'"), "Ann\n");
    EXPECT_EQ(Output("exiftool -s3 -n -Orientation '" + path + "'"), "1\n");
}

// Anything but a JPEG picture slide, or a JPEG that may not be written, beeps and stays as it was.
TEST(EnjoyCommands, RotationRefusals)
{
    SCommandShow show;
    show.media.push_back(show.Picture(1, "a.jpg"));
    // A PNG slide.
    const std::string png = show.folder.Path("b.png");
    if (std::system(("convert -size 32x24 xc:green '" + png + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "convert missing";
    show.media.push_back(SSlideSource{2, png, eMediaPicture, false});
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 1, 0));
    const std::string before = Output("cat '" + show.media[1].path + "' | md5sum");
    show.wnd->SendMessage(WM_COMMAND, kEnjoyTurnLeftButton, 0);
    EXPECT_EQ(g_beeps, 1);
    EXPECT_EQ(Output("cat '" + show.media[1].path + "' | md5sum"), before);
    if (::geteuid() != 0) {
        ::chmod(show.media[0].path.c_str(), 0444);
        show.wnd->SeekToSlide(0);
        show.wnd->SendMessage(WM_COMMAND, kEnjoyTurnLeftButton, 0);
        EXPECT_EQ(g_beeps, 2);
    }
}

// Ending a show gives the library the medium of the slide shown last.
TEST(EnjoyCommands, EndOfShowNamesTheLastSlide)
{
    SCommandShow show;
    for (int i = 0; i < 4; ++i)
        show.media.push_back(show.Picture(10 + i, ("e" + std::to_string(i) + ".jpg").c_str()));
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    show.wnd->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    show.wnd->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    show.wnd->SendMessage(WM_COMMAND, kEnjoyBackButton, 0);
    DispatchPendingMessages();
    EXPECT_EQ(show.ended, 1);
    EXPECT_EQ(show.wnd->GetEndedSlideMedia(), 12);
}

// A show while importing: the first medium starts it, each next one is a slide more, the counter
// counts them; ending it asks first, and No goes on with the show and the import.
TEST(EnjoyCommands, ShowWhileImporting)
{
    SCommandShow show;
    std::vector<int> transfer;
    int sessionsEnded = 0;
    show.wnd->pauseImport = [&transfer](int state) { transfer.push_back(state); };
    show.wnd->onImportShowEnded = [&sessionsEnded] { ++sessionsEnded; };
    const SSlideSource first = show.Picture(20, "i0.jpg");
    EXPECT_EQ(show.wnd->AddImportedMedia(first.path.c_str(), 20, eMediaPicture), 0); // not armed
    ASSERT_TRUE(show.wnd->BeginImportShow(&show.frame));
    show.wnd->SetImportFileCount(5);
    EXPECT_EQ(show.wnd->AddImportedMedia(first.path.c_str(), -1, eMediaPicture), 0);
    EXPECT_EQ(show.wnd->AddImportedMedia(first.path.c_str(), 20, eMediaMusic), 0);
    EXPECT_FALSE(show.wnd->IsShowing());
    EXPECT_EQ(show.wnd->AddImportedMedia(first.path.c_str(), 20, eMediaPicture), 1);
    ASSERT_TRUE(show.wnd->IsShowing());
    EXPECT_EQ(show.wnd->GetDuration(), 1);
    for (int i = 1; i < 4; ++i) {
        const SSlideSource next = show.Picture(20 + i, ("i" + std::to_string(i) + ".jpg").c_str());
        EXPECT_EQ(show.wnd->AddImportedMedia(next.path.c_str(), 20 + i, eMediaPicture), 1);
    }
    EXPECT_EQ(show.wnd->GetSequence()->GetClipCount(), 4);
    EXPECT_EQ(show.wnd->GetSequence()->GetClip(kMainTrack, 3)->length, 1000u);
    EXPECT_EQ(show.wnd->GetShowWindow()->SlideCounter(), "Found 5 files, showing 4");
    // Reaching the end of the slides found so far (the player's report, WM_USER + 452) keeps it
    // playing, so that the next picture plays on.
    show.wnd->SendMessage(WM_USER + 452, 0, 0);
    EXPECT_TRUE(show.wnd->IsPlaying());

    g_answer = IDNO;
    show.wnd->Exit();
    DispatchPendingMessages();
    EXPECT_EQ(g_questions, 1);
    EXPECT_TRUE(show.wnd->IsShowing());
    EXPECT_TRUE(show.wnd->IsPlaying());
    EXPECT_EQ(transfer, (std::vector<int>{2, 0}));

    g_answer = IDYES;
    show.wnd->Exit();
    DispatchPendingMessages();
    EXPECT_FALSE(show.wnd->IsShowing());
    EXPECT_EQ(sessionsEnded, 1);
    EXPECT_EQ(show.wnd->GetEndedSlideMedia(), -1);
}
