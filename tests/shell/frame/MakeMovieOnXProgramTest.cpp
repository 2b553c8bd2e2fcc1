// Make movie on a real X display, whose screen is 24 bits deep as most are: the program started in
// this process on the display run-under-xvfb.sh started, Video CD clips imported into its library,
// laid on the storyboard, and written by the editor's Make movie as a PAL Video CD.

#include "Main/core/util/AppMessages.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/editor/StoryEditorFrame.h"
#include "Main/sequence/export/MovieExportDlg.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/Command.h"

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A hang, not slowness, fails these tests (the sanitizers make the program slow).
constexpr int kWaitMs = 120000;

int TraceCount(const std::string& trace, const std::string& prefix)
{
    int count = 0;
    std::istringstream text(CTempFolder::Get(trace));
    for (std::string line; std::getline(text, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// The md5 of each picture ffmpeg decodes from the file, in order.
std::vector<std::string> PictureDigests(const std::string& path)
{
    std::istringstream lines(
        RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:v:0 -f framemd5 - 2>/dev/null"));
    std::vector<std::string> digests;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            digests.push_back(line.substr(line.rfind(',') + 1));
    return digests;
}

// Answers Make movie's dialog as the user does: a PAL Video CD to the file.
class CVideoCdAnswer
{
public:
    explicit CVideoCdAnswer(std::string movie)
        : m_movie(std::move(movie))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(5);
    }
    bool answered = false;

private:
    void Answer()
    {
        auto* dialog = dynamic_cast<CExportDlg*>(GetActiveModalWindow());
        if (!dialog)
            return;
        if (answered) {
            dialog->PostMessage(WM_COMMAND, IDCANCEL);
            return;
        }
        answered = true;
        for (const auto& [combo, choice] : {std::pair{4304, 1}, std::pair{4306, 1}}) {
            auto* box = dynamic_cast<CComboBox*>(dialog->GetDlgItem(combo));
            ASSERT_NE(box, nullptr);
            box->SetCurSel(choice);
            dialog->SendMessage(WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE), 0);
        }
        dialog->SetDlgItemText(4310, m_movie.c_str());
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    }

    std::string m_movie;
    QTimer m_timer;
};

class MakeMovieOnX : public CStartedProgram
{
protected:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display: run it through run-under-xvfb.sh (is Xvfb installed?)";
        CStartedProgram::SetUp();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            CStartedProgram::TearDown();
    }
};

} // namespace

// Clips a Video CD takes as they are (pictures of 1150 kbit/s, and of the 1152000 bit/s other tools
// declare, in a 40 KiB buffer, with 224 kbit/s sound at 44.1 kHz) are copied into the Video CD that
// Make movie writes from the storyboard: every picture of the movie is the clip's own. The decoder
// draws for the screen's depth, 24 bits here, which once made every copy be refused.
TEST_F(MakeMovieOnX, VideoCdClipsAreCopiedIntoAVideoCd)
{
    const std::string folder = m_home.Path("clips");
    fs::create_directories(folder);
    const std::vector<std::string> clips = {folder + "/a-1150.mpg", folder + "/b-1152.mpg"};
    const char* rates[] = {"1150000", "1152000"};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        int code = 0;
        const std::string said = RunCommand(
            std::string("ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=352x288:r=25:d=3 -f lavfi "
                        "-i sine=f=1000:r=44100:d=3 -ac 2 -ar 44100 -c:v mpeg1video -aspect 4:3 -g 15 -b:v ") +
                rates[i] + " -maxrate " + rates[i] + " -minrate " + rates[i] +
                " -bufsize 327680 -c:a mp2 -b:a 224k -f vcd -muxrate 1411200 -packetsize 2324 " + ShellQuote(clips[i]) +
                " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
    }
    ASSERT_TRUE(Start("\"" + folder + "\""));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return TraceCount(m_home.Path("trace.txt"), "Import: finished") > 0; }, kWaitMs));
    EXPECT_EQ(GetScreenDepth(), 24) << "the display of most desktops";
    std::vector<int> ids;
    for (const std::string& clip : clips) {
        ids.push_back(g_mediaLibrary->FindMedia(clip.c_str()));
        ASSERT_GE(ids.back(), 0) << clip;
    }
    if (!frame->StoryboardPane()) {
        ASSERT_EQ(frame->OpenStoryboardPane(1, 0), 1);
    }
    ASSERT_EQ(frame->StoryboardPane()->View()->InsertMediaIds(ids, 0), 2);
    frame->OpenVideoEditWindow();
    CStoryEditorFrame* editor = frame->VideoEditor();
    ASSERT_NE(editor, nullptr);
    const std::string movie = m_home.Path("movie.mpg");
    CVideoCdAnswer user(movie);
    editor->SendMessage(WM_COMMAND, MAKEWPARAM(102, BN_CLICKED));
    ASSERT_TRUE(user.answered);
    ASSERT_TRUE(fs::exists(movie)) << "the movie was written";

    std::vector<std::string> expected;
    for (const std::string& clip : clips)
        for (const std::string& digest : PictureDigests(clip))
            expected.push_back(digest);
    const std::vector<std::string> shown = PictureDigests(movie);
    ASSERT_EQ(expected.size(), 150u);
    ASSERT_EQ(shown.size(), expected.size());
    // The first clip is copied whole. The second joins what the first leaves in the player's
    // buffer, from which its first GOP (15 pictures) cannot be shown to arrive in time with the two
    // packets to spare that the buffer's filling may lack: that GOP is coded again, the rest copied.
    int same = 0, sameLead = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        (i >= 75 && i < 90 ? sameLead : same) += shown[i] == expected[i];
    EXPECT_EQ(same, 135) << "pictures of the movie equal to the clips'";
    EXPECT_EQ(sameLead, 0) << "the second clip's first GOP coded again";
    // Every picture reaches the player's buffer in time, read from the disc.
    const std::string written = CTempFolder::Get(movie);
    const SStdReport onTime =
        RunStdModel(std::vector<std::uint8_t>(written.begin(), written.end()), 0xE0, 75, 2324, 2352);
    EXPECT_GT(onTime.units, 0);
    EXPECT_EQ(onTime.underflows, 0) << "up to " << onTime.worstLate27 / 27000 << " ms late";
    {
        // Coded again, they are still the clip's pictures, in luma and in chroma.
        const std::string psnr = RunCommand(
            "ffmpeg -nostdin -v info -i " + ShellQuote(movie) + " -i " + ShellQuote(clips[1]) +
            " -filter_complex \"[0:v]trim=start_frame=75:end_frame=90,setpts=PTS-STARTPTS[m];"
            "[1:v]trim=end_frame=15,setpts=PTS-STARTPTS[c];[m][c]psnr\" -f null - 2>&1");
        for (const char* plane : {" y:", " u:", " v:"}) {
            const std::size_t at = psnr.rfind(plane);
            ASSERT_NE(at, std::string::npos) << psnr;
            EXPECT_GT(std::atof(psnr.c_str() + at + 3), 30.0) << plane << " " << psnr;
        }
    }
    frame->SendMessage(UM_CLOSE_MODE);
}
