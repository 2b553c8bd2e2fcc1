// The operations on the selected media of a media item list: open, reveal, wallpaper, rotate,
// restore unfixed originals, rebuild thumbnails, hide, remove, tag, rename in batch and send to a
// removable disk or the disc staging folder. Each works on the selected ids taken at its start.

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/commands/SelectionNames.h"
#include "Main/browser/dialogs/DontShowAgainDlg.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/core/image/ImageBase.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/JpegRotation.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Main/ui/dialogs/NameInputDlg.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MemoryAdvice.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/shell/RevealInFileManager.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/windows/Cursor.h"

#include <set>

namespace {

constexpr unsigned kRenameProgressText = 15022;
constexpr unsigned kMoveFailedText = 15055;
constexpr unsigned kNameCollisionText = 15056;
constexpr unsigned kPicturesLeftText = 15057;
constexpr unsigned kReadOnlyText = 15141;
constexpr unsigned kNotJpegText = 15142;
constexpr unsigned kFileMissingText = 15147;
// The pictures a message names one by one; the rest are counted.
constexpr int kMaxNamedFiles = 10;
constexpr unsigned kRotateProgressText = 15058;
constexpr unsigned kReencodeRotateText = 12952;
constexpr unsigned kRestoreProgressText = 15070;
constexpr unsigned kRebuildProgressText = 15071;
constexpr unsigned kDiscProgressText = 16966;
constexpr unsigned kCopyProgressText = 15075;
constexpr unsigned kDiscLaterText = 15140;
constexpr int kDiscWritingText = 18000;
constexpr int kDiscStopText = 18001;
constexpr unsigned kDiscWrittenText = 18002;
constexpr int kMaxPath = 260;
constexpr int kThumbnailSide = 96;

void Tell(unsigned textId, const std::string& detail = std::string())
{
    std::string text = UiText(textId);
    if (!detail.empty())
        text += "\n\n" + detail;
    MessageBoxA(BrowserHost() ? BrowserHost()->MainFrameWindow() : nullptr, text.c_str(), "Tavelor",
                MB_OK | MB_ICONWARNING);
}

// The progress window of an operation over two or more media; without a display or skin the
// operation runs without one.
class CSelectionProgress
{
public:
    CSelectionProgress(std::size_t count, unsigned textId)
    {
        if (count < 2)
            return;
        try {
            m_window = std::make_unique<CProgressWindow>(BrowserHost() ? BrowserHost()->MainFrameWindow() : nullptr);
            m_window->SetText(UiText(textId).c_str(), 0);
            m_window->SetPos(0, 100);
        } catch (const EMyError&) {
            m_window.reset();
        }
    }
    // False once the user cancelled.
    bool Step(std::size_t i, std::size_t count)
    {
        return !m_window || m_window->SetPos(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(count)) != 0;
    }
    void Finish()
    {
        if (m_window)
            m_window->SetPos(100, 100);
        m_window.reset();
    }

private:
    std::unique_ptr<CProgressWindow> m_window;
};

// No one may write the file: its permission bits say so, whoever runs the program (a missing file
// counts as read-only).
bool IsReadOnlyFile(const std::string& path)
{
    bool writeProtected = true;
    return !IsWriteProtected(path.c_str(), &writeProtected) || writeProtected;
}

std::string FolderWithSlash(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr(dot);
}

} // namespace

int CMediaItemList::GetCurrentNodeTagField() const
{
    if (!m_library)
        return -1;
    const int field = m_library->GetCurrentNodeField();
    const CTagTable* tags = m_library->GetTagTable();
    return field >= 0 && field < CTagTable::kMaxFields && tags && tags->GetField(field) ? field : -1;
}

int CMediaItemList::SetSelectedAsWallpaper(std::string* error)
{
    const MediaId id = GetFirstSelected(0);
    const char* path = m_library && id >= 0 ? m_library->GetMediaPath(id) : nullptr;
    if (!path || !PathExists(path))
        return 0;
    CWaitCursor wait;
    return SetAsWallpaper(id, path, error);
}

void CMediaItemList::OpenInEditor(int play)
{
    if (GetFirstSelected(0) == -1)
        return;
    if (IBrowserHost* host = BrowserHost())
        host->OpenInEditor(play);
}

int CMediaItemList::OpenWithShell()
{
    // A video scene's id is negative: only -1 is no media, and a scene opens its video's file.
    const MediaId id = GetFirstSelected(0);
    std::string path;
    if (!m_library || id == -1 || m_library->GetMediaPathAndKind(id, &path, nullptr) == -1 || path.empty())
        return 0;
    return ShellOpen(path.c_str());
}

int CMediaItemList::RevealInExplorer()
{
    const MediaId id = GetFirstSelected(0);
    std::string path;
    if (!m_library || id == -1 || m_library->GetMediaPathAndKind(id, &path, nullptr) == -1 || path.empty())
        return 0;
    return RevealInFileManager(path.c_str());
}

int CMediaItemList::RotateSelected(int direction)
{
    const CMediaIdList list = GetSelectedIds();
    if (list.empty() || !m_library)
        return 0;
    const int rotation = direction == 0 ? kJpegRotateClockwise : kJpegRotateCounterClockwise;
    // Pictures whose sides end inside a block can only be turned by encoding them again: the user
    // hears which before any is, and may keep them as they are.
    std::string offGrid;
    int offGridCount = 0;
    for (MediaId id : list) {
        std::string path;
        int kind = -1;
        if (m_library->GetMediaPathAndKind(id, &path, &kind) < 0 || kind != eMediaPicture ||
            CanRotateJpegLosslessly(path.c_str(), rotation) != 0)
            continue;
        if (++offGridCount <= kMaxNamedFiles)
            offGrid += "\n" + path;
    }
    bool reencode = true;
    if (offGridCount > 0) {
        std::string text = UiText(kReencodeRotateText);
        if (offGridCount > kMaxNamedFiles)
            offGrid += "\n...";
        text += "\n" + offGrid;
        reencode = MessageBoxA(BrowserHost() ? BrowserHost()->MainFrameWindow() : nullptr, text.c_str(), "Tavelor",
                               MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    CSelectionProgress progress(list.size(), kRotateProgressText);
    // Each turn needs as much memory as the last: kept between them, it is faulted in once.
    CHugePageHeap heap(0);
    // The pictures left as they were, each with its reason.
    std::string left;
    int leftCount = 0;
    MediaId firstRotated = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!progress.Step(i, list.size()))
            break;
        std::unique_ptr<CMediaItem> item = m_library->CreateMediaItem(list[i]);
        if (!item || item->kind != eMediaPicture)
            continue;
        const std::string path = item->fileInfo.path;
        int turned = 0;
        if (!reencode && CanRotateJpegLosslessly(path.c_str(), rotation) == 0)
            continue;
        unsigned reason = 0;
        eJpegTurnFailure failure = eJpegTurnDone;
        if (m_library->GetFileStatus(list[i]) == 2) {
            reason = kReadOnlyText;
        } else if (IsReadOnlyFile(path)) {
            reason = PathExists(path.c_str()) ? kReadOnlyText : kFileMissingText;
        } else if (item->format != eImageFileJpeg) {
            reason = kNotJpegText;
        } else {
            RotateMediaFile(path.c_str(), list[i], rotation, -1, -1, &turned, &failure);
            if (!turned)
                reason = TurnRefusalText(failure);
        }
        if (reason) {
            if (++leftCount <= kMaxNamedFiles)
                left += "\n" + path + ": " + UiText(reason);
            continue;
        }
        // Both stored thumbnails, the large one too, show the picture turned.
        m_library->RefreshThumbnail(list[i]);
        if (firstRotated < 0)
            firstRotated = list[i];
    }
    progress.Finish();
    ShowSelectionInPanes(0);
    if (leftCount > 0) {
        if (leftCount > kMaxNamedFiles)
            left += "\n...";
        Tell(kPicturesLeftText, left.substr(1));
    }
    if (IBrowserHost* host = BrowserHost()) {
        host->FieldValuesChanged(kPropertyOrientation, -1, firstRotated);
        host->RefreshViews(0);
    }
    return 1;
}

int CMediaItemList::RebuildItemThumbnail(MediaId id, const char* path)
{
    if (!m_library || !path)
        return 0;
    auto item = std::make_unique<CImageItem>(path);
    item->mediaId = id;
    try {
        if (!item->MakeThumbnail(kThumbnailSide, kThumbnailSide, 0, 0, 0, 0) || !item->thumbnail)
            return 0;
    } catch (const EMyError&) {
        return 0;
    }
    return m_library->StoreItemInfo(item.get(), id);
}

int CMediaItemList::RestoreOriginals(int* changed)
{
    if (changed)
        *changed = 0;
    const CMediaIdList list = GetSelectedIds();
    if (list.empty() || !m_library)
        return 0;
    CSelectionProgress progress(list.size(), kRestoreProgressText);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!progress.Step(i, list.size()))
            break;
        std::string path;
        int kind = -1;
        if (m_library->GetMediaPathAndKind(list[i], &path, &kind) < 0 || kind != eMediaPicture)
            continue;
        const std::string original = UnfixedPath(path);
        if (original.empty() || !PathExists(original.c_str()) || m_library->FindMedia(original.c_str()) != -1)
            continue;
        if (!m_library->RenameMedia(list[i], original.c_str(), 0))
            continue;
        RebuildItemThumbnail(list[i], original.c_str());
        if (changed)
            *changed = 1;
    }
    progress.Finish();
    return 1;
}

int CMediaItemList::RebuildThumbnails()
{
    const CMediaIdList list = GetSelectedIds();
    if (!m_library)
        return 0;
    CSelectionProgress progress(list.size(), kRebuildProgressText);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!progress.Step(i, list.size()))
            break;
        m_library->RefreshThumbnail(list[i]);
    }
    progress.Finish();
    return 1;
}

int CMediaItemList::HideSelected(int hide, CWnd* parent)
{
    const CMediaIdList list = GetSelectedIds();
    if (list.empty() || !m_library)
        return 0;
    IBrowserHost* host = BrowserHost();
    if (hide && host && host->ShowHideNotice() && !host->ShowAllHideItem()) {
        CDontShowAgainDlg notice(parent);
        if (notice.DoModal() == IDOK && notice.ShowAgain() >= 0)
            host->SetShowHideNotice(notice.ShowAgain());
    }
    m_library->SetHidden(list.data(), static_cast<int>(list.size()), hide);
    // Hidden media the list does not show are no longer what the user sees selected.
    if (hide && !(host && host->ShowAllHideItem()))
        for (MediaId id : list)
            SetItemSelected(id, 0);
    return 1;
}

void CMediaItemList::ClearResetFieldsOfSelection()
{
    const CMediaIdList list = GetSelectedIds();
    if (!list.empty() && m_library)
        m_library->ClearResetFields(list.data(), static_cast<int>(list.size()));
}

int CMediaItemList::ShowSelectionInPanes(int flag)
{
    (void)flag;
    if (IBrowserHost* host = BrowserHost())
        host->ShowSelectionInPanes();
    return 1;
}

int CMediaItemList::RemoveSelectedFromLibrary(int deleteFiles)
{
    const CMediaIdList list = GetSelectedIds();
    IBrowserHost* host = BrowserHost();
    if (list.empty() || !host)
        return 1;
    const MediaId next = GetNextFocusAfterRemoval();
    if (host->RemoveMedia(list, deleteFiles) && next >= 0 && m_library)
        m_library->SetSelected(next, 1);
    host->RefreshViews(3);
    return 1;
}

int CMediaItemList::AddTagToSelection(CWnd* parent)
{
    const int field = GetCurrentNodeTagField();
    if (field < 0 || !m_library)
        return 0;
    CNameInputDlg dialog(parent);
    dialog.field = field;
    if (dialog.DoModal() != IDOK || dialog.name.empty())
        return 0;
    const std::string name = dialog.name.substr(0, 259);
    const int tag = m_library->AddTag(field, CTagTable::kNone, CTagTable::kNone, name.c_str());
    if (tag < 0)
        return 0;
    const CMediaIdList list = GetSelectedIds();
    for (MediaId id : list)
        m_library->SetFieldValue(id, field, tag, nullptr);
    if (IBrowserHost* host = BrowserHost())
        host->FieldValuesChanged(field, tag, list.empty() ? -1 : list.front());
    return 1;
}

int CMediaItemList::OnTagMenuCommand(unsigned id)
{
    if (id < kCmdFirstAddTag || id > kCmdLastRemoveTag)
        return 0;
    const CMediaIdList list = GetSelectedIds();
    if (list.empty() || !m_library)
        return 0;
    int field = -1;
    int tag = -1;
    if (id < kCmdFirstRemoveTag) {
        const std::size_t submenu = (id - kCmdFirstAddTag) / 50;
        if (submenu < tagMenuFields.size()) {
            field = tagMenuFields[submenu];
            tag = static_cast<int>((id - kCmdFirstAddTag) % 50);
            for (MediaId media : list)
                m_library->SetFieldValue(media, field, tag, nullptr);
        }
    } else {
        const std::size_t entry = id - kCmdFirstRemoveTag;
        if (entry < removeTagKeys.size()) {
            field = removeTagKeys[entry] >> 16;
            const int removed = removeTagKeys[entry] & 0xFFFF;
            // Only the media that carry this tag lose it; the others keep their value of the field.
            const CMediaTable* table = m_library->GetMediaTable();
            for (MediaId media : list)
                if (table && (table->GetValue(media, field) & 0xFFFF) == removed)
                    m_library->SetFieldValue(media, field, -1, nullptr);
        }
    }
    if (field >= 0)
        if (IBrowserHost* host = BrowserHost())
            host->FieldValuesChanged(field, tag, list.front());
    ShowSelectionInPanes(1);
    return 1;
}

int CMediaItemList::BatchRename(const char* pattern, char placeholder, int start, int digits, int setTitle)
{
    const CMediaIdList list = GetSelectedIds();
    if (!pattern || list.empty() || !m_library)
        return 0;
    const std::string text = pattern;
    const bool numbered = text.find(placeholder) != std::string::npos;
    if (!numbered && list.size() >= 2)
        return 0;
    CSelectionProgress progress(list.size(), kRenameProgressText);

    // Every new name is checked before any file moves.
    std::vector<std::pair<MediaId, std::string>> plan;
    bool fits = true;
    int n = start;
    for (MediaId id : list) {
        std::string path;
        if (m_library->GetMediaPathAndKind(id, &path, nullptr) < 0 || path.empty()) {
            fits = false;
            break;
        }
        const std::string target = FolderWithSlash(path) + NumberedName(text, placeholder, n++, digits) + ExtensionOf(path);
        const bool same = target == path;
        if (target.size() > kMaxPath || (!same && (m_library->FindMedia(target.c_str()) != -1 || PathExists(target.c_str())))) {
            fits = false;
            break;
        }
        plan.emplace_back(id, target);
    }
    if (!fits) {
        progress.Finish();
        Tell(kNameCollisionText);
        return 0;
    }
    progress.Step(50, 100);
    bool renamed = true;
    for (const auto& [id, target] : plan) {
        const char* old = m_library->GetMediaPath(id);
        if (old && target == old)
            continue;
        if (!m_library->RenameMedia(id, target.c_str(), 1)) {
            renamed = false;
            progress.Finish();
            Tell(kMoveFailedText, target);
            break;
        }
    }
    if (renamed)
        progress.Finish();
    if (setTitle) {
        n = start;
        for (MediaId id : list)
            m_library->SetFieldValue(id, kPropertyTitle, -1, NumberedName(text, placeholder, n++, digits).c_str());
    }
    if (IBrowserHost* host = BrowserHost())
        host->RefreshViews(0);
    return renamed ? 1 : 0;
}

void CMediaItemList::MakeSendToFolderName(const CMediaIdList& list)
{
    sendToFolderName.clear();
    const int field = g_fieldRoles[kRoleEvent];
    if (!m_library || field < 0)
        return;
    for (MediaId id : list) {
        std::string text;
        if (m_library->GetFieldText(id, field, 0, text) && !text.empty()) {
            // A name that would climb out of the destination or hide in it is not used.
            for (char& c : text)
                if (c == '/')
                    c = '-';
            if (text != "." && text != ".." && text.front() != '.')
                sendToFolderName = text;
            return;
        }
    }
}

int CMediaItemList::SendToDestination(int index, CWnd* owner)
{
    (void)owner;
    if (index < 0 || index >= static_cast<int>(sendToDestinations.size()) || !m_library)
        return 0;
    const CMediaIdList list = GetSelectedIds();
    if (list.empty())
        return 0;
    MakeSendToFolderName(list);
    const bool disc = index == discEntryIndex;
    std::string folder;
    if (disc) {
        if (!discStaging)
            discStaging = std::make_unique<CDiscStaging>();
        // Only what this program staged before goes; nothing of anyone else's.
        discStaging->ClearStagedFiles();
        folder = discStaging->MakeStagedFolder(sendToFolderName.empty() ? "Tavelor" : sendToFolderName);
    } else {
        folder = sendToDestinations[static_cast<std::size_t>(index)];
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        if (!sendToFolderName.empty())
            folder += sendToFolderName + "/";
        CreateDirectoryChain(folder.c_str());
    }
    if (folder.empty())
        return 0;
    CSelectionProgress progress(list.size(), disc ? kDiscProgressText : kCopyProgressText);
    int copied = 0;
    // A video scene copies its video's file, once however many of its scenes (and the video) go.
    std::set<std::string> sources;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!progress.Step(i, list.size()))
            break;
        std::string source;
        if (m_library->GetMediaPathAndKind(list[i], &source, nullptr) == -1 || source.empty() ||
            !sources.insert(source).second)
            continue;
        const std::size_t slash = source.find_last_of('/');
        const std::string target = MakeUniqueFileName(folder + source.substr(slash == std::string::npos ? 0 : slash + 1));
        if (!CopyFileTo(source.c_str(), target.c_str(), true))
            break;
        ++copied;
    }
    progress.Finish();
    if (disc) {
        discStaging->RecordStaged(folder);
        bool burnt = false;
        if (discStaging->CanBurn()) {
            CDiscBurnProgress burning(BrowserHost() ? BrowserHost()->MainFrameWindow() : nullptr, kDiscWritingText,
                                      kDiscStopText);
            burnt = discStaging->Burn(&burning);
        }
        if (!burnt)
            Tell(kDiscLaterText, discStaging->FailureText().empty() ? folder
                                                                    : folder + "\n\n" + discStaging->FailureText());
        else
            MessageBoxA(BrowserHost() ? BrowserHost()->MainFrameWindow() : nullptr, UiText(kDiscWrittenText).c_str(),
                        "Tavelor", MB_OK | MB_ICONINFORMATION);
        return copied;
    }
    if (copied > 0)
        ShellOpen(folder.c_str());
    return copied;
}
