#pragma once

// The Open dialog of File > Import: files and folders are selected together in its list, and its
// Import button takes them all (each folder standing for every media file below it) without the
// Open button, which only opens a single folder. A column beside the list previews the selected
// picture and counts the selected folders and files; the preview goes for good once the list is
// too low to hold it. UI thread only; the object lives for one DoModal.

#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Platform/ui/dialogs/FileDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr UINT IDD_IMPORT_FILES = 18100;
constexpr UINT kImportButtonId = 1101;
constexpr UINT kImportPreviewLabelId = 1102;
constexpr UINT kImportCountId = 1103;
constexpr UINT kImportPreviewId = 1104;

constexpr UINT kImportButtonText = 18101;
constexpr UINT kImportPreviewText = 18102;
constexpr UINT kImportNothingSelectedText = 18103;
constexpr UINT kImportCountText = 18104;      // "%d folders, %d files"
constexpr UINT kImportManyFilesText = 18105;  // 1000 files or more
constexpr UINT kImportDialogTitleText = 18106;

class CImportFileDialog : public CFileDialog
{
public:
    // Appends the media files below a folder to the list.
    using FolderExpander = std::function<void(const std::string& folder, std::vector<std::string>& files)>;

    // filter: the framework's form ("All media files|*.jpg;*.mp3||"). The expander is used for the
    // folders of the final selection only.
    CImportFileDialog(CWnd* parent, const char* initialFolder, const char* filter, FolderExpander expander);
    ~CImportFileDialog() override;

    // The font of the added controls, taken over.
    void SetFont(CFont* font);
    // After DoModal: the files to import, empty when the user cancelled.
    const std::vector<std::string>& Paths() const { return m_paths; }

    int FileCount() const { return m_fileCount; }
    int FolderCount() const { return m_folderCount; }
    bool ShowsPreview() const { return m_showPreview; }
    const std::string& PreviewPath() const { return m_previewPath; }
    CGraphPicture* Preview() const { return m_preview.get(); }

    // The Import button's command, as a click on it gives.
    void Import();
    // The import dialog open now, or null. For runs without anyone to click.
    static CImportFileDialog* Showing();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnCancel() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;

private:
    // Counts the selection; with paths, also lists its files (folders expanded). The preview's
    // candidate: the picture shown when still selected, else the first selected file.
    void CollectSelection(std::vector<std::string>* paths, std::string* previewCandidate);
    void UpdateButtons();
    void UpdatePreview();

    FolderExpander m_expander;
    std::unique_ptr<CGraphPicture> m_preview;
    CFont* m_font = nullptr;
    std::vector<std::string> m_paths;
    std::string m_previewPath;
    int m_fileCount = 0;
    int m_folderCount = 0;
    bool m_showPreview = true;
};
