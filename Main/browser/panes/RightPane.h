#pragma once

// The right half of the main window: the tool bars "Right1" (the browse and edit mode buttons) and
// "Right2" (sort, select all, search, delete, thumbnail layout, zoom) above the list area
// "ListRect", where the thumbnail view shows the current media. The pane owns the media item list
// every view shares and the thumbnail layout, switches layouts (a details layout shows the media in
// the details list), zooms and sorts. The art album mode takes the view the application makes;
// without one its entries are greyed with the reason in their menu text. UI thread only.

#include "Main/browser/host/MediaEditSlot.h"
#include "Main/library/items/MediaItem.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CAlbumTemplate;
class CEditContainer;
class CGraphSplitWnd;
class CImageCanvas;
class CImageEditPane;
class CBrowseViewBase;
class CBrowserNameServices;
class CScrollBaseView;
class CMediaItemList;
class CThumbLayout;
class CThumbnailView;

// Where edit mode puts the list strip in a pane of that size: on the left of a wide pane (four times
// its height below three times its width) as wide as a column of cells with its scroll bar (110 to
// 190 pixels), else at the bottom as high as a cell and at least 110 pixels; fix mode and the
// details list always take the bottom.
struct SEditStrip
{
    bool left = false;
    int size = 0;
};
SEditStrip EditStripPlace(int paneWidth, int paneHeight, bool bottomOnly, int cellWidth, int cellHeight,
                          int scrollBarWidth);

class CRightPane : public CGraphPanel
{
public:
    // The layout file is layout.cfg of the data folder unless given.
    explicit CRightPane(CSkinLayoutFile* file, std::string layoutFile = std::string());
    ~CRightPane() override;

    // The art album mode's view is made by the application (null: the mode is greyed); `reload`
    // shows the node again after the view changed its template or edge.
    using AlbumViewFactory = std::unique_ptr<CScrollBaseView> (*)(std::uint32_t background, std::function<void()> reload);
    static void SetAlbumViewFactory(AlbumViewFactory factory);
    // 1: the current node's media as album pages of its template; 0: the thumbnails.
    void SetAlbumMode(int on);
    int IsAlbumMode() const { return m_albumMode; }
    // The view that shows the media now: the album view in album mode, else the thumbnail view.
    CScrollBaseView* Active() const;

    // The top of the list area, below the tool bars.
    int ListTop() const { return m_listTop; }

    // Picture-edit mode: the first selected media shown large, the list a strip beside it.
    int IsEditMode() const { return m_editMode; }
    void EnterPictureEdit();
    void LeaveFullEdit();
    // Picture-edit mode's windows: the tool bar above, the canvas, and in fix mode the fix pane
    // beside the canvas. The canvas shows the first selected picture of the strip.
    void ShowCurrentInEditor();
    int IsFixMode() const { return m_fixContainer != nullptr; }
    // `fromBrowsing`: leaving fix mode goes back to browsing too.
    void EnterFixMode(int fromBrowsing = 0);
    void LeaveFixMode();
    void ToggleFixMode();
    // Fix mode's question before its picture goes (fix mode or the edit mode is left, the strip
    // shows another media, the window closes): true when nothing unsaved stays behind.
    bool FixesMayGo();
    CImageCanvas* GetImageCanvas() const { return m_canvas.get(); }
    CEditContainer* GetFixContainer() const { return m_fixContainer.get(); }
    CImageEditPane* GetImageEditPane() const { return m_editBar.get(); }
    // The bar between the canvas and the list strip in edit and fix modes; null when the fix tools
    // take the whole area.
    CGraphSplitWnd* GetEditSplitter() const { return m_editSplit.get(); }
    // Edit mode with a video or music: the player and the video tools beside the list strip, made
    // by the factory (null: videos and music get no player); the pane is null while the edit mode
    // shows no video or music.
    static void SetMediaEditFactory(MediaEditFactory factory);
    IMediaEditPane* MediaEditPane() const;
    // The edit mode's player takes this width and the list strip the rest (the strip keeps a column
    // of thumbnails, the player a quarter of the area); 0 returns to the usual strip.
    void SetMediaEditWidth(int width);
    // Starts (or pauses) the edit mode's player; nothing while it shows no video or music.
    void TogglePlayInEditor();
    // The selection changed: edit mode follows the first selected media.
    void OnSelectionChanged();
    // The combine bar of the edit windows is open (the full edit state the frame returns from).
    int HasCombineBar() const { return m_editMode; }
    // Enables (1) or disables (0) the pane's tool bar buttons.
    void SetButtonState(int flag);
    void ResetActiveView();
    // Shows the current tree node: its media, in the node's layout, scrolled to the selection.
    void ReloadForTreeNode();
    // The current media again: 0 keeps the place, 1 top, 2 bottom, 3 and 4 the selection.
    void ReloadItems(int scrollMode);
    void OnEditMode(UINT id);
    void EnsureFirstSelectedVisible();
    void FocusActiveView();
    void StopPreview();
    void RedrawActiveView();
    // The first selected media's position in the list, -1 when nothing is selected.
    int GetFirstSelectedIndex() const;
    MediaId GetFirstSelected() const;
    std::vector<MediaId> GetSelectedIds() const;
    CBrowseViewBase* GetActiveView() const;
    CMediaItemList* GetItemList() const { return m_itemList.get(); }
    CThumbLayout* GetLayout() const { return m_layout.get(); }

    // Layouts: index 0 .. n-1 of layout.cfg, 100 the scene list, 101 the sorted list.
    void SetThumbnailLayout(int index, int redraw, int rebuild);
    int GetLayoutIndex() const;
    int GetLayoutCount() const { return static_cast<int>(m_layoutNames.size()); }
    void GetZoomLimits(int* canZoomIn, int* canZoomOut) const;
    // One zoom step (1 in, -1 out); 0 and a beep at the limit.
    int Zoom(int step);
    // A sort command of the Sort button's menu (RightPaneCommands.h).
    void Sort(UINT command);
    // The numbers the pane's command table carries out, each once: its buttons' and their menus'
    // (RightPaneCommands.h), but for the layouts and sort orders, which go by their range.
    static std::vector<UINT> CommandIds();
    // Puts the rest of a sorted list in order once its page from `first` is drawn.
    void FinishSortedList(int first, int page);
    // The loader's picture of a media id for the active view.
    void OnThumbnailReady(MediaId id);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SCommand;
    static std::span<const SCommand> Commands();
    // Browse and Edit: the frame switches between browsing and its editing place, or the Browse
    // button opens its menu while browsing.
    void OnModeButton(UINT id);

    void CreatePictureEditWindows();
    void DestroyPictureEditWindows();
    void LayoutEditWindows(int cx, int cy);
    // Edit mode with a video or music (RightPaneMediaEdit.cpp).
    bool ShowMediaEdit();
    void CloseMediaEdit();
    void PlaceMediaEdit();

    // The view the layout asks for: the details list or the thumbnails.
    void MakeBrowseView();
    void EnsureListAndView();
    void SetItems(std::vector<MediaId> ids);
    // The list takes the media and the active view its cell size and focus: false while the view
    // has no window.
    bool ShowInActiveView(std::vector<MediaId> ids);
    void ShowItems(std::vector<MediaId> ids, int plain, MediaId reselect);
    void UpdateListVisibility();
    void UpdateZoomButtons();
    void GreyUnbuilt();
    void ShowLayoutMenu();
    // The layout of layout.cfg is one of the art album's.
    bool IsArtAlbumLayout(int index) const;
    void ReadLayoutNames();
    // The user's own layouts; the one written is shown.
    void ShowLayoutDialog();
    void ShowSortMenu();
    void ShowBrowseMenu();
    void SelectAllOrNone();
    // A copy of the current node's template with the node's edge; null without templates.
    CAlbumTemplate* AlbumTemplateForNode();

    std::string m_layoutFile;
    std::unique_ptr<CHintPane> m_list;
    std::unique_ptr<CThumbnailView> m_view;
    std::unique_ptr<CScrollBaseView> m_albumView;
    std::unique_ptr<CAlbumTemplate> m_albumTemplate;
    std::string m_reportedTemplateFile; // the damaged template file already told of
    int m_albumMode = 0;
    std::unique_ptr<CMediaItemList> m_itemList;
    std::unique_ptr<CBrowserNameServices> m_nameServices;
    std::unique_ptr<CThumbLayout> m_layout;
    std::vector<std::string> m_layoutNames;
    int m_listTop = 0;
    COLORREF m_listColour = RGB(255, 255, 255);
    int m_editMode = 0;
    int m_fixFromBrowsing = 0;
    std::unique_ptr<CImageEditPane> m_editBar;
    std::unique_ptr<CImageCanvas> m_canvas;
    std::unique_ptr<CEditContainer> m_fixContainer;
    std::unique_ptr<CGraphSplitWnd> m_editSplit;
    int m_lastNormalLayout = 0;
    int m_sortDirection = 1;
    std::unique_ptr<IMediaEditPane> m_mediaEdit;
    bool m_mediaEditShown = false;
    int m_mediaEditWidth = 0;
};
