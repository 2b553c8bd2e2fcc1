#pragma once

// The program options: option.cfg in the per-user folder (file types and import limits, metadata,
// video scenes, snapshots, the database folder) and the remembered answers of two prompts in
// Main.cfg. One global object lives for the whole run; dialogs edit a private copy and hand it back
// with ApplyOptions. UI thread only.

#include "Main/mediafiles/ShellServices.h"
#include "Main/ui/dialogs/CaptionToFileNameDlg.h"

#include <string>
#include <vector>

// What the options store asks of the media library; the library manager implements it.
class IOptionsLibrary
{
public:
    // The number of field slots of the tag table ("Field%d" is read for each), or -1 while the
    // library has no tag table.
    virtual int TagFieldSlotCount() const = 0;
    // The metadata options (bits of `MetaData`).
    virtual void SetMetaDataOptions(int mask) = 0;
    // Media below these are not imported.
    virtual void SetImportLimits(int minWidth, int minHeight, int minAudioDuration, int minVideoWidth,
                                 int minVideoHeight) = 0;
    // Hidden media shown or not: the media tree takes the value and recomputes its visible nodes.
    virtual void SetShowHiddenItems(int show) = 0;

protected:
    ~IOptionsLibrary() = default;
};

// What applying options asks of the windows; the frame implements it.
class IOptionsViews
{
public:
    // The field icons of the thumbnails follow ShowAllTagIcon again.
    virtual void ReloadFieldIconOption() = 0;
    // The library's views are refreshed (the code of the application's view refresh).
    virtual void RefreshViews(int code) = 0;

protected:
    ~IOptionsViews() = default;
};

// Bits of MetaData.
constexpr int kMetaExifTexts = 0x01;
constexpr int kMetaKeepIptc = 0x02;
constexpr int kMetaEventFromFolder = 0x04;
constexpr int kMetaTitleFromName = 0x08;

// The display format of one field of the tag table.
struct SFieldFormat
{
    int fieldIndex;
    int format;
};

class COptions : public ICaptionRenameOptions
{
public:
    // The initial values; makes the per-user folder and keeps the option.cfg path. Reads nothing.
    COptions();
    // The per-user folder made with the given path instead (tests).
    explicit COptions(std::string userFolder);
    virtual ~COptions() = default;
    COptions(const COptions&) = default;
    COptions& operator=(const COptions&) = default;

    // [Database]: DefaultPath, BackupThumbnail, OverwriteFile. Runs before the library opens.
    void ReadDatabaseSection();
    // Every key (except [ExpandFields], which the tag panel keeps itself); hands the import limits
    // and the metadata mask to the library; then the database section, the prompt answers of
    // Main.cfg and the two values mirrored from theApp's application options. 0, reading nothing,
    // while the library has no tag table (or there is no library), else 1.
    int Read(IOptionsLibrary* library);
    // Writes option.cfg and the prompt answers of Main.cfg; never SnapDlgShow, DlgAgainShow or the
    // two mirrored values (their owners write them).
    void Write() const;
    // Every value but SnapDlgShow, the import-end flag and the file path.
    void CopyFrom(const COptions& other);

    void SetFieldFormat(int fieldIndex, int format);
    // 0 when the field has none.
    int GetFieldFormat(int fieldIndex) const;
    const std::vector<SFieldFormat>& FieldFormats() const { return m_fieldFormats; }

    // The picture-fix save prompt's choice and whether it shows again: kept here and written to
    // Main.cfg [FixTypeSelect] (the flag inverted, as FixTypeDialogClose).
    void SaveFixTypeChoice(int fixType, int promptShown);
    // The caption-to-file-name prompt's answers (ICaptionRenameOptions): kept here and written to
    // Main.cfg [CaptionToFileName].
    SCaptionRenameChoice CaptionRenameChoice() const override;
    void SaveCaptionRenameChoice(const SCaptionRenameChoice& choice) override;

    // Every prompt shows again: the two prompts of Main.cfg, ShowHideShowAgain and ShowAutoTag2 of
    // the application options, SnapDlgShow and DlgAgainShow (written to option.cfg at once).
    void ResetDialogFlags();

    const std::string& FilePath() const { return m_filePath; }

    int firstImageAsIcon = 1;
    int supportImageFileType = -1;
    int supportAvFileType = -1;
    int metaData = 0;
    int showAllTagIcon = 0;   // mirror of the application options' ShowAllTagIcon
    int showAllHideItem = 0;  // mirror of the application options' ShowAllHideItem
    int minWidth = 0;
    int minHeight = 0;
    int minVideoWidth = 0;
    int minVideoHeight = 0;
    int minAudioDuration = 0;
    int autoSplit = 1;
    int splitSeconds = 10;
    int playbackFun = 0;
    int playbackContinue = 0;
    int snapDlgShow = 1;
    std::string defaultPath;  // the database folder
    int backupThumbnail = 1;
    int overwriteFile = 1;
    int fixType = 2;          // 0 save a "_fixed" copy, 1 overwrite, 2 ask for a name
    int fixPromptShown = 1;
    int fileNameChange = 0;
    int captionPromptShown = 0;
    std::string savePath;     // the snapshot folder
    int keepSize = 0;
    int snapWidth = 0;
    int snapHeight = 0;
    int importEndPromptShown = 0;

private:
    std::vector<SFieldFormat> m_fieldFormats;
    std::string m_filePath;
};

// Makes a working copy the global options (theApp.options): copies and writes it, sets the two
// mirrored application options, hands the library the import limits and the metadata mask, tells
// the library and the views about changed show-hidden and show-icons values, and refreshes the views.
// A null library or views skips their part.
void ApplyOptions(const COptions& workingCopy, IOptionsLibrary* library, IOptionsViews* views);
