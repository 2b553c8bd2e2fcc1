#include "Main/ui/dialogs/EFileDialog.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/drawing/Dc.h"

#include <initializer_list>

namespace {

constexpr int kFrameSize = 96;
constexpr int kLabelWidth = 150;
constexpr int kLabelHeight = 16;
// Below this height the lower half of the column (the preview) has no room.
constexpr int kLowerHalfHeight = 192;

} // namespace

std::string PathBelowFolder(const std::string& found, const std::string& folder)
{
    if (folder.empty() || found.compare(0, folder.size(), folder) != 0)
        return found;
    std::size_t at = folder.size();
    // A folder that ends in "/" (the root) already holds the separator.
    if (folder.back() != '/') {
        if (at < found.size() && found[at] != '/')
            return found; // "/x/subway" does not lie in "/x/sub"
        ++at;
    }
    return at <= found.size() ? found.substr(at) : std::string();
}

CEFileDialog::CEFileDialog(CWnd* parent, BOOL open, const char* fileName, const char* initialFolder,
                           const char* defaultExt)
    : CFileDialog(open, defaultExt, fileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLETEMPLATE,
                  nullptr, parent),
      m_missingFrame(std::make_unique<CGraphPicture>(2)), m_previewFrame(std::make_unique<CGraphPicture>(2)),
      m_missingTitle(std::make_unique<CGraphStatic>()), m_missingName(std::make_unique<CGraphStatic>()),
      m_previewTitle(std::make_unique<CGraphStatic>()), m_previewName(std::make_unique<CGraphStatic>())
{
    m_ofn.templateId = IDD_PREVIEW_FILE;
    m_ofn.initialDir = initialFolder ? initialFolder : "";
}

CEFileDialog::~CEFileDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
    delete m_labelFont;
}

void CEFileDialog::SetLabelFont(CFont* font)
{
    if (font != m_labelFont)
        delete m_labelFont;
    m_labelFont = font;
}

void CEFileDialog::SetMissingFileSearch(IMissingFileSearch* search) { m_search = search; }

void CEFileDialog::ShowMissingPicture(CImageBase* picture)
{
    m_missingFrame->SetPicture(picture, 1);
    m_previewFrame->SetPictureFile("", 1);
}

void CEFileDialog::SetFileNameText(const char* text)
{
    if (!text)
        return;
    SetControlText(kFileDialogNameBox, text[0] == '/' ? text + 1 : text);
}

void CEFileDialog::SelectListEntry(const char* name) { FocusListEntry(name); }

BOOL CEFileDialog::OnInitDialog()
{
    CFileDialog::OnInitDialog();
    const RECT frame{0, 0, kFrameSize, kFrameSize};
    const RECT label{0, 0, kLabelWidth, kLabelHeight};
    m_missingFrame->Create("", WS_CHILD | WS_VISIBLE, frame, this, 0);
    m_previewFrame->Create("", WS_CHILD | WS_VISIBLE, frame, this, 0);
    char text[260];
    m_missingTitle->Create(AppResources().LoadUIString(kMissingPictureTitleTextId, text), WS_CHILD | WS_VISIBLE, label, this, 0);
    m_previewTitle->Create(AppResources().LoadUIString(kPreviewPictureTitleTextId, text), WS_CHILD | WS_VISIBLE, label, this, 0);
    const char* missing = m_search ? m_search->MissingPath() : "";
    m_missingName->Create(FindFileName(missing ? missing : ""), WS_CHILD | WS_VISIBLE, label, this, 0);
    m_previewName->Create("", WS_CHILD | WS_VISIBLE, label, this, 0);
    for (CGraphStatic* l : {m_missingTitle.get(), m_previewTitle.get(), m_missingName.get(), m_previewName.get()})
        l->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_labelFont), TRUE);
    return 1;
}

void CEFileDialog::OnCancel()
{
    // The dialog's own Cancel button ends it; the column has nothing to cancel.
}

void CEFileDialog::OnSize(UINT type, int cx, int cy)
{
    CFileDialog::OnSize(type, cx, cy);
    if (!m_missingFrame->GetSafeHwnd())
        return;
    // The column stands beside the file list, from its top: the missing picture above, the
    // preview below when there is room for it.
    const int x = 0, top = 0;
    const RECT title{x, top, x + kLabelWidth, top + kLabelHeight};
    m_missingTitle->MoveWindow(title, TRUE);
    m_missingFrame->MoveWindow(x + 15, top + 16, kFrameSize, kFrameSize, TRUE);
    if (m_lowerHidden)
        return;
    if (cy - (top + 112) > kLowerHalfHeight) {
        m_missingName->MoveWindow(x, top + 112, kLabelWidth, kLabelHeight, TRUE);
        m_previewTitle->MoveWindow(x, top + 138, kLabelWidth, kLabelHeight, TRUE);
        m_previewFrame->MoveWindow(x + 15, top + 150, kFrameSize, kFrameSize, TRUE);
        m_previewName->MoveWindow(x, top + 254, kLabelWidth, kLabelHeight, TRUE);
    } else {
        // Hidden for good: a later, larger size does not bring them back.
        m_lowerHidden = true;
        for (CWnd* w : std::initializer_list<CWnd*>{m_missingName.get(), m_previewTitle.get(), m_previewFrame.get(),
                                                    m_previewName.get()})
            w->ShowWindow(SW_HIDE);
    }
}

void CEFileDialog::OnFileNameChange()
{
    std::string path;
    const std::string folder = GetFolderPath(), name = GetFileName();
    CombinePath(path, folder.c_str(), name.c_str());
    m_previewFrame->SetPictureFile(path.c_str(), 1);
}

void CEFileDialog::OnFolderChange()
{
    const std::string folder = GetFolderPath();
    if (!m_search || m_search->SearchFolder(folder.c_str()) < 0)
        return;
    const std::string found = m_search->FoundPath() ? m_search->FoundPath() : "";
    m_previewFrame->SetPictureFile(found.c_str(), 1);
    m_previewName->SetText(FindFileName(found.c_str()));
    std::string rest = PathBelowFolder(found, folder);
    SetFileNameText(rest.c_str());
    if (const std::size_t slash = rest.find('/'); slash != std::string::npos)
        rest.resize(slash);
    SelectListEntry(rest.c_str());
}

BOOL CEFileDialog::OnFileNameOK()
{
    const char* missing = m_search && m_search->MissingPath() ? m_search->MissingPath() : "";
    const std::string name = GetFileName();
    if (CaseBlindCompare(FindExtension(missing), FindExtension(name.c_str())) != 0) {
        char text[260];
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kWrongExtensionTextId, text), "", MB_OK);
        return 1;
    }
    std::string found;
    const std::string folder = GetFolderPath();
    CombinePath(found, folder.c_str(), name.c_str());
    if (m_search)
        m_search->SetFoundPath(found.c_str());
    return 0;
}
