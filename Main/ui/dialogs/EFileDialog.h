#pragma once

// The Open dialog that helps the user find a media file that has moved: a column beside the file
// list shows the picture of the missing file with its name, and a preview of the file chosen. Each
// time the user opens another folder the missing-file search looks for the file there; a find is
// previewed, put into the file-name box, and the list entry on the way to it gets the focus. OK
// takes only a file with the missing file's extension and hands its path to the search.
//
// The column is template 6100 of the language module, which must be the resource handle while the
// dialog runs. UI thread only; the object lives for one DoModal.

#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/dialogs/MissingFileSearchServices.h"
#include "Platform/ui/dialogs/FileDialog.h"

#include <memory>

class CImageBase;

constexpr UINT IDD_PREVIEW_FILE = 6100;
constexpr UINT kWrongExtensionTextId = 11071;
constexpr UINT kMissingPictureTitleTextId = 11093;
constexpr UINT kPreviewPictureTitleTextId = 11094;

class CEFileDialog : public CFileDialog
{
public:
    // The find-missing-files dialog passes itself, 1, null, the missing file's folder and "*.*".
    CEFileDialog(CWnd* parent, BOOL open, const char* fileName, const char* initialFolder, const char* defaultExt);
    ~CEFileDialog() override;

    // The labels' font, taken over (deleted with the dialog); without one they use the system font.
    void SetLabelFont(CFont* font);
    // Must be set before DoModal; not owned.
    void SetMissingFileSearch(IMissingFileSearch* search);
    // The picture of the missing file, taken over; the preview is cleared.
    void ShowMissingPicture(CImageBase* picture);
    // Puts the text into the file-name box, without a leading "/".
    void SetFileNameText(const char* text);
    // Gives the first list entry whose name starts with the text the focus and brings it into view.
    void SelectListEntry(const char* name);

    CGraphPicture* MissingFrame() const { return m_missingFrame.get(); }
    CGraphPicture* PreviewFrame() const { return m_previewFrame.get(); }
    CGraphStatic* MissingTitle() const { return m_missingTitle.get(); }
    CGraphStatic* MissingName() const { return m_missingName.get(); }
    CGraphStatic* PreviewTitle() const { return m_previewTitle.get(); }
    CGraphStatic* PreviewName() const { return m_previewName.get(); }

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    IMissingFileSearch* m_search = nullptr;
    CFont* m_labelFont = nullptr;
    std::unique_ptr<CGraphPicture> m_missingFrame;
    std::unique_ptr<CGraphPicture> m_previewFrame;
    std::unique_ptr<CGraphStatic> m_missingTitle;
    std::unique_ptr<CGraphStatic> m_missingName;
    std::unique_ptr<CGraphStatic> m_previewTitle;
    std::unique_ptr<CGraphStatic> m_previewName;
    bool m_lowerHidden = false;
};

// The part of a found path below the folder it was found from: "sub/a.jpg" for "/x/sub/a.jpg" in
// "/x", "a.jpg" for "/a.jpg" in "/". The whole path when it does not lie below the folder.
std::string PathBelowFolder(const std::string& found, const std::string& folder);
