#pragma once

// The preview player window: a display above and a control strip below (play, stop, to the start
// and the end, frame steps, a position slider, a time code with two step buttons and a volume
// popup). It plays one media source through a player engine chosen by the source: the platform's
// media graph for AVI, WMV and ASF files and for music, the sequence player for everything else.
//
// The engine renders on its own thread and reports through IPlayerOwner; the bar posts those
// reports to its own window, so every decision is made on the UI thread. The slider counts in
// steps of 25 ms; the time code runs at 25 frames a second.

#include "Main/sequence/player/PlayerOwner.h"
#include "Main/ui/controls/GraphPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CGraphButton;
class CGraphScrollBar;
class CMediaSource;
class CPlayerDisplayWnd;
class CPlayerPresenter;
class CRasterImage;
class CSequencePlayer;
class CTimeCodeEdit;
class CVolumePane;

// Control ids of the strip.
constexpr UINT kPlayerPlayButton = 101;
constexpr UINT kPlayerSlider = 102;
constexpr UINT kPlayerStopButton = 103;
constexpr UINT kPlayerToStartButton = 104;
constexpr UINT kPlayerToEndButton = 105;
constexpr UINT kPlayerStepForwardButton = 106;
constexpr UINT kPlayerStepBackButton = 107;
constexpr UINT kPlayerAudioButton = 108;
constexpr UINT kPlayerTimeUpButton = 1;
constexpr UINT kPlayerTimeDownButton = 2;

class CPlayerControlBar : public CGraphPanel, private IPlayerOwner
{
public:
    enum ePlayState
    {
        ePlaying = 0,
        ePaused = 1,
        eStopped = 2,
    };
    enum eEngineKind
    {
        eEngineSequence = 0,
        eEngineVideo = 1,
        eEngineMusic = 4,
    };

    // settingsPath: SBProjSetting.cfg, where the volume popup keeps its position (may be empty).
    explicit CPlayerControlBar(const char* settingsPath = "");
    ~CPlayerControlBar() override;

    // Builds an engine for the source (not owned) and shows its first frame; kind 0 chooses by the
    // source's file format, 4 plays music, any other is the sequence player's mode. 1, or 0 without
    // a source or when the engine refuses it. The play state stays as it was.
    int Open(CMediaSource* source, int width, int height, int kind, HWND notifyWindow, int flag);
    void TogglePlay();
    // 0 without a source. The engine stops where it is; reports still queued are dropped.
    int Stop(int resetPosition);
    // -1 without source or engine; plays on when playing unless keepPaused.
    int SeekTo(std::uint32_t ms, int keepPaused);
    void ReloadSource();
    void UpdateRange(int redraw);
    std::uint32_t GetPosition() const;
    void SetVolume(int v);
    // A copy of the frame the display shows (the engine's last frame); null without an engine.
    std::unique_ptr<CRasterImage> CaptureDisplay();
    void DeleteEngine();
    void ClearSource() { m_source = nullptr; }

    int GetPlayState() const { return m_state; }
    int GetEngineKind() const { return m_engineKind; }
    CSequencePlayer* GetEngine() const { return m_engine.get(); }
    CMediaSource* GetSource() const { return m_source; }
    CGraphScrollBar* GetSlider() const { return m_slider; }
    CTimeCodeEdit* GetTimeCode() const { return m_timeCode.get(); }
    CPlayerDisplayWnd* GetDisplay() const { return m_display.get(); }
    CVolumePane* GetVolumePane() const { return m_volume.get(); }
    bool IsSeeking() const { return m_seeking; }

    // The handlers of a position report, of the end of play, of a slider message and of a
    // time-code change (answers 0 to refuse it); the window's messages come here.
    int OnPosition(std::uint32_t ms, std::uint32_t extra);
    void OnFinished(std::uint32_t ms, bool failed);
    void OnSlider(UINT code);
    int OnTimeCode(int newMs, int oldMs);

    // The display's right-click menu: its snapshot row runs this; unset, the row is greyed.
    std::function<void()> takeSnapshot;
    // The display's size rows give the video area this size (the owner moves its splitters); unset,
    // they are greyed.
    std::function<void(int width, int height)> sizeVideoArea;
    // Runs when Play starts play (not when it pauses): the storyboard editor lays its changed
    // music list first; unset, play starts as it is.
    std::function<void()> beforePlay;

    // For the display and the volume popup.
    void TakeFocus();
    void OnVolumePaneClosed();

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // IPlayerOwner: from the render thread, posted on.
    void PostPosition(std::uint32_t ms, std::uint32_t interval) override;
    void PostEnded(std::uint32_t ms) override;
    void PostFailed() override;
    // The engine's pictures go to the display window.
    void GetPresentSize(int* width, int* height) override;
    void Present(CImageBase* picture, int x, int y, int width, int height) override;

    std::uint32_t Duration() const;
    void UpdatePlayButton();
    void SliderToEngine();
    void ShowVolumePane();

    std::string m_settingsPath;
    CGraphScrollBar* m_slider = nullptr;
    CLayoutElement* m_audioOn = nullptr;
    std::unique_ptr<CVolumePane> m_volume;
    std::unique_ptr<CTimeCodeEdit> m_timeCode;
    std::unique_ptr<CGraphButton> m_stepUp;
    std::unique_ptr<CGraphButton> m_stepDown;
    std::unique_ptr<CPlayerDisplayWnd> m_display;
    CMediaSource* m_source = nullptr;
    int m_state = ePaused;
    double m_stepSize = 25.0;
    // Made with each engine, for the display as it was then; outlives the engine.
    std::unique_ptr<CPlayerPresenter> m_presenter;
    std::unique_ptr<CSequencePlayer> m_engine;
    int m_engineKind = eEngineSequence;
    bool m_seeking = false;
    bool m_stepping = false;
    int m_stripHeight = 0;
    HWND m_notifyWindow = nullptr;
    RECT m_playTime{0, 0, 0, 0};
};
