/*
 * Lets the user pick one of three targets for an edited picture and writes it there through the
 * canvas. The constructor derives the new file's path from the source path, and OnRadio keeps the
 * radio buttons, the path label and the OK button's caption in step. Browse and OK share
 * RunSaveAsDialog for the freely chosen name. OnOK decides from the radio that is checked, not
 * from m_choice, and reaches the base class, which closes the dialog, after a successful save.
 */
#include "Main/browser/edit/FixSaveDlg.h"

#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/PictureEditHost.h"
#include "Main/browser/edit/PictureFixes.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/resources/AppResources.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/dialogs/FileDialog.h"


namespace {

constexpr unsigned kOverwriteButtonText = 13011;
constexpr unsigned kSaveAsButtonText = 13012;
constexpr unsigned kWriteFailedText = 13014;
constexpr unsigned kPathTakenText = 15053;
constexpr unsigned kNewFileFailedText = 15064;
constexpr unsigned kNoNameText = 15065;
constexpr unsigned kJpegFilterText = 15093;
constexpr unsigned kSaveAsTitleText = 15077;
constexpr int kHelpTopic = 4410;
// Characters the path label holds, roughly: its width over an average character.
constexpr int kLabelCharacters = 52;

} // namespace

std::unique_ptr<CFileDialog> MakeSaveAsDialog(CWnd* owner, const std::string& offered)
{
    const std::string filter = UiText(kJpegFilterText) + " (*.jpg;)|*.jpg;||";
    auto dialog = std::make_unique<CFileDialog>(FALSE, "jpg", offered.empty() ? "Untitled" : offered.c_str(),
                                                OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                                                filter.c_str(), owner);
    dialog->m_ofn.title = UiText(kSaveAsTitleText);
    return dialog;
}

// `path` goes in as the name offered and is overwritten just before success is returned, so a
// cancelled call leaves the caller's string as it was.
bool RunSaveAsDialog(CWnd* owner, std::string* path)
{
    const std::unique_ptr<CFileDialog> dialog = MakeSaveAsDialog(owner, *path);
    if (dialog->DoModal() != IDOK)
        return false;
    std::string chosen = dialog->GetPathName();
    // The file is written as its name says: a PNG file for ".png", a JPEG file for any other name.
    // A name of another type is given the JPEG's extension, so that it says what the file holds;
    // a file of that name is replaced only when the user agrees, as the dialog asked for the name
    // typed.
    const bool png = CaseBlindCompare(std::string(MediaFileExtension(chosen)).c_str(), "png") == 0;
    // The extension is added, not exchanged: "trip.bmp" becomes "trip.bmp.jpg", while "trip.png"
    // stays as typed.
    if (!chosen.empty() && !IsJpegPath(chosen) && !png) {
        chosen += ".jpg";
        if (PathExists(chosen.c_str()) &&
            MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, (UiText(kPathTakenText) + "\n\n" + chosen).c_str(),
                        "Tavelor", MB_YESNO | MB_ICONWARNING) != IDYES)
            return false;
    }
    *path = chosen;
    return true;
}

// m_newPath and m_isJpeg are computed from m_path, and members are initialised in the order the
// class declares them, so m_path must stay declared before both. A null path counts as an empty
// one.
CFixSaveDlg::CFixSaveDlg(CImageCanvas* canvas, const char* path, int fixType)
    : CBaseDialog(IDD_FIX_SAVE, canvas), m_canvas(canvas), m_path(path ? path : ""),
      m_newPath(FixedPicturePath(m_path)), m_isJpeg(IsJpegPath(m_path)), m_choice(fixType)
{
    // Choice 1 is overwriting, which is offered for JPEG files; for another type it turns into 0,
    // the new file.
    if (!m_isJpeg && m_choice == 1)
        m_choice = 0;
}

BOOL CFixSaveDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // Any choice other than 1 or 2 selects the new file.
    OnRadio(m_choice == 2 ? kFixSaveAs : m_choice == 1 ? kFixSaveOverwrite : kFixSaveNew);
    return result;
}

void CFixSaveDlg::ShowPath(const std::string& path) { SetDlgItemText(kFixSavePath, ShortenPathLabel(path, kLabelCharacters).c_str()); }

void CFixSaveDlg::OnRadio(UINT id)
{
    // The three radios are exclusive by this loop: all are cleared before the one in `id` is
    // checked.
    for (UINT radio : {kFixSaveOverwrite, kFixSaveNew, kFixSaveAs})
        CheckDlgButton(radio, BST_UNCHECKED);
    if (!m_isJpeg) {
        if (CWnd* overwrite = GetDlgItem(kFixSaveOverwrite))
            overwrite->EnableWindow(FALSE);
        // A request to overwrite a file that is not a JPEG is redirected, so the disabled radio
        // never ends up checked.
        if (id == kFixSaveOverwrite)
            id = kFixSaveNew;
    }
    CheckDlgButton(id, BST_CHECKED);
    if (id == kFixSaveOverwrite || id == kFixSaveNew) {
        ShowPath(id == kFixSaveOverwrite ? m_path : m_newPath);
        SetDlgItemText(IDOK, UiText(kOverwriteButtonText).c_str());
    } else {
        ShowPath(m_chosenPath);
        SetDlgItemText(IDOK, UiText(kSaveAsButtonText).c_str());
    }
}

BOOL CFixSaveDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case kFixSaveOverwrite:
    case kFixSaveNew:
    case kFixSaveAs: OnRadio(id); return TRUE;
    case kFixSaveBrowse: {
        // Working on a copy means a cancelled dialog changes neither the name picked earlier nor
        // the checked radio.
        std::string chosen = m_chosenPath;
        if (RunSaveAsDialog(this, &chosen)) {
            m_chosenPath = chosen;
            OnRadio(kFixSaveAs);
        }
        return TRUE;
    }
    case 9:
        if (IBrowserHost* host = BrowserHost())
            host->ShowHelp(kHelpTopic);
        return TRUE;
    default: return CBaseDialog::OnCommand(wParam, lParam);
    }
}

void CFixSaveDlg::OnOK()
{
    auto warn = [&](unsigned text) { MessageBoxA(GetSafeHwnd(), UiText(text).c_str(), "Tavelor", MB_OK | MB_ICONWARNING); };
    // True when the target may be written: either no other media has that path or the user answers
    // Yes.
    auto confirmTaken = [&](const std::string& target) {
        return !m_canvas->PathUsedByOtherMedia(target.c_str()) ||
               MessageBoxA(GetSafeHwnd(), UiText(kPathTakenText).c_str(), "Tavelor", MB_YESNO | MB_ICONWARNING) == IDYES;
    };
    int choice = 0;
    if (IsDlgButtonChecked(kFixSaveOverwrite) == BST_CHECKED) {
        // The null picture stands for the canvas's working picture, and the final 0 keeps the
        // result with the present media entry. The save-as branch passes 1 to have a media added.
        if (!m_canvas->SaveToFile(nullptr, m_path.c_str(), 0)) {
            warn(kWriteFailedText);
            return;
        }
        choice = 1;
    } else if (IsDlgButtonChecked(kFixSaveNew) == BST_CHECKED) {
        if (!confirmTaken(m_newPath))
            return;
        if (!m_canvas->SaveToFile(nullptr, m_newPath.c_str(), 0)) {
            warn(kNewFileFailedText);
            return;
        }
        choice = 0;
    } else {
        // The name Browse chose is taken as it is; without one OK asks for it, once.
        std::string chosen = m_chosenPath;
        // The file dialog opens here just when Browse has supplied no name; cancelling it returns
        // to this dialog.
        if (chosen.empty() && !RunSaveAsDialog(this, &chosen))
            return;
        m_chosenPath = chosen;
        ShowPath(chosen);
        if (chosen.empty()) {
            warn(kNoNameText);
            return;
        }
        // A file there, another media's too, was agreed to in the file dialog: not asked again.
        if (!m_canvas->SaveToFile(nullptr, chosen.c_str(), 1)) {
            warn(kWriteFailedText);
            return;
        }
        choice = 2;
    }
    IPictureEditHost* host = PictureEditHost();
    const int dontAsk = IsDlgButtonChecked(kFixSaveDontAsk) == BST_CHECKED;
    // Ticking the box turns the dialog off for later saves; unticked, the host's present setting
    // is handed back unchanged.
    host->SaveFixTypeChoice(choice, dontAsk ? 0 : host->FixDialogShown());
    CBaseDialog::OnOK();
}
