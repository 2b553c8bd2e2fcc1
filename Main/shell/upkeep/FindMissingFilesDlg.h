#pragma once

// The dialog that lists media whose files are missing and relocates them: the user points at a
// file by hand or lets the program search the drives; every find teaches a folder substitution
// that is tried at once on the other entries. OK gives the relocated media their new paths and
// marks the rest missing; Cancel marks them all missing; "Remove" commits the relocations found so
// far and removes the media still missing from the library (without deleting files).
// UI thread only; the object lives for one DoModal.

#include "Main/shell/upkeep/MissingFileSearch.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>
#include <string>
#include <vector>

constexpr UINT IDD_FIND_MISSING_FILES = 1111;
constexpr UINT kNothingMissingText = 11069;
constexpr UINT kDriveSearchText = 15080;
constexpr UINT kCollectMissingText = 15081;

class CFindMissingFilesDlg : public CBaseDialog
{
public:
    CFindMissingFilesDlg(CWnd* parent, IMissingFilesHost* host);
    ~CFindMissingFilesDlg() override;

    CMissingFileSearch& Search() { return m_search; }
    // The drive search looks in these folders instead of the fixed drives (a search in a folder).
    void SetSearchRoots(std::vector<std::string> roots) { m_roots = std::move(roots); }

    // Relocates every entry still missing that a mapping finds: the number of relocated entries.
    int RecheckMissing();
    // The current entry takes the found path and teaches its mapping; then the re-check.
    void AcceptFound();
    // With accept, each relocated entry takes its new path in the library (and its file
    // information and thumbnail are refreshed); every entry still missing (with accept) or every
    // entry (without) is marked missing, unless it is on a removable disc. A new path longer than
    // the library keeps leaves its media missing under the recorded path, and a box names it.
    void CommitEntries(int accept);

    // The commands: locate by hand (1323), search all drives (1324), remove the missing media (1340).
    void LocateByHand();
    void SearchDrives();
    void RemoveMissing();

    int CurrentRow() const { return m_search.currentEntry; }
    void SelectRow(int row);
    CGraphList* List() { return &m_list; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void ShowLabels(int relocated);
    void ShowPreviews();
    void RefreshRelocated(MediaId id, const std::string& path);
    // The entry's media takes its new path and is refreshed: false when the record could not take
    // it (the media is then marked missing).
    bool Relocate(MediaId id, const std::string& newPath);
    // The box that names the new paths too long for the library, once.
    void TellPathsTooLong();
    std::string LibraryPath(MediaId id) const;

    IMissingFilesHost* m_host;
    CMissingFileSearch m_search;
    std::vector<std::string> m_roots;
    CGraphList m_list;
    CGraphPicture m_stored;
    CGraphPicture m_found;
    std::string m_missingLabel;
    std::string m_relocatedLabel;
    bool m_committed = false;
    std::vector<std::string> m_tooLong; // found paths the library could not keep
};

// The frame's handler of UM_FIND_MISSING_FILES (the message's parameters): for every media (-1),
// collects the missing ones under a progress window first (nothing missing: message 11069; a
// cancelled collection: nothing). Frees the id array. The dialog's result, or 0 when none ran.
int OnFindMissingFiles(CWnd* frame, IMissingFilesHost& host, WPARAM wParam, LPARAM lParam);

// Sends UM_FIND_MISSING_FILES for one media to the main window when the library knows its file
// status and it is normal (0) or force is set.
void ConfirmFindMissingFile(MediaId id, int force);
