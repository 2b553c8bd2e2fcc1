#pragma once

// The media a browse view shows, in display order and groups. The selection is not kept here: it is
// the selected mark of each media in the library, so every view, pane and menu sees one selection.
// The list also keeps the views' scroll anchor and, for an album template, the division into
// pages. UI thread only.

#include "Main/core/util/PointerArray.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/tree/CaptionEntry.h"
#include "Main/ui/dialogs/NameEntryServices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAlbumTemplate;
class CDiscStaging;
class CMediaLibrary;
class CMediaRecord;
class COleDataSource;
class CPageLayout;
class CThumbLayout;
class CWnd;
class CGraphMenuItem;
struct SSelectionMenu;

using CGroupArray = CPointerArray<CCaptionEntry>;

// A list of media ids as the operations hand it on: the ids in list order.
using CMediaIdList = std::vector<MediaId>;

class CItemListBase
{
public:
    virtual ~CItemListBase() = default;
};

class CMediaItemList : public CItemListBase, public IBatchRenamer
{
public:
    // Bound to the layout and to the library (the program's one when null).
    explicit CMediaItemList(CThumbLayout* layout, CMediaLibrary* library = nullptr);
    ~CMediaItemList() override;
    CMediaItemList(const CMediaItemList&) = delete;
    CMediaItemList& operator=(const CMediaItemList&) = delete;

    // Empties the list and binds the layout; the template, the anchor and the send-to entries stay.
    void Reset(CThumbLayout* layout);
    // Takes the ids and groups them with the library's captions of the current list. Answers 1.
    int SetIds(std::vector<MediaId> ids, CAlbumTemplate* albumTemplate);
    // The same with the groups given (their counts add up to the ids').
    int SetIds(std::vector<MediaId> ids, CAlbumTemplate* albumTemplate, std::unique_ptr<CGroupArray> groups);

    CThumbLayout* GetLayout() const { return layout; }
    CMediaLibrary* GetLibrary() const { return m_library; }

    int GetCount() const { return static_cast<int>(ids.size()); }
    // -1 outside the list.
    MediaId GetAt(int pos) const;
    // Null outside the list.
    MediaId* GetIdSlot(int pos);
    // Takes the whole order of a list whose ids from `first` to first + page were sorted first
    // (CMediaLibrary::SortCurrentListPage): 1, or 0 and nothing changed when the order is not of
    // this list (another count, or other ids in that page).
    int TakeFinishedOrder(const std::vector<MediaId>& whole, int first, int page);
    int IndexOf(MediaId id) const;
    MediaId GetNextId(MediaId id) const;
    CGroupArray* GetGroups() const { return groups.get(); }
    int GetGroupCount() const { return groups ? groups->usedCount : 0; }
    // The list position of group g's first id; 0 for group 0, no groups or a group out of range.
    int GetGroupStart(int g) const;

    // ---- the selection: the library's marks
    int IsSelectedAt(int pos) const;
    void SetItemSelected(MediaId id, int flag);
    // Both positions in the list: every id between them, inclusive; otherwise nothing.
    void SelectRange(int a, int b);
    void ClearSelection();
    void DeselectAllExcept(int pos);
    int AreAllSelected() const;
    int GetSelectedCount() const;
    // -1 when none, and at once for a non-zero argument.
    MediaId GetFirstSelected(int reserved) const;
    int GetFirstSelectedPos() const;
    const CMediaRecord* FindSelected(MediaId id) const;
    // The selected ids in list order; the positions of the first and last go to first and last
    // (-1 when none).
    CMediaIdList GetSelectedIds(int* first = nullptr, int* last = nullptr) const;
    int GetSelectionKind(std::uint8_t* single, std::uint8_t* multi) const;
    // The first unselected id after a selected one, else the last unselected id; -1 when all are.
    MediaId GetNextFocusAfterRemoval() const;
    // A click: an unselected id becomes the only selected one; the host assigns the tag tree's tag.
    int ClickItem(int pos);
    int IsMediaList() const;

    // ---- the scroll anchor
    void SetScrollAnchor(int top, int groupKey, int offset);
    void GetScrollAnchor(int* top, int* groupKey, int* offset) const;
    void SaveScrollAnchor();
    // Only when the first selected media is still the one of the save.
    void RestoreScrollAnchor();

    // ---- album pages of the template
    int GetTemplateSize(int size[2]) const;
    int GetPageCount() const;
    int GetPageOfItem(int pos) const;
    int GetPageOfId(MediaId id) const { return GetPageOfItem(IndexOf(id)); }
    int GetPageItemRange(int page, int* first, int* end) const;
    std::unique_ptr<CPageLayout> CreatePage(int page) const;

    // ---- clipboard, tree
    // Offers the selected media's files (CF_HDROP, the block sized from their paths) through the
    // data source on the clipboard. Answers 1.
    int CopySelectionToClipboard(COleDataSource* dataSource, int x, int y) const;
    // The paths of the selected media in list order (a scene gives its video's); media without a
    // path are left out.
    std::vector<std::string> GetSelectedPaths() const;
    void LocateInTree(MediaId id, int flag) const;
    void LocateTopItemInTree() const { LocateInTree(topId, 0); }
    // Moves the current node's media to the target node; message 12131 and 0 when refused.
    int MoveNodeMediaTo(int pos, int targetNode);

    // ---- operations on the selection (commands/SelectionOperations.cpp). Each takes the selected
    // ids in list order first, so a selection change while a progress window pumps messages does
    // not change what it works on.
    // The first selected picture becomes the desktop's wallpaper; 0 with the reason in `error`.
    int SetSelectedAsWallpaper(std::string* error);
    // The first selected media in the picture editor (the frame's editing place).
    void OpenInEditor(int play);
    // The first selected media's file in the desktop's program for it.
    int OpenWithShell();
    // The first selected media's file shown in the file manager.
    int RevealInExplorer();
    // Turns the selected JPEG pictures a quarter (direction 0 clockwise, 1 counter-clockwise),
    // losslessly; other pictures, read-only files, files on removable discs and files the turn
    // cannot read (cut short, damaged) are left, and message 15057 names each with its reason;
    // videos and music are skipped silently. 0 when nothing is selected.
    int RotateSelected(int direction);
    // Points selected "<name>_fixed" pictures back at "<name>" when that file exists outside the
    // library; `changed` becomes 1 when one was.
    int RestoreOriginals(int* changed);
    int RebuildThumbnails();
    // Hides (1) or shows (0) the selected media, after the notice when hiding.
    int HideSelected(int hide, CWnd* parent);
    void ClearResetFieldsOfSelection();
    int ShowSelectionInPanes(int flag);
    int RemoveSelectedFromLibrary(int deleteFiles);
    // Asks for a new tag of the current node's field and gives it to every selected media.
    int AddTagToSelection(CWnd* parent);
    // The tag submenus' commands 3024-5023: 1 when handled.
    int OnTagMenuCommand(unsigned id);
    int BatchRename(const char* pattern, char placeholder, int start, int digits, int setTitle) override;
    int RenameCount() const override { return GetSelectedCount(); }
    // Copies the selected media's files to a send-to entry of the last menu (index = command - 2124).
    int SendToDestination(int index, CWnd* owner);
    void MakeSendToFolderName(const CMediaIdList& list);
    int RebuildItemThumbnail(MediaId id, const char* path);
    // The current tree node's user field that new tags go to; -1 when there is none.
    int GetCurrentNodeTagField() const;

    // ---- the selection menus (commands/SelectionMenu.cpp)
    // Builds the selection menu (otherMedia 0 for the picture variant) without showing it.
    std::unique_ptr<SSelectionMenu> BuildContextMenu(int otherMedia, int fixMode, int infoPanelMode);
    // The selection menu as the view shows it and its keys follow: fix mode and the information
    // panel as the browser host has them.
    std::unique_ptr<SSelectionMenu> BuildShownContextMenu(int otherMedia);
    std::unique_ptr<SSelectionMenu> BuildVideoMenu(int kind);
    // Shows the menus at the view's client point; the command reaches the view as WM_COMMAND.
    void ShowContextMenu(CWnd* view, int x, int y, int otherMedia);
    void ShowVideoMenu(CWnd* view, int x, int y, int kind);
    int AreConsecutiveScenes() const;
    const std::vector<std::string>& SendToDestinations() const { return sendToDestinations; }
    int DiscEntryIndex() const { return discEntryIndex; }
    const std::vector<int>& TagMenuFields() const { return tagMenuFields; }
    const std::vector<int>& RemoveTagKeys() const { return removeTagKeys; }

private:
    int MediaPerPage() const;
    void BuildSendToMenu(SSelectionMenu& menu, CGraphMenuItem* row, int firstCommand);
    void BuildAddTagMenu(SSelectionMenu& menu, CGraphMenuItem* row, int firstCommand);
    void BuildRemoveTagMenu(SSelectionMenu& menu, const CMediaIdList& selected, CGraphMenuItem* row, int firstCommand);

    CThumbLayout* layout;
    CAlbumTemplate* albumTemplate = nullptr;
    std::vector<MediaId> ids;
    std::unique_ptr<CGroupArray> groups;
    std::vector<std::string> sendToDestinations;
    std::unique_ptr<CDiscStaging> discStaging;
    int discEntryIndex = -1;
    std::string sendToFolderName;
    int topId = 0;
    int topGroupKey = -1;
    int pixelOffset = 0;
    int savedTopId = 0;
    int savedTopGroupKey = -1;
    int savedPixelOffset = 0;
    MediaId savedFirstSelected = -1;
    std::vector<int> tagMenuFields;
    std::vector<int> removeTagKeys;
    CMediaLibrary* m_library;
};
