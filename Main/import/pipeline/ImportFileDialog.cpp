/*
 * Adds an import button, a count and a picture preview to a multi-selection file dialog. Selection
 * and folder changes run UpdateButtons and UpdatePreview, which has CollectSelection count entries
 * and pick a preview without expanding folders. Import and OnFileNameOK call the same
 * CollectSelection with m_paths, which does expand them, and then end the dialog with IDOK. The
 * caller reads m_paths after that; cancelling leaves it empty.
 */
#include "Main/import/pipeline/ImportFileDialog.h"

#include "Main/core/resources/AppResources.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int kPreviewSize = 96;
// At this list height or less there is no room for the preview.
constexpr int kLowestListWithPreview = 180;
// The selection is counted up to here.
constexpr int kMostCountedFiles = 10000;

// Set in OnInitDialog and cleared in the destructor, so it stays set between the end of the dialog
// and the object's destruction.
CImportFileDialog* g_showing = nullptr;

// "/a" and "b.jpg" give "/a/b.jpg"; a folder that already ends in a slash, such as "/", gets no
// second one.
std::string Combined(const std::string& folder, const std::string& name)
{
    // A full path typed in the name box is taken as it is.
    if (!name.empty() && name.front() == '/')
        return name;
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

CImportFileDialog::CImportFileDialog(CWnd* parent, const char* initialFolder, const char* filter, FolderExpander expander)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE,
                  filter, parent),
      m_expander(std::move(expander)), m_preview(std::make_unique<CGraphPicture>(2))
{
    m_ofn.templateId = IDD_IMPORT_FILES;
    m_ofn.initialDir = initialFolder ? initialFolder : "";
    m_ofn.title = UiText(kImportDialogTitleText);
    // The picture object exists from the constructor on, but its window is made only when this
    // function is called with the template item's style and place. Until then GetSafeHwnd tells
    // OnSize not to lay out.
    BindControl(kImportPreviewId, [this](const SDialogItem& item, const RECT& rect) {
        return m_preview->Create("", item.style | WS_CHILD | WS_VISIBLE, rect, this, item.id);
    });
}

CImportFileDialog* CImportFileDialog::Showing() { return g_showing; }

CImportFileDialog::~CImportFileDialog()
{
    // Another dialog may have been initialised since; its pointer must not be cleared.
    if (g_showing == this)
        g_showing = nullptr;
    // Members are destroyed after this body, so the window goes first, while m_preview still
    // exists. The font is deleted last because the controls were given it.
    if (GetSafeHwnd())
        DestroyWindow();
    delete m_font;
}

void CImportFileDialog::SetFont(CFont* font)
{
    // Passing the same font again must not delete it, since it is kept.
    if (font != m_font)
        delete m_font;
    m_font = font;
}

BOOL CImportFileDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    g_showing = this;
    SetDlgItemText(kImportButtonId, UiText(kImportButtonText).c_str());
    SetDlgItemText(kImportPreviewLabelId, UiText(kImportPreviewText).c_str());
    SetDlgItemText(kImportCountId, UiText(kImportNothingSelectedText).c_str());
    // The font reaches the controls only here, so SetFont has to be called before the dialog is
    // initialised.
    if (m_font)
        for (UINT id : {kImportButtonId, kImportPreviewLabelId, kImportCountId})
            if (CWnd* control = GetDlgItem(id))
                control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
    UpdateButtons();
    return 1;
}

BOOL CImportFileDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kImportButtonId) {
        Import();
        return TRUE;
    }
    return CFileDialog::OnCommand(wParam, lParam);
}

void CImportFileDialog::Import()
{
    // CollectSelection appends, so paths left from an earlier call must go first.
    m_paths.clear();
    CollectSelection(&m_paths, nullptr);
    EndDialog(IDOK);
}

BOOL CImportFileDialog::OnFileNameOK()
{
    // A double click on a file, or Open with files selected: the selection is imported.
    m_paths.clear();
    CollectSelection(&m_paths, nullptr);
    EndDialog(IDOK);
    return TRUE;
}

void CImportFileDialog::OnCancel()
{
    // The desktop dialog's own Cancel ends it; nothing is imported.
    m_paths.clear();
}

void CImportFileDialog::OnSize(UINT type, int cx, int cy)
{
    CFileDialog::OnSize(type, cx, cy);
    CWnd* label = GetDlgItem(kImportPreviewLabelId);
    CWnd* count = GetDlgItem(kImportCountId);
    CWnd* button = GetDlgItem(kImportButtonId);
    if (!label || !count || !button || !m_preview->GetSafeHwnd() || cx <= 0 || cy <= 0)
        return;
    // Once the list is too low for the preview, it stays hidden even when the dialog grows again.
    const int listHeight = FileListHeight();
    // A height of 180 hides the preview and 181 keeps it. A height of 0 or less is not taken as
    // too low.
    if (listHeight > 0 && listHeight <= kLowestListWithPreview)
        m_showPreview = false;
    const int x = 4, b = cy;
    if (m_showPreview) {
        // The column is placed up from the bottom edge. At cy = 400 the label starts at 219, the
        // picture spans 235 to 331, the count 333 to 365 and the button 375 to 400.
        label->MoveWindow(x, b - 181, 80, 16, TRUE);
        m_preview->MoveWindow(x + 6, b - 165, kPreviewSize, kPreviewSize, TRUE);
        count->MoveWindow(x, b - 67, std::min(120, cx - x), 32, TRUE);
    } else {
        label->ShowWindow(SW_HIDE);
        label->EnableWindow(FALSE);
        m_preview->ShowWindow(SW_HIDE);
        count->MoveWindow(x, b - 60, std::min(120, cx - x), 32, TRUE);
    }
    button->MoveWindow(x, b - 25, std::min(100, cx - x), 25, TRUE);
}

void CImportFileDialog::OnFileNameChange()
{
    UpdateButtons();
    UpdatePreview();
}

void CImportFileDialog::OnFolderChange()
{
    UpdateButtons();
    UpdatePreview();
}

void CImportFileDialog::UpdateButtons()
{
    const std::vector<SListEntry> selected = GetSelectedEntries();
    // Import needs a folder path as well as a selection, because CollectSelection returns with
    // nothing when the path is empty.
    if (CWnd* button = GetDlgItem(kImportButtonId))
        button->EnableWindow(!selected.empty() && !GetFolderPath().empty());
    // Open only opens a single folder (or goes where a typed path leads): files and several
    // entries are taken by Import.
    EnableOpenButton(selected.size() == 1 ? selected.front().folder : selected.empty() && !GetFileName().empty());
}

// Either pointer may be null: null paths means count only, and the expander is not run. Both
// counters are reset before the early return, so an empty folder path leaves them at 0. Each
// selected folder counts as one, however many files it expands to.
void CImportFileDialog::CollectSelection(std::vector<std::string>* paths, std::string* previewCandidate)
{
    m_fileCount = 0;
    m_folderCount = 0;
    const std::string folder = GetFolderPath();
    if (folder.empty())
        return;
    std::vector<std::string> files;
    for (const SListEntry& entry : GetSelectedEntries()) {
        const std::string path = Combined(folder, entry.name);
        if (entry.folder) {
            if (paths && m_expander)
                m_expander(path, *paths);
            ++m_folderCount;
        } else if (static_cast<int>(files.size()) <= kMostCountedFiles) {
            files.push_back(path);
        } else {
            break;
        }
    }
    // Selected files are appended after the loop, so files from expanded folders come before them
    // in the list, whatever the order of the selection.
    for (const std::string& file : files) {
        if (paths)
            paths->push_back(file);
        ++m_fileCount;
    }
    if (previewCandidate) {
        if (files.empty())
            previewCandidate->clear();
        else if (std::find(files.begin(), files.end(), m_previewPath) != files.end())
            *previewCandidate = m_previewPath;
        else
            *previewCandidate = files.front();
    }
}

void CImportFileDialog::UpdatePreview()
{
    std::string candidate;
    CollectSelection(nullptr, &candidate);
    std::string text;
    if (m_fileCount == 0 && m_folderCount == 0) {
        text = UiText(kImportNothingSelectedText);
    } else if (m_fileCount < 1000) {
        text = UiText(kImportCountText);
        // Each pass replaces the first "%d" still there, so folders must come before files: 2 and
        // 5 turn "%d folders, %d files" into "2 folders, 5 files". A text with fewer places is
        // left as it is.
        for (int n : {m_folderCount, m_fileCount})
            if (const std::size_t at = text.find("%d"); at != std::string::npos)
                text.replace(at, 2, std::to_string(n));
    } else {
        text = UiText(kImportManyFilesText);
    }
    SetDlgItemText(kImportCountId, text.c_str());
    // The count above is still kept up to date once the preview is hidden; only the picture work
    // stops.
    if (!m_showPreview)
        return;
    if (CWnd* label = GetDlgItem(kImportPreviewLabelId))
        label->ShowWindow(m_fileCount ? SW_SHOW : SW_HIDE);
    // The picture is set only when the path changes, so extending the selection around the shown
    // file does not load it again. With no file selected the candidate is empty, and that is
    // passed on too.
    if (candidate != m_previewPath) {
        m_previewPath = candidate;
        m_preview->SetPictureFile(candidate.c_str(), 1);
    }
}
