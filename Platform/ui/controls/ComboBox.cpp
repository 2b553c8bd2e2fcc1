#include "Platform/ui/controls/ComboBox.h"

#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowDc.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr int kFrame = 3;          // from the window's edge to the selection field
constexpr int kButtonWidth = 17;   // the drop button of the plain look
constexpr int kMaxVisibleItems = 12;
constexpr COLORREF kFrameColour = RGB(127, 157, 185);
constexpr COLORREF kArrowColour = RGB(77, 97, 133);

struct Item
{
    std::string text;
    std::uintptr_t data = 0;
    int height = 0; // owner-drawn variable items only
};

bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace

// The drop list: a popup under the combo box that holds the mouse while it is open.
class CComboDropList : public CWnd
{
public:
    explicit CComboDropList(CComboBox* owner) : combo(owner) {}

    CComboBox* combo;
    int hot = -1;
    int top = 0;
    bool entered = false;  // the mouse has been over the items since the list opened
    bool pressed = false;  // the left button went down on the list

    int Count() const { return combo->GetCount(); }
    int VisibleRows() const { return std::min(Count(), kMaxVisibleItems); }
    int RowHeight(int index) const { return combo->GetItemHeight(index); }

    RECT ItemRect(int index) const
    {
        RECT client;
        GetClientRect(&client);
        int y = 1;
        for (int i = top; i < index; ++i)
            y += RowHeight(i);
        return RECT{1, y, client.right - 1, y + RowHeight(index)};
    }

    int ItemAt(POINT p) const
    {
        RECT client;
        GetClientRect(&client);
        if (!Inside(RECT{1, 1, client.right - 1, client.bottom - 1}, p))
            return -1;
        for (int i = top, y = 1; i < Count(); y += RowHeight(i), ++i)
            if (p.y >= y && p.y < y + RowHeight(i))
                return i;
        return -1;
    }

    int Height() const
    {
        int h = 2;
        for (int i = 0; i < std::max(VisibleRows(), 1); ++i)
            h += RowHeight(i < Count() ? i : 0);
        return h;
    }

    void ShowRow(int index)
    {
        if (index < 0)
            return;
        RECT client;
        GetClientRect(&client);
        if (index < top)
            top = index;
        while (top < index && ItemRect(index).bottom > client.bottom - 1)
            ++top;
    }

    void SetHot(int index)
    {
        if (index == hot)
            return;
        hot = index;
        ShowRow(hot);
        Invalidate(FALSE);
        UpdateWindow();
    }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        combo->OnCtlColor(&dc, this, CTLCOLOR_LISTBOX);
        dc.FillSolidRect(client, dc.GetBkColor());
        for (int i = top; i < Count(); ++i) {
            RECT r = ItemRect(i);
            if (r.top >= client.bottom - 1)
                break;
            combo->DrawEntry(&dc, i, r, i == hot ? ODS_SELECTED : 0, false);
        }
        CBrush frame(kFrameColour);
        dc.FrameRect(client, &frame);
    }

    void OnMouseMove(UINT, POINT point) override
    {

        const int at = ItemAt(point);
        if (at >= 0) {
            entered = true;
            SetHot(at);
        }
    }

    void OnLButtonDown(UINT, POINT point) override
    {
        RECT client;
        GetClientRect(&client);
        if (Inside(client, point)) {
            pressed = true;
            if (int at = ItemAt(point); at >= 0)
                SetHot(at);
            return;
        }
        // A press anywhere else closes the list without a choice, the press on the combo box too.
        combo->CloseUp(false);
    }

    void OnLButtonUp(UINT flags, POINT point) override
    {
        const int at = ItemAt(point);
        if (at >= 0 && (entered || pressed)) {
            SetHot(at);
            combo->CloseUp(true);
            return;
        }
        // The release of the press that opened the list belongs to the combo box.
        POINT screen = point;
        ClientToScreen(&screen);
        RECT comboRect;
        combo->GetWindowRect(&comboRect);
        if (Inside(comboRect, screen)) {
            combo->ScreenToClient(&screen);
            combo->SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(screen.x, screen.y));
        }
    }

    BOOL OnMouseWheel(UINT, short delta, POINT) override
    {
        const int lastTop = std::max(0, Count() - VisibleRows());
        top = std::clamp(top - delta / WHEEL_DELTA, 0, lastTop);
        Invalidate(FALSE);
        return TRUE;
    }

    void OnCaptureChanged(CWnd* next) override
    {
        if (next != this && combo->GetDroppedState())
            combo->CloseUp(false);
    }
};

// The edit field of a CBS_DROPDOWN combo box: the keys that choose items go to the combo box.
class CComboEdit : public CEdit
{
public:
    explicit CComboEdit(CComboBox* owner) : combo(owner) {}
    CComboBox* combo;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // While the list is open, Enter and Escape are the combo box's, not the dialog's.
        if (message == WM_GETDLGCODE && combo->GetDroppedState())
            return CEdit::WindowProc(message, wParam, lParam) | DLGC_WANTMESSAGE;
        return CEdit::WindowProc(message, wParam, lParam);
    }

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        const bool dropped = combo->GetDroppedState();
        if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT || key == VK_F1 + 3 ||
            (dropped && (key == VK_RETURN || key == VK_ESCAPE)))
            combo->OnKeyDown(key, repeat, flags);
        else
            CEdit::OnKeyDown(key, repeat, flags);
    }
    void OnKillFocus(CWnd* next) override
    {
        if (next != combo)
            combo->CloseUp(false);
    }
};

struct CComboBox::Impl
{
    std::vector<Item> items;
    int selected = -1;
    int fieldHeight = 0;
    int itemHeight = 0;
    int droppedWidth = 0;
    bool focused = false;
    std::unique_ptr<CComboDropList> list;
    std::unique_ptr<CComboDropList> closedList; // may still be on the call stack when it closes
    std::unique_ptr<CComboEdit> edit;

    bool Exists(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
};

CComboBox::CComboBox() : m_impl(std::make_unique<Impl>()) {}

CComboBox::~CComboBox()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CComboBox::IsOwnerDrawn() const { return (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD, rect, parent, id))
        return FALSE;
    Widget()->setFocusPolicy(m_impl->edit ? Qt::NoFocus : Qt::StrongFocus);
    if (m_impl->edit)
        Widget()->setFocusProxy(m_impl->edit->Widget());
    // The closed box is as high as its field and frame.
    MoveWindow(rect.left, rect.top, rect.right - rect.left, m_impl->fieldHeight + 2 * kFrame);
    return TRUE;
}

LRESULT CComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The system's own part of creation: heights measured, the edit field made.
        CMemoryDC scratch(1, 1);
        const int textHeight = static_cast<int>(scratch.GetTextExtent("Ag", 2).cy);
        m_impl->fieldHeight = textHeight + 2;
        m_impl->itemHeight = textHeight + 2;
        if (IsOwnerDrawn()) {
            MEASUREITEMSTRUCT field;
            field.CtlType = ODT_COMBOBOX;
            field.itemID = static_cast<UINT>(-1);
            field.itemHeight = static_cast<UINT>(m_impl->fieldHeight);
            MeasureItem(&field);
            m_impl->fieldHeight = static_cast<int>(field.itemHeight);
            MEASUREITEMSTRUCT item;
            item.CtlType = ODT_COMBOBOX;
            item.itemID = 0;
            item.itemHeight = static_cast<UINT>(m_impl->itemHeight);
            MeasureItem(&item);
            m_impl->itemHeight = static_cast<int>(item.itemHeight);
        }
        if ((GetStyle() & 3) == CBS_DROPDOWN || (GetStyle() & 3) == CBS_SIMPLE) {
            m_impl->edit = std::make_unique<CComboEdit>(this);
            if (!m_impl->edit->Create(WS_VISIBLE | ES_AUTOHSCROLL, FieldRect(), this, kComboEditId))
                return -1;
            ApplyEditColours();
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_DESTROY:
        if (m_impl->list)
            CloseUp(false);
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_SETFONT:
        if (m_impl->edit)
            m_impl->edit->SendMessage(WM_SETFONT, wParam, lParam);
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_impl->list ? DLGC_WANTMESSAGE : 0);
    case WM_CHAR: {
        // Typing a letter chooses the next item that starts with it.
        const int n = GetCount();
        const auto c = static_cast<unsigned char>(std::tolower(static_cast<int>(wParam & 0x7F)));
        for (int step = 1; step <= n && wParam < 0x80; ++step) {
            const int i = (std::max(GetCurSel(), -1) + step) % n;
            const std::string& text = m_impl->items[static_cast<std::size_t>(i)].text;
            if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == c) {
                if (m_impl->list)
                    m_impl->list->SetHot(i);
                else
                    SelectByUser(i);
                break;
            }
        }
        return 0;
    }
    case CB_ADDSTRING: return AddString(reinterpret_cast<const char*>(lParam));
    case CB_INSERTSTRING: return InsertString(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING: return DeleteString(static_cast<int>(wParam));
    case CB_RESETCONTENT: ResetContent(); return 0;
    case CB_GETCOUNT: return GetCount();
    case CB_GETCURSEL: return GetCurSel();
    case CB_SETCURSEL: return SetCurSel(static_cast<int>(wParam));
    case CB_GETITEMDATA: return static_cast<LRESULT>(GetItemData(static_cast<int>(wParam)));
    case CB_SETITEMDATA: return SetItemData(static_cast<int>(wParam), static_cast<std::uintptr_t>(lParam));
    case CB_SETITEMHEIGHT: return SetItemHeight(static_cast<int>(static_cast<std::intptr_t>(wParam)), static_cast<UINT>(lParam));
    case CB_GETITEMHEIGHT: return GetItemHeight(static_cast<int>(static_cast<std::intptr_t>(wParam)));
    case CB_SHOWDROPDOWN: ShowDropDown(static_cast<BOOL>(wParam)); return TRUE;
    case CB_GETDROPPEDSTATE: return GetDroppedState();
    case CB_GETDROPPEDWIDTH: return GetDroppedWidth();
    case CB_SETDROPPEDWIDTH: return SetDroppedWidth(static_cast<UINT>(wParam));
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---- Items

int CComboBox::AddString(const char* text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, const char* text)
{
    if (index < -1 || index > GetCount())
        return CB_ERR;
    const int at = index < 0 ? GetCount() : index;
    Item item;
    item.text = text ? text : "";
    item.height = m_impl->itemHeight;
    m_impl->items.insert(m_impl->items.begin() + at, std::move(item));
    if (m_impl->selected >= at)
        ++m_impl->selected;
    if ((GetStyle() & CBS_OWNERDRAWVARIABLE) && GetSafeHwnd()) {
        MEASUREITEMSTRUCT m;
        m.CtlType = ODT_COMBOBOX;
        m.itemID = static_cast<UINT>(at);
        m.itemHeight = static_cast<UINT>(m_impl->itemHeight);
        MeasureItem(&m);
        m_impl->items[static_cast<std::size_t>(at)].height = static_cast<int>(m.itemHeight);
    }
    return at;
}

int CComboBox::DeleteString(int index)
{
    if (!m_impl->Exists(index))
        return CB_ERR;
    m_impl->items.erase(m_impl->items.begin() + index);
    if (m_impl->selected == index)
        m_impl->selected = -1;
    else if (m_impl->selected > index)
        --m_impl->selected;
    Invalidate(FALSE);
    return GetCount();
}

void CComboBox::ResetContent()
{
    m_impl->items.clear();
    m_impl->selected = -1;
    if (m_impl->edit)
        m_impl->edit->SetText("");
    Invalidate(FALSE);
}

int CComboBox::GetCount() const { return static_cast<int>(m_impl->items.size()); }

int CComboBox::GetCurSel() const { return m_impl->selected; }

int CComboBox::SetCurSel(int index)
{
    m_impl->selected = m_impl->Exists(index) ? index : -1;
    if (m_impl->edit)
        m_impl->edit->SetText(m_impl->selected >= 0 ? m_impl->items[static_cast<std::size_t>(index)].text.c_str() : "");
    Invalidate(FALSE);
    return m_impl->selected >= 0 || index == -1 ? m_impl->selected : CB_ERR;
}

std::string CComboBox::GetLBText(int index) const
{
    return m_impl->Exists(index) ? m_impl->items[static_cast<std::size_t>(index)].text : std::string();
}

int CComboBox::SetItemData(int index, std::uintptr_t data)
{
    if (!m_impl->Exists(index))
        return CB_ERR;
    m_impl->items[static_cast<std::size_t>(index)].data = data;
    return index;
}

std::uintptr_t CComboBox::GetItemData(int index) const
{
    return m_impl->Exists(index) ? m_impl->items[static_cast<std::size_t>(index)].data
                                 : static_cast<std::uintptr_t>(static_cast<std::intptr_t>(CB_ERR));
}

int CComboBox::SetItemHeight(int index, UINT height)
{
    if (height == 0 || height > 255)
        return CB_ERR;
    if (index == -1) {
        m_impl->fieldHeight = static_cast<int>(height);
        if (GetSafeHwnd()) {
            RECT r;
            GetClientRect(&r);
            CWnd* parent = GetParent();
            POINT corner{0, 0};
            ClientToScreen(&corner);
            if (parent)
                parent->ScreenToClient(&corner);
            MoveWindow(corner.x, corner.y, r.right, m_impl->fieldHeight + 2 * kFrame);
        }
        return 0;
    }
    if (GetStyle() & CBS_OWNERDRAWVARIABLE) {
        if (!m_impl->Exists(index))
            return CB_ERR;
        m_impl->items[static_cast<std::size_t>(index)].height = static_cast<int>(height);
        return 0;
    }
    m_impl->itemHeight = static_cast<int>(height);
    return 0;
}

int CComboBox::GetItemHeight(int index) const
{
    if (index == -1)
        return m_impl->fieldHeight;
    if ((GetStyle() & CBS_OWNERDRAWVARIABLE) && m_impl->Exists(index))
        return m_impl->items[static_cast<std::size_t>(index)].height;
    return m_impl->itemHeight;
}

int CComboBox::SetDroppedWidth(UINT width)
{
    m_impl->droppedWidth = static_cast<int>(std::min<UINT>(width, 32767));
    return m_impl->droppedWidth;
}

int CComboBox::GetDroppedWidth() const
{
    RECT r;
    GetClientRect(&r);
    return std::max(m_impl->droppedWidth, static_cast<int>(r.right));
}

std::string CComboBox::GetText() const
{
    if (m_impl->edit)
        return m_impl->edit->GetText();
    return GetLBText(m_impl->selected);
}

// ---- The drop list

BOOL CComboBox::GetDroppedState() const { return m_impl->list != nullptr; }

void CComboBox::ShowDropDown(BOOL show)
{
    if (!show) {
        CloseUp(false);
        return;
    }
    if (m_impl->list || !GetSafeHwnd())
        return;
    m_impl->closedList.reset();
    Notify(CBN_DROPDOWN);
    if (!GetSafeHwnd())
        return;
    auto list = std::make_unique<CComboDropList>(this);
    list->hot = m_impl->selected;
    RECT r;
    GetWindowRect(&r);
    const int width = GetDroppedWidth();
    const int height = list->Height();
    int y = r.bottom;
    // Opened upwards when the screen has no room below.
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenHeight > 0 && y + height > screenHeight && r.top - height >= 0)
        y = r.top - height;
    if (!list->Create("", WS_POPUP, RECT{r.left, y, r.left + width, y + height}, this))
        return;
    // The keyboard stays with the combo box: the list is a window of the kind that is never
    // activated (and stands above the others without a frame), as a tooltip is.
    QWidget* w = list->Widget();
    const QRect place = w->geometry();
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setGeometry(place);
    w->setFocusPolicy(Qt::NoFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    list->ShowRow(list->hot);
    m_impl->list = std::move(list);
    m_impl->list->ShowWindow(SW_SHOWNOACTIVATE);
    m_impl->list->SetCapture();
    Invalidate(FALSE);
}

void CComboBox::CloseUp(bool accept)
{
    if (!m_impl->list)
        return;

    const HWND handle = GetSafeHwnd();
    std::unique_ptr<CComboDropList> list = std::move(m_impl->list);
    const int chosen = list->hot;
    if (CWnd::GetCapture() == list.get())
        ReleaseCapture();
    list->DestroyWindow();
    m_impl->closedList = std::move(list);
    if (accept && chosen >= 0 && chosen != m_impl->selected) {
        SetCurSel(chosen);
        Notify(CBN_SELCHANGE);
    }
    if (!IsWindow(handle))
        return;
    Notify(accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(handle))
        return;
    Notify(CBN_CLOSEUP);
    if (IsWindow(handle))
        Invalidate(FALSE);
}

void CComboBox::Notify(WORD code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), code),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CComboBox::SelectByUser(int index)
{
    if (GetCount() == 0)
        return;
    index = std::clamp(index, 0, GetCount() - 1);
    if (index == m_impl->selected)
        return;
    SetCurSel(index);
    Notify(CBN_SELCHANGE);
}

// ---- Input

void CComboBox::OnLButtonDown(UINT, POINT point)
{
    if (CWnd::GetFocus() != this && !m_impl->edit)
        SetFocus();
    // With an edit field only the button opens the list; the field takes its own clicks.
    if (m_impl->edit && !Inside(ButtonRect(), point))
        return;
    if (m_impl->list)
        CloseUp(false);
    else
        ShowDropDown(TRUE);
}

void CComboBox::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    const bool alt = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    const int page = std::max(1, std::min(GetCount(), kMaxVisibleItems) - 1);
    if (CComboDropList* list = m_impl->list.get()) {
        const int hot = list->hot;
        switch (key) {
        case VK_UP: list->SetHot(alt ? hot : std::max(hot - 1, 0)); if (alt) CloseUp(true); break;
        case VK_DOWN: list->SetHot(std::min(hot + 1, GetCount() - 1)); break;
        case VK_HOME: list->SetHot(GetCount() > 0 ? 0 : -1); break;
        case VK_END: list->SetHot(GetCount() - 1); break;
        case VK_PRIOR: list->SetHot(std::max(hot - page, 0)); break;
        case VK_NEXT: list->SetHot(std::min(hot + page, GetCount() - 1)); break;
        case VK_RETURN:
        case VK_F1 + 3: CloseUp(true); break;
        case VK_ESCAPE: CloseUp(false); break;
        default: break;
        }
        return;
    }
    switch (key) {
    case VK_UP:
    case VK_LEFT: SelectByUser(m_impl->selected - 1); break;
    case VK_DOWN:
        if (alt)
            ShowDropDown(TRUE);
        else
            SelectByUser(m_impl->selected + 1);
        break;
    case VK_RIGHT: SelectByUser(m_impl->selected + 1); break;
    case VK_HOME: SelectByUser(0); break;
    case VK_END: SelectByUser(GetCount() - 1); break;
    case VK_PRIOR: SelectByUser(m_impl->selected - page); break;
    case VK_NEXT: SelectByUser(m_impl->selected + page); break;
    case VK_F1 + 3: ShowDropDown(TRUE); break;
    // A closed box has no use for Escape: it goes up to the window the box sits in.
    case VK_ESCAPE: CWnd::OnKeyDown(key, repeat, flags); break;
    default: break;
    }
}

BOOL CComboBox::OnMouseWheel(UINT, short delta, POINT)
{
    if (!m_impl->focused || m_impl->list)
        return FALSE;
    SelectByUser(m_impl->selected + (delta > 0 ? -1 : 1));
    return TRUE;
}

void CComboBox::OnSetFocus(CWnd*)
{
    m_impl->focused = true;
    Invalidate(FALSE);
}

void CComboBox::OnKillFocus(CWnd* next)
{
    if (next && m_impl->list && next == m_impl->list.get())
        return;
    m_impl->focused = false;
    CloseUp(false);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

BOOL CComboBox::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) == kComboEditId && HIWORD(wParam) == EN_CHANGE) {
        Notify(CBN_EDITCHANGE);
        return TRUE;
    }
    return FALSE;
}

void CComboBox::OnSize(UINT, int, int)
{
    if (m_impl->edit && m_impl->edit->GetSafeHwnd())
        m_impl->edit->MoveWindow(FieldRect());
}

// ---- Drawing

RECT CComboBox::ButtonRect() const
{
    RECT r;
    GetClientRect(&r);
    const LONG one = 1;
    return RECT{std::max<LONG>(r.right - 1 - kButtonWidth, one), 1, std::max<LONG>(r.right - 1, one),
                std::max<LONG>(r.bottom - 1, one)};
}

RECT CComboBox::FieldRect() const
{
    RECT r;
    GetClientRect(&r);
    const RECT button = ButtonRect();
    return RECT{kFrame, kFrame, std::max(button.left - 1, static_cast<LONG>(kFrame)),
                std::max(r.bottom - kFrame, static_cast<LONG>(kFrame))};
}

void CComboBox::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(GetSysColor(COLOR_WINDOW));
}

void CComboBox::ApplyEditColours()
{
    if (!m_impl->edit)
        return;
    CMemoryDC scratch(1, 1);
    OnCtlColor(&scratch, m_impl->edit.get(), CTLCOLOR_EDIT);
    m_impl->edit->ApplyColors(scratch.GetTextColor(), scratch.GetBkColor());
}

void CComboBox::DrawEntry(CDC* dc, int index, const RECT& rect, UINT state, bool field)
{
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = GetDlgCtrlID();
    item.itemID = m_impl->Exists(index) ? static_cast<UINT>(index) : static_cast<UINT>(-1);
    item.itemState = state | (field ? ODS_COMBOBOXEDIT : 0) | (IsWindowEnabled() ? 0 : ODS_DISABLED);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = this;
    item.hDC = dc;
    item.rcItem = rect;
    item.itemData = m_impl->Exists(index) ? m_impl->items[static_cast<std::size_t>(index)].data : 0;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    if (IsOwnerDrawn())
        DrawItem(&item);
    else
        CComboBox::DrawItem(&item);
    dc->RestoreDC(saved);
}

void CComboBox::DrawItem(DRAWITEMSTRUCT* item)
{
    CDC* dc = item->hDC;
    const bool selected = item->itemState & ODS_SELECTED;
    const COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : dc->GetBkColor();
    COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : dc->GetTextColor();
    if (item->itemState & ODS_DISABLED)
        text = GetSysColor(COLOR_GRAYTEXT);
    dc->FillSolidRect(item->rcItem, back);
    if (static_cast<int>(item->itemID) < 0)
        return;
    const std::string label = GetLBText(static_cast<int>(item->itemID));
    RECT r{item->rcItem.left + 3, item->rcItem.top, item->rcItem.right - 2, item->rcItem.bottom};
    const COLORREF oldText = dc->SetTextColor(text);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(label.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
}

void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

void CComboBox::OnPaint()
{
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    OnCtlColor(&dc, this, CTLCOLOR_EDIT);
    dc.FillSolidRect(r, dc.GetBkColor());
    CBrush frame(kFrameColour);
    dc.FrameRect(r, &frame);
    // The drop button: a soft blue face, darker while the list is open, with its arrow.
    const RECT b = ButtonRect();
    const bool down = m_impl->list != nullptr;
    const int h = b.bottom - b.top;
    for (int y = 0; y < h; ++y) {
        const int t = h > 1 ? y * 255 / (h - 1) : 0;
        const COLORREF top = down ? RGB(176, 198, 222) : RGB(246, 249, 252);
        const COLORREF bottom = down ? RGB(214, 226, 240) : RGB(203, 218, 235);
        const auto mix = [&](int a, int c) { return static_cast<BYTE>(a + (c - a) * t / 255); };
        dc.FillSolidRect(b.left, b.top + y, b.right - b.left, 1,
                         RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                             mix(GetBValue(top), GetBValue(bottom))));
    }
    CBrush buttonFrame(RGB(164, 185, 211));
    dc.FrameRect(b, &buttonFrame);
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 + (down ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        dc.FillSolidRect(cx - 3 + i, cy - 2 + i, 7 - 2 * i, 1, IsWindowEnabled() ? kArrowColour : GetSysColor(COLOR_GRAYTEXT));
    if (!m_impl->edit) {
        const bool focusLook = m_impl->focused && !m_impl->list;
        DrawEntry(&dc, m_impl->selected, FieldRect(), focusLook ? ODS_SELECTED | ODS_FOCUS : 0, true);
    } else {
        ApplyEditColours();
    }
}

BOOL GetComboBoxInfo(HWND window, COMBOBOXINFO* info)
{
    auto* combo = dynamic_cast<CComboBox*>(CWnd::FromHandle(window));
    if (!combo || !info)
        return FALSE;
    info->rcItem = combo->FieldRect();
    info->rcButton = combo->ButtonRect();
    info->stateButton = combo->m_impl->list ? 0x8 : 0; // STATE_SYSTEM_PRESSED
    info->hwndCombo = window;
    info->hwndItem = combo->m_impl->edit ? combo->m_impl->edit->GetSafeHwnd() : nullptr;
    info->hwndList = combo->m_impl->list ? combo->m_impl->list->GetSafeHwnd() : nullptr;
    return TRUE;
}
