/*
 * Keeps a picture and a number for each item added through InsertItem, and paints the closed face
 * and the list rows. Each record's address is stored in the window's item data, which makes the
 * combo its owner: DeleteItem and ResetContent free the records before removing the items.
 * WindowProc settles at creation whether the combo is owner-drawn; a plain one leaves painting and
 * mouse handling to the base class. Otherwise mouse messages set m_state, which picks the button
 * picture.
 */
#include "Main/ui/controls/GraphCombo.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/windows/WindowDc.h"

#include <string>

// Allocated by InsertItem and reached only through the item data, so an item removed by any other
// route than DeleteItem or ResetContent would leak it.
struct CGraphCombo::Record
{
    std::unique_ptr<CImageBase> picture;
    int value = 0;
};

namespace {

// Items are field names, printers and fonts: an "&" in them is no mnemonic.
constexpr UINT kFaceTextFormat = DT_WORD_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// The system's edge and scroll bar widths.
constexpr int kEdgeWidth = 2;
constexpr int kScrollBarWidth = 17;

} // namespace

CGraphCombo::CGraphCombo() = default;

CGraphCombo::~CGraphCombo()
{
    if (GetSafeHwnd())
        DestroyWindow(); // frees the records on its way
    else
        ResetContent();
}

void CGraphCombo::LoadImages(const char* folder, const char* name)
{
    static const char* const kSuffixes[3] = {"_normal.UI", "_highlight.UI", "_down.UI"};
    std::string base = folder ? folder : "";
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += name ? name : "";
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = LoadBmpImage((base + kSuffixes[i]).c_str(), 24);
        // The corners take the background colour of this moment, so backColor has to be set before
        // the pictures are loaded.
        if (m_buttons[i])
            ReplaceCornerColor(m_buttons[i].get(), SwapRedBlue(backColor));
    }
    m_buttonWidth = m_buttons[0] ? m_buttons[0]->width : 0;
    m_buttonHeight = m_buttons[0] ? m_buttons[0]->height : 0;
}

// Null for an index out of range, including the -1 that stands for no selection, so callers can
// pass a selection index unchecked.
CGraphCombo::Record* CGraphCombo::RecordOf(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return reinterpret_cast<Record*>(GetItemData(index));
}

CImageBase* CGraphCombo::ItemPicture(int index) const
{
    Record* record = RecordOf(index);
    return record ? record->picture.get() : nullptr;
}

int CGraphCombo::AddItem(std::unique_ptr<CImageBase> picture, const char* text)
{
    return InsertItem(std::move(picture), text, -1);
}

int CGraphCombo::InsertItem(std::unique_ptr<CImageBase> picture, const char* text, int index)
{
    // Index -1 appends. The record is made only after the insertion succeeds; on failure the
    // picture is freed with the parameter.
    const int at = InsertString(index, text);
    if (at < 0)
        return CB_ERR;
    auto record = std::make_unique<Record>();
    record->picture = std::move(picture);
    // release() hands the record to the item; from here no smart pointer frees it.
    SetItemData(at, reinterpret_cast<std::uintptr_t>(record.release()));
    return at;
}

int CGraphCombo::SetItemValue(int index, int value)
{
    Record* record = RecordOf(index);
    if (!record)
        return -1;
    record->value = value;
    return index;
}

// Also -1 when there is no record, so a stored value of -1 cannot be told from a missing item.
int CGraphCombo::GetItemValue(int index) const
{
    const Record* record = RecordOf(index);
    return record ? record->value : -1;
}

int CGraphCombo::DeleteItem(int index)
{
    // Fetched before the string is deleted, since afterwards the same index names the next item.
    Record* record = RecordOf(index);
    if (!record)
        return 0;
    delete record;
    DeleteString(index);
    return 1;
}

void CGraphCombo::ResetContent()
{
    // The records go first, as their addresses are lost with the items. A second call finds an
    // empty list and frees nothing twice.
    for (int i = 0; i < GetCount(); ++i)
        delete RecordOf(i);
    CComboBox::ResetContent();
}

LRESULT CGraphCombo::SetFont(const LOGFONT* logFont)
{
    if (!logFont)
        return 0;
    // The message below reaches only the edit; the list rows and a drop-down list's face take
    // m_font when they are drawn.
    auto font = std::make_unique<CFont>();
    font->CreateFontIndirect(logFont);
    COMBOBOXINFO info;
    GetComboBoxInfo(GetSafeHwnd(), &info);
    // The edit keeps a pointer to the font: the old one goes only after the new one is in place.
    const LRESULT answer = ::SendMessage(info.hwndItem, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), 1);
    m_font = std::move(font);
    return answer;
}

void CGraphCombo::FitDropWidth(const char* text)
{
    CMemoryDC scratch(1, 1);
    if (CFont* font = GetFont())
        scratch.SelectObject(font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Adding 26, half of 52, rounds to the nearest pixel: letters 395 wide in all give 421 / 52,
    // an average of 8.
    const int average = static_cast<int>((scratch.GetTextExtent(kLetters, 52).cx + 26) / 52);
    // A text 100 wide with an average letter of 8 gives 100 + 8 + 4 + 17 = 129.
    const int width = static_cast<int>(scratch.GetTextExtent(text ? text : "", -1).cx) + average + 2 * kEdgeWidth +
                      kScrollBarWidth;
    SendMessage(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// ---- Look

void CGraphCombo::SetState(int state)
{
    // Mouse moves call this often; an unchanged state draws nothing.
    if (m_state == state)
        return;
    m_state = state;
    DrawFaceNow();
}

void CGraphCombo::DrawFaceNow()
{
    if (!GetSafeHwnd() || m_plain)
        return;
    CClientDC dc(this);
    DrawFace(&dc);
}

void CGraphCombo::DrawFace(CDC* dc)
{
    RECT r;
    GetClientRect(&r);
    // The button picture gets 2 pixels on either side: in a client area 100 wide a picture of 16
    // makes the button start at 80 and the picture at 82.
    const RECT b{r.right - m_buttonWidth - 4, r.top + 1, r.right, r.bottom - 1};
    // Only a drop-down list has its text painted here; the other combo types show theirs in an
    // edit window.
    if ((GetStyle() & 3) == CBS_DROPDOWNLIST) {
        dc->FillSolidRect(r, backColor);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(textColor);
        CFont* old = m_font ? dc->SelectObject(m_font.get()) : nullptr;
        RECT text{r.left + 2, r.top + 1, b.left - 1, r.bottom - 1};
        const std::string shown = GetText();
        dc->DrawText(shown.c_str(), -1, &text, kFaceTextFormat);
        // The old font goes back so that m_font is not left selected in the device context, where
        // it could not be deleted when SetFont replaces it.
        if (m_font)
            dc->SelectObject(old);
    }
    CBrush frame(frameColor);
    dc->FrameRect(r, &frame);
    dc->FrameRect(b, &frame);
    CRasterImage* picture = m_buttons[m_state >= 0 && m_state < 3 ? m_state : 0].get();
    if (picture)
        DrawPicture(dc, picture, b.left + 2, b.top + (b.bottom - b.top - picture->height) / 2);
}

void CGraphCombo::DrawItem(DRAWITEMSTRUCT* item)
{
    if (m_plain) {
        CComboBox::DrawItem(item);
        return;
    }
    CDC* dc = item->hDC;
    // An item id of -1 comes when there is no item to draw; cast to int it is negative, and the
    // face is drawn instead.
    if ((item->itemState & ODS_COMBOBOXEDIT) || static_cast<int>(item->itemID) < 0) {
        DrawFace(dc);
        return;
    }
    const int index = static_cast<int>(item->itemID);
    CImageBase* picture = ItemPicture(index);
    RECT text = item->rcItem;
    text.left += (picture ? picture->width : 0) + 2;
    COLORREF ink = textColor;
    if (item->itemState & ODS_SELECTED) {
        dc->FillSolidRect(item->rcItem, GetSysColor(COLOR_HIGHLIGHT));
        dc->DrawFocusRect(text);
        // Inverts the text colour: black 0x000000 becomes white 0xFFFFFF. The mask clears the top
        // byte, which is not part of the colour.
        ink = ~textColor & 0xFFFFFF;
    } else {
        dc->FillSolidRect(item->rcItem, backColor);
    }
    if (picture)
        DrawPicture(dc, picture, item->rcItem.left, item->rcItem.top);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(ink);
    CFont* old = m_font ? dc->SelectObject(m_font.get()) : nullptr;
    const std::string label = GetLBText(index);
    dc->DrawText(label.c_str(), -1, &text, kFaceTextFormat);
    if (m_font)
        dc->SelectObject(old);
}

void CGraphCombo::MeasureItem(MEASUREITEMSTRUCT* item)
{
    // Id -1 is the closed face, whose height WM_CREATE sets from the font; itemHeight applies to
    // the list rows.
    if (m_plain || item->itemID == static_cast<UINT>(-1))
        return;
    item->itemWidth = 80;
    item->itemHeight = static_cast<UINT>(itemHeight);
}

void CGraphCombo::OnCtlColor(CDC* dc, CWnd* part, UINT kind)
{
    if (m_plain) {
        CComboBox::OnCtlColor(dc, part, kind);
        return;
    }
    dc->SetTextColor(textColor);
    dc->SetBkColor(backColor);
}

LRESULT CGraphCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // The style decides before the combo measures its items.
        m_plain = (GetStyle() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ? 0 : 1;
        const LRESULT result = CComboBox::WindowProc(message, wParam, lParam);
        if (result == -1)
            return result;
        CMemoryDC scratch(1, 1);
        if (CFont* font = GetFont())
            scratch.SelectObject(font);
        // Here -1 selects the face rather than a row; "Ag" has both a tall letter and a descender.
        SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scratch.GetTextExtent("Ag", 2).cy);
        return result;
    }
    case WM_DESTROY:
        // Must come before the base class handles the message, while the item data can still be
        // read.
        ResetContent();
        return CComboBox::WindowProc(message, wParam, lParam);
    default: break;
    }
    if (m_plain)
        return CComboBox::WindowProc(message, wParam, lParam);
    switch (message) {
    // Reported as erased without erasing, to avoid a flicker before DrawFace paints.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        CPaintDC dc(this);
        DrawFace(&dc);
        return 0;
    }
    case WM_MOUSEMOVE:
        TrackMouseLeave(this);
        // A pressed button is not turned back to hover by moves while it is held.
        if (m_state != 1 && m_state != 2)
            SetState(1);
        return CComboBox::WindowProc(message, wParam, lParam);
    case WM_MOUSELEAVE:
        SetState(0);
        return CComboBox::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
        SetState(2);
        return CComboBox::WindowProc(message, wParam, lParam);
    case WM_LBUTTONUP:
        // Goes to normal even with the pointer still over the combo; the next move brings the
        // hover look back.
        SetState(0);
        return CComboBox::WindowProc(message, wParam, lParam);
    default: return CComboBox::WindowProc(message, wParam, lParam);
    }
}
