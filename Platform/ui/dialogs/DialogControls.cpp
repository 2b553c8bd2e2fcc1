/*
 * Builds the label, group box, push button, check box and radio button windows of a dialog, each a
 * framework window with a Qt widget laid over its whole client area; a group box has no widget and
 * paints itself. Create picks the widget by kind and m_control keeps it, so later messages (text,
 * font, check state, size) are passed on to it. A click travels from the widget's clicked signal
 * to Clicked, which settles the radio group and then sends WM_COMMAND to the parent.
 */
#include "Platform/ui/dialogs/DialogControls.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A label shows the text without its mnemonic marks: "&&" is an ampersand, a single "&" goes.
QString LabelText(const std::string& text, bool noPrefix)
{
    // "&Open" gives "Open" and "A && B" gives "A & B": the character after a mark is copied
    // without being looked at, so the second "&" of a pair survives. A mark at the very end has
    // nothing after it and is dropped. With noPrefix the text stays as it is.
    const QString s = QString::fromUtf8(text.c_str());
    if (noPrefix)
        return s;
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size())
            ++i;
        else if (s[i] == '&')
            continue;
        out += s[i];
    }
    return out;
}

// As in the system's dialogs, the whole rectangle of a check box or radio button takes the click,
// not only its mark and text.
template <class Base> class CWholeAreaButton : public Base
{
public:
    using Base::Base;

protected:
    // The widget fills its control, so this is the full rectangle the template gave the control.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

bool IsButton(eDialogItemKind kind)
{
    return kind == eDialogItemKind::Button || kind == eDialogItemKind::DefButton ||
           kind == eDialogItemKind::CheckBox || kind == eDialogItemKind::Radio;
}

// Hands the mouse moves over a control's widget to the control's window.
class CMouseMoveForwarder : public QObject
{
public:
    // The widget is the parent and so owns the filter. The control is held by handle, not by
    // pointer.
    CMouseMoveForwarder(QObject* parent, HWND control) : QObject(parent), m_control(control) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        // The widget lies at 0,0 of its control, so its own coordinates serve as the client
        // coordinates of the message.
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QPoint at = move->position().toPoint();
            WPARAM keys = 0;
            if (move->buttons() & Qt::LeftButton)
                keys |= MK_LBUTTON;
            if (move->buttons() & Qt::RightButton)
                keys |= MK_RBUTTON;
            ::SendMessage(m_control, WM_MOUSEMOVE, keys, MAKELPARAM(at.x(), at.y()));
        }
        // The event is only watched: the widget still gets it, for its hover and pressed look.
        return false;
    }

private:
    HWND m_control;
};

} // namespace

void CDialogControl::TrackMouseMoves()
{
    // The property on the widget marks it as already tracked. A second filter would send each
    // WM_MOUSEMOVE twice. A control without a widget, such as a group box, is left alone.
    if (!m_control || m_control->property("tavelorTracksMoves").toBool())
        return;
    m_control->setProperty("tavelorTracksMoves", true);
    // Without tracking, Qt reports moves only while a button is held down.
    m_control->setMouseTracking(true);
    m_control->installEventFilter(new CMouseMoveForwarder(m_control, GetSafeHwnd()));
}

BOOL CDialogControl::Create(eDialogItemKind kind, const char* text, DWORD style, const RECT& rect, CWnd* parent,
                            UINT id, COLORREF face)
{
    // Kind and face are set before the window exists, so that a message handled during creation
    // already finds them.
    m_kind = kind;
    m_face = face;
    if (!CWnd::Create(text, style | WS_CHILD, rect, parent, id))
        return FALSE;
    QWidget* host = Widget();
    const std::string caption = text ? text : "";
    const QString label = QString::fromUtf8(caption.c_str());
    switch (kind) {
    case eDialogItemKind::Text:
    case eDialogItemKind::CenterText:
    case eDialogItemKind::RightText: {
        // SS_NOPREFIX keeps each "&" of the text. Buttons get the text with its marks, since Qt
        // reads "&" in a button's text as the mnemonic.
        auto* w = new QLabel(LabelText(caption, style & SS_NOPREFIX), host);
        w->setWordWrap(true);
        const Qt::Alignment h = kind == eDialogItemKind::CenterText  ? Qt::AlignHCenter
                                : kind == eDialogItemKind::RightText ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
        w->setAlignment(h | Qt::AlignTop);
        m_control = w;
        break;
    }
    // m_control stays null for a group box, and the code that uses it has to allow for that. Mouse
    // events pass through the frame to what lies beneath it.
    case eDialogItemKind::GroupBox:
        // Drawn here, etched as the system draws it, so that the face inside stays the dialog's.
        host->setAttribute(Qt::WA_TransparentForMouseEvents);
        return TRUE;
    case eDialogItemKind::Button:
    case eDialogItemKind::DefButton: {
        auto* w = new QPushButton(label, host);
        // Auto-default would let Qt move the default mark to whichever button has the focus; here
        // the template's kind alone decides it.
        w->setAutoDefault(false);
        w->setDefault(kind == eDialogItemKind::DefButton);
        m_control = w;
        break;
    }
    case eDialogItemKind::CheckBox: m_control = new CWholeAreaButton<QCheckBox>(label, host); break;
    case eDialogItemKind::Radio: {
        auto* w = new CWholeAreaButton<QRadioButton>(label, host);
        // The group rule is the dialog's: WS_GROUP runs, not Qt's parent widgets.
        w->setAutoExclusive(false);
        m_control = w;
        break;
    }
    default: return TRUE; // other kinds have no widget of their own here
    }
    // Without WS_TABSTOP a button still takes the focus by a click, but not by Tab. The proxy
    // hands a focus given to the control's window on to the widget.
    if (IsButton(kind)) {
        m_control->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        host->setFocusProxy(m_control);
        // The slot keeps the handle and looks the object up at each click, so it does nothing once
        // the handle no longer leads to a CDialogControl.
        const HWND handle = GetSafeHwnd();
        QObject::connect(static_cast<QAbstractButton*>(m_control), &QAbstractButton::clicked, host, [handle] {
            if (auto* self = dynamic_cast<CDialogControl*>(CWnd::FromHandle(handle)))
                self->Clicked();
        });
    } else {
        m_control->setFocusPolicy(Qt::NoFocus);
    }
    // The rectangle is in the parent's pixels while the widget sits inside the control, so only
    // the size counts: 10,10,85,24 gives a widget of 75 by 14 at 0,0.
    m_control->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    m_control->show();
    return TRUE;
}

// Goes through Qt's click, so the check mark changes and Clicked runs just as for the mouse. A
// disabled button ignores it, and labels and group boxes have nothing to push.
void CDialogControl::Click()
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_control))
        button->click();
}

void CDialogControl::Clicked()
{
    const HWND handle = GetSafeHwnd();
    // With auto-exclusion off, Qt's click toggles a radio button, so clicking a checked one would
    // clear it: it is checked again here. The walk then goes round the group until it comes back
    // to this control, clearing the other radio buttons and passing over other controls.
    if (m_kind == eDialogItemKind::Radio) {
        static_cast<QAbstractButton*>(m_control)->setChecked(true);
        CWnd* parent = GetParent();
        for (CWnd* other = GetNextDlgGroupItem(parent, this); other && other != this;
             other = GetNextDlgGroupItem(parent, other))
            if (auto* radio = dynamic_cast<CDialogControl*>(other); radio && radio->Kind() == eDialogItemKind::Radio)
                radio->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // The parent is told last, when the group is already settled, so its handler reads the new
    // state. The handler may destroy this control, so nothing of the object is used afterwards.
    if (IsWindow(handle))
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), BN_CLICKED),
                                reinterpret_cast<LPARAM>(handle));
}

LRESULT CDialogControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* button = qobject_cast<QAbstractButton*>(m_control);
    switch (message) {
    case BM_GETCHECK: return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    // Sets the mark without Qt's clicked signal, so the parent gets no WM_COMMAND. A value other
    // than BST_CHECKED clears the mark, and a push button, not being checkable, ignores the
    // message.
    case BM_SETCHECK:
        if (button && button->isCheckable())
            button->setChecked(wParam == BST_CHECKED);
        return 0;
    case WM_SETTEXT: {
        // The base class stores the text first, because GetWindowText is read back below to fill
        // the widget.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        const std::string text = GetWindowText();
        if (button)
            button->setText(QString::fromUtf8(text.c_str()));
        else if (auto* label = qobject_cast<QLabel*>(m_control))
            label->setText(LabelText(text, GetStyle() & SS_NOPREFIX));
        // The title of a group box is painted by OnPaint, so a new one needs a repaint.
        if (m_kind == eDialogItemKind::GroupBox)
            Invalidate(FALSE);
        return result;
    }
    case WM_SETFONT: {
        auto* font = reinterpret_cast<CFont*>(wParam);
        // The widget draws with its own font. The message still goes to the base class, whose font
        // OnPaint selects for a group box title.
        if (m_control && font && font->IsValid())
            m_control->setFont(font->Font());
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Asks for no keys, so Tab, Enter and Escape stay with the dialog.
    case WM_GETDLGCODE: return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CDialogControl::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(r, m_face);
    return TRUE;
}

void CDialogControl::OnPaint()
{
    // Made for the other kinds too, before the return: the paint object is what answers the paint
    // request, even when the widget does the drawing.
    CPaintDC dc(this);
    if (m_kind != eDialogItemKind::GroupBox)
        return;
    RECT r;
    GetClientRect(&r);
    if (GetFont())
        dc.SelectObject(GetFont());
    const std::string title = LabelText(GetWindowText(), false).toUtf8().toStdString();
    // An empty title is measured as "M", so the frame starts at the same height with or without a
    // text.
    const SIZE extent = dc.GetTextExtent(title.empty() ? "M" : title.c_str(), -1);
    // The top edge runs through the middle of the title: a text 16 pixels high puts it at 8.
    const int line = static_cast<int>(extent.cy) / 2;
    // The etched frame: a shadow line with a light line inside and below it.
    CBrush shadow(GetSysColor(COLOR_GRAYTEXT)), light(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.FrameRect(RECT{1, line + 1, r.right, r.bottom}, &light);
    dc.FrameRect(RECT{0, line, r.right - 1, r.bottom - 1}, &shadow);
    if (!title.empty()) {
        // Clears a gap in the frame for the title. A text 40 wide gives a gap from 7 to 51, two
        // pixels of face on each side of it, and the right end stops 7 pixels before the edge of a
        // narrow box.
        RECT text{7, 0, std::min<LONG>(r.right - 7, 9 + extent.cx + 2), extent.cy};
        dc.FillSolidRect(text, m_face);
        text.left += 2;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(IsWindowEnabled() ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
        dc.DrawText(title.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
    }
}

void CDialogControl::OnSize(UINT, int cx, int cy)
{
    // Keeps the widget as large as its window. It is null for a group box and until Create has
    // made the widget.
    if (m_control)
        m_control->setGeometry(0, 0, cx, cy);
}
