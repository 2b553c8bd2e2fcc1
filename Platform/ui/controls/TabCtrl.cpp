/*
 * Wraps a QTabBar as a child control and reports the user's choice of tab to the parent as
 * WM_NOTIFY. Create makes the bar inside the control's widget; until then the item methods answer
 * -1 or 0. Qt's currentChanged signal leads to the notification, so methods that change tabs from
 * code block the bar's signals while they work. OnPaint and OnEraseBkgnd draw the area below the
 * row, whose height comes from the bar's size hint.
 */
#include "Platform/ui/controls/TabCtrl.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <QSignalBlocker>
#include <QTabBar>

struct CTabCtrl::Impl
{
    // Owned by the control's widget as its Qt parent, not by this struct.
    QTabBar* bar = nullptr;
};

CTabCtrl::CTabCtrl() : m_impl(std::make_unique<Impl>()) {}

CTabCtrl::~CTabCtrl() = default;

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD, rect, parent, id))
        return FALSE;
    auto* bar = new QTabBar(Widget());
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    Widget()->setFocusProxy(bar);
    m_impl->bar = bar;
    // The slot keeps the handle instead of `this` and looks the control up at each signal; if the
    // lookup fails, nothing is sent.
    const HWND handle = GetSafeHwnd();
    QObject::connect(bar, &QTabBar::currentChanged, bar, [handle](int) {
        auto* self = dynamic_cast<CTabCtrl*>(CWnd::FromHandle(handle));
        CWnd* parent = self ? self->GetParent() : nullptr;
        if (!parent)
            return;
        NMHDR header;
        header.hwndFrom = handle;
        header.idFrom = self->GetDlgCtrlID();
        header.code = TCN_SELCHANGE;
        parent->SendMessage(WM_NOTIFY, self->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&header));
    });
    bar->setGeometry(0, 0, rect.right - rect.left, bar->sizeHint().height());
    bar->show();
    return TRUE;
}

int CTabCtrl::InsertItem(int index, const char* text)
{
    if (!m_impl->bar)
        return -1;
    // The first tab inserted becomes current and would otherwise be reported as a choice of the
    // user.
    const QSignalBlocker quiet(m_impl->bar);
    // Qt appends the tab when the index is out of range, so the answer can differ from the index
    // asked for.
    const int at = m_impl->bar->insertTab(index, QString::fromUtf8(text ? text : ""));
    m_impl->bar->resize(m_impl->bar->width(), m_impl->bar->sizeHint().height());
    return at;
}

int CTabCtrl::GetItemCount() const { return m_impl->bar ? m_impl->bar->count() : 0; }

int CTabCtrl::GetCurSel() const { return m_impl->bar ? m_impl->bar->currentIndex() : -1; }

int CTabCtrl::SetCurSel(int index)
{
    if (!m_impl->bar || index < 0 || index >= m_impl->bar->count())
        return -1;
    const int previous = m_impl->bar->currentIndex();
    const QSignalBlocker quiet(m_impl->bar);
    m_impl->bar->setCurrentIndex(index);
    return previous;
}

int CTabCtrl::GetRowHeight() const { return m_impl->bar ? m_impl->bar->sizeHint().height() : 0; }

LRESULT CTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The tabs are drawn by the Qt bar, which needs the font itself; a new font can also change
    // the height of the row. The message still goes on to the base class.
    if (message == WM_SETFONT) {
        auto* font = reinterpret_cast<CFont*>(wParam);
        if (m_impl->bar && font && font->IsValid()) {
            m_impl->bar->setFont(font->Font());
            m_impl->bar->resize(m_impl->bar->width(), m_impl->bar->sizeHint().height());
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CTabCtrl::OnSize(UINT, int cx, int)
{
    if (m_impl->bar)
        m_impl->bar->setGeometry(0, 0, cx, m_impl->bar->sizeHint().height());
}

BOOL CTabCtrl::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

// The frame of the area below the tabs, as the system draws it: light above and left, shadow below
// and right.
void CTabCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    // The frame starts on the last pixel line of the tab row: a row 24 high puts the light line at
    // y 23.
    const int top = GetRowHeight() - 1;
    dc.FillSolidRect(RECT{0, top, r.right, top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.FillSolidRect(RECT{0, top, 1, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
    // The shadow lines come last and so take the corners they share with the light ones.
    dc.FillSolidRect(RECT{r.right - 1, top, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
    dc.FillSolidRect(RECT{0, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
}
