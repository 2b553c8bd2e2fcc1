#pragma once

// The Qt widget under each CWnd. Private to the window layer: it turns Qt's events into window
// messages and keeps the window's pixels (its backing picture), which WM_PAINT handlers and client
// device contexts draw into and which the widget shows.

#include "Platform/ui/windows/Wnd.h"

#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <unordered_map>

class QEventLoop;
class QKeyEvent;

class CWndWidget : public QWidget
{
public:
    CWndWidget(CWnd* owner, QWidget* parent, Qt::WindowFlags flags);
    ~CWndWidget() override;

    // Called by CWnd when the window object goes away first: no more messages reach it.
    void Detach() { m_owner = nullptr; }
    CWnd* Owner() const { return m_owner; }

    QImage& Backing() { return m_backing; }
    // Shows what was drawn into the backing picture without asking the window to paint.
    void Flush(const QRect& rect) { update(rect); }

    QRegion invalid;
    bool eraseNeeded = false;
    bool painting = false; // inside paintEvent: the backing picture is shown right after
    std::unordered_map<int, UINT_PTR> qtTimerToId;
    std::unordered_map<UINT_PTR, int> idToQtTimer;
    QEventLoop* modalLoop = nullptr;
    int modalResult = 0;
    UINT ctrlId = 0;
    DWORD style = 0;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void timerEvent(QTimerEvent* event) override;

private:
    LRESULT Deliver(UINT message, WPARAM wParam, LPARAM lParam);
    void MouseMessage(QMouseEvent* event, UINT message);

    CWnd* m_owner;
    QImage m_backing;
};

// The top-left of a widget's client area in its own coordinates: (0, 0), or below its menu bar.
QPoint ClientOrigin(const QWidget* widget);

// The widget of a live window, or null.
CWndWidget* WidgetOfHandle(HWND window);
// The window a widget belongs to: its own, or that of the nearest widget holding it within its
// top-level window (controls put desktop widgets inside their windows); null for none.
CWnd* WindowOfWidget(QWidget* widget);

// The virtual key of a Qt key, 0 for keys the program does not handle.
UINT VirtualKeyOfQtKey(int qtKey);
// The flags word of WM_KEYDOWN and WM_CHAR for a key press.
LPARAM KeyMessageFlags(bool autoRepeat);
// The MK_ flags of mouse messages for the buttons held and the modifier keys.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The characters a key press types, one WM_CHAR each: its text without the control characters
// other than Backspace, Tab, Enter and Escape. Shift+Tab types a tab, as Tab does.
QString KeyMessageCharacters(const QKeyEvent* key);
