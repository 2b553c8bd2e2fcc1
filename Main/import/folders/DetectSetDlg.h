#pragma once

// The watched-folder page: a folder tree whose marks show what is imported once, watched or left
// out, three buttons that set the selected folder's status, its path and a preview of its first
// picture, and a button for the import options. Every change goes straight into the folder
// monitor's records; Cancel puts back the records the page found, and the page saves
// MediaDetect.cfg when it goes. A page of the welcome wizard, or a dialog of its own.
// UI thread only.

#include "Main/import/folders/DirTreeCtrl.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Platform/ui/dialogs/PropertySheet.h"

#include <string>
#include <vector>

constexpr UINT IDD_DETECT_SET = 1100;

// What the page asks of the application: the import options (the options sheet's import form,
// applied on OK; its result, IDOK when it applied them) and the first media file directly in a
// folder (empty when there is none).
class IDetectSetHost
{
public:
    virtual int RunImportOptions(CWnd* parent) = 0;
    virtual std::string FirstMediaFileIn(const std::string& folder) = 0;

protected:
    ~IDetectSetHost() = default;
};

class CDetectSetDlg : public CPropertyPage
{
public:
    CDetectSetDlg(CMediaDetectManager* manager, IDetectSetHost* host);
    ~CDetectSetDlg() override;

    // 1 (the default) in a property sheet; 0 a dialog of its own with OK and Cancel.
    void SetEmbedded(int embedded) { m_embedded = embedded; }
    int DoModal() override;

    CDirTreeCtrl* Tree() { return &m_tree; }
    // Gives the selected folder the status, as its option button does.
    void SetSelectedStatus(int status);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void ShowDetails(HTREEITEM item);
    // A click on the tree: on an item's mark, an excluded folder is imported once and any other
    // excluded.
    void OnMarkClicked();

    CMediaDetectManager* m_manager;
    IDetectSetHost* m_host;
    CDirTreeCtrl m_tree;
    CGraphPicture m_preview;
    int m_embedded = 1;
    std::vector<WatchedFolderRecord> m_snapshot;
};
