#pragma once

// The export of the storyboard's media (template 2108 of the language module): the main track's
// pictures and videos copied into a folder, or staged and written to a data disc, pictures as they
// are or re-encoded at a chosen width, videos as their files or as a snapshot picture. The choices
// are kept in section "ExportSetting" of Main.cfg. RunExport does the export after OK, with the
// progress window; a folder is opened when it is done. UI thread only.

#include "Main/ui/controls/NameEdits.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/ComboBox.h"

#include <memory>
#include <string>

class CClip;
class CDiscStaging;
class CExportTarget;
class CImageBase;
class CStoryTimeline;

constexpr UINT IDD_MEDIA_EXPORT = 2108;

class CExportDialog : public CBaseDialog
{
public:
    // The timeline (may be null) is the storyboard's.
    CExportDialog(CWnd* parent, CStoryTimeline* timeline);
    ~CExportDialog() override;

    // 1 when every clip was exported (and the folder opened or the disc written: DoneText then
    // says where it was written); 0 when there was nothing to export, the user stopped it, or it
    // failed (ErrorText then says why).
    int RunExport();
    const std::string& ErrorText() const { return m_error; }
    const std::string& DoneText() const { return m_done; }

    // The widths offered for re-encoded pictures, and what a stored width reads as.
    static constexpr int kWidths[] = {200, 320, 400, 640, 800, 1024, 1280};
    static int ReadWidth(int stored);
    // The name without the characters a file name of the export may not hold.
    static std::string CleanName(const std::string& name);

    const std::string& TargetFolder() const { return m_target; }
    int ImageWidth() const { return m_imgWidth; }
    int Location() const { return m_location; }
    int ImageSize() const { return m_imageSize; }
    int MovieSet() const { return m_movieSet; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void BuildTarget();
    void ApplyLocation();
    void Browse();
    bool ExportPicture(CClip* clip);
    bool ExportVideo(CClip* clip);
    // Hands the picture, saved as a JPEG file, to the target under the name (".jpg" given).
    bool PutPicture(CImageBase* picture, const std::string& source, const std::string& name);
    bool PutFile(const std::string& source, const std::string& name);

    CStoryTimeline* m_timeline;
    std::string m_settingsPath;
    std::string m_exportPath;
    std::string m_exportName;
    std::string m_target;
    std::string m_recorderDrive;
    std::string m_stagedFolder;
    std::string m_error;
    std::string m_done;
    int m_imgWidth = 800;
    int m_location = 1;
    int m_imageSize = 1;
    int m_movieSet = 1;
    CFileNameEdit m_nameEdit;
    CComboBox m_sizeCombo;
    std::unique_ptr<CDiscStaging> m_staging;
    std::unique_ptr<CExportTarget> m_folderTarget;
};
