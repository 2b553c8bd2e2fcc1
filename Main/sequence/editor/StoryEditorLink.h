#pragma once

// What the storyboard editor's panes act on: the storyboard view with its timeline and project
// settings, the preview player, and the way to give the player a video size. The tab container
// owns it and fills it when the editor borrows the storyboard; until then every pointer is null
// and the panes change nothing but their own settings. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

class CPlayerControlBar;
class CStoryboardView;
class CStoryTimeline;
class CStoryProjectSettings;

struct SStoryEditorLink
{
    CStoryboardView* view = nullptr;
    CPlayerControlBar* player = nullptr;
    // The player's video area becomes width x height.
    std::function<void(int, int)> resizePlayer;
    // Opens the help at a topic (empty: no help, as in the tests).
    std::function<void(int)> showHelp;
    // Whether the audio album has checked music to lay under the storyboard.
    std::function<bool()> hasCheckedMusic;
    // The settings the panes edit before a storyboard is there (read from the settings file).
    std::shared_ptr<CStoryProjectSettings> ownSettings;

    CStoryTimeline* Timeline() const;
    CStoryProjectSettings* Settings() const;
    int ClipCount() const;
    // The player stops (position kept) when it has a source.
    void StopPlayer() const;
    // Seeks without resuming play and repaints the player's video.
    void ShowAt(std::uint32_t ms) const;
};
