#include "Platform/ui/EditControl.h"

#include "Platform/ui/Dc.h"

#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

CEdit::CEdit() = default;
CEdit::~CEdit() = default;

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
    host->setFocusProxy(m_field);
    m_field->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    m_field->show();
    return TRUE;
}

void CEdit::SetText(const char* text)
{
    QString t = QString::fromUtf8(text ? text : "");
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        line->setText(t);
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
        if (start < 0)
            line->deselect();
        else
            line->setSelection(start, (end < 0 ? static_cast<int>(line->text().size()) : end) - start);
    }
}

void CEdit::SetLimitText(int limit)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_field))
        line->setMaxLength(limit > 0 ? limit : 32767);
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
    if (message == WM_SETFONT) {
        auto* font = reinterpret_cast<CFont*>(wParam);
        if (m_field && font && font->IsValid())
            m_field->setFont(font->Font());
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CEdit::OnSize(UINT, int cx, int cy)
{
    if (m_field)
        m_field->setGeometry(0, 0, cx, cy);
}

void CEdit::OnSetFocus(CWnd*)
{
    if (m_field)
        m_field->setFocus();
}
