#include "Main/sequence/storyboard/StoryboardView.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

namespace {

constexpr int kMenuId = 4110;

} // namespace

// ---- projects

std::string CStoryboardView::AudioAlbumFile() const
{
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
            if (result.skipped > static_cast<int>(result.notUsed.size()))
                text += "\n(" + std::to_string(result.skipped - static_cast<int>(result.notUsed.size())) + " more)";
        }
        if (!result.missingSongs.empty()) {
            text += std::string(text.empty() ? "" : "\n\n") + "The music of the project lacks these files:\n";
            for (const std::string& song : result.missingSongs)
                text += "\n" + song;
        }
        if (!text.empty())
            MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        m_timeline->EnableCommand("Copy", true);
        m_timeline->EnableCommand("Save", true);
        m_timeline->EnableCommand("Del", true);
        m_timeline->EnableCommand("Combine", false);
        m_timeline->EnableCommand("Paste", false);
        m_timeline->EnableCommand("Split", false);
    } else if (error) {
        *error = result.error;
    }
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
    return SaveStoryProject(*m_timeline, path, error, &music);
}

// ---- context menu and commands

bool CStoryboardView::IsCommandEnabled(UINT id) const
{
    switch (id) {
    case 14000: return !m_clipboard.empty();
    case 14002:
    case 14013: return m_timeline->HasTransitions();
    case 14003:
    case 14014: return m_timeline->HasPictureEffects();
    case 14004:
    case 14015: return m_timeline->HasCaptions();
    case 14005:
    case 14016: return m_timeline->HasMusic();
    case 14008:
    case 14019: return m_timeline->HasMusic() && !m_timeline->IsMusicLongEnough() && !m_timeline->musicList.empty();
    // The effect album and the clip dialogs come later.
    case 14007:
    case 14018: return false;
    case 14011: return showClipInfo && m_focus >= 0 && m_focus <= GetClipCount();
    case 14006:
    case 14017: return GetClipCount() > 1;
    case 14009: return m_timeline->GetSelection(nullptr) > 0;
    default: return true;
    }
}

void CStoryboardView::OnRButtonDown(UINT, POINT point)
{
    const int clips = GetClipCount();
    if (clips == 0)
        return;
    LanguageModule* module = AppResources().GetLanguageModule();
    bool onTransition = false;
    const int target = HitTarget(point, &onTransition);
    const int submenu = GetMode() == 2 ? (target >= 0 ? 1 : 0) : (target >= 0 ? 3 : 2);
    if (target >= 0) {
        FocusTarget(target, onTransition);
        SeekToFocus();
    } else {
        ClearSelection();
    }
    Notify();
    Invalidate();
    CMenu menu;
    if (!module || !menu.LoadMenu(module, kMenuId))
        return;
    CMenu* popup = menu.GetSubMenu(submenu);
    if (!popup)
        return;
    for (UINT id = 14000; id <= 14022; ++id)
        popup->EnableMenuItem(id, MF_BYCOMMAND | (IsCommandEnabled(id) ? MF_ENABLED : MF_GRAYED));
    POINT screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

BOOL CStoryboardView::OnCommand(WPARAM wParam, LPARAM)
{
    return RunCommand(LOWORD(wParam));
}

BOOL CStoryboardView::RunCommand(UINT id)
{
    if (id < 14000 || id > 14022)
        return FALSE;
    if (!IsCommandEnabled(id))
        return TRUE;
    if (GetMode() == 2 && stopPlayer)
        stopPlayer();
    switch (id) {
    case 14000: PasteClipboard(); break;
    case 14001:
    case 14012:
    case 14020:
    case 14022: ClearAll(); break;
    case 14002:
    case 14013: m_timeline->RemoveAllTransitionClips(); break;
    case 14003:
    case 14014: m_timeline->RemoveAllPictureEffects(); break;
    case 14004:
    case 14015: m_timeline->RemoveAllCaptions(); break;
    case 14005:
    case 14016:
        m_timeline->ClearTrack(kMusicTrack);
        m_timeline->musicRefill = 1;
        break;
    case 14006:
    case 14017:
        // The built-in transitions in turn, one per seam.
        ApplyTransitionsInTurn();
        break;
    case 14008:
    case 14019: m_timeline->ExtendMusic(); break;
    case 14009: CopySelection(); break;
    case 14010:
    case 14021: DeleteSelection(); break;
    case 14011: showClipInfo(); return TRUE;
    default: break;
    }
    if ((id >= 14002 && id <= 14005) || (id >= 14013 && id <= 14016)) {
        m_timeline->UpdateLength();
        SelectClip(0, false);
        AfterEdit(true);
        SeekToFocus();
    }
    return TRUE;
}
