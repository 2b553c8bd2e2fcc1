#pragma once

// The video tools above the preview player in the right pane's edit mode (skin layout
// "VideoContr"): the video's scene list, the current frame as the video's thumbnail, split at the
// player's position, combine the selected pieces, a snapshot of the frame into the library, and
// save the piece as an MPEG file. They act on the media the player shows (the first selected media
// of the library's list) and reach the program around them through the host. UI thread.

#include "Main/library/items/MediaItem.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <string>

class CPlayerControlBar;

constexpr UINT kVideoKeyFrameButton = 101;
constexpr UINT kVideoSplitButton = 102;
constexpr UINT kVideoCombineButton = 103;
constexpr UINT kVideoSnapshotButton = 104;
constexpr UINT kVideoSaveAsButton = 105;
constexpr UINT kVideoSceneButton = 106;

// What the bar asks of the program; each may be empty.
struct SVideoToolsHost
{
    // The player showing the media, null when none.
    std::function<CPlayerControlBar*()> player;
    // True (after telling the user) while a folder scan or the picture analysis runs.
    std::function<bool()> backgroundBusy;
    // The views show the library again (0 keep the place, 3 the selection).
    std::function<void(int)> refreshViews;
    // The media's cell shows its new thumbnail.
    std::function<void(MediaId)> thumbnailChanged;
    // A new media follows the anchor in its node.
    std::function<void(MediaId anchor, MediaId media)> placeAfter;
    // The scene list of the shown video (show) or back to its node (leave).
    std::function<void(bool leave)> toggleScenes;
    // The split, combine and snapshot buttons changed (the frame's menu follows).
    std::function<void()> buttonsChanged;
    // The settings dialog's answer before a snapshot (tests stand in for the dialog): IDOK to go on.
    std::function<int(CWnd* parent)> askSnapshotSettings;
    // The file a piece is saved as (tests stand in for the save dialog): empty to cancel.
    std::function<std::string(CWnd* parent)> askSavePath;
};

class CVideoControlBar : public CGraphPanel
{
public:
    CVideoControlBar();
    ~CVideoControlBar() override;

    void SetHost(SVideoToolsHost newHost) { m_host = std::move(newHost); }

    void EnableButton(const char* name, bool enable);
    bool IsButtonEnabled(const char* name) const;
    void GetEditButtonStates(int* split, int* combine, int* snapShot) const;
    void SetSceneButtonState(int checked);
    // The buttons for the kind of media the player opened (eMediaVideo, eMediaMusic).
    void SetMediaKind(int kind);

    // The commands (also the main menu's kMenuTakeSnapshot, kMenuCombineClips and kMenuSplitVideo,
    // MenuCommands.h).
    void MakeKeyFrame();
    void SplitAtPosition();
    // force: without a player too (the browse view's command).
    void CombineScenes(int force);
    // The snapshot's file, or empty when none was taken.
    std::string TakeSnapshot();
    // Saves the shown piece of a video as a new MPEG file, which joins the library after it: the
    // pictures at the video's own speed (EncodePresets.h, PieceOutputOf), or a box saying why not.
    void SaveVideoAs();
    // The same for the media (a video, a clip or a scene) without a player.
    void SaveVideoAs(MediaId id);
    void ToggleSceneView();

    // The last snapshot's folder.
    const std::string& SnapshotFolder() const { return m_snapshotFolder; }

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool Busy() const { return m_host.backgroundBusy && m_host.backgroundBusy(); }
    CPlayerControlBar* Player() const { return m_host.player ? m_host.player() : nullptr; }
    // The UI text in a box; a reason (the system's) follows it when given.
    void Message(unsigned textId, UINT icon, const std::string& reason = std::string());
    void SavePieceAs(CMediaItem* item, CPlayerControlBar* bar);

    SVideoToolsHost m_host;
    std::string m_snapshotFolder;
};
