/*
 * Loads the program options from two settings files into one object, saves them back, and carries
 * an edited copy into the running program. Construction only fixes the file path and makes the
 * folder. The database section is then read on its own, because opening the library needs its
 * folder, and the full read follows once the library can tell its field slots. Later changes take
 * one of two ways: prompt answers are written to their own keys at once, while an edited copy goes
 * through ApplyOptions, which copies, writes, and then informs the library and the views.
 */
#include "Main/shell/options/Options.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/io/SystemFunctions.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Platform/base/Folders.h"

#include <cstdlib>
#include <string>

namespace {

// Starts with the slash because it is appended straight to a folder path that has none at its end.
constexpr const char* kCompanyFolder = "/Dravisk";

// Where the system fell back to the drive "c:", the home folder stands here.
std::string HomeFolder()
{
    // An unset HOME gives null and an empty one gives ""; both end as ".", so the user folder
    // becomes "./Dravisk" under the current directory instead of "/Dravisk" at the root.
    const char* home = std::getenv("HOME");
    return home && *home ? home : ".";
}

std::string DefaultUserFolder()
{
    std::string folder;
    if (!GetSpecialFolder(eFolderAppData, folder, 1))
        folder = HomeFolder();
    return folder + kCompanyFolder;
}

// The data folder, where the database lives unless the user moved it.
std::string DefaultDatabaseFolder()
{
    // InitInstance chooses the base of dataFolder by the same call and the same fallback; keep the
    // two in step, or the default database folder drifts away from the data folder.
    std::string folder;
    if (!GetSpecialFolder(eFolderCommonAppData, folder, 1))
        folder = GetProgramFolder();
    return folder + kCompanyFolder;
}

std::string ReadText(const char* file, const char* section, const char* key, const std::string& defaultText)
{
    std::string value;
    ReadIniString(file, section, key, defaultText.c_str(), value);
    return value;
}

} // namespace

COptions::COptions() : COptions(DefaultUserFolder()) {}

// The path is joined with "/", so userFolder comes without one at its end. Until Read runs, the
// fields hold the values from the class, which can differ from Read's defaults: minWidth is 0
// here, but 400 after reading a file without the key.
COptions::COptions(std::string userFolder)
{
    CreateDirectoryChain(userFolder.c_str());
    m_filePath = userFolder + "/option.cfg";
}

// Separate from Read, which refuses to run without a tag table. InitAfterFrame calls this before
// OpenLibrary, which takes the database folder from defaultPath; Read repeats it later.
void COptions::ReadDatabaseSection()
{
    const char* file = m_filePath.c_str();
    defaultPath = ReadText(file, "Database", "DefaultPath", DefaultDatabaseFolder());
    backupThumbnail = ReadIniBool(file, "Database", "BackupThumbnail", 1);
    overwriteFile = ReadIniBool(file, "Database", "OverwriteFile", 1);
}

int COptions::Read(IOptionsLibrary* library)
{
    // A missing library counts as -1, like one without a tag table. Zero slots is a valid answer:
    // no field format is read, but everything else is.
    const int fieldSlots = library ? library->TagFieldSlotCount() : -1;
    if (fieldSlots < 0)
        return 0;
    const char* file = m_filePath.c_str();

    firstImageAsIcon = ReadIniBool(file, "NodeDisplay", "FirstImageAsIcon", 1);
    // Emptied first, so that a second Read does not keep formats whose keys are gone from the
    // file.
    m_fieldFormats.clear();
    for (int field = 0; field < fieldSlots; ++field) {
        const std::string key = "Field" + std::to_string(field);
        int format = ReadIniInt(file, "NodeDisplay", key.c_str(), 0);
        // Formats of 0 or less get no pair; GetFieldFormat answers 0 for such a field anyway.
        if (format > 0)
            SetFieldFormat(field, format);
    }

    supportImageFileType = ReadIniInt(file, "FileType", "SupportImageFileType", -1);
    supportAvFileType = ReadIniInt(file, "FileType", "SupportAVFileType", -1);
    minWidth = ReadIniInt(file, "FileType", "MinWidth", 400);
    minHeight = ReadIniInt(file, "FileType", "MinHeight", 300);
    minVideoWidth = ReadIniInt(file, "FileType", "MinVideoWidth", 160);
    minVideoHeight = ReadIniInt(file, "FileType", "MinVideoHeight", 120);
    minAudioDuration = ReadIniInt(file, "FileType", "MinAudioDuration", 60);

    importEndPromptShown = ReadIniBool(file, "ImportEnd", "DlgAgainShow", 1);
    // The default is 0x04 | 0x08 = 12: the event from the folder and the title from the name.
    metaData = ReadIniInt(file, "MetaData", "MetaData", kMetaEventFromFolder | kMetaTitleFromName);

    autoSplit = ReadIniBool(file, "VideoScene", "AutoSplit", 1);
    splitSeconds = ReadIniInt(file, "VideoScene", "SplitSeconds", 10);
    playbackFun = ReadIniBool(file, "VideoScene", "Playbackfun", 0);
    playbackContinue = ReadIniBool(file, "VideoScene", "PlaybackContinue", 0);

    savePath = ReadText(file, "SnapShot", "SavePath", DefaultSnapshotFolder());
    keepSize = ReadIniInt(file, "SnapShot", "KeepSize", 1);
    snapWidth = ReadIniInt(file, "SnapShot", "Snp_Width", 320);
    snapHeight = ReadIniInt(file, "SnapShot", "Snp_Height", 240);
    snapDlgShow = ReadIniBool(file, "SnapShot", "SnapDlgShow", 1);

    library->SetMetaDataOptions(metaData);
    // The audio duration stands third, before the video sizes, unlike the order of reading above.
    // All five are ints, so a swap would compile unnoticed; the defaults go over as 400, 300, 60,
    // 160, 120.
    library->SetImportLimits(minWidth, minHeight, minAudioDuration, minVideoWidth, minVideoHeight);

    ReadDatabaseSection();

    const std::string mainCfg = theApp.MainCfgPath();
    // The file stores the opposite sense, "closed" rather than "shown". A missing key reads as 0,
    // so the prompt shows.
    fixPromptShown = !ReadIniBool(mainCfg.c_str(), "FixTypeSelect", "FixTypeDialogClose", 0);
    fixType = ReadIniInt(mainCfg.c_str(), "FixTypeSelect", "FixType", 0);
    fileNameChange = ReadIniBool(mainCfg.c_str(), "CaptionToFileName", "FileNameChange", 0);
    captionPromptShown = ReadIniBool(mainCfg.c_str(), "CaptionToFileName", "ShowAgain", 1);

    if (const CAppOptions* appOptions = theApp.appOptions) {
        showAllTagIcon = appOptions->showAllTagIcon;
        showAllHideItem = appOptions->showAllHideItem;
    }
    return 1;
}

void COptions::Write() const
{
    const char* file = m_filePath.c_str();
    WriteIniBool(file, "NodeDisplay", "FirstImageAsIcon", firstImageAsIcon);
    // Only fields with a pair are written. One set back to 0 keeps its pair, so SetFieldFormat(3,
    // 0) puts 0 over an older "Field3" value, and the next Read drops the pair.
    for (const SFieldFormat& pair : m_fieldFormats) {
        const std::string key = "Field" + std::to_string(pair.fieldIndex);
        WriteIniInt(file, "NodeDisplay", key.c_str(), pair.format);
    }

    WriteIniInt(file, "FileType", "SupportImageFileType", supportImageFileType);
    WriteIniInt(file, "FileType", "SupportAVFileType", supportAvFileType);
    WriteIniInt(file, "FileType", "MinWidth", minWidth);
    WriteIniInt(file, "FileType", "MinHeight", minHeight);
    WriteIniInt(file, "FileType", "MinVideoWidth", minVideoWidth);
    WriteIniInt(file, "FileType", "MinVideoHeight", minVideoHeight);
    WriteIniInt(file, "FileType", "MinAudioDuration", minAudioDuration);

    WriteIniInt(file, "MetaData", "MetaData", metaData);

    WriteIniBool(file, "VideoScene", "AutoSplit", autoSplit);
    WriteIniInt(file, "VideoScene", "SplitSeconds", splitSeconds);
    WriteIniBool(file, "VideoScene", "Playbackfun", playbackFun);
    WriteIniBool(file, "VideoScene", "PlaybackContinue", playbackContinue);

    WriteIniString(file, "SnapShot", "SavePath", savePath.c_str());
    WriteIniInt(file, "SnapShot", "KeepSize", keepSize);
    WriteIniInt(file, "SnapShot", "Snp_Width", snapWidth);
    WriteIniInt(file, "SnapShot", "Snp_Height", snapHeight);

    WriteIniString(file, "Database", "DefaultPath", defaultPath.c_str());
    WriteIniBool(file, "Database", "BackupThumbnail", backupThumbnail);
    WriteIniBool(file, "Database", "OverwriteFile", overwriteFile);

    const std::string mainCfg = theApp.MainCfgPath();
    WriteIniBool(mainCfg.c_str(), "FixTypeSelect", "FixTypeDialogClose", !fixPromptShown);
    WriteIniInt(mainCfg.c_str(), "FixTypeSelect", "FixType", fixType);
    WriteIniBool(mainCfg.c_str(), "CaptionToFileName", "FileNameChange", fileNameChange);
    WriteIniBool(mainCfg.c_str(), "CaptionToFileName", "ShowAgain", captionPromptShown);
}

void COptions::CopyFrom(const COptions& other)
{
    if (&other == this)
        return;
    // The assignment below takes over the whole object, so a field added to the class is copied
    // without further work. One that must stay with this object has to be saved here and restored
    // afterwards.
    const int keepSnapDlgShow = snapDlgShow;
    const int keepImportEnd = importEndPromptShown;
    // Keeps a later Write going to this object's own file, even when the other was built for
    // another folder.
    const std::string keepPath = m_filePath;
    *this = other;
    snapDlgShow = keepSnapDlgShow;
    importEndPromptShown = keepImportEnd;
    m_filePath = keepPath;
}

// Replaces the format in place when the field has a pair, which keeps at most one pair for a
// field; the lookup and Write rely on that.
void COptions::SetFieldFormat(int fieldIndex, int format)
{
    for (SFieldFormat& pair : m_fieldFormats) {
        if (pair.fieldIndex == fieldIndex) {
            pair.format = format;
            return;
        }
    }
    m_fieldFormats.push_back({fieldIndex, format});
}

int COptions::GetFieldFormat(int fieldIndex) const
{
    for (const SFieldFormat& pair : m_fieldFormats)
        if (pair.fieldIndex == fieldIndex)
            return pair.format;
    return 0;
}

// Writes just these two keys, so other unsaved changes in the object stay out of the files. With
// promptShown 0, FixTypeDialogClose is written as 1.
void COptions::SaveFixTypeChoice(int choice, int promptShown)
{
    fixType = choice;
    fixPromptShown = promptShown ? 1 : 0;
    const std::string mainCfg = theApp.MainCfgPath();
    WriteIniBool(mainCfg.c_str(), "FixTypeSelect", "FixTypeDialogClose", !fixPromptShown);
    WriteIniInt(mainCfg.c_str(), "FixTypeSelect", "FixType", fixType);
}

SCaptionRenameChoice COptions::CaptionRenameChoice() const
{
    SCaptionRenameChoice choice;
    choice.fileNameChange = fileNameChange;
    choice.showAgain = captionPromptShown;
    return choice;
}

void COptions::SaveCaptionRenameChoice(const SCaptionRenameChoice& choice)
{
    fileNameChange = choice.fileNameChange ? 1 : 0;
    captionPromptShown = choice.showAgain ? 1 : 0;
    const std::string mainCfg = theApp.MainCfgPath();
    WriteIniBool(mainCfg.c_str(), "CaptionToFileName", "FileNameChange", fileNameChange);
    WriteIniBool(mainCfg.c_str(), "CaptionToFileName", "ShowAgain", captionPromptShown);
}

// Brings back the prompts but keeps the remembered answers: fixType and fileNameChange are left
// alone.
void COptions::ResetDialogFlags()
{
    const std::string mainCfg = theApp.MainCfgPath();
    fixPromptShown = 1;
    WriteIniBool(mainCfg.c_str(), "FixTypeSelect", "FixTypeDialogClose", 0);
    captionPromptShown = 1;
    WriteIniBool(mainCfg.c_str(), "CaptionToFileName", "ShowAgain", 1);
    // These two change in memory only; ExitInstance calls Save on the application options.
    if (CAppOptions* appOptions = theApp.appOptions) {
        appOptions->showHideShowAgain = 1;
        appOptions->askBeforeIndexing = 1;
    }
    snapDlgShow = 1;
    importEndPromptShown = 1;
    // Written here because Write leaves both keys out.
    WriteIniBool(m_filePath.c_str(), "SnapShot", "SnapDlgShow", 1);
    WriteIniBool(m_filePath.c_str(), "ImportEnd", "DlgAgainShow", 1);
}

void ApplyOptions(const COptions& workingCopy, IOptionsLibrary* library, IOptionsViews* views)
{
    COptions* global = theApp.options;
    if (!global)
        return;
    // Both comparisons must come before CopyFrom; after it the two objects hold equal values and
    // no change would be seen.
    const bool hiddenChanged = workingCopy.showAllHideItem != global->showAllHideItem;
    const bool iconsChanged = workingCopy.showAllTagIcon != global->showAllTagIcon;
    global->CopyFrom(workingCopy);
    global->Write();
    // Write does not store the mirrored values, so they must go back to their owner here, or the
    // next Read would bring the old ones back.
    if (CAppOptions* appOptions = theApp.appOptions) {
        appOptions->showAllHideItem = global->showAllHideItem;
        appOptions->showAllTagIcon = global->showAllTagIcon;
    }
    if (library) {
        library->SetMetaDataOptions(global->metaData);
        // The video limits too: a value the sheet changed should not wait for the next start.
        library->SetImportLimits(global->minWidth, global->minHeight, global->minAudioDuration, global->minVideoWidth,
                                 global->minVideoHeight);
        // Told only on a real change, since the media tree recomputes its visible nodes on this
        // call.
        if (hiddenChanged)
            library->SetShowHiddenItems(global->showAllHideItem);
    }
    if (views) {
        // The call carries no value, so the application options must already hold the new one. The
        // refresh comes last and runs even when neither flag changed.
        if (iconsChanged)
            views->ReloadFieldIconOption();
        views->RefreshViews(0);
    }
}

// Without an options object, as before start-up makes it or after ExitInstance clears it, the
// answer is -1, the same as Read's default for a missing key.
int CMediaApp::SupportedImageTypes() const { return options ? options->supportImageFileType : -1; }

int CMediaApp::SupportedAvTypes() const { return options ? options->supportAvFileType : -1; }
