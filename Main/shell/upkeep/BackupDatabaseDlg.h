#pragma once

// Where a backup of the database goes: a recordable disc (when the machine has a disc writer) or
// a folder, made when the user agrees. UI thread only.

#include "Platform/ui/dialogs/Dialog.h"

#include <string>

constexpr UINT IDD_BACKUP_DATABASE = 2105;
constexpr UINT kBackupFolderMissingText = 12023;
constexpr UINT kBackupFolderNotMadeText = 12024;
constexpr UINT kNoDiscWriterText = 12026;

class CBackupDatabaseDlg : public CDialog
{
public:
    explicit CBackupDatabaseDlg(CWnd* parent);

    // After OK: the folder the backup goes to (for a disc, the recordable drive's device) and
    // whether it goes to the disc.
    const std::string& TargetPath() const { return m_target; }
    int ToDisc() const { return m_toDisc; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableFolder(bool on);

    std::string m_target;
    std::string m_recorder;
    int m_toDisc = 0;
};
