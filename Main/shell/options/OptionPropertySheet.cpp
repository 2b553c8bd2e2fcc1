/*
 * Runs the options dialog in one of two forms and commits its changes on OK. The constructor
 * copies the application's options into a working object, builds the pages of the chosen form and
 * points them at that copy. RunOptionsSheet shows the sheet and, for IDOK alone, calls
 * ApplyOptions to pass the copy and the category bits on. Cancel drops the copy, but the face
 * detection page writes to the application's options directly and is not undone by it.
 */
#include "Main/shell/options/OptionPropertySheet.h"

#include "Main/shell/app/HelpTopics.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"

#include <string>

namespace {

// Help topics by the index of the active page, the same in both forms.
constexpr int kHelpTopics[] = {4418, 4419, 4405, 4409};

} // namespace

COptionPropertySheet::COptionPropertySheet(const char* caption, CWnd* parent, UINT firstPage, eForm form)
    : CPropertySheet(caption, parent, firstPage),
      m_working(theApp.options ? std::make_unique<COptions>(*theApp.options) : std::make_unique<COptions>())
{
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    // Only the chosen form's pages are created; the other pointers stay null. The order of the
    // AddPage calls sets the page index that OnHelp uses.
    if (form == eFormGeneral) {
        m_general = std::make_unique<CGeneralOptionPage>();
        m_scene = std::make_unique<CSceneOptionPage>();
        m_imagefix = std::make_unique<CImagefixOptionPage>();
        m_categories = std::make_unique<CAutoTagTypeDlg>();
        m_general->SetOptions(m_working.get());
        m_scene->SetOptions(m_working.get());
        m_imagefix->SetOptions(m_working.get());
        AddPage(m_general.get());
        AddPage(m_scene.get());
        AddPage(m_imagefix.get());
        AddPage(m_categories.get());
    } else {
        m_limits = std::make_unique<CImportLimitOptionPage>();
        m_fileTypes = std::make_unique<CFileTypeOptionPage>();
        m_faces = std::make_unique<CImportAutoTagDlg>();
        m_metaData = std::make_unique<CMetaDataOptionPage>();
        m_limits->SetOptions(m_working.get());
        m_fileTypes->SetOptions(m_working.get());
        m_metaData->SetOptions(m_working.get());
        AddPage(m_limits.get());
        AddPage(m_fileTypes.get());
        AddPage(m_faces.get());
        AddPage(m_metaData.get());
    }
}

COptionPropertySheet::~COptionPropertySheet()
{
    // The pages are children of the sheet's window: it goes before them.
    if (GetSafeHwnd())
        DestroyWindow();
}

void COptionPropertySheet::ApplyOptions(IOptionsLibrary* library, IOptionsViews* views) const
{
    ::ApplyOptions(*m_working, library, views);
    // Null in the import form. The bits come from the page object and not its check boxes, so they
    // can be read after the dialog has closed.
    if (m_categories && theApp.appOptions)
        theApp.appOptions->searchFaceOption = m_categories->Bits();
}

void COptionPropertySheet::OnHelp()
{
    const int page = GetActiveIndex();
    // Guards the table against a negative index and against pages added without a topic.
    if (page >= 0 && page < static_cast<int>(std::size(kHelpTopics)))
        ShowHelpTopic(kHelpTopics[page]);
}

int RunOptionsSheet(CWnd* parent, COptionPropertySheet::eForm form, IOptionsLibrary* library, IOptionsViews* views)
{
    if (!theApp.options)
        return -1;
    // Declared before the sheet and so destroyed after it: the scope spans loading the caption,
    // building the pages and the whole modal run.
    CResourceHandleScope scope(theApp.languageModule);
    const std::string caption =
        theApp.LoadUIString(form == COptionPropertySheet::eFormGeneral ? kGeneralOptionsCaption : kImportOptionsCaption);
    COptionPropertySheet sheet(caption.c_str(), parent, 0, form);
    const int result = sheet.DoModal();
    if (result == IDOK)
        sheet.ApplyOptions(library, views);
    return result;
}
