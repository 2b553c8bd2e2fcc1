/*
 * Builds and runs a dialog that shows one of several child dialogs at a time, either behind tabs
 * or as a wizard. DoModal computes a template from the pages' own templates, and OnInitDialog
 * fills the tabs and shows the first page. From then on tab clicks, wizard buttons and calls from
 * code meet in SetActivePage, which asks the old page, makes the new one if needed and moves the
 * focus. m_active and m_made hold the state of the run; they are set up anew by each DoModal,
 * before the window exists.
 */
#include "Platform/ui/dialogs/PropertySheet.h"

#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/controls/TabCtrl.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

// The sheet's frame in dialog units, as the system lays out its property sheets.
constexpr int kMargin = 7;
constexpr int kTabRow = 14;    // the row of tabs above the pages
constexpr int kTabBorder = 4;  // between the tab area's frame and the page
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kWizardLine = 8; // the etched line between a wizard's page and its buttons

// A hidden button is still created, just without WS_VISIBLE, so that SetWizardButtons can show it
// later.
SDialogItem Button(UINT id, int x, int y, const char* text, bool isDefault, bool hidden = false)
{
    SDialogItem item;
    item.kind = isDefault ? eDialogItemKind::DefButton : eDialogItemKind::Button;
    item.id = id;
    item.x = x;
    item.y = y;
    item.cx = kButtonWidth;
    item.cy = kButtonHeight;
    item.text = text;
    item.style = WS_CHILD | WS_TABSTOP | (hidden ? 0 : WS_VISIBLE);
    return item;
}

} // namespace

// ---- CPropertyPage ------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId, nullptr) {}

CPropertyPage::~CPropertyPage() = default;

CPropertySheet* CPropertyPage::GetSheet() const { return dynamic_cast<CPropertySheet*>(GetParent()); }

std::string CPropertyPage::Title() const
{
    const SDialogTemplate* own = FindDialogTemplate(AfxGetResourceHandle(), TemplateId());
    return own ? own->caption : std::string();
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return TRUE; }
// The empty bodies keep CDialog's own handling of OK and Cancel away from a page: the sheet alone
// ends the run.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

// Works on a copy, since the module's template is shared and const. UseTemplate has to come before
// Create, which is to build the window from the changed copy and not from the module's template.
// Fails when the module in use has no template of the page's number.
BOOL CPropertyPage::CreatePage(CPropertySheet* sheet, const RECT& rect)
{
    const SDialogTemplate* own = FindDialogTemplate(AfxGetResourceHandle(), TemplateId());
    if (!own)
        return FALSE;
    // Whatever style the template has, a page is an area of its sheet.
    SDialogTemplate page = *own;
    // WS_VISIBLE goes too: the page stays hidden until SetActivePage has called OnSetActive, so
    // that it can fill its controls before it is seen.
    page.style = (page.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | WS_VISIBLE)) | WS_CHILD;
    UseTemplate(page);
    if (!Create(TemplateId(), sheet))
        return FALSE;
    MoveWindow(rect, FALSE);
    return TRUE;
}

// ---- CPropertySheet -----------------------------------------------------------------------------

CPropertySheet::CPropertySheet(const char* caption, CWnd* parent, UINT selectPage)
    : CDialog(0, parent), m_caption(caption ? caption : ""), m_first(selectPage)
{
}

CPropertySheet::~CPropertySheet() = default;

// m_made gets its size from the page list when DoModal starts, so a page added during the run
// would have no entry there. The pointer is kept as it is, and the page must outlive the sheet's
// run.
void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page)
        m_pages.push_back(page);
}

// Takes any index: -1, the value of m_active while no page is shown, gives null, and GetActivePage
// relies on that.
CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// The -1 for an unknown or null page is an index SetActivePage refuses, so its overload for pages
// needs no check of its own.
int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    const auto found = std::find(m_pages.begin(), m_pages.end(), page);
    return found == m_pages.end() ? -1 : static_cast<int>(found - m_pages.begin());
}

// Computes the sheet's layout in dialog units around an area as wide as the widest page and as
// high as the highest. A page without a template is reported as a pageSize of -1 by -1, which
// DoModal tests before it uses the result.
SDialogTemplate CPropertySheet::MakeTemplate(SIZE* pageSize) const
{
    SDialogTemplate sheet = MakeDialogTemplate(0);
    sheet.caption = m_caption;
    sheet.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFONT;
    int width = 0, height = 0;
    for (CPropertyPage* page : m_pages) {
        const SDialogTemplate* own = FindDialogTemplate(AfxGetResourceHandle(), page->TemplateId());
        if (!own) {
            pageSize->cx = pageSize->cy = -1;
            return sheet;
        }
        // Both sizes are still zero at the first page, which therefore sets the font, and with it
        // the size of a dialog unit for the whole sheet.
        if (width == 0 && height == 0) {
            sheet.pointSize = own->pointSize;
            sheet.face = own->face;
        }
        width = std::max(width, own->cx);
        height = std::max(height, own->cy);
    }
    pageSize->cx = width;
    pageSize->cy = height;
    const bool hasHelp = (m_psh.dwFlags & PSH_HASHELP) != 0;
    if (IsWizard()) {
        sheet.cx = width;
        const int y = height + kWizardLine;
        sheet.cy = y + kButtonHeight + kMargin;
        // From the right: Help, Cancel, then Next (or Finish) with Back beside it.
        const int help = width - kMargin - kButtonWidth;
        // For a width of 250 with Help: Help at 250 - 7 - 50 = 193, Cancel at 193 - 50 - 4 = 139,
        // Next at 139 - 50 - 7 = 82 and Back at 32, touching Next. Without Help, Cancel takes the
        // place at 193 and the others follow it to the right.
        const int cancel = hasHelp ? help - kButtonWidth - kButtonGap : help;
        const int next = cancel - kButtonWidth - kMargin;
        sheet.items.push_back(Button(ID_WIZBACK, next - kButtonWidth, y, "< &Back", false));
        sheet.items.push_back(Button(ID_WIZNEXT, next, y, "&Next >", true));
        // Finish lies exactly on Next; SetWizardButtons shows one of the two and hides the other.
        sheet.items.push_back(Button(ID_WIZFINISH, next, y, "Finish", false, true));
        sheet.items.push_back(Button(IDCANCEL, cancel, y, "Cancel", false));
        if (hasHelp)
            sheet.items.push_back(Button(IDHELP, help, y, "Help", false));
    } else {
        SDialogItem tabs;
        tabs.kind = eDialogItemKind::Custom;
        tabs.id = kSheetTabControl;
        tabs.x = kMargin;
        tabs.y = kMargin;
        // For pages of 200 by 100 the tab control is 208 wide and 14 + 100 + 8 = 122 high. The
        // sheet is then 222 wide, its buttons start at 7 + 122 + 7 = 136, and its height is 136 +
        // 14 + 7 = 157.
        tabs.cx = width + 2 * kTabBorder;
        tabs.cy = kTabRow + height + 2 * kTabBorder;
        tabs.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        sheet.items.push_back(tabs);
        sheet.cx = tabs.cx + 2 * kMargin;
        const int y = tabs.y + tabs.cy + kMargin;
        sheet.cy = y + kButtonHeight + kMargin;
        int x = sheet.cx - kMargin - kButtonWidth;
        std::vector<SDialogItem> buttons;
        if (hasHelp) {
            buttons.push_back(Button(IDHELP, x, y, "Help", false));
            x -= kButtonWidth + kButtonGap;
        }
        buttons.push_back(Button(IDCANCEL, x, y, "Cancel", false));
        x -= kButtonWidth + kButtonGap;
        buttons.push_back(Button(IDOK, x, y, "OK", true));
        // The buttons were placed from the right edge inwards; inserting them in reverse lists
        // them from left to right: OK, Cancel, Help.
        sheet.items.insert(sheet.items.end(), buttons.rbegin(), buttons.rend());
    }
    return sheet;
}

// The state is reset before the dialog runs, because OnInitDialog already needs m_pageUnits,
// m_made and the bound tab control. Pages get new windows in each run, so m_made starts out false
// for all of them.
int CPropertySheet::DoModal()
{
    if (m_pages.empty())
        return -1;
    SIZE pageSize{};
    const SDialogTemplate sheet = MakeTemplate(&pageSize);
    if (pageSize.cx < 0)
        return -1;
    m_pageUnits = pageSize;
    m_made.assign(m_pages.size(), false);
    m_active = -1;
    if (!IsWizard()) {
        m_tabs = std::make_unique<CTabCtrl>();
        BindControl(kSheetTabControl, m_tabs.get());
    }
    UseTemplate(sheet);
    const int result = CDialog::DoModal();
    // With no active page, SetActivePage and GetActivePage find nothing left over from this run.
    // The tab control is destroyed once the dialog that used it has ended.
    m_active = -1;
    m_tabs.reset();
    return result;
}

RECT CPropertySheet::PageRect() const
{
    if (IsWizard()) {
        RECT r{0, 0, m_pageUnits.cx, m_pageUnits.cy};
        MapDialogRect(&r);
        return r;
    }
    RECT area{};
    GetItemRect(kSheetTabControl, &area);
    // One rectangle converts both distances, as horizontal and vertical dialog units differ in
    // pixels: right becomes the side border, bottom the one under the tabs.
    RECT border{0, 0, kTabBorder, kTabBorder};
    MapDialogRect(&border);
    // The height of the tab row is asked of the control, in pixels; kTabRow is just the room
    // reserved for it in the template.
    const int top = area.top + (m_tabs ? m_tabs->GetRowHeight() : 0) + border.bottom;
    RECT size{0, 0, m_pageUnits.cx, m_pageUnits.cy};
    MapDialogRect(&size);
    return RECT{area.left + border.right, top, area.left + border.right + size.right, top + size.bottom};
}

BOOL CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_tabs) {
        for (std::size_t i = 0; i < m_pages.size(); ++i)
            m_tabs->InsertItem(static_cast<int>(i), m_pages[i]->Title().c_str());
    }
    // Has to come before the first page is shown, so that the page's OnSetActive can choose other
    // buttons and keep them.
    if (IsWizard())
        SetWizardButtons(PSWIZB_NEXT);
    // A start index past the last page falls back to the first page.
    const int first = m_first < m_pages.size() ? static_cast<int>(m_first) : 0;
    // SetActivePage has already placed the focus, and FALSE tells the dialog to leave it there;
    // TRUE lets the dialog choose when no page could be shown.
    if (!SetActivePage(first))
        return TRUE;
    return FALSE;
}

// The switch runs in a fixed order: the old page may refuse, then it is hidden, the new one is
// made if this is its first showing, and it is told before it appears. Choosing the page already
// shown succeeds at once, without asking it to let go.
BOOL CPropertySheet::SetActivePage(int index)
{
    CPropertyPage* next = GetPage(index);
    if (!next)
        return FALSE;
    // Without a window there is nothing to switch yet; the index is remembered for OnInitDialog,
    // which checks it against the page count.
    if (!GetSafeHwnd()) {
        m_first = static_cast<UINT>(index);
        return TRUE;
    }
    if (index == m_active)
        return TRUE;
    if (CPropertyPage* current = GetActivePage()) {
        if (!current->OnKillActive())
            return FALSE;
        current->ShowWindow(SW_HIDE);
    }
    if (!m_made[static_cast<std::size_t>(index)]) {
        if (!next->CreatePage(this, PageRect()))
            return FALSE;
        m_made[static_cast<std::size_t>(index)] = true;
    }
    // Set before OnSetActive is called, so that a page asking the sheet for the active page or
    // index from there finds itself.
    m_active = index;
    if (m_tabs)
        m_tabs->SetCurSel(index);
    next->OnSetActive();
    next->ShowWindow(SW_SHOW);
    // The focus goes to the page's first control that takes it, as a dialog gives it; on a page
    // without one, to the button Enter would press, so that no hidden page keeps it.
    bool focused = false;
    if (const SDialogTemplate* own = next->Template())
        for (const SDialogItem& item : own->items) {
            CWnd* control = next->GetDlgItem(item.id);
            if (control && (item.style & WS_TABSTOP) && control->IsWindowEnabled() &&
                (control->GetStyle() & WS_VISIBLE)) {
                control->SetFocus();
                focused = true;
                break;
            }
        }
    // The order counts: the visibility test passes over Next while Finish covers it, so Finish is
    // tried second. A tabbed sheet has neither button and comes to OK.
    if (!focused)
        for (UINT id : {ID_WIZNEXT, ID_WIZFINISH, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
            if (CWnd* button = GetDlgItem(id); button && button->IsWindowEnabled() && (button->GetStyle() & WS_VISIBLE)) {
                button->SetFocus();
                break;
            }
    return TRUE;
}

// Passing PSWIZB_BACK | PSWIZB_FINISH shows Finish enabled in Next's place; PSWIZB_DISABLEDFINISH
// alone shows it greyed and disables Back as well. Each call sets all three buttons, so a flag
// left out switches its button off.
void CPropertySheet::SetWizardButtons(DWORD flags)
{
    if (CWnd* back = GetDlgItem(ID_WIZBACK))
        back->EnableWindow((flags & PSWIZB_BACK) != 0);
    CWnd* next = GetDlgItem(ID_WIZNEXT);
    CWnd* finish = GetDlgItem(ID_WIZFINISH);
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    // The focus stays on the button in Next's place rather than moving on to Cancel.
    CWnd* focus = CWnd::GetFocus();
    // Must be read before the buttons change, since hiding or disabling the focused one can move
    // the focus away.
    const bool hadFocus = focus && (focus == next || focus == finish);
    if (next) {
        next->ShowWindow(finishing ? SW_HIDE : SW_SHOW);
        // Hidden behind Finish, Next stays the enabled default button: Enter reaches it, and it
        // presses Finish.
        next->EnableWindow(finishing || (flags & PSWIZB_NEXT) != 0);
    }
    if (finish) {
        finish->ShowWindow(finishing ? SW_SHOW : SW_HIDE);
        finish->EnableWindow((flags & PSWIZB_FINISH) != 0);
    }
    CWnd* shown = finishing ? finish : next;
    if (hadFocus && shown && shown->IsWindowEnabled())
        shown->SetFocus();
}

// Sends the message a real click would send, so the button's handling stays in OnCommand.
// SendMessage returns after that handling, by which time the page may have changed or the sheet
// may be ending.
void CPropertySheet::PressButton(int button)
{
    UINT id = 0;
    switch (button) {
    case PSBTN_BACK: id = ID_WIZBACK; break;
    case PSBTN_NEXT: id = ID_WIZNEXT; break;
    case PSBTN_FINISH: id = ID_WIZFINISH; break;
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    case PSBTN_HELP: id = IDHELP; break;
    default: return;
    }
    CWnd* control = GetDlgItem(id);
    if (!control || !control->IsWindowEnabled() || !(control->GetStyle() & WS_VISIBLE))
        return;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control->GetSafeHwnd()));
}

// Turns a wizard page's answer into a page index. On page 1 an answer of 0 with step 1 leads to
// page 2, while a template id leads to the page made from that template wherever it stands. An
// unknown id gives -1, and a step beyond either end gives an index without a page; SetActivePage
// refuses both and the current page stays.
void CPropertySheet::GoTo(LRESULT answer, int step)
{
    if (answer == -1)
        return;
    int target = m_active + step;
    if (answer != 0) {
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i)
            if (m_pages[static_cast<std::size_t>(i)]->TemplateId() == static_cast<UINT>(answer))
                target = i;
    }
    SetActivePage(target);
}

void CPropertySheet::EndSheet(int result)
{
    EndDialog(result);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CDialog::OnCommand(wParam, lParam);
    CPropertyPage* page = GetActivePage();
    switch (LOWORD(wParam)) {
    case ID_WIZBACK:
        if (page)
            GoTo(page->OnWizardBack(), -1);
        return TRUE;
    case ID_WIZNEXT: {
        // Enter presses the default button, which is Next even while Finish stands in its place.
        CWnd* next = GetDlgItem(ID_WIZNEXT);
        if (next && !(next->GetStyle() & WS_VISIBLE)) {
            // PressButton checks that Finish is enabled, so Enter does nothing while Finish is
            // shown greyed.
            PressButton(PSBTN_FINISH);
            return TRUE;
        }
        if (page)
            GoTo(page->OnWizardNext(), 1);
        return TRUE;
    }
    case ID_WIZFINISH:
        // Finish asks the active page alone and calls neither OnKillActive nor OnOK, so a wizard's
        // pages must hand over their values in OnWizardNext or OnWizardFinish.
        if (!page || page->OnWizardFinish())
            EndSheet(ID_WIZFINISH);
        return TRUE;
    case IDHELP:
        OnHelp();
        return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (m_tabs && header && header->code == TCN_SELCHANGE && wParam == kSheetTabControl) {
        const int chosen = m_tabs->GetCurSel();
        // The control has already moved its selection when this notice arrives. If the active page
        // refuses to be left, the selection is put back so that tab and page agree.
        if (!SetActivePage(chosen))
            m_tabs->SetCurSel(m_active);
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CPropertySheet::OnOK()
{
    if (CPropertyPage* page = GetActivePage(); page && !page->OnKillActive())
        return;
    // Pages that were not shown in this run have no window to read values from and are passed
    // over. A refusal by the active page comes first, before any page has stored something.
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_made[i])
            m_pages[i]->OnOK();
    EndSheet(IDOK);
}

void CPropertySheet::OnCancel()
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_made[i])
            m_pages[i]->OnCancel();
    EndSheet(IDCANCEL);
}

// A wizard's page and buttons are parted by an etched line.
void CPropertySheet::OnPaint()
{
    CPaintDC dc(this);
    if (!IsWizard())
        return;
    // The line lies in the middle of the gap: below a page area 100 units high it is at 104, and
    // the buttons start at 108. A dark pixel row above a light one gives the etched look.
    RECT line{0, m_pageUnits.cy + kWizardLine / 2, 0, 0};
    MapDialogRect(&line);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(RECT{0, line.top - 1, client.right, line.top}, GetSysColor(COLOR_BTNSHADOW));
    dc.FillSolidRect(RECT{0, line.top, client.right, line.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
}
