#pragma once

// The welcome movie window: a modeless window that plays the program's own welcome movie
// ("welcome<n>.mpg" of the program folder, an MPEG-1 clip made from our title pictures) with the
// MPEG reader, once, to its end, where the window closes. The frame makes it on the first launch (and for menu command
// 1688) and keeps it until the program ends. UI thread only.

#include "Main/ui/dialogs/BaseDialog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMpegReader;

constexpr UINT IDD_WELCOME_MOVIE = 1108;

// The view that shows the movie, filling its parent's client area; the picture keeps its shape.
class CWelcomeMovieView : public CWnd
{
public:
    CWelcomeMovieView();
    ~CWelcomeMovieView() override;

    // Opens the clip: false when it cannot be read.
    bool Open(const std::string& path);
    // Shows the frames at the clip's rate from the start, one per timer tick.
    void Play();
    void Stop();
    bool Playing() const { return m_playing; }
    bool Ended() const { return m_ended; }
    int FramesShown() const { return m_shown; }
    int FrameInterval() const { return m_interval; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The last frame shown, 32-bit blue-green-red-x rows of Width() pixels.
    const std::vector<std::uint8_t>& Frame() const { return m_frame; }

protected:
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnDestroy() override;

private:
    void Present();

    std::unique_ptr<CMpegReader> m_reader;
    std::vector<std::uint8_t> m_frame;
    int m_width = 0;
    int m_height = 0;
    int m_interval = 40;
    int m_shown = 0;
    bool m_playing = false;
    bool m_ended = false;
};

class CHTMLViewDlg : public CBaseDialog
{
public:
    explicit CHTMLViewDlg(CWnd* parent);
    ~CHTMLViewDlg() override;

    // Opens the welcome movie of the language and starts it: false when it cannot be read.
    bool LoadWelcomeMovie();
    CWelcomeMovieView* View() { return &m_view; }
    // The movie's file: "welcome<language number>.mpg" in the program folder.
    static std::string MoviePath();

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnCancel() override;

private:
    CWelcomeMovieView m_view;
};

// Makes the movie window once, loads the movie and shows the window centred over the frame's
// client area without changing its size.
void ShowWelcomeWindow(CWnd* frame, std::unique_ptr<CHTMLViewDlg>& window);
