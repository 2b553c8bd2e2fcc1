#pragma once

// The full-screen window a slideshow plays in. The show's player draws the slides into it; the
// slideshow window, its owner, lies over its bottom edge as a bar. It passes keys and clicks on to
// the owner, brings the bar back when the mouse really moves, offers the show's commands in a
// right-click menu, keeps the screen saver off while it exists and owns the background music.

#include "Main/sequence/slideshow/SlideshowMusic.h"
#include "Platform/ui/windows/Wnd.h"

#include <memory>
#include <string>
#include <vector>

class CScreenSaverInhibit;

// What the show window asks of the slideshow window.
class IEnjoyShowOwner
{
public:
    virtual ~IEnjoyShowOwner() = default;
    // The window keys go to (WM_KEYDOWN with the key, lParam 0).
    virtual HWND GetKeyWindow() const = 0;
    virtual void SetUserActive() = 0;
    virtual bool IsBarVisible() const = 0;
    virtual void ShowControlPane() = 0;
    // The show started without the bar: the first real mouse move is ignored once.
    virtual bool TakeFirstMoveIgnored() = 0;
    virtual void SetAutoHide(bool on) = 0;
    // The state the right-click menu greys its items by.
    virtual bool IsPlaying() const = 0;
    // 4 a picture, 5 a transition, other kinds are video.
    virtual int CurrentSourceKind() const = 0;
    virtual int GetDisplaySize() const = 0;
    virtual bool IsImportShow() const = 0;
    // The plain show (no transitions, captions or music) is on: its menu entry is ticked.
    virtual bool IsPlainShow() const { return false; }
    // Whether the show offers the command of the menu at all (greyed when not).
    virtual bool OffersShowCommand(UINT id) const { (void)id; return true; }
    // A command of the menu (1801-1811), after the show window was repainted.
    virtual void OnShowCommand(UINT id) = 0;
    // The show window lost its picture: the player draws the current frame again, whole. False
    // when there is no frame (the window is then painted black).
    virtual bool RedrawFrame() = 0;
};

// Commands of menu 1351.
constexpr UINT kShowPause = 1801;
constexpr UINT kShowPlay = 1802;
constexpr UINT kShowFitSize = 1803;
constexpr UINT kShowOriginalSize = 1804;
constexpr UINT kShowTurnRight = 1805;
constexpr UINT kShowTurnLeft = 1806;
constexpr UINT kShowLonger = 1807;
constexpr UINT kShowShorter = 1808;
constexpr UINT kShowPlain = 1809;
constexpr UINT kShowOptions = 1810;
constexpr UINT kShowExit = 1811;
constexpr UINT kShowMenuId = 1351;

// The menu's items to grey for that state, in command order.
std::vector<UINT> GreyedShowCommands(bool playing, int sourceKind, int displaySize, bool importShow);
class CMenu;
// Readies the right-click menu's popup for the owner's show as it stands: greys what does not apply
// now and ticks Plain Show while it is on.
void PrepareShowMenu(CMenu* popup, const IEnjoyShowOwner& owner);

class CEnjoyShow : public CWnd
{
public:
    // screenSaverBus: the bus the screen saver is asked on (empty: the session bus).
    explicit CEnjoyShow(IEnjoyShowOwner* owner, std::string screenSaverBus = "");
    ~CEnjoyShow() override;

    // A top-level window over the whole screen (full-screen state), parent the given window.
    BOOL CreateShow(CWnd* parent, int screenWidth, int screenHeight);

    // The music: a copy of the playlist plays in a loop, playing (play 1) or paused.
    void StartMusic(const std::vector<std::string>& playlist, int play) { m_music.Start(playlist, play); }
    void PauseMusic() { m_music.Pause(); }
    void ResumeMusic() { m_music.Resume(); }
    // Joins the music thread.
    void StopMusic() { m_music.Stop(); }
    CSlideshowMusic& Music() { return m_music; }

    // The counter of a show while importing: text 11083 with the files found and the slides shown;
    // an empty text draws nothing.
    void SetSlideCounter(std::string text) { m_counter = std::move(text); }
    const std::string& SlideCounter() const { return m_counter; }
    void DrawSlideCounter();

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    IEnjoyShowOwner* m_owner;
    std::string m_screenSaverBus;
    std::unique_ptr<CScreenSaverInhibit> m_screenSaver;
    CSlideshowMusic m_music;
    POINT m_lastMove{0, 0};
    std::string m_counter;
};
