#include "Platform/ui/controls/EditControl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Clipboard.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// The Qt key of a virtual key, for key messages that do not come from a key press.
int QtKeyOfVirtualKey(UINT vk)
{
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_RETURN: return Qt::Key_Return;
    default: return 0;
    }
}

// What of `text` fits into the line beside what stays of its text (the selection is replaced),
// cut before a surrogate pair that would not fit whole: the field itself cuts at its limit by
// UTF-16 units and would keep half of a character beyond the Basic Multilingual Plane.
QString FitUnderLimit(const QLineEdit* line, QString text)
{
    const qsizetype kept = line->text().size() - line->selectedText().size();
    const qsizetype room = std::max<qsizetype>(line->maxLength() - kept, 0);
    if (text.size() > room) {
        qsizetype n = room;
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            --n;
        text.truncate(n);
    }
    return text;
}

} // namespace

// Turns what happens to the field into the edit's messages: a key press becomes WM_KEYDOWN and
// WM_CHAR (whose default processing hands the key back to the field), focus changes become
// WM_SETFOCUS and WM_KILLFOCUS. The window hears of each key before the field does.
class CEditKeyFilter : public QObject
{
public:
    explicit CEditKeyFilter(CEdit* edit) : m_edit(edit) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window on its way out hears nothing more (hiding it moves the focus away).
        if (watched != m_edit->m_field || !IsWindow(m_edit->GetSafeHwnd()))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: return KeyPress(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn: m_edit->WindowProc(WM_SETFOCUS, 0, 0); return false;
        case QEvent::FocusOut: {
            CWnd* next = CWnd::GetFocus();
            if (next == m_edit)
                return false; // the focus stays within the edit
            m_edit->WindowProc(WM_KILLFOCUS, reinterpret_cast<WPARAM>(next ? next->GetSafeHwnd() : nullptr), 0);
            return false;
        }
        default: return false;
        }
    }

private:
    bool KeyPress(QKeyEvent* key)
    {
        // Keys on their way back as default processing go through, and so do Tab and Shift+Tab,
        // which move the focus, unless the edit takes them for itself.
        if (m_edit->m_passing)
            return false;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(m_edit->SendMessage(WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB))
            return false;
        const UINT vk = VirtualKeyOfQtKey(key->key());
        const LPARAM flags = KeyMessageFlags(key->isAutoRepeat());
        const HWND handle = m_edit->GetSafeHwnd();
        const void* outer = m_edit->m_keyEvent;
        m_edit->m_keyEvent = key;
        bool delivered = false;
        if (vk) {
            m_edit->WindowProc(WM_KEYDOWN, vk, flags);
            delivered = true;
        }
        for (QChar c : KeyMessageCharacters(key)) {
            if (!IsWindow(handle))
                return true;
            m_edit->WindowProc(WM_CHAR, c.unicode(), flags);
            delivered = true;
        }
        if (IsWindow(handle))
            m_edit->m_keyEvent = outer;
        // A key the program has no message for is the field's own business.
        return delivered;
    }

    CEdit* m_edit;
};

CEdit::CEdit() = default;

void CEdit::SetCueBanner(const char* text)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        line->setPlaceholderText(QString::fromUtf8(text ? text : ""));
}

CEdit::~CEdit()
{
    if (m_field && m_filter)
        m_field->removeEventFilter(m_filter);
    delete m_filter;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD, rect, parent, id))
        return FALSE;
    QWidget* host = Widget();
    if (style & ES_MULTILINE) {
        auto* field = new QPlainTextEdit(host);
        field->setReadOnly(style & ES_READONLY);
        field->setFrameStyle(QFrame::NoFrame);
        QObject::connect(field, &QPlainTextEdit::textChanged, [this] {
            if (CWnd* p = GetParent())
                p->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
        });
        m_field = field;
    } else {
        auto* field = new QLineEdit(host);
        field->setReadOnly(style & ES_READONLY);
        // A bordered edit draws its thin frame itself (OnPaint); the skinned panes frame theirs.
        field->setFrame(false);
        if (style & ES_PASSWORD)
            field->setEchoMode(QLineEdit::Password);
        field->setAlignment((style & ES_RIGHT)    ? Qt::AlignRight | Qt::AlignVCenter
                            : (style & ES_CENTER) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
        QObject::connect(field, &QLineEdit::textEdited, [this] {
            if (CWnd* p = GetParent())
                p->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE), reinterpret_cast<LPARAM>(m_hWnd));
        });
        m_field = field;
    }
    m_filter = new CEditKeyFilter(this);
    m_field->installEventFilter(m_filter);
    // The field goes with the window; an edit object may outlive both (a dialog's bound control).
    QObject::connect(m_field, &QObject::destroyed, m_filter, [this] { m_field = nullptr; });
    // The field's own menu would change the text behind the edit's back.
    m_field->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_field, &QWidget::customContextMenuRequested,
                     [this](const QPoint& at) { ShowContextMenu(at.x(), at.y()); });
    host->setFocusProxy(m_field);
    const int inset = (style & WS_BORDER) ? 1 : 0;
    m_field->setGeometry(inset, inset, rect.right - rect.left - 2 * inset, rect.bottom - rect.top - 2 * inset);
    m_field->show();
    return TRUE;
}

void CEdit::SetText(const char* text)
{
    QString t = QString::fromUtf8(text ? text : "");
    if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
        if (t.size() > line->maxLength() && line->maxLength() > 0 && t.at(line->maxLength() - 1).isHighSurrogate())
            t.truncate(line->maxLength() - 1);
        line->setText(t);
    }
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
        plain->setPlainText(t);
}

std::string CEdit::GetText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        return line->text().toUtf8().toStdString();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
        return plain->toPlainText().toUtf8().toStdString();
    return {};
}

void CEdit::SetSel(int start, int end)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
        if (start < 0) {
            line->deselect();
        } else {
            const int length = static_cast<int>(line->text().size());
            start = std::min(start, length);
            end = end < 0 ? length : std::min(end, length);
            if (start == end) {
                line->deselect();
                line->setCursorPosition(start);
            } else {
                line->setSelection(start, end - start); // the caret goes to the end
            }
        }
    }
}

void CEdit::SetLimitText(int limit)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        line->setMaxLength(limit > 0 ? limit : 32767);
}

POINT CEdit::GetCaretPos() const
{
    if (!m_field)
        return POINT{0, 0};
    // The field answers a box around the caret; the caret is the box's middle.
    const QRect caret = m_field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = m_field->mapTo(Widget(), QPoint(caret.center().x(), caret.top()));
    return POINT{at.x(), at.y()};
}

int CEdit::GetLimitText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        return line->maxLength();
    return 32767;
}

void CEdit::ApplyColors(COLORREF text, COLORREF background)
{
    if (!m_field)
        return;
    QPalette palette = m_field->palette();
    QColor fore(GetRValue(text), GetGValue(text), GetBValue(text));
    QColor back(GetRValue(background), GetGValue(background), GetBValue(background));
    palette.setColor(QPalette::Text, fore);
    palette.setColor(QPalette::Base, back);
    palette.setColor(QPalette::Window, back);
    m_field->setPalette(palette);
    m_field->setAutoFillBackground(true);
    m_field->update();
}

LRESULT CEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT: {
        auto* font = reinterpret_cast<CFont*>(wParam);
        if (m_field && font && font->IsValid())
            m_field->setFont(font->Font());
        return CWnd::WindowProc(message, wParam, lParam);
    }
    case EM_LIMITTEXT: SetLimitText(static_cast<int>(wParam)); return 0;
    case EM_GETLIMITTEXT: return GetLimitText();
    case EM_SETSEL: SetSel(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<int>(lParam)); return 0;
    case EM_GETSEL: {
        int start = 0, end = 0;
        if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
            start = end = line->cursorPosition();
            if (line->hasSelectedText()) {
                start = line->selectionStart();
                end = line->selectionEnd();
            }
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field)) {
            start = plain->textCursor().selectionStart();
            end = plain->textCursor().selectionEnd();
        }
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return static_cast<LRESULT>(MAKELPARAM(std::min(start, 0xFFFF), std::min(end, 0xFFFF)) & 0xFFFFFFFF);
    }
    case EM_SCROLLCARET:
        // A line keeps its caret in view by itself.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field))
            plain->ensureCursorVisible();
        return TRUE;
    case EM_CHARFROMPOS: {
        auto* line = qobject_cast<QLineEdit*>(m_field);
        if (!line)
            return 0;
        const QPoint at = line->mapFrom(Widget(), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return line->cursorPositionAt(at);
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR: {
        const bool writable = !(GetStyle() & ES_READONLY);
        if (auto* line = qobject_cast<QLineEdit*>(m_field)) {
            if (message == WM_COPY)
                line->copy();
            else if (writable && message == WM_CUT)
                line->cut();
            else if (writable && message == WM_PASTE) {
                const QString offered = QGuiApplication::clipboard()->text();
                if (!offered.isEmpty() || line->hasSelectedText())
                    line->insert(FitUnderLimit(line, offered));
            }
            else if (writable && message == WM_CLEAR)
                line->del();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_field)) {
            if (message == WM_COPY)
                plain->copy();
            else if (writable && message == WM_CUT)
                plain->cut();
            else if (writable && message == WM_PASTE)
                plain->paste();
            else if (writable && message == WM_CLEAR)
                plain->textCursor().removeSelectedText();
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return (GetStyle() & ES_MULTILINE) ? DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS
                                           : DLGC_WANTCHARS | DLGC_WANTARROWS;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

UINT CEdit::ClipboardCommandOfKey(UINT key) const
{
    const auto* original = static_cast<const QKeyEvent*>(m_keyEvent);
    if (!original)
        return 0;
    const Qt::KeyboardModifiers modifiers = original->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case 'X': return WM_CUT;
        case 'C':
        case VK_INSERT: return WM_COPY;
        case 'V': return WM_PASTE;
        default: return 0;
        }
    }
    if (modifiers == Qt::ShiftModifier)
        return key == VK_DELETE ? WM_CUT : key == VK_INSERT ? WM_PASTE : 0;
    return 0;
}

void CEdit::ShowContextMenu(int x, int y)
{
    auto* line = qobject_cast<QLineEdit*>(m_field);
    auto* plain = qobject_cast<QPlainTextEdit*>(m_field);
    if (!line && !plain)
        return;
    const bool selected = line ? line->hasSelectedText() : plain->textCursor().hasSelection();
    const bool writable = !(GetStyle() & ES_READONLY);
    COleDataObject clipboard;
    std::string offered;
    const bool canPaste = clipboard.AttachClipboard() && clipboard.GetData(CF_TEXT, &offered) && !offered.empty();
    QMenu menu(m_field);
    const HWND self = GetSafeHwnd();
    auto add = [&](const char* text, UINT message, bool enabled) {
        QAction* action = menu.addAction(QString::fromUtf8(text));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, [self, message] { ::SendMessage(self, message, 0, 0); });
    };
    add("Cu&t", WM_CUT, selected && writable);
    add("&Copy", WM_COPY, selected);
    add("&Paste", WM_PASTE, canPaste && writable);
    add("&Delete", WM_CLEAR, selected && writable);
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select &All"));
    QObject::connect(all, &QAction::triggered, [self] { ::SendMessage(self, EM_SETSEL, 0, -1); });
    ReleaseMouseForModal();
    menu.exec(m_field->mapToGlobal(QPoint(x, y)));
}

void CEdit::OnKeyDown(UINT key, UINT, UINT)
{
    if (!m_field)
        return;
    if (const UINT command = ClipboardCommandOfKey(key)) {
        SendMessage(command);
        return;
    }
    const auto* original = static_cast<const QKeyEvent*>(m_keyEvent);
    int qtKey = original && VirtualKeyOfQtKey(original->key()) == key ? original->key() : QtKeyOfVirtualKey(key);
    if (!qtKey)
        return;
    // The key without its text: the character comes separately with WM_CHAR.
    QKeyEvent event(QEvent::KeyPress, qtKey, original ? original->modifiers() : Qt::NoModifier, QString(),
                    original && original->isAutoRepeat());
    PassToField(&event);
}

void CEdit::OnChar(UINT character, UINT, UINT)
{
    if (!m_field)
        return;
    const auto code = static_cast<char16_t>(character);
    if (QChar::isHighSurrogate(code)) {
        m_highSurrogate = code;
        return;
    }
    QString text;
    if (QChar::isLowSurrogate(code) && m_highSurrogate)
        text = QString(QChar(m_highSurrogate)) + QChar(code);
    else
        text = QString(QChar(code));
    m_highSurrogate = 0;
    if (code < 0x20 || code == 0x7F)
        return; // editing keys arrive as WM_KEYDOWN
    if ((GetStyle() & ES_NUMBER) && !(code >= '0' && code <= '9'))
        return;
    // A full line takes no character, and no half of one either.
    if (auto* line = qobject_cast<QLineEdit*>(m_field); line && FitUnderLimit(line, text).size() < text.size())
        return;
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    PassToField(&event);
}

void CEdit::PassToField(QEvent* event)
{
    // Straight to the field's handler: through the application the key would be offered to the
    // filter again, and a key the field ignores would travel on to the parents as a new message.
    if (m_passing)
        return;
    m_passing = true;
    static_cast<QObject*>(m_field)->event(event);
    m_passing = false;
}

void CEdit::OnSize(UINT, int cx, int cy)
{
    const int inset = (GetStyle() & WS_BORDER) ? 1 : 0;
    if (m_field)
        m_field->setGeometry(inset, inset, cx - 2 * inset, cy - 2 * inset);
}

void CEdit::OnPaint()
{
    CPaintDC dc(this);
    if (GetStyle() & WS_BORDER) {
        RECT r;
        GetClientRect(&r);
        CBrush frame(GetSysColor(COLOR_WINDOWFRAME));
        dc.FrameRect(r, &frame);
    }
}

void CEdit::OnSetFocus(CWnd*)
{
    if (m_field)
        m_field->setFocus();
}
