/*
 * Loads and saves the storyboard's project and runs the commands of its context menu. The commands
 * stand in one table that ties a number to a function, a test for when it can run and a refresh
 * flag; the graying of the popup, IsCommandEnabled and RunCommand all read that table, so a grayed
 * command is also refused when RunCommand gets its number another way. Music passes between
 * project and audio album in both directions: loading checks the project's songs in the album, and
 * saving prefers the songs checked there.
 */
#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/storyboard/StoryboardMenuCommands.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <numeric>
#include <vector>

// ---- projects

std::string CStoryboardView::AudioAlbumFile() const
{
    // A path set in audioAlbumPath wins over the file in the data folder. An empty result means
    // there is no album, and both LoadProject and SaveProject then leave it out.
    if (!audioAlbumPath.empty())
        return audioAlbumPath;
    return AppResources().GetDataFolder().empty() ? std::string() : AppResources().DataPath("AudioAlbum.cfg");
}

int CStoryboardView::LoadProject(const char* path, std::string* error)
{
    if (stopPlayer)
        stopPlayer();
    CWaitCursor wait;
    SProjectLoadResult result;
    const int ok = LoadStoryProject(*m_timeline, path, &result);
    // Only a successful load drops the copied clips and cached pictures; after a failure both are
    // kept and the error text goes to the caller, if it asked for one.
    if (ok) {
        m_clipboard.clear();
        m_thumbnails.clear();
        if (result.hasMusic) {
            // The project's songs are the music the editor lays for its movie from now on, and
            // what its music pane shows checked.
            if (const std::string album = AudioAlbumFile(); !album.empty()) {
                CAudioAlbum songs(album, false);
                songs.CheckOnly(m_timeline->musicList);
                songs.Save();
            }
            if (albumChanged)
                albumChanged();
        }
        std::string text;
        if (result.skipped > 0) {
            // The videos' own text only when videos were all that failed; each clip is named
            // with what is wrong with its file.
            text = "Some clips could not be used:";
            if (result.onlyVideosSkipped) {
                char videos[260];
                LoadString(AppResources().GetLanguageModule(), 14048, videos, sizeof videos);
                text = videos;
            }
            text += "\n";
            for (const std::string& clip : result.notUsed)
                text += "\n" + clip;
            // The list of names can be shorter than the count of skipped clips: 12 skipped with 10
            // named ends in "(2 more)".
            if (result.skipped > static_cast<int>(result.notUsed.size()))
                text += "\n(" + std::to_string(result.skipped - static_cast<int>(result.notUsed.size())) + " more)";
        }
        if (!result.missingSongs.empty()) {
            // The blank line is added only when the text about the clips stands above it, so one
            // box can carry both messages.
            text += std::string(text.empty() ? "" : "\n\n") + "The music of the project lacks these files:\n";
            // A box the screen can hold: the first files by name, the count of the rest.
            constexpr std::size_t kNamedSongs = 20;
            for (std::size_t k = 0; k < result.missingSongs.size() && k < kNamedSongs; ++k)
                text += "\n" + result.missingSongs[k];
            if (result.missingSongs.size() > kNamedSongs)
                text += "\n(" + std::to_string(result.missingSongs.size() - kNamedSongs) + " more)";
        }
        if (!text.empty())
            MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        m_timeline->EnableCommand("Copy", true);
        m_timeline->EnableCommand("Save", true);
        m_timeline->EnableCommand("Del", true);
        m_timeline->EnableCommand("Combine", false);
        // Paste goes off because the clipboard was emptied above.
        m_timeline->EnableCommand("Paste", false);
        m_timeline->EnableCommand("Split", false);
    } else if (error) {
        *error = result.error;
    }
    // From here on the steps run after a failed load too, so that scroll range, selection and
    // player follow whatever the timeline now holds.
    UpdateScrollRange();
    ScrollTo(0);
    SelectClip(-1, true);
    if (durationChanged)
        durationChanged();
    if (seekPlayer)
        seekPlayer(0);
    return ok;
}

int CStoryboardView::SaveProject(const char* path, std::string* error)
{
    if (stopPlayer)
        stopPlayer();
    // The music the project's movie gets: the editor lays the checked music for it when there is
    // any, and keeps what the storyboard holds when there is none.
    std::vector<SMusicRecord> music;
    if (const std::string album = AudioAlbumFile(); !album.empty())
        music = CAudioAlbum(album, false).CheckedMusic();
    if (music.empty())
        music = ProjectMusicOf(*m_timeline);
    // The list is handed over beside the timeline; the checked songs are not laid on the
    // storyboard by this method.
    return SaveStoryProject(*m_timeline, path, error, &music);
}

// ---- context menu and commands

namespace {

// One command of the context menu: what it does, and when it can run (null: always). The
// remove-all commands then give the storyboard its length anew, select the first clip and put the
// player on it.
struct SStoryboardCommand
{
    UINT id;
    void (*run)(CStoryboardView& view);
    bool (*enabled)(const CStoryboardView& view) = nullptr;
    // Set on the rows that remove all of one kind or apply the effect album, whose functions
    // change the timeline directly. The copy, paste, delete and empty rows go through the view's
    // own methods and leave it false.
    bool refresh = false;
};

bool HasCopiedClips(const CStoryboardView& view) { return view.HasCopiedClips(); }
bool HasSelection(const CStoryboardView& view) { return view.GetTimeline()->GetSelection(nullptr) > 0; }
bool HasTransitions(const CStoryboardView& view) { return view.GetTimeline()->HasTransitions(); }
bool HasPictureEffects(const CStoryboardView& view) { return view.GetTimeline()->HasPictureEffects(); }
bool HasCaptions(const CStoryboardView& view) { return view.GetTimeline()->HasCaptions(); }
bool HasMusic(const CStoryboardView& view) { return view.GetTimeline()->HasMusic(); }
// A seam needs two neighbouring clips, so a single clip does not enable the transition album.
bool HasSeams(const CStoryboardView& view) { return view.GetClipCount() > 1; }
bool HasClips(const CStoryboardView& view) { return view.GetClipCount() > 0; }
// Filling up needs music that is already laid, that is too short, and a song list to take more
// from; if one of them is lacking the command is grayed.
bool MusicEndsEarly(const CStoryboardView& view)
{
    const CStoryTimeline& timeline = *view.GetTimeline();
    return timeline.HasMusic() && !timeline.IsMusicLongEnough() && !timeline.musicList.empty();
}
bool HasClipInfo(const CStoryboardView& view)
{
    // ShowProperties calls the showClipInfo callback without a check of its own, so this test is
    // what keeps an unset callback from being called. The focus may equal the clip count, because
    // the slot behind the last clip can hold it.
    return view.showClipInfo && view.GetFocus() >= 0 && view.GetFocus() <= view.GetClipCount();
}

void Paste(CStoryboardView& view) { view.PasteClipboard(); }
void Copy(CStoryboardView& view) { view.CopySelection(); }
void Delete(CStoryboardView& view) { view.DeleteSelection(); }
void Empty(CStoryboardView& view) { view.ClearAll(); }
void RemoveTransitions(CStoryboardView& view) { view.GetTimeline()->RemoveAllTransitionClips(); }
void RemovePictureEffects(CStoryboardView& view) { view.GetTimeline()->RemoveAllPictureEffects(); }
void RemoveCaptions(CStoryboardView& view) { view.GetTimeline()->RemoveAllCaptions(); }
void RemoveMusic(CStoryboardView& view)
{
    view.GetTimeline()->ClearTrack(kMusicTrack);
    view.GetTimeline()->musicRefill = 1;
}
// The built-in transitions in turn, one per seam.
void ApplyTransitionAlbum(CStoryboardView& view) { view.ApplyTransitionsInTurn(); }
// The effect album's effects in turn, one per clip, from the first again when they run out.
void ApplyEffectAlbum(CStoryboardView& view)
{
    std::vector<int> types(kPictureEffectTypeCount);
    // Gives 0, 1, 2 and so on up to kPictureEffectTypeCount - 1, applied from clip 0.
    std::iota(types.begin(), types.end(), 0);
    view.GetTimeline()->ApplyPictureEffects(types, 0, true);
}
void FillMusic(CStoryboardView& view) { view.GetTimeline()->ExtendMusic(); }
void ShowProperties(CStoryboardView& view) { view.showClipInfo(); }

// Every command of the four popups, a command the popups share with its numbers side by side.
constexpr SStoryboardCommand kStoryboardCommands[] = {
    {kStoryCopy, &Copy, &HasSelection},
    {kStoryPaste, &Paste, &HasCopiedClips},
    {kStoryDelete, &Delete},
    {kStoryStripDelete, &Delete},
    {kStoryEmpty, &Empty},
    {kStoryEditorEmpty, &Empty},
    {kStoryStripEmpty, &Empty},
    {kStoryStripClipEmpty, &Empty},
    {kStoryRemoveTransitions, &RemoveTransitions, &HasTransitions, true},
    {kStoryEditorRemoveTransitions, &RemoveTransitions, &HasTransitions, true},
    {kStoryRemovePictureEffects, &RemovePictureEffects, &HasPictureEffects, true},
    {kStoryEditorRemovePictureEffects, &RemovePictureEffects, &HasPictureEffects, true},
    {kStoryUncaption, &RemoveCaptions, &HasCaptions, true},
    {kStoryEditorUncaption, &RemoveCaptions, &HasCaptions, true},
    {kStoryRemoveMusic, &RemoveMusic, &HasMusic, true},
    {kStoryEditorRemoveMusic, &RemoveMusic, &HasMusic, true},
    {kStoryApplyTransitionAlbum, &ApplyTransitionAlbum, &HasSeams},
    {kStoryEditorApplyTransitionAlbum, &ApplyTransitionAlbum, &HasSeams},
    {kStoryApplyEffectAlbum, &ApplyEffectAlbum, &HasClips, true},
    {kStoryEditorApplyEffectAlbum, &ApplyEffectAlbum, &HasClips, true},
    {kStoryFillMusic, &FillMusic, &MusicEndsEarly},
    {kStoryEditorFillMusic, &FillMusic, &MusicEndsEarly},
    {kStoryProperties, &ShowProperties, &HasClipInfo},
};
// FindStoryboardCommand returns the first row with a number, so a second row with the same one
// could never be reached.
static_assert(HasDistinctIds(kStoryboardCommands), "a storyboard command's number is given twice");

// Returns null for a number without a row. The pointer leads into the constant table and stays
// valid.
const SStoryboardCommand* FindStoryboardCommand(UINT id)
{
    for (const SStoryboardCommand& command : kStoryboardCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

} // namespace

std::vector<UINT> CStoryboardView::ContextCommandIds()
{
    std::vector<UINT> ids;
    for (const SStoryboardCommand& command : kStoryboardCommands)
        ids.push_back(command.id);
    return ids;
}

bool CStoryboardView::IsCommandEnabled(UINT id) const
{
    // A number without a row is not the menu's: it is not held back.
    const SStoryboardCommand* command = FindStoryboardCommand(id);
    // Three cases: no row and no test both give true, otherwise the row's test decides.
    return !command || !command->enabled || command->enabled(*this);
}

void CStoryboardView::OnRButtonDown(UINT, POINT point)
{
    const int clips = GetClipCount();
    if (clips == 0)
        return;
    LanguageModule* module = AppResources().GetLanguageModule();
    bool onTransition = false;
    const int target = HitTarget(point, &onTransition);
    // Mode 2 uses popup 1 on a target and 0 beside one; the other mode uses 3 and 2.
    const int submenu = GetMode() == 2 ? (target >= 0 ? 1 : 0) : (target >= 0 ? 3 : 2);
    // Selection and focus are settled before the menu is built, since the tests for Copy and
    // Properties read them.
    if (target >= 0) {
        FocusTarget(target, onTransition);
        SeekToFocus();
    } else {
        ClearSelection();
    }
    Notify();
    Invalidate();
    CMenu menu;
    // Without the language module or the menu the click has still selected its target; only the
    // popup is missing.
    if (!module || !menu.LoadMenu(module, kStoryboardMenu))
        return;
    CMenu* popup = menu.GetSubMenu(submenu);
    if (!popup)
        return;
    // Every row is offered to the popup shown. EnableMenuItem does nothing for a number that popup
    // lacks, so no list per popup is needed.
    for (const SStoryboardCommand& command : kStoryboardCommands)
        popup->EnableMenuItem(command.id, MF_BYCOMMAND | (IsCommandEnabled(command.id) ? MF_ENABLED : MF_GRAYED));
    // The click comes in client coordinates, but TrackPopupMenu wants screen coordinates. The
    // choice comes back as a command message to this window, and so to OnCommand.
    POINT screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CStoryboardView::OnCommand(WPARAM wParam, LPARAM)
{
    // The low word of wParam carries the command's number.
    return RunCommand(LOWORD(wParam));
}

BOOL CStoryboardView::RunCommand(UINT id)
{
    const SStoryboardCommand* command = FindStoryboardCommand(id);
    if (!command)
        return FALSE;
    // TRUE although nothing runs: the number belongs to this view, so it counts as handled. FALSE
    // is kept for numbers without a row.
    if (!IsCommandEnabled(id))
        return TRUE;
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    if (command->run)
        command->run(*this);
    // This must follow the command itself, since the length is worked out from the changed
    // timeline, and the seek comes last because it goes by the clip just selected.
    if (command->refresh) {
        m_timeline->UpdateLength();
        SelectClip(0, false);
        AfterEdit(true);
        SeekToFocus();
    }
    return TRUE;
}
