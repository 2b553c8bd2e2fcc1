/*
 * Builds a dialog window and its controls from a template, runs it modally or modeless, and turns
 * keys, clicks and closing into commands. Build copies the template, measures the font to get the
 * dialog units, creates the window, then the controls, and sends WM_INITDIALOG last. DoModal and
 * Create both go through Build and differ in how the window is shown and ended. Enter, Escape and
 * the close box become WM_COMMAND messages, which OnCommand hands to OnOK or OnCancel, and these
 * end in EndDialog. Controls bound to an id must be registered before Build runs.
 */
#include "Platform/ui/dialogs/Dialog.h"

#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/controls/ListCtrl.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr COLORREF kBorderColour = RGB(127, 157, 185);

// a x b / c rounded half away from zero, as the system scales dialog units.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero before the division truncates: 7 x 6 / 4 is (42 +
    // 2) / 4 = 11, and -7 x 6 / 4 is (-42 - 2) / 4 = -11.
    const long long half = (c < 0 ? -c : c) / 2;
    const long long result = ((product < 0) != (c < 0)) ? (product - half) / c : (product + half) / c;
    return static_cast<int>(result);
}

bool IsPushButton(CWnd* control)
{
    // The cast also yields null for a null control, so callers need not test for one.
    auto* c = dynamic_cast<CDialogControl*>(control);
    return c && (c->Kind() == eDialogItemKind::Button || c->Kind() == eDialogItemKind::DefButton);
}

} // namespace

// Enter and Escape of the dialog's window, looked at before the control with the focus sees them.
class CDialogKeyFilter : public QObject
{
public:
    explicit CDialogKeyFilter(CDialog* dialog) : m_dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the application and so sees events of every object; both
        // casts below rely on this test.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        // Combinations with Ctrl or Alt go on to the control; Shift does not stop the key from
        // being taken here.
        if ((k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Keys of other top-level windows are left alone, and so are those of a dialog that is
        // currently disabled, for instance behind another modal one.
        if (!m_dialog->Widget() || widget->window() != m_dialog->Widget() || !m_dialog->IsWindowEnabled())
            return false;
        CWnd* control = WindowOfWidget(widget);
        const UINT vk = k == Qt::Key_Escape ? VK_ESCAPE : VK_RETURN;
        // A control that answers DLGC_WANTMESSAGE for this key keeps it, as an edit field that
        // uses Enter for a new line would. The dialog's own window is not asked.
        if (control && control != m_dialog && (control->SendMessage(WM_GETDLGCODE, vk, 0) & DLGC_WANTMESSAGE))
            return false;
        if (vk == VK_ESCAPE) {
            Command(IDCANCEL);
            return true;
        }
        // Enter on a focused push button presses that button, not the default one.
        if (IsPushButton(control)) {
            static_cast<CDialogControl*>(control)->Click();
            return true;
        }
        Command(m_dialog->GetDefID());
        // The key counts as used even when Command sent nothing because the button is disabled.
        return true;
    }

private:
    void Command(UINT id)
    {
        // A disabled button blocks its command, but a missing one does not: Escape still sends
        // IDCANCEL in a dialog without a Cancel button, with a null control handle.
        CWnd* button = m_dialog->GetDlgItem(id);
        if (button && !button->IsWindowEnabled())
            return;
        m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED),
                              reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
    }

    CDialog* m_dialog;
};

struct CDialog::Impl
{
    UINT templateId = 0;
    CWnd* parent = nullptr;
    // A copy of the template in use, filled by Build; item lookups, the default button and the
    // frames all read it.
    SDialogTemplate dialog;
    std::unique_ptr<SDialogTemplate> given; // UseTemplate's, in place of the module's
    CFont font;
    // Pixels per 4 horizontal and per 8 vertical dialog units. Build replaces these starting
    // values with measured ones.
    int baseX = 6;
    int baseY = 13;
    std::map<UINT, DialogControlMaker> bound;
    // Controls that Build created itself. Those made by a bound maker are not stored here.
    std::vector<std::unique_ptr<CWnd>> owned;
    std::unique_ptr<CDialogKeyFilter> keys;
    bool modal = false;
    // Set by EndDialog. DoModal checks it after Build, because OnInitDialog may already have ended
    // the dialog.
    bool ended = false;
    int result = -1;

    // May be called repeatedly: both OnDestroy and the destructor do so. The application object
    // may already be gone at exit, hence the test of qApp.
    void RemoveKeyFilter()
    {
        if (keys && qApp)
            qApp->removeEventFilter(keys.get());
        keys.reset();
    }
};

CDialog::CDialog() : m_impl(std::make_unique<Impl>()) {}

CDialog::CDialog(UINT templateId, CWnd* parent) : CDialog()
{
    m_impl->templateId = templateId;
    m_impl->parent = parent;
}

// The window goes first, while m_impl still exists, because the handlers run by its destruction
// use it. The control objects are released after that.
CDialog::~CDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
    m_impl->RemoveKeyFilter();
    m_impl->owned.clear();
}

// A second maker for the same id replaces the first. Build calls it in place of creating the
// control by its kind.
void CDialog::BindControl(UINT id, DialogControlMaker maker) { m_impl->bound[id] = std::move(maker); }

// Keeps its own copy, which takes effect at the next Build and has precedence over the template
// id.
void CDialog::UseTemplate(const SDialogTemplate& dialog) { m_impl->given = std::make_unique<SDialogTemplate>(dialog); }

const SDialogTemplate* CDialog::Template() const { return GetSafeHwnd() ? &m_impl->dialog : nullptr; }

UINT CDialog::TemplateId() const { return m_impl->templateId; }

// The first default button in template order, or IDOK when the template has none.
UINT CDialog::GetDefID() const
{
    for (const SDialogItem& item : m_impl->dialog.items)
        if (item.kind == eDialogItemKind::DefButton)
            return item.id;
    return IDOK;
}

// With the units 6 and 13, a rectangle at the origin of 50 x 14 units becomes 75 x 23 pixels (14 x
// 13 / 8 = 22.75). Edges are scaled rather than widths, so items that touch in the template still
// touch in pixels.
void CDialog::MapDialogRect(RECT* rect) const
{
    if (!rect)
        return;
    rect->left = MulDiv(rect->left, m_impl->baseX, 4);
    rect->right = MulDiv(rect->right, m_impl->baseX, 4);
    rect->top = MulDiv(rect->top, m_impl->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, m_impl->baseY, 8);
}

// Calculated from the template, so a control moved after Build is still reported at its original
// place.
BOOL CDialog::GetItemRect(UINT id, RECT* rect) const
{
    const SDialogItem* item = m_impl->dialog.FindItem(id);
    if (!item || !rect || !GetSafeHwnd())
        return FALSE;
    *rect = RECT{item->x, item->y, item->x + item->cx, item->y + item->cy};
    MapDialogRect(rect);
    return TRUE;
}

// Creates everything but leaves a top-level dialog hidden for the caller to show. FALSE when a
// window already exists, no template is found, a control cannot be made, or the window is
// destroyed during WM_INITDIALOG.
BOOL CDialog::Build(bool modal)
{
    if (GetSafeHwnd())
        return FALSE;
    const SDialogTemplate* found =
        m_impl->given ? m_impl->given.get() : FindDialogTemplate(AfxGetResourceHandle(), m_impl->templateId);
    if (!found)
        return FALSE;
    Impl& d = *m_impl;
    d.dialog = *found;
    // Control objects of an earlier run are still here, since destroying the window does not clear
    // the list.
    d.owned.clear();
    // These are reset before WM_INITDIALOG, whose handler may call EndDialog and set them again.
    d.modal = modal;
    d.ended = false;
    d.result = -1;

    // Dialog units come from the font: a quarter of its average letter width, an eighth of its height.
    LOGFONT lf{};
    // Points to pixels at 96 per inch; the negative sign asks for character height rather than
    // cell height. 8 points give 768 / 72, rounded to -11.
    lf.lfHeight = -MulDiv(d.dialog.pointSize, 96, 72);
    lf.lfWeight = FW_NORMAL;
    // The copy stops one short of the array, and the zeroed structure supplies the terminator for
    // a long name.
    std::strncpy(lf.lfFaceName, d.dialog.face.c_str(), LF_FACESIZE - 1);
    d.font.CreateFontIndirect(&lf);
    {
        CMemoryDC scratch(1, 1);
        scratch.SelectObject(&d.font);
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        const SIZE extent = scratch.GetTextExtent(kLetters, 52);
        // The 52 letters divided by 26 give twice the average width, which is then halved with
        // rounding: an extent of 340 gives 13, then 14 / 2 = 7. The lower limit of 1 keeps the
        // layout from collapsing to nothing.
        d.baseX = std::max(1, static_cast<int>((extent.cx / 26 + 1) / 2));
        d.baseY = std::max(1, static_cast<int>(extent.cy));
    }

    // With left and top at zero, right and bottom are the width and height in pixels.
    RECT size{0, 0, d.dialog.cx, d.dialog.cy};
    MapDialogRect(&size);
    RECT place{d.dialog.x, d.dialog.y, d.dialog.x, d.dialog.y};
    MapDialogRect(&place);
    int x = place.left, y = place.top;
    // A child template is an area of its parent: placed in the parent's client area, no frame.
    const bool child = (d.dialog.style & WS_CHILD) && d.parent && d.parent->GetSafeHwnd();
    // Centred over the parent window, or on the screen without one: a parent from 100 to 900 and a
    // width of 300 give x = 100 + (800 - 300) / 2 = 350.
    if (!child && (d.dialog.style & DS_CENTER)) {
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (d.parent && d.parent->GetSafeHwnd())
            d.parent->GetWindowRect(&around);
        x = around.left + (around.right - around.left - size.right) / 2;
        y = around.top + (around.bottom - around.top - size.bottom) / 2;
    } else if (!child && d.parent && d.parent->GetSafeHwnd()) {
        // The template position is relative to the parent's client area, while a top-level window
        // is placed in screen coordinates.
        POINT origin{0, 0};
        d.parent->ClientToScreen(&origin);
        x += origin.x;
        y += origin.y;
    }
    // A child area is visible at once. A top-level dialog loses WS_VISIBLE here so that it does
    // not appear before its controls exist and OnInitDialog has run.
    const DWORD style = child ? (d.dialog.style & ~(WS_VISIBLE | WS_POPUP | WS_CAPTION)) | WS_VISIBLE
                              : (d.dialog.style & ~WS_VISIBLE) | WS_POPUP;
    if (!CWnd::Create(d.dialog.caption.c_str(), style, RECT{x, y, x + size.right, y + size.bottom}, d.parent))
        return FALSE;

    QWidget* window = Widget();
    if (!child) {
        // CustomizeWindowHint switches off Qt's default title bar buttons, so the close button
        // appears only with WS_SYSMENU. Qt::Widget is zero and adds no flag.
        Qt::WindowFlags flags = Qt::Dialog;
        if (!(style & WS_CAPTION))
            flags |= Qt::FramelessWindowHint;
        else
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                     ((style & WS_SYSMENU) ? Qt::WindowCloseButtonHint : Qt::Widget);
        window->setWindowFlags(flags);
        // Set after the flags, because changing them makes Qt set the window up anew.
        window->setGeometry(x, y, size.right, size.bottom);
    }
    // The controls take the focus, not the dialog's own window.
    window->setFocusPolicy(Qt::NoFocus);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    QPalette palette = window->palette();
    const QColor faceColour(GetRValue(face), GetGValue(face), GetBValue(face));
    palette.setColor(QPalette::Window, faceColour);
    palette.setColor(QPalette::Button, faceColour.lighter(104));
    window->setPalette(palette);
    window->setFont(d.font.Font());

    for (const SDialogItem& item : d.dialog.items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&r);
        // The maker gets the item and its rectangle in pixels. A false result abandons the whole
        // dialog; on success the font and ownership steps below are skipped for this item.
        if (auto it = d.bound.find(item.id); it != d.bound.end()) {
            if (!it->second(item, r)) {
                DestroyWindow();
                return FALSE;
            }
            continue;
        }
        std::unique_ptr<CWnd> control;
        BOOL made = TRUE;
        switch (item.kind) {
        // A custom place without a maker stays empty and is not an error; its border, if any, is
        // still painted.
        case eDialogItemKind::Custom: break;
        case eDialogItemKind::Edit: {
            auto edit = std::make_unique<CEdit>();
            made = edit->Create(item.style, r, this, item.id);
            if (made)
                edit->SetText(item.text.c_str());
            control = std::move(edit);
            break;
        }
        case eDialogItemKind::Combo: {
            auto combo = std::make_unique<CComboBox>();
            made = combo->Create(item.style, r, this, item.id);
            control = std::move(combo);
            break;
        }
        case eDialogItemKind::List: {
            auto list = std::make_unique<CListCtrl>();
            made = list->Create(item.style, r, this, item.id);
            if (made)
                list->SetExtendedStyle(item.extendedStyle);
            control = std::move(list);
            break;
        }
        default: {
            auto c = std::make_unique<CDialogControl>();
            made = c->Create(item.kind, item.text.c_str(), item.style, r, this, item.id, face);
            control = std::move(c);
            break;
        }
        }
        // One control that fails takes the whole window down, so a caller never gets a partly
        // built dialog.
        if (!made) {
            DestroyWindow();
            return FALSE;
        }
        if (control) {
            // The message carries a pointer to the font, which lives in Impl beside the controls
            // and is not a temporary.
            control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&d.font), 0);
            d.owned.push_back(std::move(control));
        }
    }

    // Installed before WM_INITDIALOG, so Enter and Escape already work if the handler runs a
    // message loop.
    d.keys = std::make_unique<CDialogKeyFilter>(this);
    qApp->installEventFilter(d.keys.get());
    // Kept by value because the handler may destroy the window, after which GetSafeHwnd no longer
    // tells which window was meant.
    const HWND handle = GetSafeHwnd();
    const LRESULT focusFirst = SendMessage(WM_INITDIALOG, 0, 0);
    if (!IsWindow(handle))
        return FALSE;
    // A nonzero answer leaves the focus to the dialog; a handler that set the focus itself returns
    // FALSE. The first enabled, visible control in template order that accepts the Tab key gets
    // it.
    if (focusFirst) {
        for (const SDialogItem& item : d.dialog.items) {
            CWnd* control = GetDlgItem(item.id);
            QWidget* w = control ? control->Widget() : nullptr;
            // A compound widget may pass its focus on to an inner one, so the policy of that inner
            // widget decides.
            QWidget* target = w && w->focusProxy() ? w->focusProxy() : w;
            if (target && (target->focusPolicy() & Qt::TabFocus) && control->IsWindowEnabled() &&
                (control->GetStyle() & WS_VISIBLE)) {
                control->SetFocus();
                break;
            }
        }
    }
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when the dialog could not be built. A dialog ended
// during OnInitDialog is never shown, and its result is returned straight away.
int CDialog::DoModal()
{
    if (!Build(true))
        return -1;
    const HWND handle = GetSafeHwnd();
    if (!m_impl->ended) {
        // Not a moment with the dialog shown and the mouse still held by the window behind it.
        ReleaseMouseForModal(this);
        // Qt applies a change of modality only when the window is next shown, so this comes before
        // ShowWindow.
        Widget()->setWindowModality(Qt::ApplicationModal);
        ShowWindow(SW_SHOW);
        Widget()->activateWindow();
        RunModalLoop();
    }
    const int result = m_impl->result;
    // The window may have been destroyed while the loop ran, so the saved handle is checked first.
    if (IsWindow(handle))
        DestroyWindow();
    return result;
}

// Modeless: returns as soon as the dialog is built. It is shown here only if the template has
// WS_VISIBLE; otherwise the caller shows it.
BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_impl->templateId = templateId;
    m_impl->parent = parent;
    if (!Build(false))
        return FALSE;
    if (m_impl->dialog.style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

// A modal dialog only leaves its loop here and DoModal destroys the window afterwards. A modeless
// one is hidden, and its window lives on until it is destroyed elsewhere.
void CDialog::EndDialog(int result)
{
    m_impl->result = result;
    m_impl->ended = true;
    if (m_impl->modal)
        EndModalLoop(result);
    else if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_PAINT: {
        // The normal painting comes first, so that the frames are drawn on top of it.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // Lists and custom places with a border get a thin frame around them on the face.
        CClientDC dc(this);
        CBrush frame(kBorderColour);
        for (const SDialogItem& item : m_impl->dialog.items) {
            if (!(item.style & WS_BORDER) || (item.kind != eDialogItemKind::List && item.kind != eDialogItemKind::Custom))
                continue;
            RECT r;
            // The frame lies one pixel outside the item, where the control does not cover it: an
            // item from 10 to 110 is framed from 9 to 111.
            if (GetItemRect(item.id, &r))
                dc.FrameRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, &frame);
        }
        return result;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Handles only clicks of IDOK and IDCANCEL, whether they come from a button, the key filter or
// OnClose. FALSE reports any other command as not handled.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnEraseBkgnd(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    dc->FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

// Closing the window is the Cancel command, unless a Cancel button is there and disabled.
void CDialog::OnClose()
{
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel && !cancel->IsWindowEnabled())
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
}

// Without a window the dialog must no longer receive the application's key events.
void CDialog::OnDestroy() { m_impl->RemoveKeyFilter(); }

// An id without a control is ignored; IsDlgButtonChecked reports 0 for one.
void CDialog::CheckDlgButton(UINT id, UINT check)
{
    if (CWnd* w = GetDlgItem(id))
        w->SendMessage(BM_SETCHECK, check, 0);
}

UINT CDialog::IsDlgButtonChecked(UINT id) const
{
    CWnd* w = GetDlgItem(id);
    return w ? static_cast<UINT>(w->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}

void CDialog::SetDlgItemText(UINT id, const char* text)
{
    CWnd* w = GetDlgItem(id);
    // Edit controls take their text through SetText, others through the window text. A missing
    // control fails both tests and nothing happens.
    if (auto* edit = dynamic_cast<CEdit*>(w))
        edit->SetText(text);
    else if (w)
        w->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(UINT id) const
{
    CWnd* w = GetDlgItem(id);
    if (auto* edit = dynamic_cast<CEdit*>(w))
        return edit->GetText();
    if (auto* combo = dynamic_cast<CComboBox*>(w))
        return combo->GetText();
    // An empty string stands both for a missing control and for one without text.
    return w ? w->GetWindowText() : std::string();
}
