#pragma once

// The tag panel of the left pane: every user field of the panel (field flag 0x20) with the tree of
// its tags, each with a check box. The checked tags form a search: the right pane shows the media
// of the current node that carry any of them. Fields and tags are made, renamed, moved and deleted
// here (context menu and Delete key), and the selected tag is attached to or detached from the
// selected media, or dragged onto a media of the browse views to attach it there. Item data:
// field << 16 | tag, tag 0xFFFF for a field's own item. The view keeps no names: it reads the
// library's tag table. UI thread only.

#include "Main/library/items/MediaItem.h"
#include "Main/ui/controls/GraphMenu.h"

#include "Platform/ui/controls/TreeView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <span>
#include <vector>

class CImageBase;
class CMediaLibrary;
class CMediaTree;
class CTreeLayoutSnapshot;

constexpr int kTagPanelFieldFlag = 0x20;
// Flags of a field made in the panel: assignable, grouping, listed, panel and the rest a user
// field carries (not a default field).
constexpr std::uint32_t kNewFieldFlags = 1022;

inline LPARAM TagItemData(int field, int tag) { return static_cast<LPARAM>(field) << 16 | (tag & 0xFFFF); }

class CTagTreeView : public CTreeCtrl
{
public:
    CTagTreeView(CMediaLibrary* library, COLORREF backColour);
    ~CTagTreeView() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id);

    // Empties and refills the tree, keeping the expanded fields and the selected field.
    void Reload();
    // The search of the checked tags (none: no search; a checked field without tags: empty).
    void RunTagSearch();
    // The (field, tag) pairs of the checked tag items, in post-order.
    void CheckedPairs(std::vector<int>* fields, std::vector<int>* tags) const;
    void UncheckAll();
    // Toggles the item's check as a click on its box does: the subtree follows, a cleared tag
    // clears its field's check; then the search runs.
    void ToggleCheck(HTREEITEM item);
    // Checks the item and its subtree and runs the search (a double click on the label).
    void CheckSubtree(HTREEITEM item);

    // The item of the pair, null when none.
    HTREEITEM FindItem(int field, int tag) const;
    // Where the item's check box is drawn (client coordinates); false when the item is not laid out.
    bool GetCheckRect(HTREEITEM item, RECT* box) const;
    // The new tag's item under its parent's (the field's for a top-level tag).
    HTREEITEM InsertTagNode(int field, int tag);

    // Commands (the context menu's 100-105).
    void OnNewField();
    void OnNewTag();
    void OnDelete();
    void OnEdit();
    // The edit dialog's outcome: the field (tag 0xFFFF) or the tag gets the name, and the tag moves
    // under the parent (-1 the field). Saved with the library's other edits, as they are made.
    void ApplyEdit(int field, int tag, const std::string& name, int chosenParent);
    // Attaches the tag (field or tag -1: the tree's selection) to the media (-1: the selected media).
    void AttachTag(int media, int field, int tag);
    // Removes the field's value from the selected media after asking.
    void DetachTag(int field, int tag);

    // The shape of the media tree recorded when the pane switched to the tags (not owned; null for
    // none): after values of a field the tree groups by change, its levels come back from it.
    void SetTreeSnapshot(const CTreeLayoutSnapshot* snapshot) { m_treeSnapshot = snapshot; }

    int SelectedField() const { return m_selectedField; }
    int SelectedTag() const { return m_selectedTag; }

    // The view makes these changes without asking the user: tests and scripted use answer the
    // dialogs' questions (1 yes) instead.
    int (*askUser)(CWnd* owner, const char* text) = nullptr;
    // Hears each selection change: whether a tag (not a field) is selected now.
    std::function<void(bool tagSelected)> selectionChanged;
    // Hears that the media tree took its levels back from the snapshot: its view is rebuilt,
    // keeping the media (-1 for none).
    std::function<void(MediaId keep)> mediaTreeRegrouped;

    // The panel's context menu, on an item or on empty space.
    CGraphMenuItemList ContextMenuItems(bool onItem);
    // The numbers the menu's command table carries out, each once.
    static std::vector<UINT> CommandIds();

protected:
    void PaintItem(CDC& dc, HTREEITEM item, const RECT& row) override;
    bool OnTreeMouse(UINT message, UINT flags, POINT point) override;
    bool OnTreeKey(UINT key) override;
    bool OnReflectedNotify(NMHDR* header) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SCommand;
    static std::span<const SCommand> Commands();

    struct Parts
    {
        RECT row{};
        RECT button{};
        RECT check{};
        RECT icon{};
        RECT label{};
    };
    bool GetParts(HTREEITEM item, Parts* parts) const;
    void Fill();
    void InsertTagChildren(int field, int tag, HTREEITEM parent);
    HTREEITEM InsertTagItem(int field, int tag, HTREEITEM parent);
    void SetSubtreeCheck(HTREEITEM item, BOOL check);
    void UpdateItemText(int field, int tag);
    void ShowContextMenu(POINT point, bool onItem);
    bool Ask(const char* text);
    void Refresh();
    // Repaints every row: the window's own invalidation does not reach the rows of the tree.
    void RedrawRows();
    // Drags the selected tag out of the view, from the client point where the button went down.
    void DragSelectedTag(POINT from);
    // The media tree takes its levels back after values of a grouping field changed; `local`
    // (recorded just before the change) serves when the pane handed over no snapshot.
    void RestoreTreeLevels(CMediaTree& tree, const CTreeLayoutSnapshot& local);

    CMediaLibrary* m_library;
    COLORREF m_backColour;
    int m_selectedField = -1;
    int m_selectedTag = -1;
    int m_rebuilding = 0;
    // Where the left button went down on an item; x -1 when it is up.
    POINT m_down{-1, -1};
    const CTreeLayoutSnapshot* m_treeSnapshot = nullptr;
    std::vector<int> m_expandedFields;
    bool m_allExpanded = true;
    std::unique_ptr<CImageBase> m_hiddenPicture;
    std::unique_ptr<CImageBase> m_shownPicture;
    std::unique_ptr<CImageBase> m_defaultTagPicture;
    std::unique_ptr<CImageBase> m_foldPicture;
    std::unique_ptr<CImageBase> m_unfoldPicture;
};
