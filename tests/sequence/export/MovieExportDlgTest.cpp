/*
 * Drives the movie export dialog from the outside, as a user would, and checks what it shows,
 * writes and burns. A test builds a storyboard in memory, queues a list of steps and starts the
 * modal dialog; the steps then run inside its message loop, choosing list rows, setting texts and
 * sending OK or Cancel. Results come back through the dialog's getters, the files on disk, the
 * recorded message boxes and the paths handed to the file manager. Folders, message hook, export
 * host and recorder are process-wide state, so they are set before a dialog is built and put back
 * afterwards.
 */
#include "Main/core/resources/AppResources.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/sequence/export/AuthorDlg.h"
#include "Main/sequence/export/BurningDlg.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/project/StoryProjectSettings.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/burn/BurnRecorder.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The program's temporary files go to a folder of this test process's own (ctest runs a process per
// test), so that the burn test sees only its own temporary movie, not those of burns beside it.
class CPrivateTempFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, which is why the pattern is a writable string
        // and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavelor-exporttest-XXXXXX").string();
        // If no folder can be made, m_folder stays empty: TMPDIR is then left as it was and
        // TearDown removes nothing.
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        if (!m_folder.empty())
            ::setenv("TMPDIR", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal through its argument, where the other
        // overload would throw out of TearDown.
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

// The initialiser runs before main, so the environment is registered before the tests start and
// TMPDIR is set ahead of their bodies. GoogleTest takes ownership of the object and deletes it;
// nothing here may do so.
const auto* const g_privateTemp = ::testing::AddGlobalTestEnvironment(new CPrivateTempFolder);

// Shared by the hook and the test bodies. They are globals because the hook is installed as a
// plain function, which cannot capture the fixture.
std::vector<std::string> g_messages;
// The button reported for each message box until a test changes it. One value serves all the boxes
// of a run, so a question and the notice after it get the same answer.
int g_answer = IDOK;

int RecordMessage(void*, const char* text, const char*, UINT)
{
    // A null text is recorded as an empty string, since building a std::string from a null pointer
    // is undefined. The box is still counted, which matters to the tests that check how many were
    // shown.
    g_messages.push_back(text ? text : "");
    return g_answer;
}

// The English module as the resource handle, the test skin, a private data folder, the message
// boxes recorded, and the file manager replaced by a record of what it was asked to show.
class MovieExportDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_module = LoadLanguageModule((std::string(TAVELOR_SOURCE) + "/Data/Resource0.lang").c_str(), &error);
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no dialog
        // is built without its language module.
        ASSERT_NE(m_module, nullptr) << error;
        TestResources().languageModule = m_module;
        // The call hands back the handle it replaces, which TearDown needs to restore.
        m_previous = AfxSetResourceHandle(m_module);
        // Both folders have to be read before they are overwritten below; TearDown puts these
        // copies back.
        m_ui = TestResources().uiFolder;
        m_data = TestResources().dataFolder;
        TestResources().uiFolder = TAVELOR_TEST_SKIN;
        TestResources().dataFolder = folder.Path();
        m_hook = SetMessageBoxHook(&RecordMessage);
        // The globals outlive a fixture object, so messages and the answer left by an earlier test
        // in the same process are cleared here.
        g_messages.clear();
        g_answer = IDOK;
        SMovieExportHost host;
        // The lambda holds this fixture's address. It may therefore not outlive the fixture, and
        // TearDown replaces the host for that reason.
        host.reveal = [this](const std::string& path) { revealed.push_back(path); };
        SetMovieExportHost(host);
    }
    void TearDown() override
    {
        // An empty host drops the lambda that points into this fixture before the fixture is
        // destroyed.
        SetMovieExportHost({});
        SetMessageBoxHook(m_hook);
        TestResources().uiFolder = m_ui;
        TestResources().dataFolder = m_data;
        TestResources().languageModule = nullptr;
        // The old handle goes back before the module is freed, so the resource handle does not
        // refer to a freed module in between.
        AfxSetResourceHandle(m_previous);
        FreeLanguageModule(m_module);
    }
    // Runs the dialog with the steps done once it shows; answers its end.
    int Run(CExportDlg& dialog, std::function<void()> steps)
    {
        // A zero timer fires when an event loop next runs, here the one inside DoModal, so it has
        // to be queued before DoModal blocks. The steps must themselves end the dialog with OK or
        // Cancel; otherwise DoModal does not return and the test hangs.
        QTimer::singleShot(0, [steps] { steps(); });
        return dialog.DoModal();
    }
    std::string Picture()
    {
        // The name is fixed, so clips made from several calls in one test share one file. The
        // check is an EXPECT because ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        const std::string path = folder.Path("p.jpg");
        EXPECT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=320x240 -frames:v 1 -threads 1 " + ShellQuote(path)));
        return path;
    }

    CTempFolder folder;
    std::vector<std::string> revealed;

private:
    HLANGMODULE m_module = nullptr;
    HLANGMODULE m_previous = nullptr;
    MessageBoxHook m_hook = nullptr;
    std::string m_ui, m_data;
};

// Picks a row as the user would. SetCurSel changes the selection without notifying the parent, so
// CBN_SELCHANGE is sent by hand; without it the dialog would go on with its old format. A missing
// combo fails the test but leaves just this function, not the caller's steps.
void Choose(CExportDlg& dialog, UINT combo, int index)
{
    auto* box = dynamic_cast<CComboBox*>(dialog.GetDlgItem(combo));
    ASSERT_NE(box, nullptr);
    box->SetCurSel(index);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), 0);
}

} // namespace

// The disc presets and TV systems give the export's stream formats, and nothing else does. The
// format's TV standard counts as MPEG's video_format does: 1 PAL, 2 NTSC.
TEST(MovieFormats, DiscAndTvSystemChooseTheFormat)
{
    // The expected values of one disc and TV pair. The NTSC rate 29.9697265625 is 30689/1024,
    // which a double holds exactly, so the rates can be compared with EXPECT_EQ and no tolerance.
    struct SCase
    {
        eMpegPreset disc;
        eTvSystem tv;
        int width, height, streamKind, rate, standard;
        double fps;
    } cases[] = {
        {eMpegPresetDvd, eTvNtsc, 720, 480, 1, 48000, 2, 29.9697265625},
        {eMpegPresetDvd, eTvPal, 720, 576, 1, 48000, 1, 25},
        {eMpegPresetVcd, eTvNtsc, 352, 240, 2, 44100, 2, 29.9697265625},
        {eMpegPresetVcd, eTvPal, 352, 288, 2, 44100, 1, 25},
        {eMpegPresetSvcd, eTvNtsc, 480, 480, 1, 44100, 2, 29.9697265625},
        {eMpegPresetSvcd, eTvPal, 480, 576, 1, 44100, 1, 25},
    };
    for (const SCase& c : cases) {
        MediaFormat f;
        // Fatal, so the fields of a format that was refused are not compared.
        ASSERT_TRUE(MovieFormatOf(c.disc, c.tv, &f));
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.streamKind, c.streamKind);
        EXPECT_EQ(f.sampleRate, c.rate);
        // This numbering runs opposite to the project file's TVFormat, where 1 is NTSC and 2 is
        // PAL; the two numbers must not be mixed.
        EXPECT_EQ(f.tvStandard, c.standard);
        EXPECT_EQ(f.frameRate, c.fps);
        // Channels, bits and audio kind are the same for the six combinations, so they are not
        // columns of the table.
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(f.audioKind, 2);
    }
    // One object goes through all the refused calls. Its width is checked once at the end, so a
    // refusal that wrote a size into it would show.
    MediaFormat untouched;
    for (eMpegPreset notDisc : {eMpegPresetMpeg1, eMpegPresetMpeg2, static_cast<eMpegPreset>(5)})
        EXPECT_FALSE(MovieFormatOf(notDisc, eTvPal, &untouched)) << notDisc;
    // Valid TV systems are 1 and 2, so 0 and 3 lie just outside either end, and -1 covers a
    // negative number.
    for (int tv : {0, 3, -1})
        EXPECT_FALSE(MovieFormatOf(eMpegPresetVcd, static_cast<eTvSystem>(tv), &untouched)) << tv;
    EXPECT_EQ(untouched.width, 0);
    // 60000 ms is 60 s, and at 323 KB a second that is 19380 KB, or about 18.93 MB. The tolerance
    // allows for rounding in the division. A preset that is no disc format gives 0.
    EXPECT_NEAR(EstimatedMovieMegabytes(60000, eMpegPresetSvcd), 60 * 323 / 1024.0, 1e-9);
    EXPECT_EQ(EstimatedMovieMegabytes(60000, eMpegPresetMpeg2), 0);
}

TEST(MovieExportDlg, TypedPathsAreNormalised)
{
    // Runs of slashes and backslashes, mixed or not, shrink to a single forward slash. The
    // literal's four backslashes are two characters in the path.
    EXPECT_EQ(CExportDlg::NormalisedPath("//home//ann\\\\Videos///a.mpg"), "/home/ann/Videos/a.mpg");
    // An overlong path is cut, not refused: 5000 characters come back as 4095.
    EXPECT_EQ(CExportDlg::NormalisedPath(std::string(5000, 'a')).size(), 4095u);
}

// The expected size against the size written, over the movies users make: held photos, moving
// clips and both, with dissolves, captions and music, short (coded whole for the estimate) and
// long (coded in GOPs taken by what they show, and scaled), for each disc kind. The estimate is
// within 8 % of the file; the preset's nominal rate, which the dialog showed before, was up to
// five times too high for DVD, and GOPs taken at even times up to a quarter too low.
TEST_F(MovieExportDlgTest, ExpectedSizeAgreesWithTheMovieWritten)
{
    // Makes photo n once and hands out the same file afterwards, since several cases use the same
    // photos. The hue turns by 37 degrees for each number and the frame is taken n seconds into
    // the source, so photo 2 is turned by 74 degrees and differs from photos 0 and 1.
    const auto picture = [this](int n) {
        const std::string path = folder.Path("photo" + std::to_string(n) + ".jpg");
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=800x600:rate=25 -vf \"hue=h=" + std::to_string(n * 37) +
                               "\" -ss " + std::to_string(n) + " -frames:v 1 -threads 1 " + ShellQuote(path)));
        }
        return path;
    };
    // The file name joins source and length, such as testsrc212.mpg for 12 s of testsrc2, so a
    // clip used by several cases is coded once. The sine tone gives the clip a sound track of the
    // same length.
    const auto video = [this](int seconds, const char* source) {
        const std::string path = folder.Path(std::string(source) + std::to_string(seconds) + ".mpg");
        if (!std::filesystem::exists(path)) {
            EXPECT_TRUE(Ffmpeg(std::string("-f lavfi -i ") + source + "=size=320x240:rate=25:duration=" +
                               std::to_string(seconds) + " -f lavfi -i sine=frequency=500:duration=" +
                               std::to_string(seconds) + " -c:v mpeg1video -q:v 3 -c:a mp2 -threads 1 " + ShellQuote(path)));
        }
        return path;
    };
    // One clip of a storyboard, in playing order. A photo number of 0 or more selects a picture
    // and leaves the clip source unused; -1 selects the moving source.
    struct SPiece
    {
        int photo;      // the photo's number, or -1 for a clip
        int ms;         // how long it is shown
        const char* clip; // the clip's picture source
        int fadeMs = 0;   // a dissolve from the piece before
        bool caption = false;
    };
    struct SCase
    {
        const char* name;
        std::vector<SPiece> pieces;
        int discRow; // 0 DVD, 1 VCD, 2 SVCD
        bool music = false;
    };
    const std::vector<SPiece> photosShort = {{0, 3000, ""}, {1, 3000, ""}};
    // Twelve photos of 5 s make a storyboard of 60 s, against 6 s for the short one.
    std::vector<SPiece> photosLong;
    for (int n = 0; n < 12; ++n)
        photosLong.push_back({n, 5000, ""});
    const std::vector<SPiece> clipShort = {{-1, 6000, "testsrc"}};
    const std::vector<SPiece> clipLong = {{-1, 40000, "testsrc2"}};
    const std::vector<SPiece> mixed = {{0, 5000, ""}, {-1, 12000, "testsrc2"}, {1, 5000, ""}, {2, 5000, ""},
                                       {-1, 10000, "testsrc"}, {3, 6000, ""}};
    // Photos dissolving into each other under captions, with music; and a long storyboard of
    // clips and photos, some joined by dissolves.
    std::vector<SPiece> shows;
    // The first photo has nothing before it to dissolve from, so its fade is 0; the other seven
    // take 1500 ms. Captions fall on photos 0, 2, 4 and 6.
    for (int n = 0; n < 8; ++n)
        shows.push_back({n, 5000, "", n > 0 ? 1500 : 0, n % 2 == 0});
    std::vector<SPiece> mixedLong;
    // A round is 4 s of photo, 9 s of clip and 3 s of another photo, so four rounds hold 64 s of
    // pieces. Photos n and n + 4 keep the eight pictures different. Clips start with a plain cut,
    // while the photos dissolve in, apart from the very first. The captions sit on the second
    // round's first photo and the third round's clip.
    for (int n = 0; n < 4; ++n) {
        mixedLong.push_back({n, 4000, "", n > 0 ? 1000 : 0, n == 1});
        mixedLong.push_back({-1, 9000, n % 2 ? "testsrc" : "testsrc2", 0, n == 2});
        mixedLong.push_back({n + 4, 3000, "", 800});
    }
    const SCase cases[] = {
        {"photos, short, DVD", photosShort, 0}, {"photos, long, DVD", photosLong, 0},
        {"clip, short, DVD", clipShort, 0},     {"clip, long, DVD", clipLong, 0},
        {"mixed, long, DVD", mixed, 0},         {"photos, long, VCD", photosLong, 1},
        {"mixed, long, VCD", mixed, 1},         {"photos, short, SVCD", photosShort, 2},
        {"mixed, long, SVCD", mixed, 2},
        {"photos with dissolves, captions and music, DVD", shows, 0, true},
        {"clips and photos with dissolves, long, DVD", mixedLong, 0, true},
    };
    // At 120 s the song is longer than either storyboard that has music, with 40 s and 64 s of
    // pieces, so one laying covers the whole movie.
    const std::string song = folder.Path("song.mp3");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=300:sample_rate=44100:duration=120 -c:a libmp3lame -b:a 128k -threads 1 " +
                       ShellQuote(song)));
    // Gives the cases different file names, movie0.mpg to movie10.mpg, so no case meets an
    // existing file and gets the question about replacing it.
    int number = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStoryTimeline timeline;
        for (const SPiece& piece : c.pieces) {
            // The length of a moving source is given to FFmpeg in whole seconds, so the integer
            // division by 1000 needs clip pieces in multiples of 1000 ms; a piece of 6500 would
            // get a file of 6 s and ask for more than it holds.
            std::unique_ptr<CClip> clip;
            if (piece.photo >= 0)
                clip = std::make_unique<CImageClip>(picture(piece.photo).c_str());
            else
                clip = std::make_unique<CItemClip>(video(piece.ms / 1000, piece.clip).c_str(), 0, static_cast<std::uint32_t>(piece.ms));
            clip->length = static_cast<std::uint32_t>(piece.ms);
            if (piece.caption) {
                auto caption = std::make_unique<CEffectHandle>(0);
                caption->SetText("A caption over the picture", 0);
                clip->SetCaption(std::move(caption));
            }
            // The current count is the index just past the last clip, so this appends.
            timeline.InsertClip(std::move(clip), timeline.GetClipCount());
            if (piece.fadeMs) {
                // The dissolve belongs to the clip just appended, at count - 1, so it can be
                // inserted once that clip is in the timeline. A negative result means it was not
                // placed.
                ASSERT_GE(timeline.InsertTransitionClip(0, timeline.GetClipCount() - 1, piece.fadeMs), 0);
            }
        }
        if (c.music) {
            // Laid after the loop, when the storyboard has its full length.
            ASSERT_EQ(timeline.LayMusic({{song, 120000}}), 1);
        }
        const std::string path = folder.Path("movie" + std::to_string(number++) + ".mpg");
        CExportDlg dialog(nullptr, &timeline);
        std::string measuring, shown;
        Run(dialog, [&] {
            // The rows of list 4304 are DVD, VCD and SVCD; those of list 4306 are NTSC and PAL, so
            // row 1 makes these movies PAL.
            Choose(dialog, 4304, c.discRow);
            Choose(dialog, 4306, 1);
            // Read straight after the choice, before messages are pumped, while the field still
            // shows that a measurement is running.
            measuring = dialog.GetDlgItemText(1037);
            // Waits for the text to change instead of for a fixed time, and keeps the dialog's
            // messages flowing meanwhile. If 120 s pass without a figure, the text is unchanged,
            // atof reads it as 0 and the size comparison fails.
            PumpMessagesUntil([&] { return dialog.GetDlgItemText(1037) != measuring; }, 120000);
            shown = dialog.GetDlgItemText(1037);
            dialog.SetDlgItemText(4310, path.c_str());
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        EXPECT_EQ(measuring, "Measuring...");
        // 1 means that the movie was made. The check is fatal because file_size throws on a
        // missing file.
        ASSERT_EQ(dialog.LastResult(), 1);
        const double written = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
        // atof stops at the first character that is not part of a number, so the unit after the
        // figure does no harm.
        const double expected = std::atof(shown.c_str());
        // The margin is a share of the real size: a movie of 10 MB may be off by 0.8 MB, one of 2
        // MB by 0.16 MB.
        EXPECT_NEAR(expected, written, 0.08 * written) << shown << " shown, " << written << " MB written";
        // Keeps the movies of the eleven cases from piling up in the test folder.
        std::filesystem::remove(path);
    }
}

// A change of TV system measures the expected size again, for the new system's pictures: the
// figure shown after PAL, then NTSC, is the NTSC movie's.
TEST_F(MovieExportDlgTest, ChangingTheTvSystemMeasuresAgain)
{
    const std::string clip = folder.Path("clip.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -f lavfi -i "
                       "sine=frequency=500:duration=8 -c:v mpeg1video -q:v 3 -c:a mp2 -threads 1 " + ShellQuote(clip)));
    CStoryTimeline timeline;
    auto video = std::make_unique<CItemClip>(clip.c_str(), 0, 8000);
    video->length = 8000;
    timeline.InsertClip(std::move(video), 0);
    auto photo = std::make_unique<CImageClip>(Picture().c_str());
    photo->length = 4000;
    timeline.InsertClip(std::move(photo), 1);
    const std::string path = folder.Path("ntsc.mpg");
    CExportDlg dialog(nullptr, &timeline);
    std::vector<std::string> shown;
    // Chooses a row and records both texts the field goes through, joined by a blank. The first is
    // read before pumping, since the figure could otherwise already have replaced it.
    const auto measure = [&](UINT combo, int row) {
        Choose(dialog, combo, row);
        const std::string first = dialog.GetDlgItemText(1037);
        PumpMessagesUntil([&] { return dialog.GetDlgItemText(1037) != first; }, 120000);
        shown.push_back(first + " " + dialog.GetDlgItemText(1037));
    };
    Run(dialog, [&] {
        // DVD first, then PAL, then NTSC. The NTSC choice has to be the last, because the file
        // saved below takes the format in force and is compared with the last figure.
        measure(4304, 0);
        measure(4306, 1);
        measure(4306, 0);
        dialog.SetDlgItemText(4310, path.c_str());
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    ASSERT_EQ(dialog.LastResult(), 1);
    EXPECT_EQ(dialog.TvSystem(), eTvNtsc);
    ASSERT_EQ(shown.size(), 3u);
    for (const std::string& s : shown)
        EXPECT_EQ(s.rfind("Measuring... ", 0), 0u) << s;
    const double written = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    // Skips the 13 characters of "Measuring... ", because atof returns 0 for a text that starts
    // with a letter.
    const double expected = std::atof(shown.back().c_str() + std::string("Measuring... ").size());
    EXPECT_NEAR(expected, written, 0.05 * written) << shown.back() << " shown, " << written << " MB written";
}

// The format combos drive the estimate, measured again for each; every disc kind saves to a file (without a recorder burning
// is greyed, with its reason), and DVD keeps it so.
TEST_F(MovieExportDlgTest, FormatChoiceShowsTheEstimateAndKeepsFileMode)
{
    CStoryTimeline timeline;
    auto clip = std::make_unique<CImageClip>(Picture().c_str());
    clip->length = 10000;
    timeline.InsertClip(std::move(clip), 0);
    CExportDlg dialog(nullptr, &timeline);
    std::vector<std::string> estimates;
    // Each choice measures again: "Measuring..." until the figure comes.
    const auto figure = [&] {
        // Works as long as the call follows a choice directly: the text found first is taken for
        // the waiting text, and the function returns when it changes.
        const std::string first = dialog.GetDlgItemText(1037);
        PumpMessagesUntil([&] { return dialog.GetDlgItemText(1037) != first; }, 60000);
        return first + " " + dialog.GetDlgItemText(1037);
    };
    // These start as the opposite of what is expected, so the checks also fail if the steps did
    // not run.
    bool burnEnabled = true, pathEnabled = false;
    std::string okText, reason;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      // The order fixes the indices used below: estimate 0 is the VCD, 1 the DVD
                      // and 2 the SVCD.
                      Choose(dialog, 4304, 1);
                      estimates.push_back(figure());
                      Choose(dialog, 4304, 0);
                      estimates.push_back(figure());
                      Choose(dialog, 4304, 2);
                      estimates.push_back(figure());
                      Choose(dialog, 4306, 0);
                      // The states and texts are collected while the dialog is up and compared
                      // after it has closed.
                      burnEnabled = dialog.GetDlgItem(4308)->IsWindowEnabled();
                      pathEnabled = dialog.GetDlgItem(4310)->IsWindowEnabled();
                      okText = dialog.GetDlgItemText(IDOK);
                      reason = dialog.GetDlgItemText(4311);
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                  }),
              IDCANCEL);
    ASSERT_EQ(estimates.size(), 3u);
    // For the VCD, 10 s at 1.15 Mbit/s is 1437500 bytes, about 1.37 MB of pictures. Sound and the
    // stream's own overhead make up the rest of the 1.65 MB expected, and the tolerance of 0.25
    // accepts 1.40 to 1.90.
    std::vector<double> megabytes;
    for (const std::string& e : estimates) {
        EXPECT_EQ(e.rfind("Measuring... ", 0), 0u) << e;
        EXPECT_EQ(e.substr(e.size() - 3), " MB") << e;
        megabytes.push_back(std::atof(e.c_str() + std::string("Measuring... ").size()));
    }
    // 10 s of a held picture: VCD and SVCD keep their rates (1.15 and about 2.5 Mbit/s of pictures),
    // DVD's fixed quantiser codes it in far less than its nominal 4.49 MB.
    EXPECT_NEAR(megabytes[0], 1.65, 0.25);
    EXPECT_LT(megabytes[1], 2.0);
    // Holds because the SVCD's picture rate is about twice the VCD's for the same 10 s.
    EXPECT_GT(megabytes[2], megabytes[0]);
    EXPECT_EQ(dialog.DiscType(), eMpegPresetSvcd);
    EXPECT_EQ(dialog.TvSystem(), eTvNtsc);
    EXPECT_EQ(dialog.FileMode(), 1);
    EXPECT_FALSE(burnEnabled);
    EXPECT_TRUE(pathEnabled);
    // The ampersand is part of the label and marks the letter used as the keyboard shortcut.
    EXPECT_EQ(okText, "&Save");
    EXPECT_NE(reason.find("cannot be burnt"), std::string::npos) << reason;
}

// The project file's disc and TV system (counted from 1: 3 SVCD, 2 PAL) open chosen in the lists;
// numbers it does not know leave the dialog's own choice, a PAL VCD.
TEST_F(MovieExportDlgTest, ProjectFormatOpensChosen)
{
    // The file counts discs from 1 and the lists count rows from 0, so Type=3 is row 2 and
    // TVFormat=2 is row 1.
    const struct
    {
        const char* file;
        eMpegPreset disc;
        eTvSystem tv;
        int discRow, tvRow;
    } cases[] = {
        {"Type=3\nTVFormat=2\n", eMpegPresetSvcd, eTvPal, 2, 1},
        {"Type=1\nTVFormat=1\n", eMpegPresetDvd, eTvNtsc, 0, 0},
        {"Type=9\nTVFormat=9\n", eMpegPresetDvd, eTvNtsc, 0, 0}, // the project reads unknown numbers as DVD NTSC
    };
    // An empty storyboard is enough, since these dialogs are cancelled and no movie is made.
    CStoryTimeline timeline;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.Put("SBProjSetting.cfg", std::string("[ProjSetting]\n") + c.file);
        // The file was written directly, not through the profile functions, so their cache may
        // hold the previous case's values. It must be flushed before the dialog is built.
        FlushProfileCache();
        CExportDlg dialog(nullptr, &timeline);
        // -1 is no row of either list, so it cannot match an expected value if the steps did not
        // run.
        int discRow = -1, tvRow = -1;
        EXPECT_EQ(Run(dialog,
                      [&] {
                          discRow = dynamic_cast<CComboBox*>(dialog.GetDlgItem(4304))->GetCurSel();
                          tvRow = dynamic_cast<CComboBox*>(dialog.GetDlgItem(4306))->GetCurSel();
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                      }),
                  IDCANCEL);
        EXPECT_EQ(dialog.DiscType(), c.disc);
        EXPECT_EQ(dialog.TvSystem(), c.tv);
        EXPECT_EQ(discRow, c.discRow);
        EXPECT_EQ(tvRow, c.tvRow);
    }
    // The editor's settings as the Project tab left them win over the file's older choice.
    folder.Put("SBProjSetting.cfg", "[ProjSetting]\nType=1\nTVFormat=1\n");
    FlushProfileCache();
    // The file says DVD and NTSC. PAL differs from it in both settings; in the NTSC round it is
    // the SVCD type that shows which source was used.
    for (const eTvSystem tv : {eTvPal, eTvNtsc}) {
        CStoryProjectSettings project(folder.Path("SBProjSetting.cfg").c_str());
        project.LoadProjectSettings();
        // Set after loading, because loading would replace them with the file's values. They are
        // not saved here, so the dialog can learn them through the settings object alone.
        project.Type = eMpegPresetSvcd;
        project.TVFormat = tv;
        CExportDlg dialog(nullptr, &timeline, nullptr, &project);
        int tvRow = -1;
        Run(dialog, [&] {
            tvRow = dynamic_cast<CComboBox*>(dialog.GetDlgItem(4306))->GetCurSel();
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        });
        EXPECT_EQ(dialog.DiscType(), eMpegPresetSvcd);
        EXPECT_EQ(dialog.TvSystem(), tv);
        EXPECT_EQ(tvRow, tv == eTvPal ? 1 : 0);
    }
}

// OK saves a PAL VCD of the storyboard where the typed path says (its folder made), reports it and
// shows it in the file manager; the folder is remembered for the next export.
TEST_F(MovieExportDlgTest, SavesAPalVcdAndShowsIt)
{
    CStoryTimeline timeline;
    auto clip = std::make_unique<CImageClip>(Picture().c_str());
    clip->length = 1000;
    timeline.InsertClip(std::move(clip), 0);
    // The doubled slashes are deliberate: the dialog must report and write the normalised path
    // below. Neither Movies nor new exists yet.
    const std::string typed = folder.Path("Movies//new") + "//holiday.mpg";
    const std::string path = folder.Path("Movies/new/holiday.mpg");
    {
        // The scope ends this dialog before the next one is built, so what the second one knows
        // about the folder comes from what was stored.
        CExportDlg dialog(nullptr, &timeline);
        EXPECT_EQ(Run(dialog,
                      [&] {
                          Choose(dialog, 4304, 1);
                          Choose(dialog, 4306, 1);
                          dialog.SetDlgItemText(4310, typed.c_str());
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.LastResult(), 1);
        EXPECT_EQ(dialog.OutputPath(), path);
    }
    // Comparing the whole list also shows that the file manager was asked once and not several
    // times.
    EXPECT_EQ(revealed, std::vector<std::string>{path});
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find(path), std::string::npos);
    // ffprobe counts the pictures by decoding them. One second of PAL at 25 pictures a second
    // gives the 25 at the end of the expected line.
    const std::string probe = RunCommand("ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,"
                                         "nb_read_frames -of csv=p=0 " +
                                         ShellQuote(path));
    EXPECT_NE(probe.find("mpeg1video,352,288,25"), std::string::npos) << probe;
    EXPECT_NE(probe.find("mp2"), std::string::npos) << probe;
    CExportDlg next(nullptr, &timeline);
    // The dialog need not run for this: the path is proposed on construction, with the remembered
    // folder and a default file name.
    EXPECT_EQ(next.OutputPath(), folder.Path("Movies/new/Untitled.mpg"));
}

// Making a movie is no edit of the storyboard: music shorter than the movie is laid again to its
// end for the movie, and the storyboard stays unchanged for the question at closing; one that was
// changed stays changed.
TEST_F(MovieExportDlgTest, MakingAMovieLeavesTheChangedStateAlone)
{
    const std::string song = folder.Path("song.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=duration=1 " + ShellQuote(song)));
    for (const int changed : {0, 1}) {
        SCOPED_TRACE(changed);
        CStoryTimeline timeline;
        auto clip = std::make_unique<CImageClip>(Picture().c_str());
        clip->length = 1000;
        timeline.InsertClip(std::move(clip), 0);
        // The song covers the storyboard while it is 1 s long. The second clip then brings it to 3
        // s, which leaves the music too short, as the case needs.
        ASSERT_EQ(timeline.LayMusic({{song, 1000}}), 1);
        auto second = std::make_unique<CImageClip>(Picture().c_str());
        second->length = 2000;
        timeline.InsertClip(std::move(second), 1);
        ASSERT_FALSE(timeline.IsMusicLongEnough()) << "the movie needs the music laid again";
        // Set last, because building the storyboard may touch the flag itself.
        timeline.modified = static_cast<std::uint8_t>(changed);
        const std::string path = folder.Path("movie" + std::to_string(changed) + ".mpg");
        CExportDlg dialog(nullptr, &timeline);
        EXPECT_EQ(Run(dialog,
                      [&] {
                          Choose(dialog, 4304, 1);
                          dialog.SetDlgItemText(4310, path.c_str());
                          dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      }),
                  IDOK);
        EXPECT_EQ(dialog.LastResult(), 1);
        // The music is laid again on this very timeline and not on a copy, so the flag below has
        // to hold its value across a real change to the storyboard.
        EXPECT_TRUE(timeline.IsMusicLongEnough());
        EXPECT_EQ(timeline.modified, changed);
    }
}

// A Video CD that cannot be made says why in the tool's own words, and where its log is kept.
TEST_F(MovieExportDlgTest, AFailedBurnShowsTheToolsReason)
{
    // A folder with a small script named like the burning tool is put in front of PATH, so the
    // script is found first. The old PATH stays behind it, which keeps FFmpeg and the shell's
    // commands reachable.
    const std::string tools = folder.Path("tools");
    std::filesystem::create_directories(tools);
    folder.Put("tools/vcdxbuild", "#!/bin/sh\necho '++ ERROR: not enough space left on the work disk'\nexit 1\n");
    // A file just written has no execute permission, and without it the search along PATH would
    // pass the script over.
    std::filesystem::permissions(tools + "/vcdxbuild", std::filesystem::perms::owner_all);
    const std::string path = tools + ":" + std::getenv("PATH");
    CScopedEnv env("PATH", path.c_str());
    // Moves the user's data folder into the test's own, where the log is looked for at the end.
    CScopedEnv data("XDG_DATA_HOME", folder.Path("data").c_str());
    // The test drive is set before the recorder is reset, so that the recorder set up afterwards
    // uses it.
    SetRecorderTestDrive(folder.Path("disc.img"));
    ResetDiscRecorder();
    CStoryTimeline timeline;
    auto clip = std::make_unique<CImageClip>(Picture().c_str());
    clip->length = 1000;
    timeline.InsertClip(std::move(clip), 0);
    CExportDlg dialog(nullptr, &timeline);
    Run(dialog, [&] {
        Choose(dialog, 4304, 1);
        // CheckDlgButton changes a single button and sends no notification. The save button
        // therefore has to be cleared by hand, and BN_CLICKED sent so that the dialog switches to
        // burning.
        dialog.CheckDlgButton(4307, BST_UNCHECKED);
        dialog.CheckDlgButton(4308, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4308, BN_CLICKED), 0);
        // OK opens the burning dialog modally and does not return until that has closed. The steps
        // for the inner dialog must be queued first; they then run in its message loop.
        QTimer::singleShot(0, [&] {
            (void)PumpMessagesUntil([] { return dynamic_cast<CBurningDlg*>(GetActiveModalWindow()); }, 2000);
            auto* burning = dynamic_cast<CBurningDlg*>(GetActiveModalWindow());
            ASSERT_NE(burning, nullptr);
            burning->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    });
    // The drive setting is global, so it is taken back before the checks: a fatal one returns
    // early and would leave the drive to later tests.
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    EXPECT_EQ(dialog.LastResult(), 0) << "failed";
    ASSERT_FALSE(g_messages.empty());
    // Other messages may come first; the outcome is the last one.
    const std::string& said = g_messages.back();
    EXPECT_NE(said.find("could not be burnt"), std::string::npos) << said;
    EXPECT_NE(said.find("++ ERROR: not enough space left on the work disk"), std::string::npos) << said;
    EXPECT_NE(said.find(folder.Path("data/Dravisk/BurnLogs/vcdxbuild.log")), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::exists(folder.Path("data/Dravisk/BurnLogs/vcdxbuild.log")));
}

// A movie larger than the disc in the recorder: the overburn question comes before anything is
// written. No leaves no image and no cue sheet and says the disc was not burnt; Yes burns it.
TEST_F(MovieExportDlgTest, AMovieLargerThanTheDiscAsksAboutOverburning)
{
    // Compared as a whole, so the line breaks have to match the dialog's text too.
    const std::string question =
        "Sorry, this compilation contains too much data to fit on the CD\nwith respect to the normal CD capacity. "
        "Do you want to try\noverburn writing at your own risk (this might cause read\nerrors at the end of the CD "
        "or might even damage your recorder)?\n\nNote: It is also possible, that SCSI/Atapi errors occur at the "
        "end\nof the simulation or burning. Even in this case there is a certain\nchance, that the CD is "
        "readable.\n";
    const std::string picture = Picture();
    // No goes first: its checks want neither image nor cue sheet on disk, and the Yes round leaves
    // both behind.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const std::string image = folder.Path("disc.bin");
        SetRecorderTestDrive(image);
        // Ten sectors of 2048 bytes are 20480 bytes. One second of VCD pictures at 1.15 Mbit/s is
        // already about 144000, so the movie cannot fit.
        SetRecorderTestDriveCapacity(10 * 2048);
        ResetDiscRecorder();
        // SetUp runs once for the whole test, so the second round would otherwise still hold the
        // first round's messages.
        g_messages.clear();
        g_answer = answer;
        CStoryTimeline timeline;
        auto clip = std::make_unique<CImageClip>(picture.c_str());
        clip->length = 1000;
        timeline.InsertClip(std::move(clip), 0);
        CExportDlg dialog(nullptr, &timeline);
        Run(dialog, [&] {
            Choose(dialog, 4304, 1);
            dialog.CheckDlgButton(4307, BST_UNCHECKED);
            dialog.CheckDlgButton(4308, BST_CHECKED);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4308, BN_CLICKED), 0);
            QTimer::singleShot(0, [&] {
                (void)PumpMessagesUntil([] { return dynamic_cast<CBurningDlg*>(GetActiveModalWindow()); }, 2000);
                auto* burning = dynamic_cast<CBurningDlg*>(GetActiveModalWindow());
                ASSERT_NE(burning, nullptr);
                burning->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            });
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
        // The capacity is a setting of its own beside the drive and has to be put back as well.
        SetRecorderTestDriveCapacity(0);
        SetRecorderTestDrive("");
        ResetDiscRecorder();
        // The question and then the outcome, in both rounds. A third box, or a missing one, is an
        // error.
        ASSERT_EQ(g_messages.size(), 2u);
        EXPECT_EQ(g_messages[0], question);
        const std::string cue = folder.Path("disc.cue");
        if (answer == IDNO) {
            EXPECT_NE(g_messages[1].find("could not be burnt"), std::string::npos) << g_messages[1];
            EXPECT_FALSE(std::filesystem::exists(image));
            EXPECT_FALSE(std::filesystem::exists(cue));
        } else {
            EXPECT_EQ(g_messages[1], FormatUiText(18022, image)) << "the image file is named";
            // The image holds raw CD sectors of 2352 bytes, not just their 2048 bytes of data.
            // More than ten of them, 23520 bytes, shows that the burn went past the stated
            // capacity.
            EXPECT_GT(std::filesystem::file_size(image), 10u * 2352);
            // vcd-info reads the disc through the cue sheet, and a SEQUENCE[0] in its report is
            // the movie. The redirection adds its error output to the text searched.
            EXPECT_NE(RunCommand("vcd-info --no-banner -c " + ShellQuote(cue) + " 2>&1").find("SEQUENCE[0]"),
                      std::string::npos);
        }
    }
}

// A file the storyboard itself plays is never written over, even when the user agreed to replace
// it; the dialog stays open for another name.
TEST_F(MovieExportDlgTest, RefusesAVideoOfTheStoryboardItself)
{
    const std::string video = folder.Path("own.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -c:v mpeg1video -threads 1 " + ShellQuote(video)));
    // The bytes are kept so that the file can be compared whole; a size or a date could miss a
    // rewrite.
    const std::vector<std::uint8_t> before = FileBytes(video);
    CStoryTimeline timeline;
    auto clip = std::make_unique<CItemClip>(video.c_str(), 0, 2000);
    clip->length = 2000;
    timeline.InsertClip(std::move(clip), 0);
    CExportDlg dialog(nullptr, &timeline);
    bool stillOpen = false;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      dialog.SetDlgItemText(4310, video.c_str());
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      // SendMessage returns once OK has been handled, so a dialog still visible
                      // here has refused. It is then cancelled, as DoModal would otherwise go on.
                      stillOpen = dialog.IsWindowVisible();
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
                  }),
              IDCANCEL);
    EXPECT_TRUE(stillOpen);
    // The order matters: the replace question comes first and is answered with IDOK by the hook,
    // and the refusal follows in spite of that answer.
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_NE(g_messages[0].find("already exists"), std::string::npos);
    EXPECT_NE(g_messages[1].find("storyboard itself"), std::string::npos);
    EXPECT_EQ(FileBytes(video), before);
    EXPECT_TRUE(revealed.empty());
}

// Burn mode: the burning dialog's drive, speed and volume name are the ones used; the movie made
// in a private temporary file becomes a Video CD on the image recorder, which vcd-info reads back
// through its cue sheet; the temporary movie is gone afterwards. DVD greys burning even with a
// recorder.
TEST_F(MovieExportDlgTest, BurnsAVideoCdWithTheChosenDriveAndSpeed)
{
    // Lists the files whose names begin with "burn" in the process's temporary folder. The lists
    // from before and after the burn are compared, so a leftover movie shows as an extra name.
    const auto burnFiles = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(GetProcessTempFolder()))
            if (entry.path().filename().string().compare(0, 4, "burn") == 0)
                names.push_back(entry.path().string());
        return names;
    };
    const std::vector<std::string> before = burnFiles();
    const std::string image = folder.Path("disc.bin");
    SetRecorderTestDrive(image);
    ResetDiscRecorder();

    CStoryTimeline timeline;
    auto clip = std::make_unique<CImageClip>(Picture().c_str());
    clip->length = 2000;
    timeline.InsertClip(std::move(clip), 0);
    CExportDlg dialog(nullptr, &timeline);
    bool dvdBurn = true;
    std::string okText;
    std::vector<std::string> speeds;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      // DVD is tried first and its greyed button noted. The change to VCD then
                      // makes burning available for the rest of the steps.
                      Choose(dialog, 4304, 0);
                      dvdBurn = dialog.GetDlgItem(4308)->IsWindowEnabled();
                      Choose(dialog, 4304, 1);
                      Choose(dialog, 4306, 1);
                      dialog.CheckDlgButton(4307, BST_UNCHECKED);
                      dialog.CheckDlgButton(4308, BST_CHECKED);
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4308, BN_CLICKED), 0);
                      okText = dialog.GetDlgItemText(IDOK);
                      QTimer::singleShot(0, [&] {
                          (void)PumpMessagesUntil([] { return GetActiveModalWindow() != nullptr; }, 2000);
                          auto* burning = dynamic_cast<CBurningDlg*>(GetActiveModalWindow());
                          ASSERT_NE(burning, nullptr);
                          auto* speed = dynamic_cast<CComboBox*>(burning->GetDlgItem(4330));
                          for (int i = 0; i < speed->GetCount(); ++i)
                              speeds.push_back(speed->GetLBText(i));
                          // The second row is taken, not the fastest, so that the speed checked
                          // below is one the test chose.
                          speed->SetCurSel(1);
                          burning->SetDlgItemText(4331, "Summer 2024");
                          burning->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      });
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                  }),
              IDOK);
    // Read before the reset below, which ends the use of this recorder and its record of the last
    // speed. The cast relies on the recorder in use being a CBurnRecorder.
    const int lastSpeed = static_cast<CBurnRecorder&>(TheDiscRecorder()).LastWriteSpeed();
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    EXPECT_FALSE(dvdBurn);
    EXPECT_EQ(okText, "&Burn");
    ASSERT_GE(speeds.size(), 2u);
    EXPECT_EQ(speeds.front(), "48X") << "fastest first";
    // Single CD speed is 75 sectors of 2352 bytes a second, or 176.4 thousand bytes. atoi reads
    // the number in front of the X, and adding 0.5 before the cast rounds: 48X would give 8467.2
    // and so 8467.
    EXPECT_EQ(lastSpeed, static_cast<int>(std::atoi(speeds[1].c_str()) * 176.4 + 0.5)) << "the speed chosen";
    const std::string info = RunCommand("vcd-info --no-banner -c " + ShellQuote(folder.Path("disc.cue")) + " 2>&1");
    // Volume names on the disc are limited to capitals, digits and underscores, so "Summer 2024"
    // is read back as SUMMER_2024.
    EXPECT_NE(info.find("SUMMER_2024"), std::string::npos) << info;
    EXPECT_NE(info.find("SEQUENCE[0]"), std::string::npos) << info;
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), FormatUiText(18022, image)) << "the image file is named";
    EXPECT_EQ(burnFiles(), before) << "the temporary movie is deleted";
    // A burnt movie has no file to show, so the file manager is not asked.
    EXPECT_TRUE(revealed.empty());
}

// With a menu, the authoring dialog comes first and goes on to the burning dialog; the composed
// menu goes onto the Video CD as its still, before the movie.
TEST_F(MovieExportDlgTest, BurnsAVideoCdWithTheAuthoredMenu)
{
    SetRecorderTestDrive(folder.Path("disc.bin"));
    ResetDiscRecorder();

    CStoryTimeline timeline;
    auto clip = std::make_unique<CImageClip>(Picture().c_str());
    clip->length = 2000;
    timeline.InsertClip(std::move(clip), 0);
    CExportDlg dialog(nullptr, &timeline);
    int thumbnails = -1;
    bool sawBurning = false;
    EXPECT_EQ(Run(dialog,
                  [&] {
                      Choose(dialog, 4304, 1);
                      dialog.CheckDlgButton(4307, BST_UNCHECKED);
                      dialog.CheckDlgButton(4308, BST_CHECKED);
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(4308, BN_CLICKED), 0);
                      // The menu option is read when OK is handled, so it needs no click
                      // notification here, unlike the burn button above.
                      dialog.CheckDlgButton(4309, BST_CHECKED);
                      // Two dialogs follow each other here, so the timers are nested: the outer
                      // steps run in the authoring dialog, and they queue the burning dialog's
                      // steps before they send its OK. Queued any later, they would wait for a
                      // dialog that nobody closes.
                      QTimer::singleShot(0, [&] {
                          (void)PumpMessagesUntil([] { return dynamic_cast<CAuthorDlg*>(GetActiveModalWindow()); },
                                                  2000);
                          auto* author = dynamic_cast<CAuthorDlg*>(GetActiveModalWindow());
                          ASSERT_NE(author, nullptr);
                          thumbnails = author->ThumbnailCount();
                          QTimer::singleShot(0, [&] {
                              (void)PumpMessagesUntil(
                                  [] { return dynamic_cast<CBurningDlg*>(GetActiveModalWindow()); }, 2000);
                              auto* burning = dynamic_cast<CBurningDlg*>(GetActiveModalWindow());
                              ASSERT_NE(burning, nullptr);
                              sawBurning = true;
                              burning->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                          });
                          author->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                      });
                      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
                  }),
              IDOK);
    SetRecorderTestDrive("");
    ResetDiscRecorder();
    // One thumbnail for the storyboard's one clip.
    EXPECT_EQ(thumbnails, 1);
    EXPECT_TRUE(sawBurning);
    const std::string info = RunCommand("vcd-info --no-banner -c " + ShellQuote(folder.Path("disc.cue")) + " 2>&1");
    // The menu's still is reported as a segment and the movie as a sequence, so both must appear
    // for a disc with a menu.
    EXPECT_NE(info.find("SEGMENT[0000]"), std::string::npos) << info;
    EXPECT_NE(info.find("SEQUENCE[0]"), std::string::npos) << info;
    ASSERT_FALSE(g_messages.empty());
    EXPECT_NE(g_messages.back().find("was burnt"), std::string::npos) << g_messages.back();
}
