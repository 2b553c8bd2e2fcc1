/*
 * Shows the chosen fields of the selected media as lines of edit boxes and writes changed boxes
 * back to the whole selection. Loading a layout rebuilds the controls and then fills them; line i
 * of the layout and line i of the controls belong together throughout. A commit goes by field to
 * the user value, caption, date or plain path, and each successful write ends by updating the tree
 * node, the overlay icon and the line's check button. While the window fills boxes itself, a flag
 * keeps the change notifications from marking them as edited.
 */
#include "Main/browser/tagedit/TagEditWnd.h"

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/items/CurrentListSelection.h"
#include "Main/browser/tagedit/TagDropDown.h"
#include "Main/browser/tagedit/TagEditValues.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/ui/controls/DateTimeEdit.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/dialogs/CaptionToFileNameDlg.h"
#include "Main/ui/dialogs/NameTemplateDlg.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/OleDateTime.h"
#include "Platform/base/SystemTime.h"
#include "Platform/base/TextCodec.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// Used as a format string that takes the field name first, then the value that found no room.
constexpr unsigned kFieldFullText = 18171;
// The check button of line i has the id 200 + i, so only the first 100 lines can have one.
constexpr UINT kCheckFirst = 200;
constexpr UINT kCheckLast = 299;
constexpr UINT kButtonFirst = 300;
constexpr UINT kButtonLast = 1299;
constexpr DWORD kEditStyle = 0x50010080; // WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD kMultiLine = 0x1044;     // ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
constexpr UINT kEnChange = 0x300;
// The label column grows for a long field name only while every line keeps this much for its boxes.
constexpr int kMinValueArea = 80;

// Spreads a line's boxes over a new span, each edge keeping its share of the old one, so that boxes
// side by side stay side by side. The last box's button keeps its place beside the span's end, an
// inner box's button moves with the box.
void SpreadBoxes(SEditBoxBlock* block, int newLeft, int newRight)
{
    const int boxes = std::clamp(block->boxCount, 1, 4);
    // The old edges are copied before the loop, which overwrites the rectangles they come from.
    const int left = block->editRect[0].left, right = block->editRect[boxes - 1].right;
    // At least 1, as the mapping below divides by it.
    const int span = std::max(right - left, 1);
    // With a span of 100 to 300 spread to 120 to 380, an edge at 200 goes to 120 + 100 * 260 / 200
    // = 250. Edges with the same old position get the same new one.
    auto moved = [&](int x) { return newLeft + (x - left) * (newRight - newLeft) / span; };
    for (int b = 0; b < boxes; ++b) {
        const bool last = b + 1 == boxes;
        RECT& br = block->buttonRect[b];
        if (br.right > br.left && br.bottom > br.top) {
            // The last button shifts by as much as the span's right end. Its right edge is moved
            // first, by the same distance as its left, so the button keeps its width.
            const int to = last ? br.left + newRight - right : moved(br.left);
            br.right += to - br.left;
            br.left = to;
        }
        RECT& r = block->editRect[b];
        r.left = moved(r.left);
        r.right = last ? newRight : moved(r.right);
    }
}

} // namespace

// Only the layout and the font are prepared here; the controls need a window and are made when a
// layout is loaded.
CTagEditWnd::CTagEditWnd(COLORREF background, CMediaLibrary* library, std::string layoutFile)
    : m_background(background), m_library(library),
      m_layout(std::make_unique<CEditBoxLayout>(layoutFile.c_str(), "TagEdit"))
{
    m_layout->Read();
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfQuality = 6;
    std::strcpy(lf.lfFaceName, "Tahoma");
    m_font.CreateFontIndirect(&lf);
}

// The controls go while their parent window still exists.
CTagEditWnd::~CTagEditWnd()
{
    DestroyControls();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CTagEditWnd::Create(CWnd* parent, const RECT& rect, int designWidth)
{
    // The width the layout's coordinates were made for. The boxes are later widened by the
    // difference to the real client width; 0 or less turns that off.
    m_savedWidth = designWidth;
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

void CTagEditWnd::SetSeedLayoutFile(std::string seed) { m_layout->SetSeedFile(std::move(seed)); }

int CTagEditWnd::OnCreate() { return CWnd::OnCreate(); }

// Each window is destroyed before its object is freed. Afterwards there are no lines, so a resize
// finds nothing to move until controls are made again.
void CTagEditWnd::DestroyControls()
{
    for (SLine& line : m_lines) {
        for (SBox& box : line.boxes) {
            if (box.button && box.button->GetSafeHwnd())
                box.button->DestroyWindow();
            if (box.edit && box.edit->GetSafeHwnd())
                box.edit->DestroyWindow();
        }
        if (line.check && line.check->GetSafeHwnd())
            line.check->DestroyWindow();
    }
    m_lines.clear();
}

// The order counts: the old controls go before the layout changes, because their line indexes
// refer to it, and the selection is shown last, when there are boxes to fill.
void CTagEditWnd::LoadLayout(int index)
{
    DestroyControls();
    if (index == 0 && options.usedCdLabel)
        index = kLayoutSceneList;
    m_layout->ChangeIndexFreeingBoxes(index);
    if (index == 3) {
        // Without rows of its own: one row per field the tag table marks for editing.
        m_layout->BuildDefaultRows(m_library ? m_library->GetTagTable() : nullptr);
    }
    CreateLineControls();
    ShowSelection(SelectedInCurrentList(m_library));
    Invalidate();
}

// Finds how many pixels to add to the label column. The longest name sets the wish, the line with
// the least spare width the limit: a 95-pixel name in a 60-pixel column wants 35, but a line whose
// boxes span 100 can give up only 20, so the column grows by 20.
int CTagEditWnd::LabelColumnGrowth(int widen)
{
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags)
        return 0;
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    int wanted = 0, room = 1 << 20;
    for (int i = 0; i < m_layout->GetLineCount(); ++i) {
        const CThumbFieldLayout* line = m_layout->GetLine(i);
        const SEditBoxBlock* block = line->editBoxes.get();
        if (!block || block->boxCount < 1)
            continue;
        if (const char* name = tags->GetFieldName(line->fieldId)) {
            const int width = dc.GetTextExtent(name, static_cast<int>(std::strlen(name))).cx;
            wanted = std::max(wanted, block->textRect.left + width - block->textRect.right);
        }
        const int boxes = std::min(block->boxCount, 4);
        const int right = block->editRect[boxes - 1].right + widen;
        room = std::min(room, right - block->editRect[0].left - kMinValueArea);
    }
    dc.SelectObject(old);
    // The upper bound must not fall below the lower one, which it would when a line has less than
    // the minimum width already.
    return std::clamp(wanted, 0, std::max(room, 0));
}

void CTagEditWnd::CreateLineControls()
{
    if (!GetSafeHwnd())
        return;
    RECT client;
    GetClientRect(&client);
    // Negative when the window is narrower than the design width; the boxes then shrink.
    const int widen = m_savedWidth > 0 ? client.right - m_savedWidth : 0;
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    // The layout file's label column cuts longer names (an EXIF field's, a translated one): it
    // grows to the longest name, and each line's boxes share what is left of their span.
    const int growth = LabelColumnGrowth(widen);
    const std::string folder = AppResources().GetUIFolder();
    // A line without boxes still gets an entry, so that the indexes keep matching those of the
    // layout.
    m_lines.resize(static_cast<std::size_t>(m_layout->GetLineCount()));
    for (int i = 0; i < m_layout->GetLineCount(); ++i) {
        CThumbFieldLayout* layoutLine = m_layout->GetLine(i);
        SEditBoxBlock* block = layoutLine->editBoxes.get();
        if (!block)
            continue;
        SLine& line = m_lines[static_cast<std::size_t>(i)];
        if (block->boxCount >= 1) {
            // Growth and widening are written into the layout's own rectangles, which painting and
            // resizing read later. Running this twice over the same rectangles would add both
            // again.
            block->textRect.right += growth;
            const int boxes = std::min(block->boxCount, 4);
            SpreadBoxes(block, block->editRect[0].left + growth, block->editRect[boxes - 1].right + widen);
        }
        DWORD style = kEditStyle;
        // Without a tag table no field counts as editable.
        const bool readOnly = !tags || !tags->GetFieldFlag02(layoutLine->fieldId);
        if (readOnly)
            style |= ES_READONLY;
        for (int b = 0; b < block->boxCount && b < 4; ++b) {
            SBox box;
            // Showing and committing the date both look for this box type with a dynamic_cast and
            // give up on any other.
            if (layoutLine->fieldId == kPropertyTaken)
                box.edit = std::make_unique<CDateTimeEdit>();
            else
                box.edit = std::make_unique<CInPlaceEdit>();
            RECT& r = block->editRect[b];
            if (r.bottom - r.top > 25)
                style |= kMultiLine;
            // The 2 pixels keep the text off the frame, which the parent window paints around the
            // full rectangle.
            box.edit->Create(style, RECT{r.left + 2, r.top, r.right, r.bottom}, this, 0);
            box.edit->owner = this;
            box.edit->fieldId = layoutLine->fieldId;
            box.edit->SendMessage(EM_LIMITTEXT, kMaxValueText, 0);
            box.edit->SetBkColor(readOnly ? readOnlyBackColour : editBackColour);
            RECT& br = block->buttonRect[b];
            // An empty button rectangle in the layout means a box without a drop-down button.
            if (br.right > br.left && br.bottom > br.top) {
                box.button = std::make_unique<CGraphButton>(static_cast<int>(kButtonFirst + i * 4 + b));
                box.button->LoadImages(folder.c_str(), "BtnTagEdit");
                box.button->CreateAt(this, br.left, br.top);
            }
            line.boxes.push_back(std::move(box));
        }
        const RECT& cr = block->checkRect;
        if (cr.right > cr.left && cr.bottom > cr.top && i <= static_cast<int>(kCheckLast - kCheckFirst)) {
            line.check = std::make_unique<CGraphButton>(static_cast<int>(kCheckFirst + i));
            line.check->LoadImages(folder.c_str(), "BtnFieldCheck");
            line.check->CreateAt(this, cr.left, cr.top);
        }
    }
}

// Shows the first media's values; a line on which the selection differs gets the colour for mixed
// values. With no media the boxes are emptied and disabled.
void CTagEditWnd::ShowSelection(const std::vector<MediaId>& ids)
{
    const int lines = m_layout->GetLineCount();
    const int n = static_cast<int>(ids.size());
    std::vector<int> values(static_cast<std::size_t>(lines), -1), common(static_cast<std::size_t>(lines), -1);
    // Goes from the last media to the first, so that the layout's texts shown below come from the
    // fetch for the first one.
    for (int k = n; k >= 1 && m_library; --k) {
        m_layout->FetchFieldTexts(ids[static_cast<std::size_t>(k - 1)], m_library, values.data());
        if (k == n)
            common = values;
        else
            for (int i = 0; i < lines; ++i)
                if (common[static_cast<std::size_t>(i)] != values[static_cast<std::size_t>(i)])
                    common[static_cast<std::size_t>(i)] = -1;
    }
    // Filling a box also sends change notifications; the flag makes OnCommand ignore them, so
    // shown values don't count as edits.
    filling = 1;
    for (int i = 0; i < lines && i < static_cast<int>(m_lines.size()); ++i) {
        SLine& line = m_lines[static_cast<std::size_t>(i)];
        const CThumbFieldLayout* layoutLine = m_layout->GetLine(i);
        const bool builtIn = !IsUserField(layoutLine->fieldId);
        for (SBox& box : line.boxes) {
            if (box.button)
                box.button->EnableWindow(n > 0);
            box.edit->EnableWindow(n > 0);
            if (n == 0)
                box.edit->ShowText("");
        }
        if (n > 0) {
            SetLineText(i, layoutLine->text);
            // Replaces the text just set with the date in the box's own pattern.
            if (layoutLine->fieldId == kPropertyTaken)
                ShowDateOf(ids.front());
            // Built-in fields always count as mixed for several media, as their values are not
            // compared by tag.
            const bool mixed = n > 1 && (common[static_cast<std::size_t>(i)] == -1 || builtIn);
            for (SBox& box : line.boxes) {
                box.edit->SetTextColor(mixed ? mixedValueColour : valueColour);
                // A value wider than its box shows its beginning, cut at the end.
                box.edit->SendMessage(EM_SETSEL, 0, 0);
            }
        }
    }
    filling = 0;
}

void CTagEditWnd::SetLineText(int index, const std::string& text)
{
    if (index < 0 || index >= static_cast<int>(m_lines.size()))
        return;
    SLine& line = m_lines[static_cast<std::size_t>(index)];
    // A line with one box gets the text whole; several boxes get one piece each, and pieces beyond
    // the last box are not shown.
    const std::vector<std::string> pieces = SplitValueText(text, static_cast<int>(line.boxes.size()));
    for (std::size_t b = 0; b < line.boxes.size(); ++b)
        line.boxes[b].edit->ShowText(b < pieces.size() ? pieces[b].c_str() : "");
}

// Gives the first line of the field. The -1 for a missing field may go straight into Edit and
// CheckButton, which answer it with null.
int CTagEditWnd::LineOfField(int field) const
{
    for (int i = 0; i < m_layout->GetLineCount(); ++i)
        if (m_layout->GetLine(i)->fieldId == field)
            return i;
    return -1;
}

CInPlaceEdit* CTagEditWnd::Edit(int line, int box) const
{
    if (line < 0 || line >= static_cast<int>(m_lines.size()))
        return nullptr;
    const SLine& l = m_lines[static_cast<std::size_t>(line)];
    return box >= 0 && box < static_cast<int>(l.boxes.size()) ? l.boxes[static_cast<std::size_t>(box)].edit.get() : nullptr;
}

CGraphButton* CTagEditWnd::CheckButton(int line) const
{
    return line >= 0 && line < static_cast<int>(m_lines.size()) ? m_lines[static_cast<std::size_t>(line)].check.get()
                                                                 : nullptr;
}

// Writes the boxes of one field to all selected media. It does nothing for a field that is
// read-only or has no line in the current layout.
void CTagEditWnd::CommitField(int field)
{
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags || !tags->GetFieldFlag02(field))
        return;
    const int index = LineOfField(field);
    if (index < 0 || index >= static_cast<int>(m_lines.size()))
        return;
    SLine& line = m_lines[static_cast<std::size_t>(index)];
    if (line.boxes.size() == 1) {
        // The box counts characters, the stored value bytes: a longer text ends at a whole character.
        const std::string text = CutUtf8(line.boxes[0].edit->GetText(), kMaxValueText);
        if (IsUserField(field)) {
            CommitUserValue(field, text);
        } else if (field == kPropertyTitle) {
            CommitCaption(text);
        } else if (field == kPropertyTaken) {
            CommitDate(text, line.boxes[0].edit.get());
        } else {
            for (MediaCell* c = m_library->GetFirstSelected(); c; c = m_library->GetNextSelected(c))
                m_library->SetFieldValue(c->id, field, -1, text.c_str());
            AfterCommit(field, -1);
        }
        return;
    }
    // Only user fields hold value lists, so a built-in field spread over several boxes writes
    // nothing.
    if (!IsUserField(field))
        return;
    std::vector<std::string> texts;
    for (SBox& box : line.boxes)
        texts.push_back(box.edit->GetText());
    const std::string joined = JoinBoxTexts(texts);
    // The boxes then show the canonical order: "Tom" and "ann" come back as "ann" and "Tom". After
    // a failure the stored values are already back in the boxes.
    if (CommitUserValue(field, joined))
        SetLineText(index, NormalizeValueList(joined));
}

void CTagEditWnd::CommitDate(const std::string& text, CInPlaceEdit* edit)
{
    // The year tag comes from the date as read, never from the text's first characters; a text
    // that reads as no date writes nothing at all.
    auto* dateEdit = dynamic_cast<CDateTimeEdit*>(edit);
    const int year = dateEdit ? dateEdit->ParseText(text).GetYear() : -1;
    const std::string yearName = YearTagName(year);
    if (yearName.empty())
        return;
    const int yearField = g_fieldRoles[kRoleYear];
    CTagTable* tags = m_library->GetTagTable();
    // An existing year tag is reused; otherwise one is added at the top level.
    int yearTag = tags->FindTag(yearField, yearName.c_str(), -1);
    if (yearTag < 0)
        yearTag = m_library->AddTag(yearField, 0xFFFF, -1, yearName.c_str());
    for (MediaCell* c = m_library->GetFirstSelected(); c; c = m_library->GetNextSelected(c)) {
        m_library->SetFieldValue(c->id, kPropertyTaken, -1, text.c_str());
        // If no year tag could be found or added, the date is still written and the year field
        // keeps its value.
        if (yearTag >= 0)
            m_library->SetFieldValue(c->id, yearField, yearTag, nullptr);
    }
    AfterCommit(kPropertyTaken, -1);
}

// Runs after the values are stored. The tree goes to the node of the field and tag, with the first
// selected media, or -1 if there is none, as the item to show; the field's icon is switched on and
// its check button follows.
void CTagEditWnd::AfterCommit(int field, int tag)
{
    MediaCell* first = m_library->GetFirstSelected();
    if (IBrowserHost* host = BrowserHost())
        host->SelectTagNode(field, tag, first ? first->id : -1);
    if (CIconOverlayCache* overlays = OverlayCache())
        overlays->ShowFieldIcon(field, tag, 1);
    CheckFieldButton(field);
}

// Looks the value up as one tag, adding it if needed, and gives that tag to every selected media.
// An empty text leaves the tag at -1, which clears the field. Returns false, with nothing written,
// only when the tag could not be added.
bool CTagEditWnd::CommitUserValue(int field, std::string text)
{
    CWaitCursor wait;
    text = NormalizeValueList(text);
    int tag = -1;
    if (!text.empty()) {
        tag = m_library->GetTagTable()->FindTag(field, text.c_str(), -1);
        if (tag < 0)
            tag = m_library->AddTag(field, 0xFFFF, -1, text.c_str());
        // A field that can hold no more values: writing -1 would clear every selected media.
        if (tag < 0) {
            const char* name = m_library->GetTagTable()->GetFieldName(field);
            const std::string format = UiText(kFieldFullText);
            // Large enough for the format plus both inserted texts and the closing zero.
            std::vector<char> message(format.size() + text.size() + (name ? std::strlen(name) : 0) + 16);
            std::snprintf(message.data(), message.size(), format.c_str(), name ? name : "", text.c_str());
            MessageBoxA(GetSafeHwnd(), message.data(), "Tavelor", MB_OK | MB_ICONWARNING);
            // Showing the selection again replaces the refused text with what is stored.
            std::vector<MediaId> shown;
            for (MediaCell* c = m_library->GetFirstSelected(); c; c = m_library->GetNextSelected(c))
                shown.push_back(c->id);
            ShowSelection(shown);
            return false;
        }
    }
    // The ids are copied first, so that neither the writes nor the reselecting below disturb a
    // walk over the live selection.
    std::vector<MediaId> ids;
    for (MediaCell* c = m_library->GetFirstSelected(); c; c = m_library->GetNextSelected(c))
        ids.push_back(c->id);
    for (MediaId id : ids) {
        m_library->SetFieldValue(id, field, tag, nullptr);
        m_library->SetSelected(id, 1);
    }
    AfterCommit(field, tag);
    return true;
}

// Writes the caption to the selection and, if the user chose so, renames the files after it. One
// media is renamed here; for several the name template dialog takes over.
void CTagEditWnd::CommitCaption(const std::string& text)
{
    std::vector<MediaId> ids;
    for (MediaCell* c = m_library->GetFirstSelected(); c; c = m_library->GetNextSelected(c))
        ids.push_back(c->id);
    if (ids.empty())
        return;
    const bool single = ids.size() == 1;
    // The prompt can change the choice, which is why it is read again below and not kept from
    // before.
    if (GetCaptionRenameChoice().showAgain) {
        CCaptionToFileNameDlg prompt(this);
        prompt.DoModal();
    }
    auto writeCaption = [&](MediaId id) { m_library->SetFieldValue(id, kPropertyTitle, -1, text.c_str()); };
    if (!GetCaptionRenameChoice().fileNameChange) {
        for (MediaId id : ids)
            writeCaption(id);
    } else if (single) {
        // A media for which no item can be made gets neither the new name nor the caption. The
        // item serves only as this test and is released before the file is renamed.
        std::unique_ptr<CMediaItem> item = m_library->CreateMediaItem(ids[0]);
        if (!item)
            return;
        item.reset();
        const char* path = m_library->GetMediaPath(ids[0]);
        // The path is a copy, so it doesn't depend on the library's text once the media is
        // renamed.
        const std::filesystem::path old = path ? path : "";
        const std::string name = CaptionFileName(text, old.extension().string());
        // A caption that makes no file name leaves the file as it is; the caption is still kept.
        if (!name.empty() && !old.empty()) {
            // Folder and extension stay: "img1.jpg" with the caption "Lake" becomes "Lake.jpg" in
            // the same folder.
            const std::filesystem::path renamed = old.parent_path() / (name + old.extension().string());
            // A caption equal to the present file name needs no rename and gives no warning.
            if (renamed != old && m_library->RenameMedia(ids[0], renamed.string().c_str(), 1)) {
                if (BrowserHost())
                    BrowserHost()->RefreshActiveView();
            } else if (renamed != old) {
                MessageBoxA(GetSafeHwnd(), UiText(15055).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
            }
        }
        // The caption is kept even when the rename failed.
        writeCaption(ids[0]);
    } else {
        // After OK nothing more is written here; after a cancel the caption is stored and the
        // files keep their names.
        CNameTemplateDlg names(this, text.c_str(), 0);
        if (names.DoModal() == IDOK) {
            if (BrowserHost())
                BrowserHost()->RefreshActiveView();
        } else {
            for (MediaId id : ids)
                writeCaption(id);
        }
    }
    AfterCommit(kPropertyTitle, -1);
}

// Reads the value from the first selected media; false only when there is none.
bool CTagEditWnd::StoredFieldText(int field, std::string& text)
{
    MediaCell* first = m_library ? m_library->GetFirstSelected() : nullptr;
    if (!first)
        return false;
    // The date takes a detour through its box to get the box's pattern, which also resets what the
    // box shows. A true result of ShowDateOf means the box exists, so it can be used unchecked.
    if (field == kPropertyTaken && ShowDateOf(first->id)) {
        text = BoxOfField(kPropertyTaken)->GetText();
        return true;
    }
    m_library->GetFieldText(first->id, field, 0, text);
    return true;
}

CInPlaceEdit* CTagEditWnd::BoxOfField(int field) const { return Edit(LineOfField(field), 0); }

// False only when the layout has no date box or the media no file information. A date that can't
// be converted still gives true, with the box set to its invalid state.
bool CTagEditWnd::ShowDateOf(MediaId media)
{
    // The date box shows the date in its own pattern, which is what it reads back when committed.
    auto* edit = dynamic_cast<CDateTimeEdit*>(BoxOfField(kPropertyTaken));
    const CMediaFileInfo* info = m_library ? m_library->GetFileInfo(media) : nullptr;
    if (!edit || !info)
        return false;
    SYSTEMTIME time{};
    DATE date = 0;
    // Two conversions lead from the stored file time to the box's DATE; if either fails, the date
    // counts as invalid.
    const bool valid = FileTimeToSystemTime(&info->dateTaken, &time) && SystemTimeToVariantTime(&time, &date);
    edit->SetDateTime(date, valid ? 0 : 1);
    return true;
}

// Only ever switches the button on; switching it off is left to the user's click.
void CTagEditWnd::CheckFieldButton(int field)
{
    const int index = LineOfField(field);
    if (CGraphButton* check = CheckButton(index); check && !check->GetCheck())
        check->SetCheck(1);
}

// The button's state decides between showing and hiding the field's icon, so it is flipped before
// it is read. The view is refreshed in both cases.
void CTagEditWnd::OnCheckButton(int index)
{
    CGraphButton* check = CheckButton(index);
    if (!check)
        return;
    check->SetCheck(!check->GetCheck());
    const int field = m_layout->GetLine(index)->fieldId;
    if (CIconOverlayCache* overlays = OverlayCache()) {
        if (check->GetCheck())
            overlays->ShowFieldIcon(field, 0, 1);
        else
            overlays->HideFieldIcon(field);
    }
    if (BrowserHost())
        BrowserHost()->RefreshActiveView();
}

// Runs the tag list for one box and stores the pick as if it had been typed. Control returns only
// when the list has closed.
void CTagEditWnd::OpenDropDown(int index, int b)
{
    CInPlaceEdit* edit = Edit(index, b);
    if (!edit || !m_library || index >= static_cast<int>(m_lines.size()))
        return;
    CGraphButton* button = m_lines[static_cast<std::size_t>(index)].boxes[static_cast<std::size_t>(b)].button.get();
    RECT editRect, buttonRect;
    edit->GetWindowRect(&editRect);
    buttonRect = editRect;
    if (button)
        button->GetWindowRect(&buttonRect);
    // Box and button count as one anchor, so the list is as wide as both together. Without a
    // button the box alone is the anchor.
    const RECT anchor{editRect.left, buttonRect.top, buttonRect.right, buttonRect.bottom};
    const int field = m_layout->GetLine(index)->fieldId;
    // Set before the popup takes the focus from the box, and cleared only once the box has it
    // back.
    popupOpen = 1;
    auto popup = std::make_unique<CDropDownPopup>();
    popup->SetTagTable(m_library->GetTagTable());
    popup->SetField(field);
    // The tag named like the box's text is selected in the list; -1 when there is no such tag.
    popup->SetCurrentTag(m_library->GetTagTable()->FindTag(field, edit->GetText().c_str(), -1));
    popup->SetAnchorRect(anchor);
    // A height of one pixel is enough here, as the list sizes the popup once its tags are counted.
    if (!popup->Create(this, RECT{anchor.left, anchor.bottom, anchor.right, anchor.bottom + 1}, WS_POPUP)) {
        popupOpen = 0;
        return;
    }
    const int picked = popup->RunModalLoop();
    // The chosen tag lives in the popup's list and must be read before the popup is freed.
    const int tag = popup->GetChosenTag();
    popup.reset();
    // Both tests are needed: Enter in a list without a selection ends the loop with 1 but leaves
    // the tag at -1.
    if (picked && tag >= 0) {
        const char* name = m_library->GetTagTable()->GetTagName(field, tag);
        edit->ShowText(name ? name : "");
        // On a line with several boxes this joins the pick with the texts of the other boxes.
        CommitField(field);
    }
    if (edit->GetSafeHwnd()) {
        edit->SetFocus();
        popupOpen = 0;
    }
}

// Receives menu choices, change notifications, button clicks and the boxes' request to open the
// list, told apart in this order.
BOOL CTagEditWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if ((id >= kMenuTipsPanel && id <= kMenuMusicPanel) || id == kMenuExifInfo) {
        if (IBrowserHost* host = BrowserHost())
            host->FrameCommand(id);
        return TRUE;
    }
    if (HIWORD(wParam) == kEnChange) {
        if (filling)
            return FALSE;
        // Every way the user changes a box (typing, a paste by key or menu, a cut, a drop) comes
        // here, not only the keys the box hears itself: Enter and leaving the box then store it.
        for (SLine& line : m_lines)
            for (SBox& box : line.boxes)
                if (reinterpret_cast<LPARAM>(box.edit->GetSafeHwnd()) == lParam && !box.edit->writing) {
                    box.edit->SetTextColor(valueColour);
                    box.edit->changed = 1;
                }
        return TRUE;
    }
    // A control sends its window handle in lParam. Testing it keeps field numbers, which arrive
    // with lParam 0, from being taken for button ids.
    if (id >= kCheckFirst && id <= kCheckLast && lParam != 0) {
        OnCheckButton(static_cast<int>(id - kCheckFirst));
        return TRUE;
    }
    if (id >= kButtonFirst && id <= kButtonLast && lParam != 0) {
        const int code = static_cast<int>(id - kButtonFirst);
        OpenDropDown(code / 4, code % 4);
        return TRUE;
    }
    if (lParam == 0) {
        // The Down key of a single-line box: the first box of the field's line.
        const int index = LineOfField(static_cast<int>(wParam));
        if (index >= 0) {
            OpenDropDown(index, 0);
            return TRUE;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CTagEditWnd::OnRButtonDown(UINT, POINT point)
{
    CGraphMenuItemList items;
    const std::pair<unsigned, int> entries[] = {{15001, kMenuTagsPanel},
                                                {15002, kMenuDetailsPanel},
                                                {15003, kMenuCameraPanel},
                                                {15004, kMenuMusicPanel},
                                                {12013, kMenuExifInfo}};
    for (const auto& [text, id] : entries)
        items.push_back(std::make_unique<CGraphMenuItem>(id, UiText(text).c_str(), nullptr));
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(kMenuTipsPanel, UiText(15115).c_str(), nullptr));
    const int mode = options.lowerPanelMode;
    // Modes 1 to 4 match the first four entries, so mode 2 checks index 1. Any other mode checks
    // the last item, index 6.
    const int checked = mode >= 1 && mode <= 4 ? mode - 1 : static_cast<int>(items.size()) - 1;
    POINT screen = point;
    ClientToScreen(&screen);
    TrackSkinPopupMenu(this, screen.x, screen.y, &items, AppResources().GetUIFolder().c_str(), checked, 1, nullptr);
}

// Adds a width change to the right end of each line's boxes and leaves the labels alone. The first
// call only records the width, as there is nothing yet to compare it with.
void CTagEditWnd::OnSize(UINT, int cx, int)
{
    if (m_lastWidth > 0 && cx != m_lastWidth) {
        const int change = cx - m_lastWidth;
        for (int i = 0; i < static_cast<int>(m_lines.size()); ++i) {
            SEditBoxBlock* block = m_layout->GetLine(i)->editBoxes.get();
            SLine& line = m_lines[static_cast<std::size_t>(i)];
            if (!block || line.boxes.empty())
                continue;
            const int boxes = std::min(block->boxCount, 4);
            // The layout's rectangles are changed as well as the windows, because the frames are
            // painted from them.
            SpreadBoxes(block, block->editRect[0].left, block->editRect[boxes - 1].right + change);
            for (std::size_t b = 0; b < line.boxes.size(); ++b) {
                const RECT& r = block->editRect[b];
                line.boxes[b].edit->MoveWindow(RECT{r.left + 2, r.top, r.right, r.bottom});
                if (CGraphButton* button = line.boxes[b].button.get())
                    button->MoveWindow(block->buttonRect[b]);
            }
        }
        Invalidate();
    }
    m_lastWidth = cx;
}

// Paints the background, the field names and the frames around the boxes; the boxes and buttons
// are windows of their own. Without a tag table only the background appears.
void CTagEditWnd::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_background);
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < m_layout->GetLineCount() && tags; ++i) {
        const CThumbFieldLayout* line = m_layout->GetLine(i);
        const SEditBoxBlock* block = line->editBoxes.get();
        if (!block)
            continue;
        if (const char* name = tags->GetFieldName(line->fieldId)) {
            RECT text = block->textRect;
            dc.SetTextColor(line->colour);
            // The ellipsis is for names that stay too long because the label column could not grow
            // enough.
            dc.DrawText(name, static_cast<int>(std::strlen(name)), &text, DT_NOPREFIX | DT_END_ELLIPSIS | DT_SINGLELINE);
        }
        const bool readOnly = !tags->GetFieldFlag02(line->fieldId);
        CPen pen(PS_SOLID, 1, readOnly ? readOnlyBorderColour : editBorderColour);
        CPen* oldPen = dc.SelectObject(&pen);
        for (int b = 0; b < block->boxCount && b < 4; ++b) {
            // The frame lies one pixel outside the box's rectangle, so the box's window doesn't
            // cover it.
            const RECT& r = block->editRect[b];
            dc.MoveTo(r.left - 1, r.top - 1);
            dc.LineTo(r.right, r.top - 1);
            dc.LineTo(r.right, r.bottom);
            dc.LineTo(r.left - 1, r.bottom);
            dc.LineTo(r.left - 1, r.top - 1);
        }
        // The pen ends with this pass of the loop and must not be selected in the device context
        // when it is deleted.
        dc.SelectObject(oldPen);
    }
    dc.SelectObject(old);
}

void CTagEditWnd::OnDestroy()
{
    // The height can only be read while the window exists, so this comes before the base class
    // call. A height of 150 or less is not saved, and the last larger one stays.
    RECT client;
    GetClientRect(&client);
    if (client.bottom > 150 && options.tagEditHeight)
        *options.tagEditHeight = client.bottom;
    CWnd::OnDestroy();
}
