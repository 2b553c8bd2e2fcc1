#include "Main/movie/ui/SaveMovieFile.h"

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/ui/dialogs/LongOperation.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr UINT kProgressMessage = WM_USER + 1;
constexpr LRESULT kGoOn = 1;
constexpr LRESULT kCancelConfirmed = 2;

// The job's reports on the UI thread: the job thread sends each position to this window and waits
// while the progress window (when there is one) draws it and, when the user cancelled, asks the
// question. A stop asked for by the program (the window closing) cancels without a question.
class CProgressRelay final : public CWnd, public IMovieOutputReports
{
public:
    explicit CProgressRelay(CProgressWindow* progress)
        : m_progress(progress)
    {
        if (Create("", WS_POPUP, RECT{0, 0, 1, 1}, nullptr))
            m_window = m_hWnd;
    }

    void Stop() { m_stopped = true; }

    bool Progress(std::uint32_t position, std::uint32_t total) override
    {
        // Without its window the relay cannot ask: the job goes on unreported.
        if (!m_window)
            return true;
        // A window already gone answers 0: the job is being given up.
        return ::SendMessage(m_window, kProgressMessage, position, total) == kGoOn;
    }
    void Ended(int) override {}
    // A send waiting for the UI thread is answered when the window goes.
    void Abandon() override { DestroyWindow(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kProgressMessage)
            return CWnd::WindowProc(message, wParam, lParam);
        if (m_stopped)
            return kCancelConfirmed;
        if (!m_progress ||
            m_progress->SetPos(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)) != 0)
            return kGoOn;
        // The question pumps messages: a stop asked for meanwhile is the answer too.
        return m_progress->ConfirmCancel(nullptr) || m_stopped ? kCancelConfirmed : kGoOn;
    }

private:
    CProgressWindow* m_progress;
    bool m_stopped = false;
    // Read by the job thread: the handle, not the window object, which the UI thread changes.
    HWND m_window = nullptr;
};

} // namespace

int SaveMovieFile(CMediaSource* source, const MediaFormat& format, eMpegPreset preset, const std::string& path,
                  CProgressWindow* progress, std::string* reason)
{
    if (reason)
        reason->clear();
    auto because = [reason](int error) {
        if (reason)
            *reason = std::strerror(error != 0 ? error : EIO);
    };
    // An export killed before its rename left its temporary beside the output.
    RemoveStaleTempFiles(FolderOf(path).c_str());
    std::string temp;
    errno = 0;
    if (!CreateTempFileBeside(path.c_str(), &temp)) {
        because(errno);
        return -2;
    }
    int result = -1;
    int writeError = 0;
    std::string failure;
    {
        std::unique_ptr<CBufferedFileWriter> sink;
        try {
            sink = std::make_unique<CBufferedFileWriter>(temp.c_str(), 1 << 20);
        } catch (...) {
            because(errno);
            DeleteFileAt(temp.c_str());
            return -2;
        }
        // The relay outlives the job, whose destructor may still ask it to give up.
        const auto relay = std::make_unique<CProgressRelay>(progress);
        CMovieOutputJob job(source, sink.get(), relay.get(), format, preset);
        if (job.Start()) {
            // The windows the movie is made from stay while it is written; the program's close
            // stops it as a cancel.
            const CLongOperation writing([&relay] { relay->Stop(); });
            PumpMessagesUntil([&job] { return job.Finished(); }, std::numeric_limits<int>::max());
            result = job.Result();
        }
        failure = job.FailureReason();
        source->Close();
        writeError = sink->GetError();
    }
    if (result == kMovieDone) {
        errno = 0;
        if (ReplaceFileWith(path.c_str(), temp.c_str()))
            return kMovieDone;
        writeError = errno != 0 ? errno : EIO;
        result = kMovieFailed;
    }
    // A stream the file could not take says why; a source that failed has no system reason.
    if (result == kMovieFailed && writeError != 0)
        because(writeError);
    else if ((result == kMovieFailed || result == -1) && reason)
        *reason = failure;
    DeleteFileAt(temp.c_str());
    return result;
}
