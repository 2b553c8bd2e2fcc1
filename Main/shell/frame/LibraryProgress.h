#pragma once

// Progress reports of library work (imports, picture indexing) for the tips panel. The library
// reports on whatever thread runs it; only the UI thread touches windows. A report made on the UI
// thread is shown at once; a worker's report is left in a one-place mailbox (a newer report
// replaces an older one not yet shown, adding its added count) and the frame is told by a posted
// message, so that a fast worker never floods the queue nor waits for the UI thread.

#include "Main/library/manager/ImportReports.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <string>

class CImageBase;

struct SLibraryProgress
{
    int done = 0;
    int count = 0;
    int total = 0; // 0 for an import, the number of media for indexing
    std::unique_ptr<CImageBase> picture;
    std::string text;
    int added = 0;
};

// Where reports go: the window that is posted UM_LIBRARY_PROGRESS, and the function that shows a
// report (on the UI thread). UI thread; null window and function: reports are dropped.
void SetLibraryProgressTarget(HWND window, std::function<int(const SLibraryProgress&)> show);
// Any thread. The picture is copied (fitted into the panel's picture box). On the UI thread the
// answer is the show function's, elsewhere 1 when the report was left for the UI thread.
int ReportLibraryProgress(int done, int count, int total, const CImageBase* picture, const char* text, int added);
// UI thread, for UM_LIBRARY_PROGRESS: shows the report left by a worker, if any.
void ShowPendingLibraryProgress();

// The library's import reports as the shell takes them: progress to the tips panel.
class CShellImportReports : public IImportReports
{
public:
    int ReportLibraryProgress(int done, int count, int total, const CImageBase* picture, const char* text,
                              int added) override;
    // The import on the UI thread lists the files that failed itself.
    void ImportFailed(const char*) override {}
};
