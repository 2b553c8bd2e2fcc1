#pragma once

// Renames one media file: the typed name, without the characters a file name cannot hold, replaces
// the file's name and keeps its extension (template 2109 of the language module). The renaming is
// the opening view's list's; the dialog closes only when it succeeded.

#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/controls/NameEdits.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Main/ui/dialogs/NameEntryServices.h"

#include <string>

constexpr UINT IDD_RENAME = 2109;
constexpr UINT kRenameNameId = 2246;
constexpr UINT kRenameLabelId = 2275;
constexpr UINT kEmptyNameTextId = 12146;

class CRenameDlg : public CBaseDialog
{
public:
    // The name shown is the file's name without its extension ("oldfile" when null).
    CRenameDlg(IBatchRenamer* owner, const char* name, CWnd* parent = nullptr);
    const std::string& Name() const { return m_name; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_name;
    IBatchRenamer* m_owner;
    bool m_renamed = false;
    CFileNameEdit m_nameEdit;
    CGraphStatic m_label;
};
