#pragma once

// The tag panel of the left pane: every user field of the panel (field flag 0x20) with the tree of
// its tags, each with a check box. The checked tags form a search: the right pane shows the media
// of the current node that carry any of them. Fields and tags are made, renamed, moved and deleted
// here (context menu and Delete key), and the selected tag is attached to or detached from the
// selected media. Item data: field << 16 | tag, tag 0xFFFF for a field's own item. The view keeps
// no names: it reads the library's tag table. UI thread only.

#include "Main/library/items/MediaItem.h"

#include "Platform/ui/controls/TreeView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CImageBase;
class CMediaLibrary;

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
    // The new tag's item under its parent's (the field's for a top-level tag).
    HTREEITEM InsertTagNode(int field, int tag);

    // Commands (the context menu's 100-105).
    void OnNewField();
    void OnNewTag();
    void OnDelete();
    void OnEdit();
    // Attaches the tag (field or tag -1: the tree's selection) to the media (-1: the selected media).
    void AttachTag(int media, int field, int tag);
    // Removes the field's value from the selected media after asking.
    void DetachTag(int field, int tag);

    int SelectedField() const { return m_selectedField; }
    int SelectedTag() const { return m_selectedTag; }

    // The view makes these changes without asking the user: tests and scripted use answer the
    // dialogs' questions (1 yes) instead.
    int (*askUser)(CWnd* owner, const char* text) = nullptr;
    // Hears each selection change: whether a tag (not a field) is selected now.
    std::function<void(bool tagSelected)> selectionChanged;

protected:
    void PaintItem(CDC& dc, HTREEITEM item, const RECT& row) override;
    bool OnTreeMouse(UINT message, UINT flags, POINT point) override;
    bool OnTreeKey(UINT key) override;
    bool OnReflectedNotify(NMHDR* header) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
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
    std::vector<MediaId> SelectedMedia() const;

    CMediaLibrary* m_library;
    COLORREF m_backColour;
    int m_selectedField = -1;
    int m_selectedTag = -1;
    int m_rebuilding = 0;
    std::vector<int> m_expandedFields;
    bool m_allExpanded = true;
    std::unique_ptr<CImageBase> m_hiddenPicture;
    std::unique_ptr<CImageBase> m_shownPicture;
    std::unique_ptr<CImageBase> m_defaultTagPicture;
    std::unique_ptr<CImageBase> m_foldPicture;
    std::unique_ptr<CImageBase> m_unfoldPicture;
};
