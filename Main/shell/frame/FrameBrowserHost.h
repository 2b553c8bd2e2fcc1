#pragma once

// What the browser asks of the application, answered by the main frame and theApp: pictures for
// cells, the options it reads, the folder scan's pause, the selection shown in the menus, removing
// media, importing dropped files and refreshing the views. The frame's window is kept for the
// thumbnail loader's thread, which posts to it. It also keeps the program's icon overlay cache.

#include "Main/browser/host/BrowserHost.h"

#include <atomic>
#include <memory>

class CIconOverlayCache;

class CMainFrame;

class CFrameBrowserHost final : public IBrowserHost
{
public:
    // Makes the program's icon overlay cache for the cells; the destructor ends it.
    explicit CFrameBrowserHost(CMainFrame* frame);
    ~CFrameBrowserHost();

    int PrepareItemPicture(CMediaItem* item, int large, int bitsPerPixel) override;
    void AssignTagEx(MediaId media, int field, int tag) override;
    int ShowAllHideItem() const override;
    int ShowAllTagIcon() const override;
    std::string ShownFieldIcons() const override;
    void SetShownFieldIcons(const std::string& slots) override;
    int IsTreeMode() const override;
    void LocateInTree(int node, int flag) override;
    void RefreshActiveView() override;
    HWND__* MainFrameWindow() const override { return m_window.load(); }
    void SetScanPaused(int pause) override;
    void ShowSelectionInPanes() override;
    void OpenInEditor(int play = 0) override;
    void PaneStateChanged() override;
    int InfoPanelMode() const override;
    int IsEditing() const override;
    int IsFixing() const override;
    int RemoveMedia(const std::vector<MediaId>& ids, int deleteFiles) override;
    bool ImportDroppedFiles(HDROP__* drop) override;
    int IsScanRunning() const override;
    void RefreshViews(int code) override;
    int FirstImageAsIcon() const override;
    void ShowVideoScenes(MediaId video) override;
    std::unique_ptr<ICellPreview> MakeCellPreview(MediaId id, HWND__* notify) override;
    void ShowSearchResultInTree() override;
    void UncheckTagTree() override;
    void ToggleSearchPane() override;
    void SelectTreeNode(int node) override;
    void FieldValuesChanged(int field, int tag, MediaId media) override;
    int ShowHideNotice() const override;
    void SetShowHideNotice(int show) override;
    int IsFrameCommandAvailable(unsigned id) const override;
    void FrameCommand(unsigned id) override;
    void ShowHelp(int topic) override;
    void LeaveSceneView() override;
    void RefreshAfterLibraryChange() override;
    void ScrollListToTop() override;
    void SetMediaFilter(int index) override;
    void SelectTagNode(int field, int tag, MediaId media) override;
    int StartPictureIndexing() override;
    int RefuseWhileIndexing() override;
    int IsInWatchedFolder(const char* folder) const override;
    void FocusActiveView() override;
    void SetLeftPaneWidth(int width) override;
    std::string OptionFilePath() const override;
    int AppendToStoryboard(const std::vector<MediaId>& ids, int visible, int ask) override;
    void CloseStoryboardIfIdle() override;
    void OpenOutputWindow(int kind) override;
    void RunVideoSaveAs(MediaId id) override;
    void RunVideoCombine() override;

private:
    CMainFrame* m_frame;
    std::atomic<HWND__*> m_window;
    std::unique_ptr<CIconOverlayCache> m_overlays;
};
