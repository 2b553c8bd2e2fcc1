#include "Main/ui/dialogs/ProgressWindow.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/DrawContextOnDC.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageDC.h"
#include "Main/core/resources/AppResources.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/KeyboardOwner.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kTextBufferSize = 260;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Where the skin's background leaves room for the line and the bar.
constexpr int kTextRight = 442;
constexpr int kTextAdvance = 6;
constexpr int kTextTop = 34;
constexpr int kBarLeft = 99;
constexpr int kBarTop = 53;
constexpr std::uint32_t kTextColour = 0x4D76A4;

class CProgressPopup : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// What every progress object shares.
struct SProgressState
{
    HWND owner = nullptr;
    // The shown window over a hidden owner that the progress disabled, to enable again.
    HWND heldWindow = nullptr;
    std::unique_ptr<CProgressPopup> popup;
    HWND popupHandle = nullptr; // kept after the popup is gone
    int cancel = 0;
    std::uint32_t position = 0;
    std::uint32_t total = 0;
    int lastBarLength = 0;
    std::unique_ptr<CRasterImage> background;
    std::unique_ptr<CRasterImage> bar;
    std::unique_ptr<CRasterImage> canvas;
    std::unique_ptr<CDDrawDisplay> display;
    char caption[kTextBufferSize] = {};
    char question[kTextBufferSize] = {};
    LOGFONT font{};
    bool geometryKnown = false;
    int x = 0, y = 0, width = 0, height = 0;
};

SProgressState g_progress;

// Copies the text into a 260-byte buffer, cut between characters.
void CopyText(char* buffer, const char* text)
{
    std::size_t length = std::strlen(text);
    if (length >= kTextBufferSize) {
        length = kTextBufferSize - 1;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

int CharacterCount(const char* text)
{
    int count = 0;
    for (; *text; ++text)
        count += (static_cast<unsigned char>(*text) & 0xC0) != 0x80;
    return count;
}

void LoadPictures()
{
    g_progress.background = AppResources().LoadSkinImage("progress_normal");
    g_progress.bar = AppResources().LoadSkinImage("progress_highlight");
    g_progress.canvas = AppResources().LoadSkinImage("progress_normal");
}

void FreePictures()
{
    g_progress.background.reset();
    g_progress.bar.reset();
    g_progress.canvas.reset();
}

CWnd* PopupWindow()
{
    return g_progress.popup && IsWindow(g_progress.popup->m_hWnd) ? g_progress.popup.get() : nullptr;
}

void DrawLine(const char* text, int x)
{
    CopyRasterPixels(g_progress.canvas.get(), g_progress.background.get());
    DrawTextOnImage(g_progress.canvas.get(), x, kTextTop, text, &g_progress.font, kTextColour,
                    g_progress.display.get());
}

// The window the popup stays above: the owner, or when the owner is hidden (the export dialog
// hides itself while its movie is written) the nearest shown window that holds it. A popup over a
// hidden window would be kept above nothing, and a click on the main window would hide it.
CWnd* ShownOwner(HWND owner)
{
    CWnd* first = CWnd::FromHandle(owner);
    for (CWnd* window = first; window; window = window->GetParent())
        if (window->IsWindowVisible())
            return window;
    return first;
}

void PaintPopup()
{
    if (!IsUiThread()) {
        // A timing thread only draws: the canvas goes to the popup through the thread-safe hand-over.
        CRasterImage* canvas = g_progress.canvas.get();
        if (!canvas || !g_progress.popupHandle || !IsWindow(g_progress.popupHandle))
            return;
        CProgressWindow::PaintProgress(nullptr);
        PresentPixels(g_progress.popupHandle, 0, 0, canvas->width, canvas->height, canvas->pixels, canvas->width,
                      canvas->height, canvas->pitch, canvas->bpp, RECT{0, 0, canvas->width, canvas->height});
        return;
    }
    if (CWnd* popup = PopupWindow()) {
        CClientDC dc(popup);
        CProgressWindow::PaintProgress(&dc);
    }
}

} // namespace

LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandle(window);
    return wnd ? wnd->WindowProc(message, wParam, lParam) : 0;
}

LRESULT CProgressPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CProgressPopup* popup = this;
    switch (message) {
    case WM_CREATE:
        g_progress.position = 0;
        g_progress.total = 0;
        g_progress.lastBarLength = 0;
        g_progress.cancel = 0;
        break;
    case WM_PAINT: {
        {
            CPaintDC dc(popup);
            CProgressWindow::PaintProgress(&dc);
        }
        if (CWnd* owner = CWnd::FromHandle(g_progress.owner))
            owner->UpdateWindow();
        return 0;
    }
    case WM_CLOSE:
        // Neither the system menu nor Alt+F4 ends a progress.
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            g_progress.cancel = 1;
        break;
    case WM_DESTROY:
        g_progress.cancel = 1;
        break;
    default:
        break;
    }
    return popup->DefaultProc(message, wParam, lParam);
}

// ---- Beginning and ending -------------------------------------------------------------------------

CProgressWindow::CProgressWindow(HWND owner)
{
    g_progress.owner = owner;
    // Pictures and the display first: when either fails no window exists yet.
    LoadPictures();
    std::memset(g_progress.caption, 0, sizeof g_progress.caption);
    std::memset(g_progress.question, 0, sizeof g_progress.question);
    InitLogFont(&g_progress.font, -14, 0, 0, 0, 0, 6, 0, "Tahoma");
    g_progress.display = std::make_unique<CDDrawDisplay>(nullptr, DDSCL_NORMAL);

    // The first progress of the run decides where every later one stands, and how large.
    if (!g_progress.geometryKnown) {
        g_progress.width = g_progress.background->width;
        g_progress.height = g_progress.background->height;
        g_progress.x = (GetSystemMetrics(SM_CXSCREEN) - g_progress.width) / 2;
        g_progress.y = (GetSystemMetrics(SM_CYSCREEN) - g_progress.height) / 2;
        g_progress.geometryKnown = true;
    }
    g_progress.popup = std::make_unique<CProgressPopup>();
    const RECT rect{g_progress.x, g_progress.y, g_progress.x + g_progress.width, g_progress.y + g_progress.height};
    g_progress.popup->Create("", WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, rect, ShownOwner(owner));
    g_progress.popupHandle = g_progress.popup->m_hWnd;

    if (CWnd* ownerWnd = CWnd::FromHandle(owner); ownerWnd && ownerWnd->IsWindowEnabled())
        ownerWnd->EnableWindow(FALSE);
    // A hidden owner holds no input; the window the popup stands over is held instead, as the
    // hidden owner's own modal loop would hold it.
    g_progress.heldWindow = nullptr;
    if (CWnd* shown = ShownOwner(owner); shown && shown->m_hWnd != owner && shown->IsWindowEnabled()) {
        shown->EnableWindow(FALSE);
        g_progress.heldWindow = shown->m_hWnd;
    }
    g_progress.popup->SetCapture();
    g_progress.popup->SetFocus();
    // A click on the owner's window gives that disabled window the keyboard: Escape still cancels.
    SetKeyboardOwner(g_progress.popup.get());
    SetCursor(LoadCursor(IDC_WAIT));
}

CProgressWindow::~CProgressWindow()
{
    if (GetKeyboardOwner() == g_progress.popup.get())
        SetKeyboardOwner(nullptr);
    ReleaseCapture();
    SetCursor(LoadCursor(IDC_ARROW));
    if (CWnd* held = CWnd::FromHandle(g_progress.heldWindow); held && !held->IsWindowEnabled())
        held->EnableWindow(TRUE);
    g_progress.heldWindow = nullptr;
    if (CWnd* popup = PopupWindow()) {
        if (CWnd* owner = CWnd::FromHandle(g_progress.owner)) {
            if (!owner->IsWindowEnabled())
                owner->EnableWindow(TRUE);
            owner->SetFocus();
        }
        popup->DestroyWindow();
    }
    g_progress.popup.reset();
    FreePictures();
    if (g_progress.display)
        g_progress.display->ReleaseSurfaces();
    g_progress.display.reset();
}

// ---- Position and drawing -------------------------------------------------------------------------

int CProgressWindow::SetPos(std::uint32_t position, std::uint32_t total)
{
    PumpMessages();
    if (g_progress.cancel) {
        m_lastPosition = position;
        g_progress.total = total;
        return 0;
    }
    if (position == m_lastPosition)
        return 1;
    m_lastPosition = position;
    g_progress.position = position <= total ? position : total;
    g_progress.total = total;
    PaintPopup();
    return 1;
}

void CProgressWindow::PaintProgress(CDC* dc)
{
    if (!g_progress.bar || !g_progress.canvas || !g_progress.background)
        return;
    const int x = kTextRight - kTextAdvance * CharacterCount(g_progress.caption);
    char line[kTextBufferSize + 16];
    if (g_progress.total != 0) {
        // In 64 bits: long operations count in milliseconds, and the bar's width times such a
        // position leaves 32 bits behind.
        const int barWidth = g_progress.bar->width;
        const auto barLength = static_cast<int>(static_cast<std::uint64_t>(barWidth) * g_progress.position /
                                                g_progress.total);
        if (barLength >= g_progress.lastBarLength + 1) {
            const int percent = static_cast<int>(static_cast<double>(barLength) / barWidth * 100.0);
            CopyRasterPixels(g_progress.canvas.get(), g_progress.background.get());
            if (percent > 0) {
                if (std::unique_ptr<CImageBase> cut = CropImage(g_progress.bar.get(), 0, 0, barLength, g_progress.bar->height))
                    PasteImage(g_progress.canvas.get(), kBarLeft, kBarTop, cut.get(), nullptr);
            }
            std::snprintf(line, sizeof line, "%s: %d%%", g_progress.caption, percent);
            DrawTextOnImage(g_progress.canvas.get(), x, kTextTop, line, &g_progress.font, kTextColour,
                            g_progress.display.get());
            g_progress.lastBarLength = barLength;
        } else if (barLength == 0) {
            std::snprintf(line, sizeof line, "%s: 0%%", g_progress.caption);
            DrawLine(line, x);
        }
    } else if (g_progress.caption[0]) {
        DrawLine(g_progress.caption, x);
    }
    if (dc) {
        CDrawContextOnDC context(dc);
        PaintImageCentered(g_progress.canvas.get(), &context, g_progress.width, g_progress.height, 0);
    }
}

void CProgressWindow::SetText(const char* caption, int redraw)
{
    if (caption && *caption)
        CopyText(g_progress.caption, caption);
    if (redraw && PopupWindow()) {
        g_progress.lastBarLength = 0;
        m_lastPosition = 0xFFFFFFFF;
        PaintPopup();
    }
}

void CProgressWindow::SetTextId(int id, int redraw)
{
    char text[kTextBufferSize];
    AppResources().LoadUIString(static_cast<unsigned>(id), text);
    SetText(text, redraw);
}

void CProgressWindow::SetQuestionId(int id)
{
    char text[kTextBufferSize];
    AppResources().LoadUIString(static_cast<unsigned>(id), text);
    CopyText(g_progress.question, text);
}

int CProgressWindow::Reset(const char* caption)
{
    if (caption && *caption)
        CopyText(g_progress.caption, caption);
    FreePictures();
    LoadPictures();
    g_progress.cancel = 0;
    g_progress.position = 0;
    g_progress.total = 0;
    g_progress.lastBarLength = 0;
    m_lastPosition = 0xFFFFFFFF;
    return 1;
}

void CProgressWindow::ClearCancel()
{
    g_progress.cancel = 0;
}

int CProgressWindow::ConfirmCancel(const char* question)
{
    if (question)
        CopyText(g_progress.question, question);
    if (Ask(g_progress.question, MB_ICONWARNING | MB_YESNO) == IDYES)
        return 1;
    ClearCancel();
    if (CWnd* owner = CWnd::FromHandle(g_progress.owner)) {
        owner->UpdateWindow();
        DispatchPendingMessages();
    }
    return 0;
}

int CProgressWindow::Ask(const char* text, UINT type)
{
    // The popup holds the mouse for itself: a box over it would take keys but no clicks, and the
    // program would look hung. The box has the mouse while it is up; the popup takes it back after.
    CWnd* popup = PopupWindow();
    const bool held = popup && CWnd::GetCapture() == popup;
    if (held)
        ReleaseCapture();
    const int answer = MessageBoxA(g_progress.popupHandle, text, "Tavelor", type);
    if (held && PopupWindow() == popup)
        popup->SetCapture();
    return answer;
}

HWND CProgressWindow::GetHwnd()
{
    return g_progress.popupHandle;
}

int CProgressWindow::PumpMessages()
{
    // Another thread's queue holds nothing of the popup's.
    if (g_progress.popupHandle && IsUiThread())
        DispatchWindowMessages(g_progress.popupHandle);
    return g_progress.cancel;
}

void CProgressWindow::Redraw()
{
    PaintPopup();
}
