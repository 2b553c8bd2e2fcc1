/*
 * Brings progress reports from any thread to one show function that runs on the UI thread. The
 * mailbox holds all shared state under its mutex: ReportLibraryProgress fills it from a worker,
 * and ShowPendingLibraryProgress empties it. SetLibraryProgressTarget must come first, as reports
 * without a target return 0 and are dropped.
 */
#include "Main/shell/frame/LibraryProgress.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/AppMessages.h"
#include "Platform/ui/windows/UiApplication.h"

#include <mutex>
#include <optional>

namespace {

// The side of the tips panel's picture box.
constexpr int kPictureSide = 68;

// The posted flag is true while a message is on its way, so many worker reports cause one message.
struct SMailbox
{
    std::mutex mutex;
    HWND window = nullptr;
    std::function<int(const SLibraryProgress&)> show; // UI thread only
    std::optional<SLibraryProgress> pending;
    bool posted = false;
};

SMailbox& Mailbox()
{
    static SMailbox mailbox;
    return mailbox;
}

// The picture fitted into the panel's box as RGB pixels, which is all the box draws: the face
// search reports its planar YUV analysis picture.
std::unique_ptr<CImageBase> ShownPicture(const CImageBase* picture)
{
    std::unique_ptr<CImageBase> fitted = ScaleImageToFit(const_cast<CImageBase*>(picture), kPictureSide, kPictureSide, false);
    auto* yuv = dynamic_cast<CYUV*>(fitted.get());
    if (!yuv)
        return fitted;
    auto rgb = std::make_unique<CRasterImage>(yuv->width, yuv->height, 24);
    // A failed conversion gives null, and the report goes out without a picture.
    if (!rgb->pixels || !ConvertYuvToRgb(CCpuInfo().level, rgb.get(), yuv))
        return nullptr;
    return rgb;
}

SLibraryProgress MakeReport(int done, int count, int total, const CImageBase* picture, const char* text, int added)
{
    SLibraryProgress report;
    report.done = done;
    report.count = count;
    report.total = total;
    if (picture)
        report.picture = ShownPicture(picture);
    report.text = text ? text : "";
    report.added = added;
    return report;
}

} // namespace

// Drops a report meant for the old target. A message already posted then finds nothing pending and
// does nothing.
void SetLibraryProgressTarget(HWND window, std::function<int(const SLibraryProgress&)> show)
{
    SMailbox& box = Mailbox();
    std::lock_guard lock(box.mutex);
    box.window = window;
    box.show = std::move(show);
    box.pending.reset();
    box.posted = false;
}

int ReportLibraryProgress(int done, int count, int total, const CImageBase* picture, const char* text, int added)
{
    SMailbox& box = Mailbox();
    if (IsUiThread()) {
        // Shown in order with what a worker left earlier.
        ShowPendingLibraryProgress();
        std::function<int(const SLibraryProgress&)> show;
        {
            std::lock_guard lock(box.mutex);
            // Copied so that it runs outside the lock; a show function that reported again would
            // otherwise deadlock on the mutex.
            show = box.show;
        }
        return show ? show(MakeReport(done, count, total, picture, text, added)) : 0;
    }
    // The copy is made before the lock: the worker never holds it long.
    SLibraryProgress report = MakeReport(done, count, total, picture, text, added);
    std::lock_guard lock(box.mutex);
    if (!box.window)
        return 0;
    // Only the added counts are summed: 2 waiting and 3 new give 5, while the other values are the
    // newest.
    if (box.pending)
        report.added += box.pending->added;
    box.pending = std::move(report);
    // A failed post leaves the flag false, so the next report tries again.
    if (!box.posted)
        box.posted = PostMessage(box.window, UM_LIBRARY_PROGRESS) != FALSE;
    return 1;
}

void ShowPendingLibraryProgress()
{
    SMailbox& box = Mailbox();
    std::optional<SLibraryProgress> report;
    std::function<int(const SLibraryProgress&)> show;
    {
        std::lock_guard lock(box.mutex);
        report = std::move(box.pending);
        // A moved-from optional still counts as holding a value, so it must be reset.
        box.pending.reset();
        box.posted = false;
        show = box.show;
    }
    if (report && show)
        show(*report);
}

int CShellImportReports::ReportLibraryProgress(int done, int count, int total, const CImageBase* picture,
                                               const char* text, int added)
{
    // Without the leading :: the method would call itself endlessly.
    return ::ReportLibraryProgress(done, count, total, picture, text, added);
}
