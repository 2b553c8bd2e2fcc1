#pragma once

// What the browser asks of the application, the main frame and the left pane. The shell implements
// it and registers it at start-up; until then (and in tools and tests) the browser answers as a
// program without panes: pictures come straight from the library, no tag is assigned, hidden media
// and field icons follow the defaults, and nothing is redrawn. UI thread only.

#include "Main/browser/host/CellPreview.h"
#include "Main/library/items/MediaItem.h"

#include <string>
#include <vector>

struct HWND__;
struct HDROP__;

class IBrowserHost
{
public:
    // Gives the item its display picture: large (1) its large thumbnail, else its stored thumbnail;
    // music items the music picture. 1 when done.
    virtual int PrepareItemPicture(CMediaItem* item, int large, int bitsPerPixel) = 0;
    // With the tag tree showing a selected tag: assigns it to the media (-1: every selected media of
    // the current list); otherwise marks the library changed and redraws.
    virtual void AssignTagEx(MediaId media, int field, int tag) = 0;
    // The application options ShowAllHideItem and ShowAllTagIcon.
    virtual int ShowAllHideItem() const = 0;
    virtual int ShowAllTagIcon() const = 0;
    // The thumbnails' field icons as last shown, kept for the next run: "field:tag" pairs joined by
    // commas, the field shown last first (CIconOverlayCache::SlotsText).
    virtual std::string ShownFieldIcons() const { return {}; }
    virtual void SetShownFieldIcons(const std::string& slots) { (void)slots; }
    // 1 while the left pane shows the media tree, 0 while it shows the tag tree, -1 without a pane.
    virtual int IsTreeMode() const = 0;
    // Highlights the media tree's node and scrolls to it.
    virtual void LocateInTree(int node, int flag) = 0;
    // Redraws the right pane's active view.
    virtual void RefreshActiveView() = 0;
    // The main frame's window (the thumbnail loader posts to it); null without one.
    virtual HWND__* MainFrameWindow() const = 0;
    // Pauses (1) or resumes (0) a running folder scan.
    virtual void SetScanPaused(int pause) { (void)pause; }
    // The selection of the current list changed: the panes and menus follow.
    virtual void ShowSelectionInPanes() {}
    // The first selected media opens in the picture editor; in the editor, back to browsing. A
    // media whose file is missing offers the search for it first. With play a video opened in
    // the edit mode's player starts playing.
    virtual void OpenInEditor(int play = 0) { (void)play; }
    // The right pane's layout, zoom or mode changed (the frame's View menu follows).
    virtual void PaneStateChanged() {}
    // The left pane's lower panel: 0 tips, 1 tags, 2 details, 3 camera, 4 music (1 without it).
    virtual int InfoPanelMode() const { return 1; }
    // 1 while the list is the strip beside the editing place.
    virtual int IsEditing() const { return 0; }
    // 1 while the list is the strip beside the fix tools: the selection menu and its keys leave
    // alone what would take the picture being fixed away or change it behind them.
    virtual int IsFixing() const { return 0; }
    // Removes the media from the library (and their files with deleteFiles); 1 when removed.
    virtual int RemoveMedia(const std::vector<MediaId>& ids, int deleteFiles) { (void)ids, (void)deleteFiles; return 0; }
    // Imports dropped or pasted files as the frame imports files dropped on it; the frame frees
    // the handle. False when there is no frame (the caller frees it).
    virtual bool ImportDroppedFiles(HDROP__* drop) { (void)drop; return false; }
    // 1 while the folder scan runs.
    virtual int IsScanRunning() const { return 0; }
    // The views show the library again (CMediaApp::RefreshViews).
    virtual void RefreshViews(int code) { (void)code; }
    // The option FirstImageAsIcon: collapsed leaf nodes of the media tree show their first media.
    virtual int FirstImageAsIcon() const { return 1; }
    // The right pane shows the scenes of the video (CMediaApp::DetectVideoScenes).
    virtual void ShowVideoScenes(MediaId video) { (void)video; }
    // A search result became the library's: the media tree selects its result entry.
    virtual void ShowSearchResultInTree() {}
    // The tag panel's checked tags are cleared (the search pane returns to the tree node).
    virtual void UncheckTagTree() {}
    // The right pane's Search button: closes the search pane when it is open, else opens it in the
    // mode it had last.
    virtual void ToggleSearchPane() {}
    // The node becomes current and fills the views (CMediaApp::SelectTreeNode).
    virtual void SelectTreeNode(int node) { (void)node; }
    // Media got or lost values of the field (media: the first of them, -1 for none): the panes
    // and the tree follow.
    virtual void FieldValuesChanged(int field, int tag, MediaId media) { (void)field, (void)tag, (void)media; RefreshActiveView(); }
    // The option ShowHideShowAgain: the notice before hiding is shown (1) or not (0).
    virtual int ShowHideNotice() const { return 0; }
    virtual void SetShowHideNotice(int show) { (void)show; }
    // A command of the main frame's menu, and whether it can run now.
    virtual int IsFrameCommandAvailable(unsigned id) const { (void)id; return 0; }
    virtual void FrameCommand(unsigned id) { (void)id; }
    // The help page of the topic.
    virtual void ShowHelp(int topic) { (void)topic; }
    // From the scene list back to its video.
    virtual void LeaveSceneView() {}
    // After the library's grouping or content changed under the current node: the views query it
    // again (CMediaApp::RefreshAfterLibraryChange).
    virtual void RefreshAfterLibraryChange() { RefreshViews(0); }
    // The list of the right pane shows from its top (after a regrouping, for instance).
    virtual void ScrollListToTop() {}
    // Filter 0 all media, 1 pictures, 2 videos, 3 music (CMediaApp::SetMediaFilter).
    virtual void SetMediaFilter(int index) { (void)index; }
    // After media got a value of the field: the tree follows and reveals the media's node.
    virtual void SelectTagNode(int field, int tag, MediaId media) { FieldValuesChanged(field, tag, media); }
    // The picture analysis of the whole library starts (the tips panel shows its progress), after
    // the question the options ask for: 0 when the user declined it, else 1.
    virtual int StartPictureIndexing() { return 1; }
    // 1 while the picture analysis runs; it then says so itself (message 11053).
    virtual int RefuseWhileIndexing() { return 0; }
    // 1 when the folder lies in a watched folder (its media come back with the next scan).
    virtual int IsInWatchedFolder(const char* folder) const { (void)folder; return 0; }
    // The keyboard focus goes to the right pane's active browse view.
    virtual void FocusActiveView() {}
    // The right pane shows the layout of ages (dates grouped by a person's age).
    virtual void ShowAgeLayout() {}
    // The main splitter puts the left pane's right edge at x (the pane's width).
    virtual void SetLeftPaneWidth(int width) { (void)width; }
    // option.cfg of the per-user folder; empty when there is none.
    virtual std::string OptionFilePath() const { return {}; }
    // The storyboard pane opens, shown (1) or not (0), after asking to save an edited storyboard
    // when ask is set, and takes the media as clips: the number of clips added, 0 without a storyboard.
    virtual int AppendToStoryboard(const std::vector<MediaId>& ids, int visible, int ask)
    {
        (void)ids, (void)visible, (void)ask;
        return 0;
    }
    // A storyboard pane that is not shown closes again (asking to save an edited one).
    virtual void CloseStoryboardIfIdle() {}
    // The print (0, in the print view mode last chosen) or web album (1) workspace over the
    // storyboard's media.
    virtual void OpenOutputWindow(int kind) { (void)kind; }
    // The piece of a video (a clip or a scene) saved as a new MPEG file; the selected pieces of a
    // video combined into one.
    virtual void RunVideoSaveAs(MediaId id) { (void)id; }
    virtual void RunVideoCombine() {}
    // An opened player for the in-cell preview of the media (a video or music file), reporting to
    // the window; null when the file does not open or there are no players.
    virtual std::unique_ptr<ICellPreview> MakeCellPreview(MediaId id, HWND__* notify) { (void)id, (void)notify; return nullptr; }

protected:
    ~IBrowserHost() = default;
};

// Null: none (the defaults above).
void SetBrowserHost(IBrowserHost* host);
IBrowserHost* BrowserHost();

// The item's picture as the browser takes it without a host: the large thumbnail, the music
// picture of the UI folder, or the stored thumbnail. 1 when done.
int PrepareItemPictureDirect(CMediaItem* item, int large, int bitsPerPixel);
