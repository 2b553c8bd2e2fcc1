/*
 * Runs a backup from the question to the closing message. The chosen target is swapped for a
 * staging folder when it lies on a disc, and from then on the export, the burn, the file count and
 * the message all use that one path. The export reports through a callback that can cancel it. The
 * burn follows only a complete export, and the message is built last, from what the folder then
 * really holds.
 */
#include "Main/shell/upkeep/LibraryBackup.h"

#include "Main/core/util/MyError.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "Main/shell/upkeep/BackupDatabaseDlg.h"
#include "Main/shell/upkeep/LibraryExportProgress.h"
#include "Main/shell/upkeep/UpkeepLibrary.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/burn/DiscStaging.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace {

// The company word: the staged backup's folder inside the staging folder.
constexpr char kCompanyWord[] = "Dravisk";
// The backup's end: done, staged for the disc, cancelled, not written.
constexpr unsigned kBackedUpText = 11479;
constexpr unsigned kStagedText = 11480;
constexpr unsigned kCancelledText = 11481;
constexpr unsigned kNotWrittenText = 11482;
constexpr unsigned kBurntText = 18003;
constexpr int kBurnProgressText = 18000;
constexpr int kBurnStopText = 18001;

// Each "%s" of the text in turn by the next value.
std::string Fill(std::string text, std::initializer_list<std::string> values)
{
    // The search resumes behind each inserted value, so a "%s" within a folder name is not filled:
    // "%s: %s" with "/a%s" and "3" gives "/a%s: 3". Values left over once the placeholders run out
    // are dropped.
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

std::string SizeText(std::uint64_t bytes)
{
    // Units step at 1024 and 1048576: 1023 gives "1023 bytes", 1536 gives "1.5 KB". The cast to
    // unsigned loses nothing, as only values below 1024 reach it.
    char text[32];
    if (bytes >= (1u << 20))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1u << 20));
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
    return text;
}

// The regular files below the folder and their bytes; links are not followed.
void CountFiles(const std::string& folder, int* files, std::uint64_t* bytes)
{
    *files = 0;
    *bytes = 0;
    // With an error code the walk ends instead of throwing, so a folder that is not there counts
    // as 0 files.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error)) {
            ++*files;
            *bytes += it->file_size(error);
        }
}

} // namespace

std::string BackupReportText(int result, const std::string& folder, int files, std::uint64_t bytes, int staged,
                             const std::function<std::string(unsigned)>& uiText)
{
    const std::string amount = std::to_string(files);
    // The three values must keep the order of the placeholders in the texts. A backup that did not
    // finish names only the folder, since its count would mislead.
    if (result == 1)
        return Fill(uiText(staged == 2 ? kBurntText : staged ? kStagedText : kBackedUpText),
                    {folder, amount, SizeText(bytes)});
    return Fill(uiText(result == 0 ? kCancelledText : kNotWrittenText), {folder});
}

int BackupLibrary(CWnd* frame, IUpkeepLibrary& library)
{
    std::string target;
    bool toDisc = false;
    {
        // The dialog lives only in this block, so its answers are copied out before the export
        // starts.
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
    // A path on a disc drive is staged even when the user did not choose the disc option.
    if (toDisc || GetDriveTypeA(target.c_str()) == DRIVE_CDROM) {
        staging = std::make_unique<CDiscStaging>();
        if (staging->StagingFolder().empty())
            return -2;
        // Cleared before the new folder is made, so files of an earlier backup are neither
        // exported over nor counted.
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
    // Holds the window by reference and asks it at every step; without one it answers 1, which
    // means go on.
    const auto progress = [&window](int done, int total) {
        return window ? window->SetPos(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total)) : 1;
    };
    const COptions* options = theApp.options;
    // Without options, both overwriting and thumbnails are on.
    const int result = library.ExportLibrary(target.c_str(), 1, options ? options->overwriteFile : 1,
                                             options ? options->backupThumbnail : 1, progress);
    // Closed here so that it does not stay up behind the burn's window or the closing message.
    window.reset();
    bool burnt = false;
    if (staging) {
        // Recorded after a cancelled or failed export too, as the folder may already hold files.
        staging->RecordStaged(target);
        if (result == 1 && staging->CanBurn()) {
            CDiscBurnProgress burning(frame ? frame->GetSafeHwnd() : nullptr, kBurnProgressText, kBurnStopText);
            burnt = staging->Burn(&burning);
        }
    }
    int files = 0;
    std::uint64_t bytes = 0;
    CountFiles(target, &files, &bytes);
    // A staged backup that was not burnt reports 1, so the user learns that it still waits in the
    // folder.
    std::string report = BackupReportText(result, target, files, bytes, burnt ? 2 : staging ? 1 : 0,
                                          [](unsigned id) { return std::string(theApp.LoadUIString(id, nullptr)); });
    if (staging && !burnt && !staging->FailureText().empty())
        report += "\n\n" + staging->FailureText();
    MessageBoxA(frame ? frame->GetSafeHwnd() : nullptr, report.c_str(), "Tavelor",
                MB_OK | (result == 1 ? MB_ICONINFORMATION : MB_ICONWARNING));
    // A failed burn does not change the result: 1 says only that the export is complete.
    return result;
}
