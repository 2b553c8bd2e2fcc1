#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/ui/dialogs/LongOperation.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/library/items/CancellingProgress.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// The progress window as a user drives it: at the chosen report the user has cancelled, and the
// question is answered as scripted.
class CScriptedProgress : public CProgressWindow
{
public:
    CScriptedProgress(int cancelAt, bool confirm)
        : CProgressWindow(nullptr)
        , m_cancelAt(cancelAt)
        , m_confirm(confirm)
    {
    }
    int SetPos(std::uint32_t, std::uint32_t) override
    {
        EXPECT_TRUE(IsUiThread());
        ++reports;
        return reports == m_cancelAt ? 0 : 1;
    }
    int ConfirmCancel(const char*) override
    {
        EXPECT_TRUE(IsUiThread());
        ++questions;
        return m_confirm ? 1 : 0;
    }
    int reports = 0;
    int questions = 0;

private:
    int m_cancelAt;
    bool m_confirm;
};

} // namespace

// The user's cancel is confirmed on the UI thread while the job waits: No goes on to the end, Yes
// ends the save as cancelled at that very step.
TEST(SaveMovieFile, CancelAnsweredNoGoesOnAndYesEndsCancelled)
{
    CTestSkin skin;
    CTempFolder folder;
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "yes" : "no");
        CSyntheticSource source;
        source.duration = 2000;
        CScriptedProgress progress(5, confirm);
        EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1,
                                folder.Path("cancel.mpg"), &progress),
                  confirm ? kMovieCancelled : kMovieDone);
        EXPECT_EQ(progress.questions, 1);
        EXPECT_EQ(source.frames, confirm ? 5 : 50);
        EXPECT_EQ(progress.reports, source.frames);
    }
}

// The real progress window over a hidden owner (the export dialog hides while it writes): Escape
// typed in the shown window it stands over asks the question; No goes on, Yes ends the movie as
// cancelled and leaves no file, not even a part of one.
TEST(SaveMovieFile, EscapeAsksAndYesEndsTheMovieCancelled)
{
    CTestSkin skin;
    CTempFolder folder;
    static int asked = 0;
    static int answer = IDNO;
    MessageBoxHook previous = SetMessageBoxHook([](void*, const char*, const char*, UINT type) {
        ++asked;
        EXPECT_EQ(type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
        return answer;
    });
    CWnd main;
    ASSERT_TRUE(main.Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    CWnd dialog;
    ASSERT_TRUE(dialog.Create("dialog", WS_POPUP | WS_CAPTION, RECT{20, 20, 200, 150}, &main));
    for (const int yes : {0, 1}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        asked = 0;
        answer = yes ? IDYES : IDNO;
        const std::string path = folder.Path("movie" + std::to_string(yes) + ".mpg");
        CSyntheticSource source;
        source.duration = 8000;
        CProgressWindow progress(dialog.m_hWnd);
        QTimer::singleShot(30, [&main] {
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(main.Widget(), &key);
            }
        });
        EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, path, &progress),
                  yes ? kMovieCancelled : kMovieDone);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(std::filesystem::exists(path), !yes);
        EXPECT_LT(source.frames, yes ? 200 : 201);
    }
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie0.mpg\n");
    dialog.DestroyWindow();
    main.DestroyWindow();
    SetMessageBoxHook(previous);
}

// Saving to a file: an existing file is replaced only by a whole stream; a cancelled or failed
// save leaves it as it was and leaves no temporary file behind.
TEST(SaveMovieFile, ReplacesTheFileOnlyWhenDone)
{
    CTestSkin skin;
    CTempFolder folder;
    const std::string path = folder.Path("movie.mpg");
    const std::string before = "the user's own file";
    std::ofstream(path) << before;
    auto content = [&] { return RunCommand("cat " + ShellQuote(path)); };
    const MediaFormat format = FormatOf(192, 144, 25, 2, 44100, eTvPal);
    {
        CSyntheticSource source;
        CScriptedProgress progress(2, true);
        EXPECT_EQ(SaveMovieFile(&source, format, eMpegPresetMpeg1, path, &progress), kMovieCancelled);
        EXPECT_EQ(content(), before);
    }
    {
        CSyntheticSource source;
        source.failAt = 10;
        EXPECT_EQ(SaveMovieFile(&source, format, eMpegPresetMpeg1, path, nullptr), kMovieFailed);
        EXPECT_EQ(content(), before);
    }
    {
        CSyntheticSource source;
        source.prepares = false;
        EXPECT_EQ(SaveMovieFile(&source, format, eMpegPresetMpeg1, path, nullptr), -1);
        EXPECT_EQ(content(), before);
    }
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie.mpg\n");
    CSyntheticSource source;
    EXPECT_EQ(SaveMovieFile(&source, format, eMpegPresetMpeg1, path, nullptr), kMovieDone);
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie.mpg\n");
    const auto streams = ProbeStreams(path);
    const auto* video = StreamOf(streams, "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(std::stoi(video->at("nb_read_frames")), 25);
    EXPECT_EQ(SaveMovieFile(&source, format, eMpegPresetMpeg1, folder.Path("missing/movie.mpg"), nullptr), -2);
}

// A disk that fills while the movie is written: the save fails with the system's reason for the
// box, and the file that was there stays as it was with no temporary beside it; a folder that
// takes no file says why too.
TEST(SaveMovieFile, AFullDiskFailsWithTheSystemsReason)
{
    CTestSkin skin;
    CTempFolder folder;
    const std::string path = folder.Path("movie.mpg");
    std::ofstream(path) << "the user's own file";
    std::string reason = "stale";
    {
        CFileSizeLimit full(16 * 1024);
        ASSERT_TRUE(full.Active());
        CSyntheticSource source;
        EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, path, nullptr,
                                &reason),
                  kMovieFailed);
    }
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(RunCommand("cat " + ShellQuote(path)), "the user's own file");
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(folder.Path())), "movie.mpg\n");
    CSyntheticSource source;
    EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1,
                            folder.Path("missing/movie.mpg"), nullptr, &reason),
              -2);
    EXPECT_EQ(reason, std::strerror(ENOENT));
    EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, path, nullptr,
                            &reason),
              kMovieDone);
    EXPECT_EQ(reason, "");
}

// A stop the program asks for while the movie is written (its window closing) ends the save as
// cancelled at the next step, with no question; the save counts as a long operation only while it
// writes. A source that raises fails the save, which says so, instead of ending the program.
TEST(SaveMovieFile, AStopEndsItCancelledAndARaisingSourceFailsIt)
{
    CTestSkin skin;
    CTempFolder folder;
    class CStoppingProgress : public CScriptedProgress
    {
    public:
        CStoppingProgress() : CScriptedProgress(-1, false) {}
        int SetPos(std::uint32_t position, std::uint32_t total) override
        {
            EXPECT_TRUE(CLongOperation::Running());
            if (reports + 1 == 3)
                CLongOperation::StopAll();
            return CScriptedProgress::SetPos(position, total);
        }
    };
    CSyntheticSource source;
    source.duration = 2000;
    CStoppingProgress progress;
    const std::string path = folder.Path("stopped.mpg");
    EXPECT_EQ(SaveMovieFile(&source, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1, path, &progress),
              kMovieCancelled);
    EXPECT_EQ(progress.questions, 0);
    EXPECT_EQ(source.frames, 4);
    EXPECT_FALSE(CLongOperation::Running());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));

    class CRaisingSource : public CSyntheticSource
    {
    public:
        int ReadFrame(void* target, int capacity, int* videoBytes, void* audio, int audioCapacity, int* audioBytes,
                      int* compressed, std::uint32_t* position, int* repeat, std::uint32_t* interval) override
        {
            if (frames == 7)
                throw std::runtime_error("a decoder gave up");
            return CSyntheticSource::ReadFrame(target, capacity, videoBytes, audio, audioCapacity, audioBytes,
                                               compressed, position, repeat, interval);
        }
    };
    CRaisingSource raising;
    raising.duration = 2000;
    EXPECT_EQ(SaveMovieFile(&raising, FormatOf(192, 144, 25, 2, 44100, eTvPal), eMpegPresetMpeg1,
                            folder.Path("raised.mpg"), nullptr),
              kMovieFailed);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}
