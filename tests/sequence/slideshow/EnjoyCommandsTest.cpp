#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/slideshow/EnjoyShow.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/sequence/slideshow/PrivateBus.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    SSlideSource Picture(int id, const char* name, int width = 64, int height = 48)
    {
        const std::string path = folder.Path(name);
        SaveCorners(path, width, height);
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
    // The slide shows the picture stood up by its Orientation 6; a turn right of that is half a turn
    // of the stored pixels.
    const std::string expected = Output("jpegtran -rotate 180 -perfect '" + path + "' | djpeg -pnm");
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

// The rectangle (x, y, w, h) of a picture as RGB.
SRgbPicture Crop(const SRgbPicture& p, int x, int y, int w, int h)
{
    SRgbPicture out{w, h, {}};
    for (int row = y; row < y + h; ++row)
        out.rgb.insert(out.rgb.end(), p.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * p.width + x) * 3,
                       p.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * p.width + x + w) * 3);
    return out;
}

bool AllBlackOutside(const SRgbPicture& p, int x, int y, int w, int h)
{
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col) {
            if (col >= x && col < x + w && row >= y && row < y + h)
                continue;
            const std::uint8_t* c = p.rgb.data() + (static_cast<std::size_t>(row) * p.width + col) * 3;
            if (c[0] || c[1] || c[2])
                return false;
        }
    return true;
}

// The show's menu switches between pictures fitted to the screen and pictures at their own size:
// a small picture is then drawn 1:1 in the middle of a black screen (the pixels djpeg decodes), a
// picture larger than the screen still shows whole, and Fit scales the small one up again (as
// ImageMagick scales djpeg's pixels). The next show starts at the size the last one ended with.
TEST(EnjoyCommands, DisplaySizeKeepsPicturesAtTheirOwnSize)
{
    if (std::system("command -v djpeg >/dev/null && command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "djpeg or convert missing";
    SCommandShow show;
    const std::string video = show.folder.Path("small.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -c:v mpeg1video " + ShellQuote(video)));
    show.media = {show.Picture(30, "small.jpg"), show.Picture(31, "large.jpg", 1200, 900),
                  SSlideSource{32, video, eMediaVideo, false}};
    const std::string small = ShellQuote(show.media[0].path);
    const SRgbPicture own = PpmFromCommand("djpeg -ppm " + small);
    const SRgbPicture fitted = PpmFromCommand("djpeg -ppm " + small + " | convert ppm:- -resize 800x600! ppm:-");
    ASSERT_EQ(own.width, 64);
    ASSERT_EQ(fitted.width, 800);
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    auto shown = [&] {
        std::unique_ptr<CRasterImage> frame = show.wnd->GetPlayer()->CopyShownFrame();
        return frame ? RgbOf(frame.get()) : SRgbPicture{};
    };
    auto command = [&](UINT id) { show.wnd->GetShowWindow()->SendMessage(WM_COMMAND, id, 0); };

    EXPECT_EQ(show.wnd->GetDisplaySize(), 1);
    EXPECT_GT(PsnrOf(shown(), fitted), 30.0);

    command(kShowOriginalSize);
    EXPECT_EQ(show.wnd->GetDisplaySize(), 0);
    SRgbPicture frame = shown();
    ASSERT_EQ(frame.width, 800);
    EXPECT_GT(PsnrOf(Crop(frame, 368, 276, 64, 48), own), 45.0);
    EXPECT_TRUE(AllBlackOutside(frame, 368, 276, 64, 48));

    show.wnd->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    frame = shown();
    ASSERT_EQ(frame.width, 800);
    EXPECT_FALSE(AllBlackOutside(frame, 1, 1, 798, 598)) << "the large picture fills the screen";

    // A video slide likewise, and there the menu offers the way back.
    ASSERT_EQ(show.wnd->GetSequence()->GetClipCount(), 3);
    show.wnd->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(show.wnd->GetSequence()->CurrentSlide(), 2);
    frame = shown();
    ASSERT_EQ(frame.width, 800);
    EXPECT_TRUE(AllBlackOutside(frame, 368, 276, 64, 48));
    EXPECT_FALSE(AllBlackOutside(frame, 0, 0, 0, 0)) << "the video shows";
    const std::vector<UINT> greyed = GreyedShowCommands(false, show.wnd->CurrentSourceKind(), show.wnd->GetDisplaySize(), false);
    EXPECT_EQ(std::count(greyed.begin(), greyed.end(), kShowFitSize), 0);
    EXPECT_EQ(std::count(greyed.begin(), greyed.end(), kShowOriginalSize), 1);
    command(kShowFitSize);
    const SRgbPicture fittedVideo = shown();
    EXPECT_FALSE(AllBlackOutside(fittedVideo, 1, 1, fittedVideo.width - 2, fittedVideo.height - 2))
        << "no margins: the window scales the video to fit";
    command(kShowOriginalSize);

    show.wnd->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    show.wnd->SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    command(kShowFitSize);
    EXPECT_EQ(show.wnd->GetDisplaySize(), 1);
    EXPECT_GT(PsnrOf(shown(), fitted), 30.0);

    command(kShowOriginalSize);
    show.wnd->Exit();
    DispatchPendingMessages();
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    EXPECT_EQ(show.wnd->GetDisplaySize(), 0);
    EXPECT_TRUE(AllBlackOutside(shown(), 368, 276, 64, 48));
    show.wnd->Exit();
    DispatchPendingMessages();
}

// A show keeps the screen on from its start to its end: a monitor on a private bus sees Inhibit
// once the show is on screen, and UnInhibit only after Esc ended it.
TEST(EnjoyCommands, ScreenSaverHeldOffFromStartToEnd)
{
    if (const std::string missing = CPrivateBus::Missing(); !missing.empty())
        GTEST_SKIP() << "no private D-Bus bus without " << missing;
    CPrivateBus bus;
    ASSERT_TRUE(bus.Running());
    SCommandShow show;
    show.wnd->screenSaverBus = bus.address;
    show.media = {show.Picture(40, "s0.jpg"), show.Picture(41, "s1.jpg")};
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    std::string seen = bus.WaitFor("member=Inhibit");
    EXPECT_NE(seen.find("member=Inhibit"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("member=UnInhibit"), std::string::npos) << seen;
    show.wnd->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    DispatchPendingMessages();
    EXPECT_FALSE(show.wnd->IsShowing());
    seen = bus.WaitFor("member=UnInhibit");
    const auto inhibit = seen.find("member=Inhibit");
    const auto uninhibit = seen.find("member=UnInhibit");
    ASSERT_NE(uninhibit, std::string::npos) << seen;
    EXPECT_LT(inhibit, uninhibit);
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
