/*
 * Edits the user layouts that follow the program's own in the numbered sections of a layout file.
 * The slot in the combo plus userDefineStart is the section index, and layoutTotal less
 * userDefineStart is the number of user layouts already written. The constructor loads the last
 * layout, and PrepareLayout, called before the dialog runs, may pick another. ShowUserSlot then
 * loads the selected slot into the one shared layout object and fills the controls from it. OnOK
 * goes the other way, from the controls through that object into the file.
 */
#include "Main/browser/dialogs/ThumbLayoutDlg.h"

#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/ListCtrl.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kUserLayouts = 3;
constexpr unsigned kNoNameText = 15061;
// The placement is added to this id, so the four texts must stay consecutive: placement 2 reads
// text 16962.
constexpr unsigned kFirstPositionText = 16960; // at bottom, at right, at top, at left
// The details text needs an id of its own because 16964, the next after the four placements, is
// the format of the default layout names.
constexpr unsigned kDetailPositionText = 16967;
// The positions of the lines: the four placements around the picture, and the details list.
constexpr int kPositionCount = 5;
constexpr int kDetailPosition = 4;
constexpr unsigned kUserLayoutText = 16964;

// The index is padded to two digits: 7 gives "thumbnail07" and 12 gives "thumbnail12".
std::string SectionName(int index)
{
    char section[32];
    std::snprintf(section, sizeof section, "thumbnail%02d", index);
    return section;
}

// The search finds nothing in an empty text either, so empty counts as blank.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

} // namespace

CThumbLayoutDlg::CThumbLayoutDlg(CWnd* parent, const char* layoutFile, CTagTable* tags)
    : CBaseDialog(IDD_THUMB_LAYOUT, parent), m_file(layoutFile ? layoutFile : ""),
      m_tags(tags ? tags : (g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr))
{
    // -1 means the file names no first user layout; it stays that way until OnInitDialog sets the
    // start behind the existing layouts.
    userDefineStart = ReadIniInt(m_file.c_str(), "Layout_total", "UserDefineStart", -1);
    layoutTotal = ReadLayoutCount(m_file.c_str(), 0);
    // The last layout is loaded: a total of 12 gives index 11, a total of 0 or 1 gives index 0.
    layout = std::make_unique<CThumbLayout>(m_file.c_str(), "thumbnail", layoutTotal >= 2 ? layoutTotal - 1 : 0);
    BindControl(kThumbLayoutListId, &fieldList);
    BindControl(kThumbLayoutPositionId, &positionCombo);
    BindControl(kThumbLayoutComboId, &layoutCombo);
}

// Defined here because the header only declares CThumbLayout, and unique_ptr needs the full type
// to delete it.
CThumbLayoutDlg::~CThumbLayoutDlg() = default;

void CThumbLayoutDlg::PrepareLayout(int currentIndex)
{
    // With a start of 10 and a total of 12, index 11 becomes slot 1. Index 4 is one of the
    // program's own, so the layout loaded by the constructor is read again and the slot stays 0.
    if (userDefineStart >= 0 && currentIndex >= userDefineStart && currentIndex < layoutTotal) {
        layout->ChangeIndexChecked(currentIndex, 1);
        userSlot = currentIndex - userDefineStart;
    } else {
        layout->fields.clear();
        layout->Read();
    }
}

int CThumbLayoutDlg::GetLayoutIndex() const { return layout->index; }

BOOL CThumbLayoutDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    fieldList.PrepareColumn();
    for (int mode = 0; mode < kPositionCount; ++mode) {
        const unsigned text = mode == kDetailPosition ? kDetailPositionText : kFirstPositionText + static_cast<unsigned>(mode);
        const int index = positionCombo.AddItem(nullptr, AppResources().LoadUIString(text));
        // OnOK takes the selected entry's position as the mode, so the entries have to be added in
        // mode order.
        positionCombo.SetItemValue(index, mode);
    }
    // The first user layout goes right behind the present ones: a total of 10 makes index 10 the
    // start and leaves no existing slots.
    if (userDefineStart < 0)
        userDefineStart = layoutTotal;
    const int existing = layoutTotal - userDefineStart;
    const std::string format = AppResources().LoadUIString(kUserLayoutText);
    for (int slot = 0; slot < kUserLayouts; ++slot) {
        std::string text;
        if (slot < existing)
            ReadIniString(m_file.c_str(), SectionName(userDefineStart + slot).c_str(), "NAME", "", text);
        // A slot not written yet, or one without a name, gets a default name counted from 1.
        if (text.empty()) {
            char name[128];
            std::snprintf(name, sizeof name, format.c_str(), slot + 1);
            text = name;
        }
        layoutCombo.AddItem(nullptr, text.c_str());
    }
    // The file may hold more user layouts than the combo offers: start 10, total 14 and index 13
    // give slot 3, which is shown as slot 2.
    ShowUserSlot(std::clamp(userSlot, 0, kUserLayouts - 1));
    layoutCombo.SetFocus();
    // Zero tells the system that the focus is already set; otherwise it would move it to the first
    // control.
    return 0;
}

void CThumbLayoutDlg::ShowUserSlot(int slot)
{
    userSlot = slot;
    layoutCombo.SetCurSel(slot);
    const int existing = layoutTotal - userDefineStart;
    // A slot not written yet starts from the layout shown last.
    if (slot < existing) {
        // A section without a usable width or height is given up again for the layout held before.
        const int previous = layout->index;
        layout->ChangeIndex(userDefineStart + slot, 1);
        if (layout->width <= 0 || layout->height <= 0)
            layout->ChangeIndex(previous, 1);
    }
    // A user layout shows its own form; a new one starts from the layout shown last with its lines
    // but as thumbnails, the details form being chosen on purpose.
    int position = layout->alignAllMode >= 0 && layout->alignAllMode < kPositionCount ? layout->alignAllMode : 0;
    if (slot >= existing && position == kDetailPosition)
        position = 0;
    positionCombo.SetCurSel(position);
    FillFieldRows();
}

// The layout's own fields come first, checked and in line order, then the remaining fields
// unchecked. The row order matters because OnOK turns it into the line order.
void CThumbLayoutDlg::FillFieldRows()
{
    fieldList.DeleteAllItems();
    std::vector<int> shown;
    for (int i = 0; i < layout->GetLineCount(); ++i) {
        const int field = layout->GetFieldId(i);
        // Lines without a field are passed over and a repeated field is listed once: 5, 7, 5 gives
        // the rows 5 and 7.
        if (field < 0 || std::find(shown.begin(), shown.end(), field) != shown.end())
            continue;
        shown.push_back(field);
        fieldList.AddField(m_tags, field, true);
    }
    if (!m_tags)
        return;
    auto unlisted = [&shown](int field) { return std::find(shown.begin(), shown.end(), field) == shown.end(); };
    for (int field = 0; field < CTagTable::kMaxFields; ++field)
        if (m_tags->GetField(field) && unlisted(field))
            fieldList.AddField(m_tags, field, false);
    // A property field is offered only when its flag is set too; one the layout already uses has
    // been listed above regardless.
    for (int field = kFirstPropertyField; field <= kLastPropertyField; ++field)
        if (m_tags->GetBuiltInField(field) && m_tags->GetFieldFlag10(field) && unlisted(field))
            fieldList.AddField(m_tags, field, false);
}

BOOL CThumbLayoutDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kThumbLayoutComboId && HIWORD(wParam) == CBN_SELCHANGE) {
        const int slot = layoutCombo.GetCurSel();
        // The rows are built anew, so ticks and order not saved with OK are lost on a change of
        // slot.
        if (slot >= 0)
            ShowUserSlot(slot);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CThumbLayoutDlg::OnOK()
{
    const std::string name = layoutCombo.GetText().substr(0, 259);
    // Returning before the base class call keeps the dialog open, with nothing written.
    if (IsBlank(name)) {
        MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kNoNameText), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    // User layouts fill consecutive sections from the first one on: a new one takes the next free.
    int slot = userSlot;
    const int existing = layoutTotal - userDefineStart;
    if (existing < kUserLayouts && slot >= existing) {
        // With a start of 10 and a total of 11, choosing slot 2 writes slot 1: index 11, and the
        // total becomes 12.
        slot = existing;
        ++layoutTotal;
    }
    // Index and section are set before the calls that change the file, since neither
    // ClearFieldsInFile nor Write is told the section.
    layout->index = userDefineStart + slot;
    layout->section = SectionName(layout->index);
    layout->ClearFieldsInFile();
    // The current line count as position appends each checked field, so the lines follow the order
    // of the rows.
    for (int row = 0; row < fieldList.GetItemCount(); ++row)
        if (fieldList.GetCheck(row))
            layout->SetField(layout->GetLineCount(), static_cast<int>(fieldList.GetItemData(row)), -1);
    layout->SetName(name.c_str());
    layout->listViewMode = kViewHalfMargins;
    // No selection (-1) falls back to the first placement.
    const int mode = std::clamp(positionCombo.GetCurSel(), 0, kPositionCount - 1);
    // The details list has a small picture and wider, taller lines; it makes the layout a list.
    if (mode == kDetailPosition)
        layout->ArrangeFields(mode, 24, 24, 160, 24);
    else
        layout->ArrangeFields(mode, 96, 96, 240, 17);
    layout->zoomInLevel = mode == 0 || mode == 2 ? 5 : (mode == kDetailPosition ? 0 : 1);
    layout->zoomOutLevel = 0;
    layout->currentZoomLevel = 0;
    // Zooming in enlarges the cell up to three times its size; it never shrinks below it.
    layout->maxWidth = layout->width * 3;
    layout->maxHeight = layout->height * 3;
    layout->minWidth = layout->width;
    layout->minHeight = layout->height;
    layout->Write();
    WriteIniInt(m_file.c_str(), "Layout_total", "thumbnail", layoutTotal);
    // The start is stored along with the total because OnInitDialog may only just have chosen it;
    // the next run needs both to find the user layouts.
    WriteIniInt(m_file.c_str(), "Layout_total", "UserDefineStart", userDefineStart);
    CBaseDialog::OnOK();
}

std::vector<std::string> CThumbLayoutDlg::Rows() const { return fieldList.Rows(); }
