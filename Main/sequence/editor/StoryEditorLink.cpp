/*
 * Gives the panes access to the storyboard and player that tolerates their absence: without a view
 * the settings fall back to ownSettings and the clip count is 0, and the player calls do nothing
 * until a player has a source.
 */
#include "Main/sequence/editor/StoryEditorLink.h"

#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
#include "Main/sequence/storyboard/StoryboardView.h"

CStoryTimeline* SStoryEditorLink::Timeline() const { return view ? view->GetTimeline() : nullptr; }

CStoryProjectSettings* SStoryEditorLink::Settings() const { return view ? &view->settings : ownSettings.get(); }

int SStoryEditorLink::ClipCount() const { return view ? view->GetClipCount() : 0; }

void SStoryEditorLink::StopPlayer() const
{
    if (player && player->GetSource())
        player->Stop(0);
}

void SStoryEditorLink::ShowAt(std::uint32_t ms) const
{
    if (!player || !player->GetSource())
        return;
    player->SeekTo(ms, 1);
    if (CPlayerDisplayWnd* display = player->GetDisplay(); display && display->GetSafeHwnd())
        display->Invalidate(FALSE);
}
