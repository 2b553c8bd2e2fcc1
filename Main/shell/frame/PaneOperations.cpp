// The operations the panes, dialogs and menu commands call when they change the library or the
// selection: the library first, then the left pane, then the right pane, so that no view shows
// what the library no longer holds.

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/util/MyError.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/library/tree/CaptionEntry.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/upkeep/LibraryAdapters.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWatchedFolderRemoveText = 12066;
constexpr unsigned kDetectingScenesText = 12153;

// The picture category's value for exactly one face.
constexpr int kOneFaceCategory = 0;
// The lower panel's tips in the state of the faces' tip.
constexpr int kFaceTipsState = 4;

CRightPane* RightPaneOf(CMainFrame* frame) { return frame ? frame->RightPane() : nullptr; }

bool IsWindowUp(CWnd* window) { return window && window->GetSafeHwnd(); }

// The media tree view when it has a window; null otherwise.
CMediaTreeView* MediaTreeViewOf(CMainFrame* frame)
{
    CLeftPane* left = frame ? frame->LeftPane() : nullptr;
    CMediaTreeView* view = left ? left->MediaTree() : nullptr;
    return IsWindowUp(view) ? view : nullptr;
}

// The first media of the library's current list, -1 when it is empty.
MediaId FirstOfCurrentList()
{
    MediaCell* head = nullptr;
    int count = 0;
    if (!g_mediaLibrary || !g_mediaLibrary->GetCurrentList(&head, &count, 0) || count <= 0 || !head)
        return -1;
    return head->id;
}

// A copy of the picture fitted into width x height (enlarging allowed); null when it cannot be made.
std::unique_ptr<CImageBase> FittedCopy(CImageBase* picture, int width, int height)
{
    try {
        return ScaleImageToFit(picture, width, height, true);
    } catch (const EMyError&) {
        return nullptr;
    }
}

// The media tree's counts and shown nodes after the library changed.
void UpdateTreeCounts(CMainFrame* frame)
{
    CLeftPane* left = frame ? frame->LeftPane() : nullptr;
    if (!left)
        return;
    left->EnsureViews();
    if (CMediaTreeView* tree = left->MediaTree())
        tree->UpdateNodeCounts();
}

} // namespace

void CMediaApp::RefreshViews(int code)
{
    CMainFrame* frame = GetMainFrame();
    CRightPane* right = RightPaneOf(frame);
    // The show keeps the list it started with.
    if (!g_mediaLibrary || !IsWindowUp(right) || IsEnjoyShowing())
        return;
    UpdateTreeCounts(frame);
    const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
    if (tree && tree->GetNode(tree->GetCurrentNode())) {
        right->ReloadItems(code);
        frame->UpdateWindow();
    }
    if (CLeftPane* left = frame->LeftPane()) {
        left->RefreshCalendar();
        left->ShowSelectionTags();
    }
}

void CMediaApp::RefreshAfterLibraryChange()
{
    CLeftPane* left = GetMainFrame() ? GetMainFrame()->LeftPane() : nullptr;
    // The faces' tip belongs to the picture category's nodes: elsewhere the panel goes back.
    if (left && g_mediaLibrary && g_mediaLibrary->GetCurrentNodeField() != g_fieldRoles[kRolePictureCategory] &&
        left->GetLowerPanelMode() == 0 && left->GetVisibleTipsPanel(kFaceTipsState))
        left->ToggleInfoPanel(0, 0, 1);
    UpdateTreeCounts(GetMainFrame());
    CRightPane* right = RightPaneOf(GetMainFrame());
    if (IsWindowUp(right))
        right->ReloadItems(0);
    if (left) {
        left->RefreshCalendar();
        left->ShowSelectionTags();
    }
}

void CMediaApp::ReloadScrolledToEnd()
{
    UpdateTreeCounts(GetMainFrame());
    CRightPane* right = RightPaneOf(GetMainFrame());
    if (IsWindowUp(right))
        right->ReloadItems(2);
}

void CMediaApp::ShowTreeSelection(const int*, int)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return;
    int state = -1;
    bool scene = false;
    if (g_mediaLibrary) {
        int kind = -1;
        const MediaId first = g_mediaLibrary->GetSelectedMedia(0, nullptr, &kind);
        // Scenes have ids below 0: they take no menu of a file's, but the storyboard adds them.
        scene = first != -1 && kind == eMediaVideoScene;
        if (first >= 0)
            state = kind == eMediaPicture ? 1 : 0;
    }
    frame->UpdateMenuState(state);
    if (CStoryboardPane* storyboard = frame->StoryboardPane())
        storyboard->EnableAddButton(state >= 0 || scene);
    if (CLeftPane* left = frame->LeftPane())
        left->ShowSelectionTags();
    if (CRightPane* right = RightPaneOf(frame); IsWindowUp(right))
        right->OnSelectionChanged();
}

int CMediaApp::ShowSearchResult(int count, const int* ids, std::vector<CCaptionEntry> groups, int reversed)
{
    if (!g_mediaLibrary || !ids)
        return 0;
    const int shown = g_mediaLibrary->SetSearchResults(count, ids, std::move(groups), reversed);
    CMainFrame* frame = GetMainFrame();
    if (CLeftPane* left = frame ? frame->LeftPane() : nullptr; left && left->MediaTree())
        left->MediaTree()->SelectResultNode();
    return shown;
}

int CMediaApp::UpdateMediaItem(CMediaItem* item)
{
    if (!g_mediaLibrary || !item)
        return 0;
    const int stored = g_mediaLibrary->StoreItemInfo(item, -1);
    if (CRightPane* right = RightPaneOf(GetMainFrame()); IsWindowUp(right))
        if (CBrowseViewBase* view = right->GetActiveView(); view && view->GetSafeHwnd())
            view->RefreshCellOfId(item->mediaId);
    return stored;
}

int CMediaApp::SetScanPaused(int pause)
{
    if (!mediaDetectManager)
        return 0;
    mediaDetectManager->SetScanPaused(pause);
    return 1;
}

void CMediaApp::SelectTreeNode(int nodeIndex)
{
    if (!g_mediaLibrary || !GetMainFrame())
        return;
    CLeftPane* left = GetMainFrame()->LeftPane();
    if (left)
        left->EnsureViews();
    if (left && left->IsCalendarShown()) {
        // The calendar shows the node's dates and the views its media.
        left->SelectEntry(nodeIndex);
        return;
    }
    if (left && left->MediaTree()) {
        left->MediaTree()->SelectNodeIndex(nodeIndex);
        return;
    }
    g_mediaLibrary->SetViewMode(nodeIndex < 0 ? 0 : nodeIndex);
    RefreshViews(3);
}

void CMediaApp::RevealNode(int nodeIndex)
{
    CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    if (!tree)
        return;
    // The selected media moved (a tag regrouped them, a saved copy came in): the selection follows
    // them to the node shown, as far as it shows them.
    CSelectionHold follow(g_mediaLibrary);
    const CMediaTreeNode* node = tree->GetNode(nodeIndex);
    const CMediaTreeNode* current = tree->GetNode(tree->GetCurrentNode());
    // Without the tree view every selected item is an ordinary node.
    if (node && current && (node == current || tree->IsAncestor(node, current)))
        RefreshViews(4);
    else
        SelectTreeNode(-1);
}

void CMediaApp::PlaceAfter(int anchor, int media)
{
    CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    if (!tree)
        return;
    const int node = tree->GetNodeOfMedia(media);
    if (node >= 0 && node == tree->GetNodeOfMedia(anchor)) {
        if (tree->MoveMediaAfter(media, anchor))
            g_mediaLibrary->MarkEdited();
        RefreshViews(3);
    } else {
        RevealNode(node);
    }
}

int CMediaApp::ExportProgressCallback(int done, int total)
{
    if (!exportProgress)
        return 1;
    return exportProgress->SetPos(static_cast<std::uint32_t>(done < 0 ? 0 : done),
                                  static_cast<std::uint32_t>(total < 0 ? 0 : total));
}

int CMediaApp::PrepareItemPicture(CMediaItem* item, int large, int bitsPerPixel)
{
    if (!item || !g_mediaLibrary)
        return 1;
    const MediaId id = item->mediaId;
    const int categoryField = g_fieldRoles[kRolePictureCategory];
    if (categoryField >= 0 && g_mediaLibrary->GetCurrentNodeField() == categoryField && id >= 0 &&
        g_mediaLibrary->GetMediaTable()->GetValue(id, categoryField) == kOneFaceCategory) {
        if (std::unique_ptr<CImageBase> face = g_mediaLibrary->GetFaceImage(id)) {
            item->thumbnail.reset();
            if (large && face->width < 400)
                item->thumbnail = FittedCopy(face.get(), 400, 300);
            else if (face->width < 96 || face->height < 96)
                item->thumbnail = FittedCopy(face.get(), 96, 96);
            else
                item->thumbnail = std::move(face);
            return 1;
        }
    }
    if (item->kind == eMediaMusic) {
        // A copy of the overlay cache's music picture, read once.
        item->thumbnail.reset();
        CIconOverlayCache* overlays = OverlayCache();
        if (CImageBase* music = overlays ? overlays->GetMusicPicture() : nullptr)
            item->thumbnail = CloneImage(music);
        else
            item->thumbnail = LoadImageFile((uiFolder + "/musicThumbnail.jp").c_str(), -1, -1, 0, 32, 0);
        return 1;
    }
    if (large) {
        item->thumbnail.reset();
        item->thumbnail = g_mediaLibrary->GetLargeThumbnail(id, bitsPerPixel);
        return 1;
    }
    g_mediaLibrary->UpdateMedia(item, 0);
    return 1;
}

void CMediaApp::SetMediaFilter(int index)
{
    if (!g_mediaLibrary)
        return;
    CWaitCursor wait;
    SetScanPaused(1);
    g_mediaLibrary->SetFilter(index);
    // Videos and music have layouts of their own (2 and 3); the other filters leave them for the
    // first layout. A layout of the user's own (above 3) stays.
    if (CRightPane* right = RightPaneOf(GetMainFrame())) {
        const int layout = right->GetLayoutIndex();
        if ((index == 2 || index == 3) && layout <= 3 && layout != index)
            right->SetThumbnailLayout(index, 0, 1);
        else if ((index == 0 || index == 1) && (layout == 2 || layout == 3))
            right->SetThumbnailLayout(0, 0, 1);
    }
    RefreshViews(3);
    SetScanPaused(0);
}

int CMediaApp::IsCalendarShown() const
{
    CMainFrame* frame = GetMainFrame();
    CLeftPane* left = frame ? frame->LeftPane() : nullptr;
    return left && left->IsCalendarShown() ? 1 : 0;
}

void CMediaApp::SelectTagNode(int field, int, int media)
{
    CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    if (!tree)
        return;
    const CTagTable* tags = g_mediaLibrary->GetTagTable();
    // The selected media move to their new nodes, and the selection with them (RevealNode).
    CSelectionHold follow(g_mediaLibrary);
    const bool moved = tree->RelocateIfFieldUsed(tags, field) ||
                       (field == kPropertyTaken && g_fieldRoles[kRoleYear] >= 0 &&
                        tree->RelocateIfFieldUsed(tags, g_fieldRoles[kRoleYear]));
    if (!moved)
        return;
    g_mediaLibrary->MarkEdited();
    if (media < 0) {
        RefreshViews(0);
        return;
    }
    CMediaTreeNode* node = tree->GetNode(tree->GetNodeOfMedia(media));
    if (!node)
        return;
    CMediaTreeNode* parent = tree->GetNode(node->parent);
    tree->SortChildren(tags, parent ? parent : node);
    RevealNode(node->index);
    if (CMediaTreeView* view = MediaTreeViewOf(GetMainFrame()))
        view->HighlightNode(node->index, 0);
}

void CMediaApp::AssignTag(int media, int field, int tag)
{
    if (!g_mediaLibrary)
        return;
    if (media >= 0) {
        g_mediaLibrary->SetFieldValue(media, field, tag, nullptr);
    } else {
        const int showHidden = appOptions ? appOptions->showAllHideItem : 0;
        std::vector<MediaId> visible;
        g_mediaLibrary->GetVisibleList(&visible, 0, showHidden);
        for (MediaId id : visible)
            if (g_mediaLibrary->IsSelected(id)) {
                g_mediaLibrary->SetFieldValue(id, field, tag, nullptr);
                if (media < 0)
                    media = id;
            }
    }
    if (CRightPane* right = RightPaneOf(GetMainFrame()); IsWindowUp(right))
        right->ReloadItems(0);
    SelectTagNode(field, tag, media);
}

void CMediaApp::AssignTagEx(int media, int field, int tag)
{
    // The tag tree shown attaches the tag itself, which keeps its counts and ticks right.
    CLeftPane* left = GetMainFrame() ? GetMainFrame()->LeftPane() : nullptr;
    CTagTreeView* tags = left ? left->TagTree() : nullptr;
    if (tags && tags->GetSafeHwnd() && tags->IsWindowVisible())
        tags->AttachTag(media, field, tag);
    else
        AssignTag(media, field, tag);
}

void CMediaApp::ClearFieldOfSelection(int field) { AssignTag(-1, field, -1); }

int CMainFrame::RemoveMediaItems(int count, const int* ids, int deleteFiles)
{
    if (!g_mediaLibrary || !ids || count <= 0)
        return 0;
    CWaitCursor wait;
    // Media of a watched folder that keep their files would come back with the next scan.
    if (!deleteFiles && theApp.mediaDetectManager) {
        for (int i = 0; i < count; ++i) {
            const char* path = g_mediaLibrary->GetMediaPath(ids[i]);
            if (!path)
                continue;
            std::string folder;
            GetParentFolder(path, folder);
            if (theApp.mediaDetectManager->IsInWatchedFolder(folder.c_str())) {
                char text[260];
                MessageBoxA(m_hWnd, theApp.LoadUIString(kWatchedFolderRemoveText, text), "Tavelor", MB_OK);
                return 0;
            }
        }
    }
    // More than one media goes behind the progress window; without a skin or a display the removal
    // runs without showing its progress.
    std::unique_ptr<CProgressWindow> window;
    if (m_hWnd && count > 1) {
        try {
            window = std::make_unique<CProgressWindow>(m_hWnd);
        } catch (const EMyError&) {
            window.reset();
        }
    }
    std::optional<CProgressWindowReport> progress;
    if (window)
        progress.emplace(*window);
    // Videos listed under the selected node leave the tree first.
    if (CMediaTreeView* view = MediaTreeViewOf(this))
        for (int i = 0; i < count; ++i)
            view->RemoveItemNode(ids[i]);
    g_mediaLibrary->RemoveMediaList(ids, count, deleteFiles, progress ? &*progress : nullptr);
    return 1;
}

void CMediaApp::DetectVideoScenes(int mediaId)
{
    CMainFrame* frame = GetMainFrame();
    if (!g_mediaLibrary || !frame)
        return;
    CRightPane* right = frame->RightPane();
    if (right)
        right->StopPreview();
    const int video = mediaId & 0x7FFFF;
    CSceneManager* scenes = g_mediaLibrary->GetSceneManager(0);
    if (!scenes || !g_mediaLibrary->GetMediaTable()->GetRecord(video))
        return;
    scenes->OpenMedia(video);
    g_mediaLibrary->BuildSceneList(video, -1);
    if (scenes->GetSceneCount(-1) > 0) {
        RefreshAfterLibraryChange();
        return;
    }
    const int splitStep = (!options || options->autoSplit) ? 0 : options->splitSeconds * 1000;
    try {
        std::unique_ptr<CProgressWindow> progress;
        try {
            progress = std::make_unique<CProgressWindow>(frame->GetSafeHwnd());
            progress->SetTextId(kDetectingScenesText, 1);
            progress->SetPos(0, 100);
        } catch (const EMyError&) {
            // Without the progress skin the detection runs all the same, without its cancel.
            progress.reset();
        }
        // Each scene found reloads the list, which the right pane shows in the scene layout (100).
        std::optional<CProgressWindowReport> report;
        if (progress)
            report.emplace(*progress);
        g_mediaLibrary->DetectVideoScenes(video, splitStep, report ? &*report : nullptr, [&](MediaId) {
            ReloadScrolledToEnd();
            frame->UpdateWindow();
        });
        if (progress)
            progress->SetPos(100, 100);
    } catch (const EMyError&) {
        // The scenes found so far stay stored.
    }
    RefreshAfterLibraryChange();
}

void CMediaApp::ToggleSceneView(int leave)
{
    CMainFrame* frame = GetMainFrame();
    if (!g_mediaLibrary || !frame)
        return;
    if (CRightPane* right = frame->RightPane())
        right->StopPreview();
    if (leave) {
        int video = -1;
        int scene = -1;
        if (!SplitVideoSceneId(FirstOfCurrentList(), &video, &scene))
            return;
        // The right pane leaves the scene layout when the node's list replaces the scene list; the
        // video whose scenes were shown is the selection there.
        CSelectionHold follow(g_mediaLibrary);
        g_mediaLibrary->ClearSelection();
        g_mediaLibrary->SetSelected(video, 1);
        CMediaTree* tree = g_mediaLibrary->GetMediaTree();
        SelectTreeNode(tree ? tree->GetNodeOfMedia(video) : -1);
        return;
    }
    int kind = -1;
    const MediaId video = g_mediaLibrary->GetSelectedMedia(0, nullptr, &kind);
    if (video < 0 || kind != eMediaVideo)
        return;
    // The tree lists the video under its node: selecting that item shows the scenes.
    CMediaTreeView* view = MediaTreeViewOf(frame);
    if (view && view->IsWindowVisible()) {
        const HTREEITEM before = view->GetSelectedItem();
        view->SelectItemNode(video);
        if (view->GetSelectedItem() != before)
            return;
    }
    g_mediaLibrary->SetViewMode(static_cast<int>(0x80000001u));
    DetectVideoScenes(video);
}
