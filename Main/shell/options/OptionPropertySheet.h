#pragma once

// The options sheet: the program options (option.cfg) page by page, in a general form (menu
// command 1675) or an import form (the watched-folder page's options button). The program-option
// pages edit a working copy of the global options, which ApplyOptions hands back after OK; Cancel
// drops it. The automatic-category and face-detection pages change the application options at
// once. UI thread only.

#include "Main/shell/options/ImportOptionPages.h"
#include "Main/shell/options/Options.h"

#include <memory>

class COptionPropertySheet : public CPropertySheet
{
public:
    enum eForm
    {
        eFormGeneral = 0,
        eFormImport = 1,
    };

    // The working copy starts as a copy of the global options (theApp.options, which must exist).
    COptionPropertySheet(const char* caption, CWnd* parent, UINT firstPage, eForm form);
    ~COptionPropertySheet() override;

    // After OK: the working copy becomes the global options (see ::ApplyOptions).
    void ApplyOptions(IOptionsLibrary* library, IOptionsViews* views) const;
    COptions& WorkingCopy() { return *m_working; }

protected:
    void OnHelp() override;

private:
    std::unique_ptr<COptions> m_working;
    std::unique_ptr<CGeneralOptionPage> m_general;
    std::unique_ptr<CSceneOptionPage> m_scene;
    std::unique_ptr<CImagefixOptionPage> m_imagefix;
    std::unique_ptr<CAutoTagTypeDlg> m_categories;
    std::unique_ptr<CImportLimitOptionPage> m_limits;
    std::unique_ptr<CFileTypeOptionPage> m_fileTypes;
    std::unique_ptr<CImportAutoTagDlg> m_faces;
    std::unique_ptr<CMetaDataOptionPage> m_metaData;
};

// Caption texts of the two forms.
constexpr UINT kGeneralOptionsCaption = 11105;
constexpr UINT kImportOptionsCaption = 11104;

// Runs the sheet of the form modally over the parent with the language module as the resource
// handle, and applies the working copy when it ends with OK: the sheet's result (IDOK, IDCANCEL,
// or -1 when it could not be shown).
int RunOptionsSheet(CWnd* parent, COptionPropertySheet::eForm form, IOptionsLibrary* library, IOptionsViews* views);
