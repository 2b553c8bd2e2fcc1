#pragma once

// The folder tree of the watched-folder page: the user's pictures, videos, music, documents and
// desktop folders, the home folder, then the mounted volumes, filled
// as the user expands folders, each folder shown with the mark of its status (excluded, imported
// once, watched, or a part node). The item data of every item is the folder's status byte; the
// folder monitor changes it (CMediaDetectManager::SetTreeItemStatus). UI thread only.

#include "Platform/ui/controls/TreeView.h"

#include <map>
#include <vector>
#include <string>

class CMediaDetectManager;

class CDirTreeCtrl : public CTreeCtrl
{
public:
    explicit CDirTreeCtrl(CMediaDetectManager* manager);
    ~CDirTreeCtrl() override;

    // Fills the roots: the user's folders and home, then the mounted volumes (rootPath empty), or
    // those folders and the one folder given. 0 when no root could be shown.
    int Init(const std::string& rootPath);
    // The folder of an item, without a final "/".
    std::string GetItemPath(HTREEITEM item) const;
    std::string GetSelectedPath() const { return GetItemPath(GetSelectedItem()); }
    // Expands the tree down to the folder and selects it: 1 when an item was selected. A folder
    // at or below a user's folder or home selects that root (the deepest).
    int SelectPath(const std::string& path);
    // Every item below the item gets the status.
    void SetChildrenStatus(int status, HTREEITEM item);
    // The empty child that gives a folder not expanded yet its expand button.
    bool IsDummyItem(HTREEITEM item) const;

    // Notifications of this tree that reach its parent are handed back here first: expanding
    // fills the folder's children, and the marks are drawn from the item data. TRUE when taken.
    BOOL OnReflectedNotify(const NMHDR* header, LRESULT* result);

    // The user's folders and the home folder are roots of their own, never shown again below
    // their parents.
    static bool IsSpecialRoot(const std::string& path);
    static const std::vector<std::string>& SpecialRoots();
    // The text of the last failure (a folder, or the list of volumes, that could not be read);
    // empty when there was none. The control shows nothing itself.
    const std::string& ErrorText() const { return m_errorText; }
    // The mark image of a status (the image strip's index).
    static int MarkOf(int status);

private:
    HTREEITEM InsertFolder(const std::string& path, HTREEITEM parent, bool root);
    void Populate(HTREEITEM item);
    void AddDummy(HTREEITEM item);

    CMediaDetectManager* m_manager;
    std::string m_rootPath;
    std::map<HTREEITEM, std::string> m_roots; // the whole path of each root item
    std::string m_errorText;
};
