#pragma once

// The database dialog (menu command 1674): move the database to another folder, back it up, or
// look for missing files. The dialog edits its own copy of the options; Start hands it to the
// global options and the action runs once the dialog has closed (RunAction). UI thread only.

#include "Main/shell/options/Options.h"
#include "Platform/ui/dialogs/Dialog.h"

#include <string>

class IUpkeepLibrary;

constexpr UINT IDD_DATABASE_OPTIONS = 2102;
constexpr UINT kChooseDatabaseFolderText = 12029;
constexpr UINT kNoDatabaseOnDiscText = 12022;
constexpr UINT kFolderNotMadeText = 12024;

class CDatabaseOptionPage : public CDialog
{
public:
    enum eAction
    {
        eMoveDatabase = 0,
        eBackUpDatabase = 1,
        eFindMissingFiles = 2,
    };

    explicit CDatabaseOptionPage(CWnd* parent);

    // The dialog's own options; the menu command fills them from the global options.
    COptions& Options() { return m_options; }

    // After the dialog ended with OK: the action, then the global options are written. The move
    // opens the edited folder's database and, only when it opened, records that folder as the
    // database folder; nothing changes when the folder cannot be used.
    void RunAction(CWnd* frame, IUpkeepLibrary& library);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableByAction();
    void MoveDatabase(CWnd* frame, IUpkeepLibrary& library);

    COptions m_options;
    std::string m_oldFolder;
    std::string m_editedFolder;
    int m_folderChosen = 0;
    int m_action = eMoveDatabase;
};

// Menu command 1674: unless a folder scan runs, the database dialog with a copy of the global
// options, then its action. The dialog's result (-1 when it did not run).
int RunDatabaseDialog(CWnd* frame, IUpkeepLibrary& library);
