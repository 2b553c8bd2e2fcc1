// What a browse view does with a right click and with the commands of its menus: the selection
// menu on a cell (the picture or the other-media variant, or the scenes' menu), its own small menu
// on empty space, and each command carried out on the item list's selection.

#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/dialogs/ExifInfoDlg.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/dialogs/NameTemplateDlg.h"
#include "Main/ui/dialogs/RenameDlg.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/WinMessages.h"

#include <string>

namespace {

constexpr int kBrowseHelpTopic = 1520;
// Numbers in the UI text table, used as the message shown when there is no EXIF data, the reason
// on a greyed menu row, the failure to show a file on the desktop, and the refusal to rename a
// scene.
constexpr unsigned kNoExifText = 16965;
constexpr unsigned kLaterText = 17040;
constexpr unsigned kNoFileManagerText = 12950;
constexpr unsigned kSceneRenameText = 15149;

} // namespace

// Settles the selection before any menu opens, because the menu's commands act on the list's
// selection and not on the clicked cell. A hit on a cell leads to one of the list's own menus, a
// hit on empty space to ShowViewMenu.
void CBrowseViewBase::OnRButtonDown(UINT flags, POINT point)
{
    (void)flags;
    StopPreview();
    CMediaItemList* list = List();
    if (!list)
        return;
    if (GetFocus() != this)
        SetFocus();
    const int p = HitTest(point.x, point.y);
    if (p >= 0) {
        // A cell that is already selected leaves the selection alone, so a right click inside five
        // selected items offers the menu for all five. An unselected cell becomes the whole
        // selection.
        if (!list->IsSelectedAt(p)) {
            list->ClearSelection();
            list->SelectRange(p, p);
        }
        anchor = p;
        NotifySelection(0);
        Redraw();
        const MediaId first = list->GetFirstSelected(0);
        // Ids below -1 are video scenes, while -1 means no media. One scene gets menu 3, two or
        // more that follow each other get menu 2, and several with gaps get menu 4; the neighbour
        // test runs just for two or more.
        if (first < -1) {
            const int count = list->GetSelectedCount();
            list->ShowVideoMenu(this, point.x, point.y, count < 2 ? 3 : (list->AreConsecutiveScenes() ? 2 : 4));
            return;
        }
        CMediaLibrary* library = list->GetLibrary();
        const int kind = library ? library->GetMediaKind(first) : eMediaUnknown;
        // An id of unknown kind gets a menu if the library can make an item for it. Without a
        // library, or when that fails, the click has still changed the selection but no menu
        // opens.
        if (kind == eMediaUnknown && (!library || !library->CreateMediaItem(first)))
            return;
        list->ShowContextMenu(this, point.x, point.y, kind != eMediaPicture ? 1 : 0);
        return;
    }
    if (list->GetCount() == 0)
        return;
    // A click beside the cells drops the selection and the current item, so the view's own menu
    // opens with nothing selected. An empty list has returned before this and shows no menu.
    list->ClearSelection();
    anchor = -1;
    NotifySelection(0);
    Redraw();
    ShowViewMenu(point.x, point.y);
}

void CBrowseViewBase::ShowViewMenu(int x, int y)
{
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    CGraphMenuItemList items;
    items.push_back(std::make_unique<CGraphMenuItem>(kCmdSelectAll, UiText(15026).c_str(), nullptr, "Ctrl+A"));
    // The first entry decides for the whole list: a scene id there means a scene list, which gets
    // the way back to its video in place of the field icons row.
    if (list && list->GetAt(0) < -1) {
        items.push_back(std::make_unique<CGraphMenuItem>(kCmdBackToVideo, UiText(15113).c_str(), nullptr));
    } else {
        const bool on = host && host->ShowAllTagIcon() != 0;
        std::string text = UiText(on ? 12110 : 12109);
        // Without a host, or when the frame refuses the command, the row stays in the menu,
        // disabled and with the reason in its text.
        const bool available = host && host->IsFrameCommandAvailable(kMenuFieldIcons);
        if (!available)
            text = GreyedWithReason(text, kLaterText);
        items.push_back(std::make_unique<CGraphMenuItem>(kCmdFieldIcons, text.c_str(), nullptr));
        items.back()->SetEnabled(available ? 1 : 0);
    }
    items.push_back(std::make_unique<CGraphMenuItem>(kCmdHelp, UiText(15054).c_str(), nullptr));
    POINT point{x, y};
    // The mouse message gave client coordinates, while the popup is placed on the screen.
    ClientToScreen(&point);
    TrackSkinPopupMenu(this, point.x, point.y, &items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

BOOL CBrowseViewBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (ExecuteCommand(LOWORD(wParam)))
        return TRUE;
    return CScrollBaseView::OnCommand(wParam, lParam);
}

// The result says whether the id belongs to this view, not whether anything was done: a command
// that finds no host or no selection still returns 1. With 0, OnCommand hands the id to the base
// class. Without a list every id gives 0, help included.
int CBrowseViewBase::ExecuteCommand(unsigned id)
{
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    if (!list)
        return 0;
    if (id >= kCmdFirstSendTo && id <= kCmdLastSendTo) {
        // The offset from the first id is the destination's index, so the third row of the submenu
        // sends to destination 2.
        list->SendToDestination(static_cast<int>(id) - kCmdFirstSendTo, this);
        return 1;
    }
    if (id == kCmdClearResetFields) {
        list->ClearResetFieldsOfSelection();
        if (host)
            host->RefreshViews(0);
        Redraw();
        return 1;
    }
    // Adding and removing tags share one run of ids, passed on unchanged; the list tells them
    // apart by the id.
    if (id >= kCmdFirstAddTag && id <= kCmdLastRemoveTag) {
        list->OnTagMenuCommand(id);
        return 1;
    }
    switch (id) {
    case kCmdDelete:
        // Runs the same path as the Delete key. SendMessage returns after the key has been
        // handled, so the notification that follows reports the selection left by the deletion.
        SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        NotifySelection(0);
        return 1;
    case kCmdReveal:
        // Nothing on the desktop answered: the user hears it rather than waiting for a window.
        if (list->GetSelectedCount() > 0 && !list->RevealInExplorer())
            MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoFileManagerText), "Tavelor", MB_OK | MB_ICONWARNING);
        return 1;
    case kCmdOpenInEditor:
        list->OpenInEditor(0);
        SetFocus();
        return 1;
    case kCmdRotateRight:
    case kCmdRotateLeft:
        list->RotateSelected(id == kCmdRotateRight ? 0 : 1);
        // Cells that stay on screen keep their pictures, so they must be reset before the redraw
        // or the old orientation would remain visible.
        ResetCells();
        Redraw();
        return 1;
    case kCmdWallpaper: {
        std::string error;
        // A failure is reported just when the list supplied a text for it; one without a text
        // passes silently.
        if (list->GetSelectedCount() > 0 && !list->SetSelectedAsWallpaper(&error) && !error.empty())
            MessageBoxA(GetSafeHwnd(), error.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return 1;
    }
    case kCmdRename: RenameSelection(); return 1;
    case kCmdRebuildThumbnails:
        if (list->RebuildThumbnails()) {
            ResetCells();
            Redraw();
            NotifySelection(0);
        }
        return 1;
    case kCmdFixMode:
        if (host && host->IsFrameCommandAvailable(kCmdFixMode))
            host->FrameCommand(kCmdFixMode);
        return 1;
    case kCmdVideoScenes:
        if (host && host->IsFrameCommandAvailable(kMenuVideoScenes))
            host->FrameCommand(kMenuVideoScenes);
        return 1;
    case kCmdSelectAll:
        // Character 1 is what Ctrl+A produces, so the menu row and the key share one handler.
        SendMessage(WM_CHAR, 1, 0);
        NotifySelection(0);
        return 1;
    case kCmdFieldIcons:
        if (host && host->IsFrameCommandAvailable(kMenuFieldIcons))
            host->FrameCommand(kMenuFieldIcons);
        return 1;
    case kCmdHelp:
        if (host)
            host->ShowHelp(kBrowseHelpTopic);
        return 1;
    case kCmdHide:
    case kCmdUnhide:
        list->HideSelected(id == kCmdHide ? 1 : 0, this);
        if (host)
            host->RefreshViews(3);
        return 1;
    case kCmdRestoreOriginals: {
        int changed = 0;
        list->RestoreOriginals(&changed);
        // The count comes back through the argument; when it is zero the cells and the selection
        // are left as they are.
        if (changed) {
            ResetCells();
            NotifySelection(0);
            Redraw();
        }
        return 1;
    }
    case kCmdNewTag:
        // The tagged media may have moved to another group: the view follows them, and the tree.
        if (list->AddTagToSelection(this)) {
            const MediaId first = list->GetFirstSelected(0);
            // The scroll mode is 0 when nothing is selected, 2 when previews are allowed and 1
            // when they are not. The id was read before this update and is used again for the
            // tree.
            UpdateAndScrollTo(1, first == -1 ? 0 : previewAllowed ? 2 : 1);
            if (first != -1)
                list->LocateInTree(first, 0);
        }
        return 1;
    case kCmdOpen: list->OpenWithShell(); return 1;
    case kCmdTipsPanel:
    case kCmdTipsPanel + 1:
    case kCmdTipsPanel + 2:
    case kCmdTipsPanel + 3:
    case kCmdTipsPanel + 4: {
        // The information panel's modes: tips, tags, details, camera, music.
        const unsigned frameCommand = kMenuTipsPanel + (id - kCmdTipsPanel);
        if (host && host->IsFrameCommandAvailable(frameCommand))
            host->FrameCommand(frameCommand);
        return 1;
    }
    case kCmdExifInfo: ShowExifInfo(); return 1;
    case kCmdEmail:
        // The frame runs the e-mail dialog over the selection.
        if (host && list->GetSelectedCount() > 0)
            host->FrameCommand(kMenuEmail);
        return 1;
    case kCmdBackToVideo:
        if (host)
            host->LeaveSceneView();
        return 1;
    case kCmdAddToStoryboard: AddSelectionToStoryboard(); return 1;
    case kCmdSlideshow:
        if (host && list->GetSelectedCount() > 0 && host->IsFrameCommandAvailable(kMenuSlideshowFromSelection))
            host->FrameCommand(kMenuSlideshowFromSelection);
        return 1;
    case kCmdPrint:
    case kCmdMovie:
        // The storyboard takes the selection first, with its pane not opened; if it accepts
        // nothing, no output window appears.
        if (host && AddSelectionToStoryboardChecked(0))
            host->OpenOutputWindow(id == kCmdPrint ? 0 : 1);
        return 1;
    case kCmdSaveVideoAs:
        // Of several selected items, just the first is saved.
        if (host && list->GetSelectedCount() > 0)
            host->RunVideoSaveAs(list->GetFirstSelected(0));
        return 1;
    case kCmdCombineScenes:
        if (host)
            host->RunVideoCombine();
        return 1;
    // Ids that reach this point are claimed if they lie within the menus' range, which keeps
    // OnCommand from passing them to the base class.
    default: break;
    }
    // The remaining ids of the menus' range and the submenu rows do nothing here.
    return id >= kCmdAddToStoryboard && id <= kCmdBackToVideo ? 1 : 0;
}

void CBrowseViewBase::AddSelectionToStoryboard()
{
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    // The host's answer is not looked at here, unlike in AddSelectionToStoryboardChecked, and an
    // empty selection is handed over too.
    if (list && host)
        host->AppendToStoryboard(list->GetSelectedIds(), 1, 0);
}

int CBrowseViewBase::AddSelectionToStoryboardChecked(int mode)
{
    CMediaItemList* list = List();
    IBrowserHost* host = BrowserHost();
    if (!list || !host)
        return 0;
    const CMediaIdList ids = list->GetSelectedIds();
    // Returns before the host is asked, so an empty selection neither opens nor closes the pane.
    if (ids.empty())
        return 0;
    if (host->AppendToStoryboard(ids, mode, 1) > 0)
        return 1;
    host->CloseStoryboardIfIdle();
    return 0;
}

void CBrowseViewBase::RenameSelection()
{
    CMediaItemList* list = List();
    CMediaLibrary* library = list ? list->GetLibrary() : nullptr;
    // Each check comes before a dialog is built, and one scene among ten selected files stops the
    // rename of all ten.
    if (!library || list->GetSelectedCount() == 0)
        return;
    // A video scene's id is negative: only -1 is no media. A scene is no file to rename, and
    // renaming its video behind it would surprise: the user hears why nothing happens.
    for (MediaId id : list->GetSelectedIds()) {
        int kind = -1;
        if (library->GetMediaPathAndKind(id, nullptr, &kind) != -1 && kind == eMediaVideoScene) {
            MessageBoxA(GetSafeHwnd(), UiText(kSceneRenameText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
            return;
        }
    }
    std::string path;
    if (library->GetMediaPathAndKind(list->GetFirstSelected(0), &path, nullptr) == -1)
        return;
    std::string base = FindFileName(path.c_str());
    const std::size_t dot = base.find_last_of('.');
    // Cuts the extension at the last dot: "a.b.jpg" gives "a.b". A name whose single dot comes
    // first, such as ".jpg", stays whole, since cutting it would leave an empty suggestion.
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    // The name of the first selected file is the starting text in both dialogs.
    if (list->GetSelectedCount() == 1) {
        CRenameDlg dialog(list, base.c_str(), this);
        dialog.DoModal();
    } else {
        CNameTemplateDlg dialog(this, base.c_str(), 0);
        dialog.DoModal();
    }
    SetFocus();
}

void CBrowseViewBase::ShowExifInfo()
{
    CMediaItemList* list = List();
    CMediaLibrary* library = list ? list->GetLibrary() : nullptr;
    if (!library)
        return;
    std::string path;
    int kind = -1;
    // The first selected item alone decides: if it is a video, nothing opens even when pictures
    // follow it in the selection.
    if (library->GetMediaPathAndKind(list->GetFirstSelected(0), &path, &kind) < 0 || kind != eMediaPicture)
        return;
    std::string text = MakeExifText(path.c_str());
    // A picture without EXIF data still opens the dialog, with a text saying so.
    if (text.empty())
        text = UiText(kNoExifText);
    CExifInfoDlg dialog(this);
    dialog.ShowText(std::move(text));
}
