#pragma once

// Renames all selected media files after a template whose "#" stands for a counter, with a start
// number and an up-down control; the width of the typed start number sets the counter's width
// ("007" counts 007, 008, ...), and says how many files it renames. Template 2110 of the language
// module. The renaming is done by the media item list of the main frame's right pane
// (INameEntryServices) before the dialog closes.

#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/controls/NameEdits.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/SpinButton.h"

#include <string>

constexpr UINT IDD_NAME_TEMPLATE = 2110;
constexpr UINT kTemplateNameId = 2245;
constexpr UINT kTemplateNumberId = 2306;
constexpr UINT kTemplateSpinId = 2307;
constexpr UINT kTemplateLabelIds[3] = {2244, 2242, 2241};
// How many files the renaming takes, from the right pane's list.
constexpr UINT kTemplateCountId = 2243;
constexpr UINT kRenameCountTextId = 15088;
constexpr UINT kNoCounterMarkTextId = 15082;
constexpr UINT kStartOutOfRangeTextId = 15095;

class CNameTemplateDlg : public CBaseDialog, public INumberRangeOwner
{
public:
    // The template is the base name followed by "#" ("pTemplate#" without one). With alsoSetTitle
    // each renamed item also takes its new name as its title, and the dialog closes whatever the
    // renaming answered.
    CNameTemplateDlg(CWnd* owner, const char* baseName, int alsoSetTitle);

    int Minimum() const override { return m_minimum; }
    int Maximum() const override { return m_maximum; }
    const std::string& Template() const { return m_template; }
    // The start number of the renaming that closed the dialog.
    int StartNumber() const { return m_start; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_template;
    int m_start = 0;
    int m_maximum = 10000000;
    int m_minimum = 0;
    CWnd* m_owner;
    int m_alsoSetTitle;
    bool m_renamed = false; // the renaming ran: nothing more is renamed by this dialog
    CNameTemplateEdit m_nameEdit;
    CNumberRangeEdit m_numberEdit;
    CSpinButtonCtrl m_spin;
    CGraphStatic m_labels[3];
    CGraphStatic m_count;
};
