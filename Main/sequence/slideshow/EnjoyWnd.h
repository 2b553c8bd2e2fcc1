#pragma once

// The slideshow window: a skinned bar along the bottom of the screen over the full-screen show
// window. It builds the show's sequence from the current list, makes the player that renders it
// into the show window, starts the music, and moves through the show on keys, clicks on the
// strip of thumbnails and the scroll bar. The bar slides out of sight after two seconds without
// activity and comes back when the mouse moves over the show.
//
// One object lives for the whole run; its window exists while a show runs. UI thread only.

#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/slideshow/EnjoyOptionPane.h"
#include "Main/sequence/slideshow/EnjoySequence.h"
#include "Main/sequence/slideshow/EnjoyShow.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDDrawDisplay;
class CGraphScrollBar;
class CPlayerPresenter;
class CSequencePlayer;

// Control ids of the bar.
constexpr UINT kEnjoyPlainButton = 101;
constexpr UINT kEnjoyBackButton = 102;
constexpr UINT kEnjoyOptionButton = 103;
constexpr UINT kEnjoyTurnRightButton = 104;
constexpr UINT kEnjoyTurnLeftButton = 105;
constexpr UINT kEnjoyLongerButton = 106;
constexpr UINT kEnjoyShorterButton = 107;
constexpr UINT kEnjoyPlayButton = 108;
constexpr UINT kEnjoyScrollBar = 109;

class CEnjoyWnd : public CGraphPanel,
                  public IEnjoyShowOwner,
                  public IEnjoyOptionOwner,
                  private IPlayerOwner,
                  private ISequenceWatcher
{
public:
    CEnjoyWnd();
    ~CEnjoyWnd() override;

    // Starts a show of the media (the current list, in order) at the list position: slideshow 1
    // plays at once with the bar, transitions and music; 0 is the plain viewer (paused, no bar).
    // FALSE when no show runs afterwards (nothing to show, or the first slide cannot be shown:
    // the user was told).
    BOOL StartShow(CWnd* frame, std::vector<SSlideSource> media, int startIndex, int slideshow);
    bool IsShowing() const { return GetSafeHwnd() != nullptr; }
    // Ends the show: the window goes, then onEnded runs. An import show whose import still runs
    // asks first (text 14139); any answer but Yes goes on with the show.
    void Exit();

    // ---- the show while importing: armed before the import starts; each medium the import
    // brings is a slide, the first starts the show. FALSE when a show runs already.
    BOOL BeginImportShow(CWnd* frame);
    // Appends an imported medium (0: refused: no import show, a bad id or kind).
    int AddImportedMedia(const char* path, MediaId id, int kind);
    // The files the import found (the counter's first number).
    void SetImportFileCount(int files);
    // The import ended: the show goes on without asking.
    void SetImportDone() { m_importDone = true; }
    // An armed import show whose import ended before any medium started it is no longer armed.
    void DisarmImportShow()
    {
        if (!GetSafeHwnd())
            m_importShow = false;
    }
    // Asked before an import show ends: pause (1) or resume (0) the device transfer.
    std::function<void(int state)> pauseImport;
    // Mode 1 (import show) ends: the library closes its import session.
    std::function<void()> onImportShowEnded;

    // ---- the commands of the bar and of the show window's menu
    void TogglePlainShow();
    void ShowOptions();
    // direction 1 clockwise, 0 counter-clockwise: the current JPEG slide is turned in its file.
    void RotateCurrent(int direction);
    void ChangeDuration(bool longer, bool refreshOnly);
    void ToggleDisplaySize();
    int GetDuration() const { return m_duration; }
    bool IsPlain() const { return m_plainShow; }
    // The media of the slide shown last when the show ended (-1: none), for the library.
    MediaId GetEndedSlideMedia() const { return m_endedMedia; }
    CEnjoyOptionPane* GetOptionPane() const { return m_options.get(); }
    // The option pane runs its own loop (the tests drive it themselves with false).
    bool modalOptions = true;
    // "Main.cfg" and "AudioAlbum.cfg"; the data folder's when empty.
    std::string settingsPath;
    std::string audioAlbumPath;

    // The music files of the show (the audio album's checked entries); empty for none.
    std::function<std::vector<std::string>()> playlistSource;
    // After the show's window went (the library takes over again).
    std::function<void()> onEnded;
    // The screen the show fills; the primary screen's size when 0.
    int screenWidth = 0;
    int screenHeight = 0;
    // The bus the screen saver is asked on (empty: the session bus).
    std::string screenSaverBus;

    // For the tests and the screenshots.
    CEnjoySequence* GetSequence() const { return m_sequence.get(); }
    CSequencePlayer* GetPlayer() const { return m_player.get(); }
    CEnjoyShow* GetShowWindow() const { return m_show.get(); }
    const RECT& StripRect() const { return m_stripRect; }
    int GetStartIndex() const { return m_startIndex; }
    const std::vector<std::string>& GetPlaylist() const { return m_playlist; }
    void SeekToSlide(int index, bool skipMissing = false);
    void TogglePlay();

    // ---- IEnjoyShowOwner
    HWND GetKeyWindow() const override { return m_hWnd; }
    void SetUserActive() override { m_userActive = true; }
    bool IsBarVisible() const override;
    void ShowControlPane() override;
    bool TakeFirstMoveIgnored() override;
    void SetAutoHide(bool on) override { m_autoHide = on; }
    bool IsPlaying() const override { return m_playing; }
    int CurrentSourceKind() const override;
    int GetDisplaySize() const override { return m_displaySize; }
    bool IsImportShow() const override { return m_importShow; }
    // A show while importing has no options.
    bool OffersShowCommand(UINT id) const override { return !(id == kShowOptions && m_importShow); }
    void OnShowCommand(UINT id) override;
    bool RedrawFrame() override;

    // ---- IEnjoyOptionOwner
    bool IsPlainShow() const override { return m_plainShow; }
    bool IsShowPaused() const override { return !m_playing; }
    void ApplyCheckedTransitions() override;
    void RestartMusic(bool play) override;
    void EndPlainShow() override;
    void ResumeMusic() override;
    void OptionPaneClosed() override;
    CEnjoySequence* ShowSequence() const override { return m_sequence.get(); }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // ---- IPlayerOwner: the reports arrive on the render thread and are dropped; the sequence
    // reports slide changes itself.
    void PostPosition(std::uint32_t, std::uint32_t) override {}
    void PostEnded(std::uint32_t) override;
    void PostFailed() override {}
    void NotifySlideChanged() override;
    // The player's pictures go to the show window.
    void GetPresentSize(int* width, int* height) override;
    void Present(CImageBase* picture, int x, int y, int width, int height) override;
    // ---- ISequenceWatcher: the sequence's slide changes, from the render thread.
    void PlayingClipChanged(int, int) override { NotifySlideChanged(); }

    bool BuildShow();
    bool CreatePlayer();
    bool StartSequence();
    void ShapeWindow();
    void OnSlideChanged();
    void StepSlides(UINT key);
    void FollowScrollBar();
    void UpdatePlayButton();
    void StartHide();
    void HideStep();
    void CancelHide();
    void PlaceBar(bool show);
    void EndShow();
    void ReleaseShow();
    void StopForChange();
    void ApplyDuration();
    void UpdateDurationButtons();
    void UpdatePlainButton();
    int CurrentSlideForCommand() const;
    void RedrawCounter();
    bool AskEndImport();

    std::vector<SSlideSource> m_media;
    std::unique_ptr<CDDrawDisplay> m_stripDisplay;
    std::unique_ptr<CImageBase> m_stripSurface;
    std::unique_ptr<CEnjoySequence> m_sequence;
    std::unique_ptr<CPlayerPresenter> m_showPresenter; // made with the player, kept until it goes
    std::unique_ptr<CSequencePlayer> m_player;
    std::unique_ptr<CEnjoyShow> m_show;
    std::vector<std::string> m_playlist;
    CWnd* m_frame = nullptr;
    CGraphScrollBar* m_scrollBar = nullptr;
    RECT m_stripRect{0, 0, 0, 0};
    bool m_userActive = false;
    bool m_hiding = false;
    bool m_autoHide = true;
    bool m_firstStripPaint = true;
    bool m_cursorShown = true;
    bool m_cursorHidden = false; // this window hid the pointer
    bool m_paneOnStart = true;
    bool m_playing = true;
    bool m_playWhenShown = false; // the clock starts at the show window's first paint
    bool m_plainShow = false;
    bool m_ending = false;
    int m_hideDelay = 2;
    int m_hideStep = 0;
    int m_startIndex = 0;
    int m_barTop = 0;
    int m_barHeight = 0;
    int m_width = 0;
    int m_height = 0;
    MediaId m_slideMedia = -1;
    MediaId m_endedMedia = -1;
    POINT m_lastMove{0, 0};
    std::unique_ptr<CEnjoyOptionPane> m_options;
    int m_duration = 3;
    int m_displaySize = 1;
    bool m_importShow = false;
    bool m_importDone = false;
    int m_importFiles = 0;
    int m_importedSlides = 0;
};
