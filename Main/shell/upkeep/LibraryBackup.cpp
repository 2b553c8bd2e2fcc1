#include "Main/shell/upkeep/LibraryBackup.h"

#include "Main/core/util/MyError.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/BackupDatabaseDlg.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/DriveType.h"
#include "Platform/burn/DiscStaging.h"

#include <memory>
#include <string>

namespace {

// The company word: the staged backup's folder inside the staging folder.
constexpr char kCompanyWord[] = "Dravisk";

} // namespace

int BackupLibrary(CWnd* frame, IUpkeepLibrary& library)
{
    std::string target;
    bool toDisc = false;
    {
        CResourceHandleScope scope(theApp.languageModule);
        CBackupDatabaseDlg dialog(frame);
        if (dialog.DoModal() != IDOK)
            return -2;
        target = dialog.TargetPath();
        toDisc = dialog.ToDisc() != 0;
    }
    if (frame)
        frame->UpdateWindow();
    std::unique_ptr<CDiscStaging> staging;
    if (toDisc || GetDriveTypeA(target.c_str()) == DRIVE_CDROM) {
        staging = std::make_unique<CDiscStaging>();
        if (staging->StagingFolder().empty())
            return -2;
        staging->ClearStagedFiles();
        target = staging->MakeStagedFolder(kCompanyWord);
        if (target.empty())
            return -2;
    }

    std::unique_ptr<CProgressWindow> window;
    try {
        window = std::make_unique<CLibraryExportProgress>(frame ? frame->GetSafeHwnd() : nullptr);
    } catch (const EMyError&) {
        // Without the popup the export runs to its end: it cannot be cancelled, nothing is lost.
    }
    const auto progress = [&window](int done, int total) {
        return window ? window->SetPos(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total)) : 1;
    };
    const COptions* options = theApp.options;
    const int result = library.ExportLibrary(target.c_str(), 1, options ? options->overwriteFile : 1,
                                             options ? options->backupThumbnail : 1, progress);
    window.reset();
    if (staging) {
        staging->RecordStaged(target);
        staging->Burn();
    }
    return result;
}
