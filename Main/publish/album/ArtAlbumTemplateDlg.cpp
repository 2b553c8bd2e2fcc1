/*
 * Edits one user template at a time in a dialog. The constructor reads where the user templates
 * begin and how many templates there are; every later index is m_start plus the name box entry, so
 * FillNameBox must settle m_start before ChooseEntry uses it. ChooseEntry fills the controls from
 * the file or from defaults. The background path and the edge colour live in members, everything
 * else stays in the controls until OnOK reads it. OnOK checks the input, builds the template,
 * saves it, and closes only when the save gave an index.
 */
#include "Main/publish/album/ArtAlbumTemplateDlg.h"

#include "Main/core/resources/AppResources.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/mediafiles/IconSet.h"
#include "Main/pages/UserTemplate.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/WindowDc.h"

#include <cstdlib>

namespace {

constexpr UINT kNameBox = 5215;
constexpr UINT kBackgroundButton = 5204;
constexpr UINT kBackgroundText = 5216;
constexpr UINT kCountEdit = 5205;
constexpr UINT kFieldList = 5211;
constexpr UINT kEdgeCheck = 5219;
constexpr UINT kEdgeBox = 5212;
constexpr UINT kWithoutColour = 5203;
constexpr UINT kTinted = 5221;
constexpr UINT kColourButton = 5208;

constexpr COLORREF kFrameDark = RGB(0x3C, 0x3C, 0x3C);
constexpr COLORREF kFrameLight = RGB(0xDE, 0xDE, 0xDE);

constexpr unsigned kTooManyFieldsText = 15062;
constexpr unsigned kTooManyFieldsText2 = 15063;
constexpr unsigned kNoNameText = 15068;
constexpr unsigned kNoBackgroundText = 15069;
constexpr unsigned kFieldColumnText = 15076;
constexpr unsigned kPictureFilterText = 15093;
constexpr unsigned kPlaceText = 15096;

// The items keep 0x00RRGGBB, the chooser and the drawing take COLORREF (0x00BBGGRR): the same swap
// both ways.
std::uint32_t SwapRedAndBlue(std::uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

} // namespace

CArtAlbumTemplateDlg::CArtAlbumTemplateDlg(CWnd* parent, CAlbumTemplateSet* set)
    : CBaseDialog(IDD_ART_ALBUM_TEMPLATE, parent),
      m_set(set ? set : (g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr))
{
    BindControl(kNameBox, &m_names);
    BindControl(kEdgeBox, &m_edges);
    BindControl(kFieldList, &m_fields);
    BindControl(kColourButton, &m_colourButton);
    // The picture is made 4 pixels smaller on each side than its place, which leaves room for the
    // frame OnPaint draws around it: a place from 100 to 200 holds a picture from 104 to 196.
    // Change both widths together.
    BindControl(kBackgroundText, [this](const SDialogItem& item, const RECT& rect) {
        // Inside the place's 4-pixel frame.
        const RECT inner{rect.left + 4, rect.top + 4, rect.right - 4, rect.bottom - 4};
        m_preview = std::make_unique<CGraphPicture>();
        return m_preview->Create("", (item.style & ~WS_BORDER) | WS_CHILD | WS_VISIBLE, inner, this, item.id);
    });
    // The chooser writes the user's custom colours back into this array, so they last from one
    // opening to the next while the dialog exists. It starts white because the array has no
    // initial value of its own.
    m_customColours.fill(0xFFFFFF);
    if (m_set) {
        const STemplateCounts counts = ReadTemplateCounts(m_set->GetPath().c_str());
        m_start = counts.userDefineStart;
        m_count = counts.templateNumber;
    }
}

// Defined here, where CGraphPicture is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete the picture.
CArtAlbumTemplateDlg::~CArtAlbumTemplateDlg() = default;

BOOL CArtAlbumTemplateDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    if (m_preview) {
        const COLORREF face = BackColor();
        // The same exchange of red and blue as SwapRedAndBlue: a COLORREF of 0x302010 is passed on
        // as 0x102030.
        m_preview->SetBackColor((face & 0xFF) << 16 | (face & 0xFF00) | ((face >> 16) & 0xFF));
    }
    m_fields.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_fields.InsertColumn(0, UiText(kFieldColumnText).c_str(), LVCFMT_LEFT, 200);
    if (auto edges = LoadIconSet("Edge", false)) {
        // Sets of ten or more offer their entries 1-8, smaller sets all of them; the combo's entry
        // plus the first offered is the edge number either way.
        m_firstEdge = edges->usedCount >= 10 ? 1 : 0;
        const int last = edges->usedCount >= 10 ? 8 : edges->usedCount - 1;
        for (int i = m_firstEdge; i <= last; ++i)
            if (const CPictureEntry* e = edges->At(i))
                m_edges.AddString(e->name);
    }
    // FillNameBox comes first because it replaces a negative m_start. Selecting an entry from code
    // sends no CBN_SELCHANGE, so the first entry is loaded by an explicit call.
    FillNameBox();
    m_names.SetCurSel(0);
    ChooseEntry(0);
    return result;
}

void CArtAlbumTemplateDlg::OnPaint()
{
    // Constructed before the early return: the paint DC validates the window's update region, and
    // without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (!m_preview || !m_preview->GetSafeHwnd())
        return;
    // The background picture sits in a 4-pixel frame, dark at the picture, fading outwards.
    RECT place{};
    m_preview->GetWindowRect(&place);
    ScreenToClient(&place);
    DrawGradientFrame(&dc, place, 4, kFrameDark, kFrameLight);
}

// The box ends up with at least three entries, the existing user templates first and numbered free
// places after them. With m_start 10 and m_count 12, templates 10 and 11 give their names and the
// third entry is the place text with a 3.
void CArtAlbumTemplateDlg::FillNameBox()
{
    // With no user template yet, the first one goes behind all the existing templates, so no entry
    // maps to an existing index.
    if (m_start < 0)
        m_start = m_count;
    m_names.ResetContent();
    const std::string file = m_set ? m_set->GetPath() : std::string();
    const int existing = m_count - m_start;
    if (existing > 0 && existing <= 3)
        for (int t = m_start; t < m_count; ++t) {
            m_names.AddString(ReadUserTemplateName(file.c_str(), t).c_str());
        }
    while (m_names.GetCount() < 3)
        m_names.AddString((UiText(kPlaceText) + " " + std::to_string(m_names.GetCount() + 1)).c_str());
}

// Makes the entry the one OnOK will save to and refills the controls. With m_start 12 and m_count
// 14, entries 0 and 1 load templates 12 and 13, while entry 2 gives index 14, which is not below
// the count and so gets the defaults.
void CArtAlbumTemplateDlg::ChooseEntry(int entry)
{
    m_entry = entry;
    const int index = m_start + entry;
    std::unique_ptr<CAlbumTemplate> t;
    // Only an existing user template is loaded; every other place starts from the defaults.
    if (m_start >= 0 && index < m_count && m_start >= m_count - 3)
        t = LoadAlbumTemplate(m_set, index);
    if (t && t->slotList.empty())
        return;
    if (t) {
        // The dialog sets one edge and one list of fields for all pictures, so the first slot
        // stands for the whole template.
        const CPageItem& first = *t->slotList.front();
        m_background = t->background;
        SetDlgItemText(kCountEdit, std::to_string(t->mediaNumber).c_str());
        m_edgeColour = first.edgeColour;
        // The low byte of the edge type is the edge number, the rest holds flags. Number 3 with a
        // first offered edge of 1 selects row 2; a number outside the combo selects row 0. This
        // inner entry is a combo row and hides the parameter.
        const int entry = (first.edgeType & 0xFF) - m_firstEdge;
        m_edges.SetCurSel(entry >= 0 && entry < m_edges.GetCount() ? entry : 0);
        CheckDlgButton(kEdgeCheck, (first.edgeType & kEdgeNone) ? BST_UNCHECKED : BST_CHECKED);
        const bool fade = (first.edgeType & kEdgeMaskOnly) != 0;
        CheckDlgButton(kWithoutColour, fade ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(kTinted, fade ? BST_UNCHECKED : BST_CHECKED);
        std::vector<int> ticked;
        for (const CItemField& f : first.fields)
            ticked.push_back(f.fieldId);
        FillFields(ticked);
    } else {
        m_background.clear();
        m_edgeColour = kDefaultEdgeColour;
        SetDlgItemText(kCountEdit, "6");
        CheckDlgButton(kEdgeCheck, BST_UNCHECKED);
        CheckDlgButton(kTinted, BST_CHECKED);
        CheckDlgButton(kWithoutColour, BST_UNCHECKED);
        m_edges.SetCurSel(0);
        FillFields({});
    }
    ShowBackground();
    ShowEdgeColour();
    UpdateEdgeControls();
}

void CArtAlbumTemplateDlg::ShowBackground()
{
    if (m_preview && m_preview->GetSafeHwnd())
        m_preview->SetPictureFile(m_background.c_str(), 1);
}

// The default 0x0000FF, blue in the items' order, reaches the button as 0xFF0000, which is blue as
// a COLORREF.
void CArtAlbumTemplateDlg::ShowEdgeColour() { m_colourButton.SetColour(SwapRedAndBlue(m_edgeColour)); }

void CArtAlbumTemplateDlg::ChooseEdgeColour()
{
    CHOOSECOLORA request;
    request.hwndOwner = GetSafeHwnd();
    request.rgbResult = SwapRedAndBlue(m_edgeColour);
    request.lpCustColors = m_customColours.data();
    // CC_RGBINIT makes the chooser start from rgbResult; on Cancel the method returns before
    // m_edgeColour is touched.
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&request))
        return;
    m_edgeColour = SwapRedAndBlue(request.rgbResult & 0xFFFFFF);
    ShowEdgeColour();
}

// Lists the ticked fields first, in their given order, then the tag table's flagged fields, then
// the built-in ones. That order matters twice: a field met again is skipped and so keeps its tick,
// and TickedFields reads the rows from the top, so a reloaded template keeps its caption order.
// Without a tag table no field has a name and the list stays empty.
void CArtAlbumTemplateDlg::FillFields(const std::vector<int>& ticked)
{
    m_fields.DeleteAllItems();
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    auto add = [&](int id, bool tick) {
        const char* name = tags ? tags->GetFieldName(id) : nullptr;
        if (!name || !*name)
            return;
        for (int row = 0; row < m_fields.GetItemCount(); ++row)
            if (static_cast<int>(m_fields.GetItemData(row)) == id)
                return;
        const int row = m_fields.InsertItem(m_fields.GetItemCount(), name);
        // The row carries the field id, which both the duplicate test above and TickedFields rely
        // on.
        m_fields.SetItemData(row, id);
        m_fields.SetCheck(row, tick ? TRUE : FALSE);
    };
    for (int id : ticked)
        add(id, true);
    for (int id = 0; id < CTagTable::kMaxFields; ++id)
        if (tags && tags->GetFieldFlag10(id))
            add(id, false);
    for (int id = kFirstBuiltInField; id <= kLastBuiltInField; ++id)
        add(id, false);
}

std::vector<int> CArtAlbumTemplateDlg::TickedFields() const
{
    std::vector<int> ids;
    for (int row = 0; row < m_fields.GetItemCount(); ++row)
        if (m_fields.GetCheck(row))
            ids.push_back(static_cast<int>(m_fields.GetItemData(row)));
    return ids;
}

void CArtAlbumTemplateDlg::UpdateEdgeControls()
{
    const bool on = IsDlgButtonChecked(kEdgeCheck) == BST_CHECKED;
    for (UINT id : {kEdgeBox, kWithoutColour, kTinted})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on ? TRUE : FALSE);
    // The colour tints the edge only; a picture fading out through its mask has none.
    const bool tinted = on && IsDlgButtonChecked(kTinted) == BST_CHECKED;
    if (m_colourButton.GetSafeHwnd())
        m_colourButton.EnableWindow(tinted ? TRUE : FALSE);
}

BOOL CArtAlbumTemplateDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kNameBox && code == CBN_SELCHANGE) {
        // GetCurSel answers -1 without a selection, which is taken as the first entry. ChooseEntry
        // refills the controls without saving what was changed for the entry being left.
        ChooseEntry(std::max(m_names.GetCurSel(), 0));
        return TRUE;
    }
    if (id == kCountEdit && code == EN_CHANGE) {
        // The count stays within 1 .. 9 as it is typed; an empty box waits for the next digit.
        const std::string typed = GetDlgItemText(kCountEdit);
        const std::string kept = std::to_string(ClampPictureCount(std::atoi(typed.c_str())));
        // Setting the text raises EN_CHANGE again; the second pass finds typed and kept equal and
        // stops there. Typing 12 leaves 9, and 0 becomes 1.
        if (!typed.empty() && typed != kept)
            SetDlgItemText(kCountEdit, kept.c_str());
        return TRUE;
    }
    if (id == kEdgeCheck || id == kTinted || id == kWithoutColour) {
        if (id == kWithoutColour)
            CheckDlgButton(kTinted, BST_UNCHECKED);
        if (id == kTinted)
            CheckDlgButton(kWithoutColour, BST_UNCHECKED);
        // Runs after the other choice has been cleared, since it reads the tinted box to decide
        // whether the colour button is enabled.
        UpdateEdgeControls();
        return TRUE;
    }
    if (id == kColourButton && code == BN_CLICKED) {
        ChooseEdgeColour();
        return TRUE;
    }
    if (id == kBackgroundButton) {
        // The filter is pairs of strings separated by zero characters and closed by an empty one.
        // The zeros are added as counted strings because a literal would be cut at its first zero.
        const std::string filter = UiText(kPictureFilterText) + " (*.jpg;)" + std::string(1, '\0') + "*.jpg;" + std::string(2, '\0');
        char file[260] = {};
        OpenFileRequest request;
        request.owner = GetSafeHwnd();
        request.filter = filter.c_str();
        request.file = file;
        request.fileSize = sizeof file;
        request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        if (GetOpenFileName(&request)) {
            m_background = file;
            ShowBackground();
        }
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// Each failed check returns without calling the base, so the dialog stays open with its contents
// and m_savedIndex remains -1.
void CArtAlbumTemplateDlg::OnOK()
{
    if (m_background.empty() || !PathExists(m_background.c_str())) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoBackgroundText).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    std::vector<int> fields = TickedFields();
    if (static_cast<int>(fields.size()) > kUserTemplateMaxFields) {
        const std::string question = UiText(kTooManyFieldsText) + " " + std::to_string(kUserTemplateMaxFields) + " " + UiText(kTooManyFieldsText2);
        if (MessageBoxA(GetSafeHwnd(), question.c_str(), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // Yes keeps the topmost ticked rows and drops the rest; any other answer goes back to the
        // dialog so the user can choose.
        fields.resize(kUserTemplateMaxFields);
    }
    std::string name = GetDlgItemText(kNameBox);
    // Only leading spaces are removed. A name of nothing but spaces becomes empty and is refused
    // below.
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
    if (name.empty()) {
        MessageBoxA(GetSafeHwnd(), UiText(kNoNameText).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        if (CWnd* box = GetDlgItem(kNameBox))
            box->SetFocus();
        return;
    }
    if (!m_set)
        return;
    // Clamped once more because the box may have been left empty: that reads as 0 and is saved as
    // 1.
    const int pictures = ClampPictureCount(std::atoi(GetDlgItemText(kCountEdit).c_str()));
    // Turns the combo row back into an edge number, the reverse of the subtraction in ChooseEntry;
    // no selection counts as row 0.
    const int edge = UserEdgeType(IsDlgButtonChecked(kEdgeCheck) == BST_CHECKED, IsDlgButtonChecked(kWithoutColour) == BST_CHECKED,
                                  std::max(m_edges.GetCurSel(), 0) + m_firstEdge);
    const CAlbumTemplate t = BuildUserTemplate(name, m_background, pictures, fields, edge, m_edgeColour);
    const int index = SaveUserTemplate(m_set->GetPath().c_str(), t, m_entry);
    if (index < 0)
        return;
    // The index refers to the file just written, so the set is read again before that index
    // becomes the current template.
    m_set->Reload();
    m_set->currentTemplate = index;
    m_savedIndex = index;
    if (g_mediaLibrary)
        g_mediaLibrary->SetNodeAlbumEdge(edge);
    CBaseDialog::OnOK();
}
