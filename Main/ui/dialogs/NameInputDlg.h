#pragma once

// Asks for a new tag name, refusing an empty name or one the field has already, or for a tag's new
// name (template 5106 of the language module). The caller sets the field, the mode, the current
// name and the edited tag before DoModal and reads the name after IDOK.

#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

constexpr UINT IDD_NAME_INPUT = 5106;
constexpr UINT kNameInputEditId = 5222;
constexpr UINT kRenameTagCaptionTextId = 12061;
constexpr UINT kEmptyTagRenameTextId = 12062;
constexpr UINT kEmptyTagNameTextId = 12146;
constexpr UINT kDuplicateTagNameTextId = 12149;

class CNameInputDlg : public CBaseDialog
{
public:
    enum : int
    {
        modeNewName = 0,
        modeRename = 1,
    };

    explicit CNameInputDlg(CWnd* parent);

    std::string name;            // the result, trimmed
    int field;                   // the tag-table field; the event field (role 8) by default
    int mode = modeNewName;      // in rename mode no duplicate check: the caller merges the tags
    std::string currentName;     // shown in rename mode
    int editedTag = -1;          // a match with this tag counts as unique

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
