#include "Main/shell/app/HTMLViewDlg.h"

#include "Main/media/readers/MpegReader.h"
#include "Main/shell/app/MediaApp.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr UINT_PTR kFrameTimer = 1;
// MPEG output format 0: 32-bit blue-green-red-x.
constexpr int kBgrx32 = 0;

} // namespace

// ---- CWelcomeMovieView --------------------------------------------------------------------------

CWelcomeMovieView::CWelcomeMovieView() = default;

CWelcomeMovieView::~CWelcomeMovieView()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CWelcomeMovieView::Open(const std::string& path)
{
    Stop();
    m_reader = std::make_unique<CMpegReader>();
    m_ended = false;
    m_shown = 0;
    double rate = 0;
    if (m_reader->Open(path.c_str()) != 0 || m_reader->GetFrameSize(&m_width, &m_height) != 0 ||
        m_width <= 0 || m_height <= 0 || m_reader->SetOutputFormat(0, kBgrx32, 4 * m_width) != 0) {
        m_reader.reset();
        m_width = m_height = 0;
        return false;
    }
    m_reader->EnableAudio(false);
    if (m_reader->GetFrameRate(&rate) != 0 || rate <= 0)
        rate = 25;
    m_interval = std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
    m_frame.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0);
    return true;
}

void CWelcomeMovieView::Play()
{
    if (!m_reader || !GetSafeHwnd())
        return;
    if (m_ended || m_shown > 0) {
        m_reader->SeekAndDecode(0, false);
        m_ended = false;
        m_shown = 0;
    }
    m_playing = true;
    SetTimer(kFrameTimer, static_cast<UINT>(m_interval));
    OnTimer(kFrameTimer);
}

void CWelcomeMovieView::Stop()
{
    if (GetSafeHwnd())
        KillTimer(kFrameTimer);
    m_playing = false;
}

void CWelcomeMovieView::OnTimer(UINT_PTR id)
{
    if (id != kFrameTimer || !m_reader || !m_playing)
        return;
    if (m_reader->DecodeFrame(nullptr, m_frame.data(), nullptr, 0) != 0) {
        // The clip ends on black: its window closes rather than stand black until Escape.
        Stop();
        m_ended = true;
        if (CWnd* window = GetParent())
            window->SendMessage(WM_COMMAND, IDCANCEL);
        return;
    }
    ++m_shown;
    Present();
}

void CWelcomeMovieView::Present()
{
    RECT client;
    GetClientRect(&client);
    if (m_width <= 0 || client.right <= 0 || client.bottom <= 0 || m_shown == 0)
        return;
    // The largest picture of the movie's shape that fits, centred on black.
    const double scale = std::min(static_cast<double>(client.right) / m_width, static_cast<double>(client.bottom) / m_height);
    const int w = std::max(1, static_cast<int>(m_width * scale));
    const int h = std::max(1, static_cast<int>(m_height * scale));
    PresentPixels(GetSafeHwnd(), (client.right - w) / 2, (client.bottom - h) / 2, w, h, m_frame.data(), m_width,
                  m_height, 4 * m_width, 32, RECT{0, 0, m_width, m_height});
}

BOOL CWelcomeMovieView::OnEraseBkgnd(CDC* dc)
{
    RECT client;
    GetClientRect(&client);
    dc->FillSolidRect(client, RGB(0, 0, 0));
    return TRUE;
}

void CWelcomeMovieView::OnPaint()
{
    {
        CPaintDC dc(this);
    }
    Present();
}

void CWelcomeMovieView::OnDestroy()
{
    Stop();
    CWnd::OnDestroy();
}

// ---- CHTMLViewDlg -------------------------------------------------------------------------------

CHTMLViewDlg::CHTMLViewDlg(CWnd* parent) : CBaseDialog(IDD_WELCOME_MOVIE, parent) {}

CHTMLViewDlg::~CHTMLViewDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::string CHTMLViewDlg::MoviePath() { return theApp.LocalizedPath("welcome", ".mpg"); }

BOOL CHTMLViewDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    m_view.Create("", WS_CHILD | WS_VISIBLE, client, this, 0);
    return TRUE;
}

void CHTMLViewDlg::OnSize(UINT type, int cx, int cy)
{
    CBaseDialog::OnSize(type, cx, cy);
    if (m_view.GetSafeHwnd())
        m_view.MoveWindow(0, 0, cx, cy);
}

// Closing hides the window: the frame keeps it for the next time.
void CHTMLViewDlg::OnCancel()
{
    m_view.Stop();
    ShowWindow(SW_HIDE);
}

bool CHTMLViewDlg::LoadWelcomeMovie()
{
    if (!m_view.GetSafeHwnd() || !m_view.Open(MoviePath()))
        return false;
    m_view.Play();
    return true;
}

void ShowWelcomeWindow(CWnd* frame, std::unique_ptr<CHTMLViewDlg>& window)
{
    if (!window) {
        window = std::make_unique<CHTMLViewDlg>(frame);
        CResourceHandleScope scope(theApp.languageModule);
        if (!window->Create(IDD_WELCOME_MOVIE, frame)) {
            window.reset();
            return;
        }
    }
    window->LoadWelcomeMovie();
    if (frame && frame->GetSafeHwnd()) {
        RECT area, own;
        frame->GetClientRect(&area);
        frame->ClientToScreen(&area);
        window->GetWindowRect(&own);
        const int w = own.right - own.left, h = own.bottom - own.top;
        window->MoveWindow((area.left + area.right - w) / 2, (area.top + area.bottom - h) / 2, w, h);
    }
    window->ShowWindow(SW_SHOW);
}
