/*
 * Carries out the video tool buttons on the media in the preview player or selected in the
 * library. OnCommand sends each button to a method, which gets the player from the host, turns
 * music away and does its work. Split and combine change the library first and then bring the
 * player's own item into line with it. Results are reported through the host's callbacks, which
 * are optional and tested before each call.
 */
#include "Main/sequence/videotools/VideoControlBar.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/items/FrameVideoItem.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/movie/EncodePresets.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/sequence/videotools/SnapshotSettingsDlg.h"
#include "Main/sequence/videotools/VideoEditOps.h"
#include "Main/movie/output/MovieOutputJob.h"
#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/sequence/export/MovieFileSave.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/base/SystemTime.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kSplitTip = 14039;
constexpr unsigned kCombineTip = 14040;
constexpr unsigned kSaveAsTip = 15048;
constexpr unsigned kKeyFrameTip = 15049;
constexpr unsigned kSnapshotTip = 15050;
constexpr unsigned kSceneTip = 17401;
constexpr unsigned kCannotCombineText = 14199;
constexpr unsigned kFileMissingText = 14096;
constexpr unsigned kWholeFileText = 14097;
constexpr unsigned kMovieFilterText = 14094;
constexpr unsigned kSavedText = 14092;
constexpr unsigned kFailedText = 14091;
constexpr unsigned kCancelledText = 14093;
constexpr unsigned kCannotWriteText = 14090;
constexpr unsigned kTargetIsSourceText = 17400;
constexpr unsigned kNoMpegRateText = 17406;
constexpr unsigned kNoMpegSizeText = 17407;
constexpr unsigned kUnreadableText = 17408;

// EnableButton and FindControl look the buttons up by these names, and OnCommand switches on these
// ids, so a change here must be made there too.
const SkinControlDesc kVideoControls[] = {
    {"videocontr", eLayoutGroup, 0, 0},
    {"scene", eLayoutButton, kVideoSceneButton, kSceneTip},
    {"keyFrame", eLayoutButton, kVideoKeyFrameButton, kKeyFrameTip},
    {"split", eLayoutButton, kVideoSplitButton, kSplitTip},
    {"combine", eLayoutButton, kVideoCombineButton, kCombineTip},
    {"SnapShot", eLayoutButton, kVideoSnapshotButton, kSnapshotTip},
    {"saveAs", eLayoutButton, kVideoSaveAsButton, kSaveAsTip},
    {"", 0, 0, 0},
};

// The selected media of the library's list, in list order, as they stand now.
std::vector<MediaId> SelectedMedia(CMediaLibrary* library)
{
    std::vector<MediaId> ids;
    if (!library)
        return ids;
    // No count is asked for: the index runs until the library answers -1, so three selected media
    // take four calls.
    for (int n = 0;; ++n) {
        const MediaId id = library->GetSelectedMedia(n, nullptr, nullptr);
        if (id == -1)
            break;
        ids.push_back(id);
    }
    return ids;
}

// Null for no player, no source, or a source that is not a CMediaItem, so callers need one test.
// The item is borrowed from the player.
CMediaItem* ItemOf(CPlayerControlBar* bar) { return bar ? dynamic_cast<CMediaItem*>(bar->GetSource()) : nullptr; }

// The time of the frame the player shows: the sequence player's position is that of the next
// frame due, one frame interval further.
std::uint32_t ShownTime(CPlayerControlBar* bar)
{
    const std::uint32_t position = bar->GetPosition();
    if (bar->GetEngineKind() != CPlayerControlBar::eEngineSequence || !bar->GetEngine())
        return position;
    const std::uint32_t interval = bar->GetEngine()->GetFrameInterval();
    // Position 120 with interval 40 gives 80. Position 20 gives 0, as the unsigned subtraction
    // would wrap round.
    return position >= interval ? position - interval : 0;
}

// The frame the player shows: the display's picture, else the video item's current frame; `made`
// owns it when it is new. Null when there is none.
CImageBase* ShownFrame(CPlayerControlBar* bar, CMediaItem* item, std::unique_ptr<CImageBase>& made)
{
    // The caller must keep `made` alive for as long as it uses the returned pointer, which may
    // point into it.
    made = bar->CaptureDisplay();
    if (made)
        return made.get();
    auto* video = dynamic_cast<CMpegVideoItem*>(item);
    return video ? video->GetFrameImage(made) : nullptr;
}

} // namespace

CVideoControlBar::CVideoControlBar() : CGraphPanel("VideoContr", kVideoControls) {}

CVideoControlBar::~CVideoControlBar() = default;

int CVideoControlBar::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    SetSceneButtonState(g_mediaLibrary && g_mediaLibrary->GetViewMode() == CMediaLibrary::eViewSceneList ? 1 : 0);
    // Stays off until SetMediaKind is told of a video.
    EnableButton("saveAs", false);
    return 0;
}

void CVideoControlBar::EnableButton(const char* name, bool enable)
{
    if (CLayoutElement* button = layout.FindElement(name))
        button->Enable(enable ? 1 : 0, 1);
    const std::string n = name;
    // These are the three buttons that GetEditButtonStates reports. The host is told on each call
    // for them, even when the state did not change.
    if ((n == "split" || n == "combine" || n == "SnapShot") && m_host.buttonsChanged)
        m_host.buttonsChanged();
}

bool CVideoControlBar::IsButtonEnabled(const char* name) const
{
    CGraphButton* button = layout.FindControl(name);
    // A button that is missing or has no window yet counts as disabled.
    return button && button->GetSafeHwnd() && button->IsWindowEnabled();
}

void CVideoControlBar::GetEditButtonStates(int* split, int* combine, int* snapShot) const
{
    if (split)
        *split = IsButtonEnabled("split") ? 1 : 0;
    if (combine)
        *combine = IsButtonEnabled("combine") ? 1 : 0;
    if (snapShot)
        *snapShot = IsButtonEnabled("SnapShot") ? 1 : 0;
}

void CVideoControlBar::SetSceneButtonState(int checked)
{
    if (CGraphButton* scene = layout.FindControl("scene")) {
        scene->SetCheck(checked ? 1 : 0);
        scene->Invalidate(FALSE);
    }
}

void CVideoControlBar::SetMediaKind(int kind)
{
    // Music, like any kind other than these two, turns all six buttons off.
    const bool video = kind == eMediaVideo || kind == eMediaVideoScene;
    EnableButton("keyFrame", video);
    EnableButton("SnapShot", video);
    EnableButton("split", video);
    EnableButton("combine", video);
    EnableButton("scene", video);
    EnableButton("saveAs", video);
}

void CVideoControlBar::Message(unsigned textId, UINT icon, const std::string& reason)
{
    std::string text = AppResources().LoadUIString(textId);
    if (!reason.empty())
        text += "\n\n" + reason;
    MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | icon);
}

BOOL CVideoControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case kVideoKeyFrameButton: MakeKeyFrame(); return TRUE;
    case kVideoSplitButton: SplitAtPosition(); return TRUE;
    // With 0 the button does nothing when there is no player; see CombineScenes.
    case kVideoCombineButton: CombineScenes(0); return TRUE;
    case kVideoSnapshotButton: TakeSnapshot(); return TRUE;
    case kVideoSaveAsButton: SaveVideoAs(); return TRUE;
    case kVideoSceneButton: ToggleSceneView(); return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

void CVideoControlBar::MakeKeyFrame()
{
    CPlayerControlBar* bar = Player();
    CMediaItem* item = ItemOf(bar);
    if (!bar || !item || bar->GetEngineKind() == CPlayerControlBar::eEngineMusic)
        return;
    if (IsMediaFileUnavailable(item->mediaId, item->fileInfo.path.c_str()))
        return;
    CWaitCursor wait;
    std::unique_ptr<CImageBase> made;
    CImageBase* frame = ShownFrame(bar, item, made);
    // ShownTime goes with the picture on display; the player's raw position could already be that
    // of the next frame. When ApplyKeyFrame declines, nothing is stored and no thumbnail is
    // redrawn.
    if (!ApplyKeyFrame(item, frame, ShownTime(bar)))
        return;
    // Stored before the callback, so a host that reads the library for the thumbnail finds the new
    // key frame.
    if (g_mediaLibrary)
        g_mediaLibrary->StoreItemInfo(item, item->mediaId);
    if (m_host.thumbnailChanged)
        m_host.thumbnailChanged(item->mediaId);
}

void CVideoControlBar::SplitAtPosition()
{
    if (Busy())
        return;
    CPlayerControlBar* bar = Player();
    if (!bar || bar->GetEngineKind() == CPlayerControlBar::eEngineMusic || !g_mediaLibrary)
        return;
    // Stopped before the position is read, so that play cannot move it during the split.
    bar->Stop(0);
    // The piece to split is the library's first selected media, while the position comes from the
    // player, so the player has to be showing that media.
    const MediaId id = g_mediaLibrary->GetSelectedMedia(0, nullptr, nullptr);
    if (id == -1)
        return;
    const std::uint32_t position = ShownTime(bar);
    CWaitCursor wait;
    MediaId made = -1;
    const int result = SplitMediaAt(*g_mediaLibrary, id, position, &made);
    if (result != eSplitDone) {
        MessageBeep(0);
        return;
    }
    // The shown piece is now shorter: the player's range follows.
    if (CMediaItem* item = ItemOf(bar)) {
        // The position counts from the start of the range, so it is also the new length. A piece
        // starting at 5000 and split at 2000 keeps its start and now ends at 7000.
        item->fileInfo.rangeLength = static_cast<std::int32_t>(position);
        if (auto* video = dynamic_cast<CMpegVideoItem*>(item))
            video->SetRange(item->fileInfo.rangeStart, static_cast<int>(position));
        bar->UpdateRange(1);
    }
    // The new piece goes right behind the one it was cut from.
    if (id >= 0 && m_host.placeAfter)
        m_host.placeAfter(id, made);
    if (m_host.refreshViews)
        m_host.refreshViews(3);
}

void CVideoControlBar::CombineScenes(int force)
{
    if (Busy())
        return;
    CPlayerControlBar* bar = Player();
    if (bar) {
        if (bar->GetEngineKind() == CPlayerControlBar::eEngineMusic)
            return;
        // Without a player a nonzero force still combines the selected media in the library.
        // ItemOf then gives null below, and the player update is skipped.
        bar->Stop(0);
    } else if (!force) {
        return;
    }
    if (!g_mediaLibrary)
        return;
    CWaitCursor wait;
    std::uint32_t length = 0;
    const int result = CombineMedia(*g_mediaLibrary, SelectedMedia(g_mediaLibrary), &length);
    // Having too little to combine gets a beep; a refused combination gets a message.
    if (result == eCombineSingle) {
        MessageBeep(0);
        return;
    }
    if (result == eCombineRefused) {
        Message(kCannotCombineText, MB_ICONWARNING);
        return;
    }
    // A length of 0 leaves the player's range alone. Otherwise the shown item grows to the
    // combined length and the player goes back to the start.
    if (CMediaItem* item = ItemOf(bar); item && length > 0) {
        item->fileInfo.rangeLength = static_cast<std::int32_t>(length);
        if (auto* video = dynamic_cast<CMpegVideoItem*>(item))
            video->SetRange(item->fileInfo.rangeStart, static_cast<int>(length));
        bar->UpdateRange(1);
        bar->SeekTo(0, 0);
    }
    if (m_host.refreshViews)
        m_host.refreshViews(3);
}

std::string CVideoControlBar::TakeSnapshot()
{
    if (Busy())
        return {};
    CPlayerControlBar* bar = Player();
    CMediaItem* item = ItemOf(bar);
    if (!bar || !item || bar->GetEngineKind() == CPlayerControlBar::eEngineMusic)
        return {};
    // An item with a negative id skips this check, which works by library id.
    if (item->mediaId >= 0 && IsMediaFileUnavailable(item->mediaId, item->fileInfo.path.c_str()))
        return {};
    const std::string optionPath = SnapshotOptionsPath();
    SSnapshotSettings settings = LoadSnapshotSettings(optionPath);
    if (settings.showDialog) {
        // Anything but IDOK ends without a snapshot.
        int answer = IDCANCEL;
        if (m_host.askSnapshotSettings) {
            answer = m_host.askSnapshotSettings(this);
        } else {
            CSnapshotSettingsDlg dialog(this, optionPath);
            answer = dialog.DoModal();
        }
        if (answer != IDOK)
            return {};
        // The dialog leaves its answers in the options file, not in this struct, so they are read
        // back from there.
        settings = LoadSnapshotSettings(optionPath);
    }
    m_snapshotFolder = settings.savePath + "/";
    CWaitCursor wait;
    std::unique_ptr<CImageBase> made;
    // Captured after the dialog, so a preview that kept playing gives the frame shown now, not the
    // one at the click. The player is not stopped for a snapshot.
    CImageBase* frame = ShownFrame(bar, item, made);
    if (!frame)
        return {};
    // The file name is built from UTC, so it does not jump when local time changes.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc{};
    FileTimeToSystemTime(&now, &utc);
    const std::string path = WriteSnapshot(frame, settings, utc);
    // Without a library the file is still written and its path returned; it is just not imported.
    if (path.empty() || !g_mediaLibrary)
        return path;
    g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
    g_mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 0, nullptr);
    g_mediaLibrary->EndImportSession();
    if (m_host.refreshViews)
        m_host.refreshViews(0);
    return path;
}

void CVideoControlBar::SaveVideoAs()
{
    if (Busy())
        return;
    CPlayerControlBar* bar = Player();
    if (!bar || bar->GetEngineKind() == CPlayerControlBar::eEngineMusic)
        return;
    bar->Stop(0);
    // Passing the bar makes SavePieceAs reload the player's source when the save is over.
    SavePieceAs(ItemOf(bar), bar);
}

void CVideoControlBar::SaveVideoAs(MediaId id)
{
    if (id == -1 || !g_mediaLibrary || Busy())
        return;
    // This item is made for the save alone and freed on return; with no bar passed, the player is
    // left as it is. A null item ends in the missing-file message.
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(id);
    if (item && item->kind == eMediaMusic)
        return;
    SavePieceAs(item.get(), nullptr);
}

void CVideoControlBar::SavePieceAs(CMediaItem* item, CPlayerControlBar* bar)
{
    std::error_code error;
    if (!item || item->fileInfo.path.empty() || !std::filesystem::is_regular_file(item->fileInfo.path, error)) {
        Message(kFileMissingText, MB_ICONWARNING);
        return;
    }
    // Copied here because the item is not read again after the range check below.
    const std::string source = item->fileInfo.path;
    const MediaId id = item->mediaId;
    const int start = std::max(item->fileInfo.rangeStart, 0);
    const int length = item->fileInfo.rangeLength;
    // With a file length of 10000, start 0 and length 10000 is the whole file and is refused, as
    // is start 0 with length 0. Start 0 with length 4000, or start 4000 with length 6000, goes on.
    if (start == 0 && (length <= 0 || length >= item->fileInfo.fileLength)) {
        Message(kWholeFileText, MB_ICONWARNING);
        return;
    }
    // The piece's format is the file's, which only an open reader knows (an AVI or QuickTime item
    // answers 0 x 0 before); it is learnt before a name is asked for, so that a clip that cannot
    // be written says why at once.
    auto clip = std::make_unique<CItemClip>(source.c_str(), start, length);
    MediaFormat clipFormat;
    const MediaFormat decoded; // RGB pictures, as the movie output reads them
    // The order matters: the format is asked for once the clip is valid and open.
    const bool readable = clip->IsValid() && clip->Open(eOpenDecoded, &decoded, 0, 0xFFFFFFFFu, nullptr, nullptr) &&
                          clip->GetFormat(&clipFormat);
    // A file's frames may have samples of their own shape (DV's 16:15, 64:45), which the piece keeps.
    int sampleX = 1, sampleY = 1;
    // Asked while the clip is still open. An item of another class keeps square samples, 1:1.
    if (const auto* frames = dynamic_cast<const CFrameVideoItem*>(clip->GetItem()))
        frames->GetSampleAspect(&sampleX, &sampleY);
    // Closed whether or not it was readable; the same clip object goes into the sequence later.
    clip->Close();
    if (!readable) {
        Message(kUnreadableText, MB_ICONWARNING);
        return;
    }
    const SPieceOutput output = PieceOutputOf(clipFormat, sampleX, sampleY);
    if (output.refusal != ePieceRefusal::None) {
        std::string text = AppResources().LoadUIString(
            output.refusal == ePieceRefusal::FrameRate ? kNoMpegRateText : kNoMpegSizeText);
        char figures[64];
        if (output.refusal == ePieceRefusal::FrameRate)
            std::snprintf(figures, sizeof figures, "%.3f", clipFormat.frameRate);
        else
            std::snprintf(figures, sizeof figures, "%d x %d", clipFormat.width, clipFormat.height);
        // Replaced by hand, so a text without "%s" is shown unchanged. A rate of 12.5 appears as
        // "12.500".
        const std::string::size_type at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, figures);
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    std::string target;
    if (m_host.askSavePath) {
        target = m_host.askSavePath(this);
    } else {
        const std::string filter = std::string(AppResources().LoadUIString(kMovieFilterText)) + "|*.mpg||";
        CFileDialog dialog(FALSE, "mpg", "Untitled", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                           filter.c_str(), this);
        if (dialog.DoModal() == IDOK)
            target = dialog.GetPathName();
    }
    // An empty name means the user cancelled, and nothing is reported.
    if (target.empty())
        return;
    // Compared in canonical form, so "a/../clip.mpg" and "clip.mpg" count as one file; saving
    // would otherwise overwrite the video while it is being read. The weak form also accepts a
    // target that does not exist yet.
    if (std::filesystem::weakly_canonical(target, error) == std::filesystem::weakly_canonical(source, error)) {
        const std::string text = AppResources().LoadUIString(kTargetIsSourceText);
        // Room for the text, one inserted path and the terminator; a text with a second
        // placeholder would need more.
        std::vector<char> message(text.size() + target.size() + 1);
        std::snprintf(message.data(), message.size(), text.c_str(), target.c_str());
        MessageBoxA(GetSafeHwnd(), message.data(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    // The piece becomes a one-clip sequence in the video's own format; MPEG data passes through.
    CMediaSequence sequence(6);
    // Set before InsertClip takes ownership, since clip is null after the move.
    clip->length = static_cast<std::uint32_t>(length);
    sequence.InsertClip(std::move(clip), 0);
    std::string reason;
    const int result = SaveMovieWithProgress(GetSafeHwnd(), &sequence, output.format, output.preset, target, &reason);
    // The sequence lets its clip go before the player opens its source again. The reload runs
    // whatever the result was, also after a cancel or a failure.
    sequence.Close();
    if (bar)
        bar->ReloadSource();
    if (result != kMovieDone) {
        Message(result == kMovieCancelled ? kCancelledText : result == -2 ? kCannotWriteText : kFailedText,
                MB_ICONWARNING, reason);
        return;
    }
    if (g_mediaLibrary) {
        MediaId made = g_mediaLibrary->FindMedia(target.c_str());
        // A target new to the library is imported and then looked up for its id, which can still
        // be -1; it is then not placed in the list. A target the library already has is not added
        // twice: its info is stored again.
        if (made == -1) {
            g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
            g_mediaLibrary->AddMedia(target.c_str(), nullptr, 0, 0, 1, 0, 0, nullptr);
            g_mediaLibrary->EndImportSession();
            made = g_mediaLibrary->FindMedia(target.c_str());
        } else {
            g_mediaLibrary->StoreItemInfo(nullptr, made);
        }
        if (made != -1 && id >= 0 && m_host.placeAfter)
            m_host.placeAfter(id, made);
    }
    if (m_host.refreshViews)
        m_host.refreshViews(3);
    const std::string text = AppResources().LoadUIString(kSavedText);
    std::vector<char> message(text.size() + target.size() + 1);
    std::snprintf(message.data(), message.size(), text.c_str(), target.c_str());
    MessageBoxA(GetSafeHwnd(), message.data(), "Tavelor", MB_OK | MB_ICONINFORMATION);
}

void CVideoControlBar::ToggleSceneView()
{
    // Taken before the host acts: the button shows the state to come, while toggleScenes gets the
    // present one, true when the scene list is being left. The view mode itself is not changed
    // here.
    const bool inScenes = g_mediaLibrary && g_mediaLibrary->GetViewMode() == CMediaLibrary::eViewSceneList;
    SetSceneButtonState(inScenes ? 0 : 1);
    if (m_host.toggleScenes)
        m_host.toggleScenes(inScenes);
}
