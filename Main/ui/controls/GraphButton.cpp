/*
 * Mouse messages move a button through its state numbers, and painting turns the state into one of
 * the loaded pictures. CGraphButton keeps m_state for the look beside m_checked for the toggle,
 * and its DrawItem corrects the look from the system's pressed and disabled flags. Windows are
 * made from the layout fields, so LoadImages has to run before creation if the picture is to give
 * the window its size. The text button paints by its own rules and handles radio groups through
 * messages, while the linked button copies its look to a partner.
 */
#include "Main/ui/controls/GraphButton.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/drawing/Dc.h"

#include <cstdio>
#include <cstring>

namespace {

// Kept as a plain pointer and not owned: it has to be set to null before the tooltip goes away,
// since creating a button or changing a tip goes through it.
CToolTipCtrl* g_toolTip = nullptr;
HLANGMODULE g_tipModule = nullptr;

std::unique_ptr<CRasterImage> LoadSkinPicture(const char* folder, const char* pictureName, const char* suffix)
{
    std::string path = std::string(folder ? folder : "");
    // An empty folder gets no slash, so the path stays relative: "" with "ok" and "_down.UI" gives
    // "ok_down.UI", not a path from the root.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += pictureName;
    path += suffix;
    return LoadBmpImage(path.c_str(), 24);
}

// The right and bottom edges are outside: a client area 20 wide takes x from 0 to 19. A captured
// mouse can report points beyond it, negative ones included.
bool InsideClient(const CWnd& wnd, POINT point)
{
    RECT r;
    wnd.GetClientRect(&r);
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

} // namespace

void SetSkinToolTip(CToolTipCtrl* toolTip, HLANGMODULE module)
{
    g_toolTip = toolTip;
    g_tipModule = module;
}

CToolTipCtrl* GetSkinToolTip() { return g_toolTip; }

void UpdateSkinToolTipText(CWnd* window, const char* text)
{
    if (g_toolTip && window && IsWindow(window->GetSafeHwnd()))
        g_toolTip->UpdateTipText(text, window);
}

// ---- CGraphButton

CGraphButton::CGraphButton(int id) { controlId = id; }

// The window is destroyed while the object is still a CGraphButton, so that OnDestroy can stop the
// timer. In the base destructor this class's overrides would no longer be reached.
CGraphButton::~CGraphButton()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

int CGraphButton::CreateFromLayout(CWnd* parent)
{
    RECT r{x, y, x + width, y + height};
    const BOOL created = CButton::Create(name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, parent,
                                         static_cast<UINT>(controlId));
    if (!created)
        return 0;
    window = GetSafeHwnd();
    // The window is created enabled and visible, so the layout's flags are applied afterwards.
    // m_state needs no change here: the first paint sees ODS_DISABLED and picks the disabled look.
    if (!enabled)
        EnableWindow(FALSE);
    if (!visible)
        ShowWindow(SW_HIDE);
    // A tip is added only when the shared tooltip was set before this call. Without a language
    // module the id itself is the text, so id 57 shows "57".
    if (g_toolTip && m_tipTextId > 0) {
        char text[256] = "";
        if (g_tipModule)
            LoadString(g_tipModule, static_cast<UINT>(m_tipTextId), text, sizeof text);
        else
            std::snprintf(text, sizeof text, "%d", m_tipTextId);
        m_tipText = text;
        g_toolTip->AddTool(this, text);
    }
    return 1;
}

// The position goes into the layout's 16-bit fields, so both coordinates must lie between 0 and
// 65535.
int CGraphButton::CreateAt(CWnd* parent, int px, int py)
{
    x = static_cast<std::uint16_t>(px);
    y = static_cast<std::uint16_t>(py);
    return Create(parent);
}

void CGraphButton::LoadImages(const char* folder, const char* pictureName)
{
    static const char* const kSuffixes[4] = {"_normal.UI", "_highlight.UI", "_down.UI", "_disable.UI"};
    // Pictures for the checked states are not loaded here; StatePicture finds substitutes for
    // them.
    for (int i = 0; i < 4; ++i)
        pictures[i] = LoadSkinPicture(folder, pictureName, kSuffixes[i]);
    std::snprintf(name, sizeof name, "%s", pictureName ? pictureName : "");
    // Without a normal picture the size already in the element stays.
    if (pictures[0]) {
        width = static_cast<std::uint16_t>(pictures[0]->width);
        height = static_cast<std::uint16_t>(pictures[0]->height);
    }
}

// UpdateWindow paints before it returns, so the new look does not wait behind other queued
// messages.
void CGraphButton::RedrawNow()
{
    if (!GetSafeHwnd())
        return;
    Invalidate(FALSE);
    UpdateWindow();
}

// Rewriting m_state drops a hover or disabled look. The next paint restores the disabled one from
// the item's flags.
void CGraphButton::SetCheck(int check)
{
    m_checked = check ? 1 : 0;
    m_state = m_checked ? eButtonChecked : eButtonNormal;
    RedrawNow();
    // In a text button this message reaches its own WindowProc, which unchecks the other radio
    // buttons of the group.
    if (GetSafeHwnd())
        SendMessage(BM_SETCHECK, static_cast<WPARAM>(m_checked), 0);
}

void CGraphButton::Enable(int enable, int redraw)
{
    enabled = enable;
    if (GetSafeHwnd())
        EnableWindow(enable ? TRUE : FALSE);
    m_state = enable ? eButtonNormal : eButtonDisabled;
    if (redraw)
        RedrawNow();
}

void CGraphButton::Show(int show)
{
    visible = show;
    if (GetSafeHwnd())
        ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// A state outside 0 to 7 counts as normal. With pictures 0 to 3 loaded, state 5 (checked hover)
// falls back to picture 2, so a checked button looks pressed; a missing disabled picture falls
// back to picture 0.
CRasterImage* CGraphButton::StatePicture() const
{
    const int s = (m_state >= 0 && m_state < 8) ? m_state : 0;
    if (pictures[s])
        return pictures[s].get();
    return s >= eButtonChecked ? pictures[eButtonDown].get() : pictures[eButtonNormal].get();
}

void CGraphButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item) {
        const bool pressed = item->itemState & ODS_SELECTED;
        const bool disabled = item->itemState & ODS_DISABLED;
        // The flags replace m_state only where they contradict it, so checked hover survives a
        // repaint. A checked button (4) painted as disabled becomes 7, and returns to 4 when it is
        // painted enabled again.
        if (m_checked) {
            if (pressed)
                m_state = eButtonCheckedDown;
            else if (disabled)
                m_state = eButtonCheckedDisabled;
            else if (m_state == eButtonCheckedDown || (m_state == eButtonCheckedDisabled && enabled))
                m_state = eButtonChecked;
        } else if (pressed) {
            m_state = eButtonDown;
        } else if (disabled) {
            m_state = eButtonDisabled;
        } else if (m_state == eButtonDisabled && enabled) {
            // Greyed only while its window was disabled (the main window during a slideshow): its
            // own look comes back with the window.
            m_state = eButtonNormal;
        }
    }
    CRasterImage* picture = StatePicture();
    if (!picture || !item)
        return;
    DrawPicture(item->hDC, picture, 0, 0);
    // The panel paints the group's picture under the button: keep the button's face in it.
    if (owningGroup && owningGroup->background && FaceStaysInGroupPicture())
        PasteImage(owningGroup->background.get(), x - owningGroup->x, y - owningGroup->y, picture, nullptr);
}

bool CGraphButton::FaceStaysInGroupPicture() const
{
    // The face is pasted at the button's place in the file. A button that follows the panel's size,
    // a group drawn from its far edge or a face past the point where the group's picture stretches
    // would leave a second face where the picture is drawn, beside the button itself.
    if ((anchorFlags & (kAnchorRight | kAnchorBottom | kAnchorCentreX | kAnchorCentreY)) ||
        (owningGroup->anchorFlags & (kAnchorRight | kAnchorBottom)))
        return false;
    // A negative split point means the group's picture has no stretching part, so the face can
    // stay.
    if (owningGroup->splitPoint < 0)
        return true;
    // A non-zero stretchAxis measures across, zero measures down. With the group at x 100 and a
    // button at x 130, 24 wide, the face ends at 54: a split point of 60 keeps it, 50 does not.
    const int faceEnd = owningGroup->stretchAxis != 0 ? x - owningGroup->x + width : y - owningGroup->y + height;
    return faceEnd <= owningGroup->splitPoint;
}

LRESULT CGraphButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        return 0; // the buttons answer the mouse only
    default: return CButton::WindowProc(message, wParam, lParam);
    }
}

void CGraphButton::OnMouseMove(UINT flags, POINT point)
{
    const int hover = m_checked ? eButtonCheckedHover : eButtonHover;
    // A button already showing hover is not redrawn for each move. A pressed one keeps its pressed
    // look, as only the other states change to hover.
    if (m_state != hover) {
        if (!m_checked) {
            if (m_state != eButtonDown)
                m_state = eButtonHover;
        } else if (m_state != eButtonCheckedDown) {
            m_state = eButtonCheckedHover;
        }
        RedrawNow();
        // Windows reports the mouse leaving only on request; without this the hover look would
        // stay.
        TrackMouseLeave(this);
    }
    CButton::OnMouseMove(flags, point);
}

void CGraphButton::OnMouseLeave()
{
    // Leaving also ends a pressed look, and with it the auto-repeat: the next timer tick finds
    // another state and starts no new timer.
    m_state = m_checked ? eButtonChecked : eButtonNormal;
    RedrawNow();
}

void CGraphButton::OnLButtonDown(UINT flags, POINT point)
{
    if (m_autoRepeat) {
        if (m_repeatTimer)
            KillTimer(m_repeatTimer);
        m_repeatTimer = SetTimer(kRepeatTimerId, kRepeatFirstDelayMs);
    }
    // Set for a checked button too; painting it with ODS_SELECTED turns state 2 into 6.
    m_state = eButtonDown;
    CButton::OnLButtonDown(flags, point);
}

void CGraphButton::OnLButtonUp(UINT flags, POINT point)
{
    // The state leaves eButtonDown before the base class releases the mouse, so OnCaptureChanged
    // does not take this for a lost capture, and a repeat tick still to come issues no command.
    m_state = eButtonNormal;
    // Posted, so the parent's answer does not run inside this handler. It carries the window that
    // had the focus before the button, or null when none was noted.
    if (CWnd* parent = GetParent())
        parent->PostMessage(UM_BUTTON_RELEASED, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                            reinterpret_cast<LPARAM>(m_previousFocus));
    CButton::OnLButtonUp(flags, point);
}

// The second press of a quick pair arrives here instead of in OnLButtonDown. An auto-repeat button
// makes a command of it, so that fast clicking loses no step; other buttons drop it.
void CGraphButton::OnLButtonDblClk(UINT, POINT)
{
    if (m_autoRepeat)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), 0),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CGraphButton::OnCaptureChanged(CWnd* next)
{
    CButton::OnCaptureChanged(next);
    // The mouse was taken while the button was held (a box opened by its command): the release
    // goes elsewhere, so the button comes up now and stops repeating.
    if (next != this && (m_state == eButtonDown || m_state == eButtonCheckedDown)) {
        if (m_repeatTimer)
            KillTimer(m_repeatTimer);
        m_repeatTimer = 0;
        m_state = m_checked ? eButtonChecked : eButtonNormal;
        RedrawNow();
    }
}

// Each tick ends its timer and starts a shorter one only while the button is still pressed. Held
// for a second, the button posts commands at about 800, 900 and 1000 ms.
void CGraphButton::OnTimer(UINT_PTR)
{
    if (m_repeatTimer)
        KillTimer(m_repeatTimer);
    m_repeatTimer = 0;
    if (m_state == eButtonDown) {
        m_repeatTimer = SetTimer(kRepeatTimerId, kRepeatIntervalMs);
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(GetDlgCtrlID()), 0),
                                reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CGraphButton::OnSetFocus(CWnd* old)
{
    // With no previous window, the one noted earlier stays.
    if (old)
        m_previousFocus = old->GetSafeHwnd();
    CButton::OnSetFocus(old);
}

void CGraphButton::OnDestroy()
{
    if (m_repeatTimer)
        KillTimer(m_repeatTimer);
    m_repeatTimer = 0;
    window = nullptr;
}

// ---- CGraphTextButton

CGraphTextButton::CGraphTextButton(int id)
    : CGraphButton(id), faceColor(GetSysColor(COLOR_BTNFACE)), textColor(GetSysColor(COLOR_BTNTEXT))
{
}

BOOL CGraphTextButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The radio type is 9 and owner-draw is 11, which contains the same bits. The second test
    // tells them apart: 9 & 3 is 1, 11 & 3 is 3.
    m_radio = (style & 9) == 9 && (style & 3) != 3;
    controlId = static_cast<int>(id);
    x = static_cast<std::uint16_t>(rect.left);
    y = static_cast<std::uint16_t>(rect.top);
    width = static_cast<std::uint16_t>(rect.right - rect.left);
    height = static_cast<std::uint16_t>(rect.bottom - rect.top);
    // The radio type is replaced by owner-draw, so the system no longer switches the group;
    // WindowProc does that by m_radio.
    if (!CButton::Create(text, (style & ~BS_TYPEMASK) | BS_OWNERDRAW, rect, parent, id))
        return FALSE;
    window = GetSafeHwnd();
    return TRUE;
}

void CGraphTextButton::LoadImages(const char* folder, const char* pictureName, int tint)
{
    CGraphButton::LoadImages(folder, pictureName);
    // The face colour must be set before loading, since a later change does not recolour the
    // pictures. The swap exchanges the red and blue bytes: 0x112233 becomes 0x332211.
    if (pictureName && tint)
        for (int i : {1, 2, 0})
            if (pictures[i])
                ReplaceCornerColor(pictures[i].get(), SwapRedBlue(faceColor));
}

LRESULT CGraphTextButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == BM_SETCHECK) {
        if (!m_radio)
            return 0;
        m_checked = wParam != 0;
        if (m_checked) {
            CWnd* parent = GetParent();
            // The group search is circular: it ends on coming back to this button, or on null.
            for (CWnd* other = GetNextDlgGroupItem(parent, this); other && other != this;
                 other = GetNextDlgGroupItem(parent, other))
                other->PostMessage(UM_RADIO_UNCHECK);
        }
        Invalidate(FALSE);
        return 0;
    }
    if (message == UM_RADIO_UNCHECK) {
        if (m_radio && m_checked) {
            m_checked = 0;
            m_state = eButtonNormal;
            Invalidate(FALSE);
        }
        return 0;
    }
    return CGraphButton::WindowProc(message, wParam, lParam);
}

void CGraphTextButton::OnLButtonUp(UINT flags, POINT point)
{
    // A radio button is checked only if released inside while still pressed. The base handler then
    // resets m_state to normal, but DrawItem goes by m_checked, so the checked look stays.
    if (m_radio && InsideClient(*this, point) && m_state == eButtonDown)
        SetCheck(1);
    CGraphButton::OnLButtonUp(flags, point);
}

void CGraphTextButton::DrawPlainFace(CDC* dc, const RECT& r)
{
    static const COLORREF kBevel[3] = {RGB(200, 215, 225), RGB(156, 173, 190), RGB(237, 241, 246)};
    // Three frames one inside the other, each a pixel further in; the gradient fills what they
    // leave.
    for (int i = 0; i < 3; ++i) {
        const int w = r.right - r.left - 2 * i, h = r.bottom - r.top - 2 * i;
        DrawHLine(dc, r.left + i, r.top + i, w - 1, kBevel[i]);
        DrawHLine(dc, r.left + i, r.bottom - 1 - i, w - 1, kBevel[i]);
        DrawVLine(dc, r.left + i, r.top + i, h - 1, kBevel[i]);
        DrawVLine(dc, r.right - 1 - i, r.top + i, h, kBevel[i]);
    }
    // The frames take 3 pixels at top and bottom: a height of 24 leaves 18 lines, a height of 7
    // leaves one and gets no gradient.
    const int inside = r.bottom - r.top - 6;
    if (inside >= 2)
        DrawGradientLines(dc, r.left + 3, r.top + 3, r.right - r.left - 6, inside, RGB(208, 219, 228), RGB(134, 153, 174));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(textColor);
    RECT caption = r;
    caption.left += 5;
    const std::string text = GetWindowText();
    dc->DrawText(text.c_str(), -1, &caption, DT_WORD_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
}

void CGraphTextButton::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item)
        return;
    CDC* dc = item->hDC;
    const RECT r = item->rcItem;
    if (drawCaption && !pictures[0]) {
        DrawPlainFace(dc, r);
        return;
    }
    dc->FillSolidRect(r, faceColor);
    RECT caption = r;
    if (pictures[0]) {
        // A held radio button shows the hover picture, because it becomes checked only on release;
        // other buttons show the pressed one. A missing picture falls back to the normal one.
        CRasterImage* picture = nullptr;
        if (m_checked)
            picture = pictures[2].get();
        else if (item->itemState & ODS_SELECTED)
            picture = m_radio ? pictures[1].get() : pictures[2].get();
        else if (m_state == eButtonHover)
            picture = pictures[1].get();
        if (!picture)
            picture = pictures[0].get();
        DrawPicture(dc, picture, r.left, r.top);
        caption.left += picture->width + 2;
    }
    // Each picture moves the caption by its width plus 2: pictures 16 and 12 wide move it by 18
    // and 14, 32 in all.
    if (extraPicture) {
        DrawPicture(dc, extraPicture.get(), caption.left, r.top + (r.bottom - r.top - extraPicture->height) / 2);
        caption.left += extraPicture->width + 2;
    }
    if ((item->itemState & ODS_FOCUS) && pictures[0]) {
        if (!drawCaption)
            return;
        dc->DrawFocusRect(caption);
    }
    if (drawCaption) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(textColor);
        const std::string text = GetWindowText();
        dc->DrawText(text.c_str(), -1, &caption, DT_WORD_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    }
}

// ---- CGraphLinkedButton

void CGraphLinkedButton::OnLButtonDown(UINT flags, POINT point)
{
    // The partner only changes its look: it gets no click, command or timer of its own. The
    // pointer is not owned, so the partner must outlive its use here.
    if (link && partner) {
        partner->SetState(eButtonDown);
        partner->Invalidate(FALSE);
    }
    CGraphButton::OnLButtonDown(flags, point);
}

void CGraphLinkedButton::OnLButtonUp(UINT flags, POINT point)
{
    // Only a partner still pressed is released; one disabled or checked in the meantime keeps its
    // state.
    if (link && partner && partner->State() == eButtonDown) {
        partner->SetState(eButtonNormal);
        partner->Invalidate(FALSE);
    }
    CGraphButton::OnLButtonUp(flags, point);
}

void CGraphLinkedButton::OnMouseMove(UINT flags, POINT point)
{
    CGraphButton::OnMouseMove(flags, point);
    // Hover is copied whether or not link is set, and only onto a partner in the normal state.
    // OnMouseLeave takes back just that hover look.
    if (partner && partner->State() == eButtonNormal) {
        partner->SetState(eButtonHover);
        partner->Invalidate(FALSE);
    }
}

void CGraphLinkedButton::OnMouseLeave()
{
    if (partner && partner->State() == eButtonHover) {
        partner->SetState(eButtonNormal);
        partner->Invalidate(FALSE);
    }
    CGraphButton::OnMouseLeave();
}
