/*
 * Runs the pane in which a caption's text, effect, font and colours are chosen. The choices live
 * in members that outlast the window: OnCreate builds the controls from them, OnDestroy reads the
 * texts back, and the constructor and destructor load and save the lasting ones. Input arrives
 * through OnCommand, OnNotify and WindowProc, changes a member and goes on to ApplyToCaption,
 * which edits the focused clip's caption in add mode 2. Typed text is only flagged; a timer
 * applies it and follows the storyboard's selection. While loading is 1, changes the pane makes to
 * its own controls stay away from the caption.
 */
#include "Main/sequence/editor/TextClipPane.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/sequence/albums/AlbumDrag.h"
#include "Main/sequence/editor/FontFamilyList.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/grid/GridCtrl.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/ColorChooser.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The style buttons go in bit order (bold 1, italic 2, underline 4), the alignment buttons left to
// right as the alignment's value.
constexpr UINT kBold = 201, kItalic = 202, kUnderline = 203, kAlignLeft = 204, kAlignCentre = 205, kAlignRight = 206,
               kTextColour = 207, kBackColour = 208, kAdd = 209, kHelp = 210;
// Ids of the child windows the pane makes itself. They must stay apart from the skin buttons' ids
// above, because OnCommand tells both sorts by the same number.
constexpr UINT kAddModeId = 1, kKindId = 2, kEffectId = 3, kFontId = 4, kTableId = 5, kEdit1Id = 6, kEdit2Id = 7,
               kSizeId = 8, kSizeUp = 9, kSizeDown = 10;
constexpr UINT_PTR kApplyTimer = 100;
constexpr int kHelpTopic = 3520;
constexpr const char* kSection = "TitleWndSetting";

// A COLORREF holds blue, green and red from the high byte to the low one, so 0xE2E8ED is red 0xED,
// green 0xE8, blue 0xE2.
constexpr COLORREF kFillColour = 0xE2E8ED;
constexpr COLORREF kFaceColour = 0xF6F4F1;
constexpr COLORREF kControlText = 0xA37A56;
constexpr COLORREF kPaneGround = RGB(246, 249, 252);
constexpr COLORREF kInputText = 0x7A5318;
constexpr COLORREF kFrameColour = 0xC3A88E;
constexpr COLORREF kGridLines = 0xBA976B;
constexpr COLORREF kLabelColour = RGB(44, 60, 84);
constexpr int kMaxText = 1024;
constexpr int kMaxCell = 100;

// The buttons report to OnCommand by id. The RECT_ entries have none: OnCreate asks for their
// places by name.
const SkinControlDesc kTextControls[] = {
    {"Textpane", eLayoutGroup, 0, 0},
    {"Font_B", eLayoutButton, static_cast<int>(kBold), 14117},
    {"FontI", eLayoutButton, static_cast<int>(kItalic), 14118},
    {"FontU", eLayoutButton, static_cast<int>(kUnderline), 14119},
    {"FontLeft", eLayoutButton, static_cast<int>(kAlignLeft), 14122},
    {"FontMiddle", eLayoutButton, static_cast<int>(kAlignCentre), 14123},
    {"FontRight", eLayoutButton, static_cast<int>(kAlignRight), 14124},
    {"ColorText", eLayoutButton, static_cast<int>(kTextColour), 14120},
    {"ColorBack", eLayoutButton, static_cast<int>(kBackColour), 14121},
    {"BtnOK", eLayoutButton, static_cast<int>(kAdd), 14116},
    {"Help", eLayoutButton, static_cast<int>(kHelp), 14128},
    {"RECT_AddTo", eLayoutRect, 0, 0},
    {"RECT_Type", eLayoutRect, 0, 0},
    {"RECT_Effect", eLayoutRect, 0, 0},
    {"RECT_Font", eLayoutRect, 0, 0},
    {"RECT_FontSize", eLayoutRect, 0, 0},
    {"RECT_TextBackColor", eLayoutRect, 0, 0},
    {"RECT_TextColor", eLayoutRect, 0, 0},
    {"RECT_Input1", eLayoutRect, 0, 0},
    {"RECT_Input2", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The kinds and the add modes, in combo order.
constexpr unsigned kKindTexts[] = {14155, 14156, 14154};
// The position is the value of addMode: 0 at the front, 1 at the end, 2 onto the focused clip, 3
// before it, 4 after it. Reordering would change what TextClipInsertIndex does for an entry and
// what a saved setting means.
constexpr unsigned kAddModeTexts[] = {14158, 14159, 14161, 14157, 14073};

// The pane's labels, left of the controls.
struct SLabel
{
    unsigned text;
    // Top of the label in the pane; OnPaint gives it 18 pixels of height.
    int y;
};
constexpr SLabel kLabels[] = {{17810, 8}, {17811, 34}, {17812, 60}, {17813, 86}};

// "r,g,b" of a COLORREF's bits 16-23, 8-15 and 0-7, as the file keeps it.
std::string ColourText(COLORREF c)
{
    // The longest result is "255,255,255"; 0xFF0000, a pure blue, gives "255,0,0".
    char text[40];
    std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>(c & 0xFF));
    return text;
}

// The reverse of ColourText. Fewer than three numbers give the fallback; a number too large keeps
// its low eight bits, so 300 becomes 44.
COLORREF ParseColour(const std::string& text, COLORREF fallback)
{
    int a = 0, b = 0, c = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d", &a, &b, &c) != 3)
        return fallback;
    return (static_cast<COLORREF>(a & 0xFF) << 16) | (static_cast<COLORREF>(b & 0xFF) << 8) | static_cast<COLORREF>(c & 0xFF);
}

int DropWidthOf(CWnd* window, const char* text)
{
    CClientDC dc(window);
    return dc.GetTextExtent(text, static_cast<int>(std::strlen(text))).cx;
}

} // namespace

// Reads the saved choices, with a default for each missing key. A colour that cannot be read
// becomes white for the text and blue for the ground. The font index is passed on unchecked, as
// the font list is not known yet; FillFontCombo checks it.
STitleSettings LoadTitleSettings(const std::string& path)
{
    STitleSettings s;
    const char* file = path.c_str();
    s.addMode = GetPrivateProfileInt(kSection, "CurrAddToId", 2, file);
    s.textKind = GetPrivateProfileInt(kSection, "CurrEffectType", 0, file);
    s.effectIndex = GetPrivateProfileInt(kSection, "CurrEffectListId", 0, file);
    s.fontIndex = GetPrivateProfileInt(kSection, "CurrFontId", 0, file);
    s.fontSize = GetPrivateProfileInt(kSection, "FontSize", 26, file);
    std::string text;
    GetPrivateProfileString(kSection, "TextColor", "", text, file);
    s.textColor = ParseColour(text, 0xFFFFFF);
    GetPrivateProfileString(kSection, "TextBackColor", "", text, file);
    s.backColor = ParseColour(text, 0xFF0000);
    // Values a damaged file holds are brought back into what the controls offer.
    if (s.addMode < 0 || s.addMode > 4)
        s.addMode = 2;
    if (s.textKind < 0 || s.textKind > 2)
        s.textKind = 0;
    // Checked after the kind, whose list sets the limit: kind 1 has eight effects, so index 8 goes
    // back to 0.
    if (s.effectIndex < 0 || s.effectIndex >= static_cast<int>(TextEffectsOfKind(s.textKind).size()))
        s.effectIndex = 0;
    s.fontSize = std::clamp(s.fontSize, 1, 200);
    return s;
}

// Writes the same keys LoadTitleSettings reads. The texts, the font style and the alignment are
// not among them and last only as long as the pane object.
void SaveTitleSettings(const std::string& path, const STitleSettings& s)
{
    const char* file = path.c_str();
    WritePrivateProfileString(kSection, "CurrAddToId", std::to_string(s.addMode).c_str(), file);
    WritePrivateProfileString(kSection, "CurrEffectType", std::to_string(s.textKind).c_str(), file);
    WritePrivateProfileString(kSection, "CurrEffectListId", std::to_string(s.effectIndex).c_str(), file);
    WritePrivateProfileString(kSection, "CurrFontId", std::to_string(s.fontIndex).c_str(), file);
    WritePrivateProfileString(kSection, "FontSize", std::to_string(s.fontSize).c_str(), file);
    WritePrivateProfileString(kSection, "TextColor", ColourText(s.textColor).c_str(), file);
    WritePrivateProfileString(kSection, "TextBackColor", ColourText(s.backColor).c_str(), file);
}

// The number in the field, or current when there is none or it lies outside minValue to maxValue.
// With the range 1 to 200, "0" and "201" both give current. Characters after the leading digits
// are ignored.
int CFontSizeEdit::Parse(int current) const
{
    const std::string text = GetText();
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || value < minValue || value > maxValue)
        return current;
    return static_cast<int>(value);
}

// Tells the pane that typing has ended; that is when a typed size reaches the caption, since
// OnCommand only stores it.
void CFontSizeEdit::OnKillFocus(CWnd* next)
{
    CGraphEdit::OnKillFocus(next);
    if (onKillFocus)
        onKillFocus();
}

// Works without a window: the saved choices are in the members before OnCreate needs them, and the
// fonts are not listed until the combo is filled.
CTextClipPane::CTextClipPane(SStoryEditorLink* link, std::string settingsPath)
    : CGraphPanel("textedit", kTextControls), listFonts(ListFontFamilies), m_link(link),
      m_settingsPath(std::move(settingsPath))
{
    m_customColors.fill(0xFFFFFF);
    InitLogFont(&m_logFont, -12, 500, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
    const STitleSettings s = LoadTitleSettings(m_settingsPath);
    addMode = s.addMode;
    textKind = s.textKind;
    effectIndex = s.effectIndex;
    fontIndex = s.fontIndex;
    fontSize = s.fontSize;
    textColor = s.textColor;
    backColor = s.backColor;
    // The index can be used directly, as LoadTitleSettings has brought it into the kind's list.
    effectId = TextEffectsOfKind(textKind)[static_cast<std::size_t>(effectIndex)].effectId;
}

// The window goes first, while the object is still a whole CTextClipPane: OnDestroy takes the last
// size from its field, and the settings written afterwards include it. Without a settings path
// nothing is written.
CTextClipPane::~CTextClipPane()
{
    if (GetSafeHwnd())
        DestroyWindow();
    if (!m_settingsPath.empty())
        SaveTitleSettings(m_settingsPath, Settings());
}

STitleSettings CTextClipPane::Settings() const
{
    STitleSettings s;
    s.addMode = addMode;
    s.textKind = textKind;
    s.effectIndex = effectIndex;
    s.fontIndex = fontIndex;
    s.fontSize = fontSize;
    s.textColor = textColor;
    s.backColor = backColor;
    return s;
}

// The combo's choice comes first. Without a window the name is looked up by fontIndex in the list
// kept from the last one, and is empty when the index does not fit.
std::string CTextClipPane::FontName() const
{
    if (m_fontCombo && m_fontCombo->GetCurSel() >= 0)
        return m_fontCombo->GetLBText(m_fontCombo->GetCurSel());
    return fontIndex >= 0 && fontIndex < static_cast<int>(m_fontNames.size()) ? m_fontNames[static_cast<std::size_t>(fontIndex)]
                                                                              : std::string();
}

// Builds the controls from the members, then shows the focused clip's caption if it has one.
// loading is raised before the first control, because filling them runs the same handlers as the
// user's input.
int CTextClipPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    layout.FreeFile();
    loading = 1;
    RECT addRect, fontRect, sizeRect, textColourRect, backColourRect;
    // A skin lacking one of these places stops the creation with -1.
    if (!layout.GetRect("RECT_Type", &m_typeRect) || !layout.GetRect("RECT_AddTo", &addRect) ||
        !layout.GetRect("RECT_Font", &fontRect) || !layout.GetRect("RECT_FontSize", &sizeRect) ||
        !layout.GetRect("RECT_TextColor", &textColourRect) || !layout.GetRect("RECT_TextBackColor", &backColourRect) ||
        !layout.GetRect("RECT_Effect", &m_effectRect) || !layout.GetRect("RECT_Input1", &m_input1Rect) ||
        !layout.GetRect("RECT_Input2", &m_input2Rect))
        return -1;
    const char* folder = GetSkinLayoutFolder();
    const DWORD comboStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                             CBS_HASSTRINGS;
    auto makeCombo = [&](const RECT& r, UINT id, DWORD extra) {
        auto combo = std::make_unique<CGraphCombo>();
        combo->LoadImages(folder, "btnReduce");
        // A drop-down combo's height includes its open list, hence the 400 pixels added below the
        // skin's rectangle.
        combo->Create(comboStyle | extra, RECT{r.left, r.top, r.right, r.bottom + 400}, this, id);
        combo->backColor = kFaceColour;
        combo->textColor = kControlText;
        return combo;
    };
    // 1. the kind, 2. the add mode, 3. the fonts.
    m_kindCombo = makeCombo(m_typeRect, kKindId, 0);
    for (unsigned text : kKindTexts)
        m_kindCombo->AddItem(nullptr, AppResources().LoadUIString(text));
    m_kindCombo->FitDropWidth(AppResources().LoadUIString(14154));
    m_kindCombo->SetCurSel(textKind);
    m_addCombo = makeCombo(addRect, kAddModeId, 0);
    for (unsigned text : kAddModeTexts)
        m_addCombo->AddItem(nullptr, AppResources().LoadUIString(text));
    m_addCombo->FitDropWidth(AppResources().LoadUIString(14157));
    // An empty storyboard has no clip to attach to, so the mode becomes 0, a text clip at the
    // front.
    if (m_link->ClipCount() == 0)
        addMode = 0;
    m_addCombo->SetCurSel(addMode);
    OnAddModeChanged();
    m_fontCombo = makeCombo(fontRect, kFontId, 0);
    FillFontCombo();
    // 4. the size with its steppers.
    RECT sizeEditRect = sizeRect;
    // Leaves room at the right for the two steppers, 12 pixels wide, placed at the top and the
    // bottom edge of the field.
    sizeEditRect.right -= 14;
    m_sizeEdit = std::make_unique<CFontSizeEdit>();
    m_sizeEdit->Create(WS_CHILD | WS_VISIBLE | ES_CENTER | ES_NUMBER, sizeEditRect, this, kSizeId);
    m_sizeEdit->SetLimitText(3);
    m_sizeEdit->SetBkColor(kFaceColour);
    m_sizeEdit->SetTextColor(kControlText);
    m_sizeEdit->onKillFocus = [this] { ApplyToCaption(5); };
    auto makeButton = [&](UINT id, const char* picture, const RECT& place) {
        auto button = std::make_unique<CGraphTextButton>(static_cast<int>(id));
        if (picture)
            button->LoadImages(folder, picture);
        button->SetFaceColor(kFaceColour);
        button->drawCaption = 0;
        button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, place, this, id);
        return button;
    };
    const RECT& e = sizeEditRect;
    m_sizeMore = makeButton(kSizeUp, "btnAdd", RECT{e.right, e.top, e.right + 12, e.top + 8});
    m_sizeLess = makeButton(kSizeDown, "btnReduce", RECT{e.right, e.bottom - 8, e.right + 12, e.bottom});
    m_sizeMore->SetAutoRepeat(1);
    m_sizeLess->SetAutoRepeat(1);
    ShowSize();
    // 5. the colour swatches; the colour dialog opens at their lower-left corners.
    m_textSwatch = makeButton(0, nullptr, textColourRect);
    m_backSwatch = makeButton(0, nullptr, backColourRect);
    m_textSwatch->EnableWindow(FALSE);
    m_backSwatch->EnableWindow(FALSE);
    ShowSwatches();
    m_textColorCorner = POINT{textColourRect.left, textColourRect.bottom};
    m_backColorCorner = POINT{backColourRect.left, backColourRect.bottom};
    ClientToScreen(&m_textColorCorner);
    ClientToScreen(&m_backColorCorner);
    // 6. the effect list.
    m_effectList = std::make_unique<CGraphList>();
    m_effectList->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                             LVS_SHOWSELALWAYS,
                         m_effectRect, this, kEffectId);
    m_effectList->InsertColumn("EFFECT", 0, m_effectRect.right - m_effectRect.left - 17);
    m_effectList->SetBkColor(kFaceColour);
    m_effectList->SetTextColor(kControlText);
    // An effect dragged onto a clip of the storyboard becomes its caption.
    m_effectList->dragOut = [this](int row, POINT pressed) {
        DragAlbumEntries(m_effectList.get(), DragBlockOfRow(row), pressed);
    };
    // 7. the pane's font for the list, or for the combos in the second language.
    if (AppResources().GetLanguageNumber() == 1) {
        for (CGraphCombo* combo : {m_kindCombo.get(), m_addCombo.get(), m_fontCombo.get()})
            combo->SetFont(&m_logFont);
    }
    ShowStyleButtons();
    int onTransition = 0;
    const int index = CurrentClip(&onTransition);
    // A clip number left from an earlier window would make LoadClipCaption return at once, with
    // the new controls still unfilled.
    editedClip = -1;
    m_lastFocus = index;
    // The inputs are built once in either case: LoadClipCaption calls OnKindChanged itself, and
    // without a caption it is called here for the kept texts.
    if (!(index >= 0 && index < m_link->ClipCount() && LoadClipCaption(index) == 1))
        OnKindChanged(true);
    // Mode 2 needs a clip to attach to; with none in focus, or a transition, the button starts
    // disabled.
    if (addMode == 2 && (index < 0 || index >= m_link->ClipCount() || onTransition))
        UpdateAddButton(0);
    // Ten ticks a second apply typed text and follow the storyboard's selection.
    SetTimer(kApplyTimer, 100);
    loading = 0;
    return 0;
}

// The font names are listed once and kept in the pane object, so a window made later reuses them.
// The drop-down list is made as wide as the widest name.
void CTextClipPane::FillFontCombo()
{
    if (m_fontNames.empty() && listFonts) {
        // Sorted, each name once, as the combo offers them.
        std::vector<std::string> names = listFonts();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (m_fontNames.empty() || m_fontNames.back() != name)
                m_fontNames.push_back(name);
    }
    std::string widest;
    int widestPixels = 0;
    for (const std::string& name : m_fontNames) {
        m_fontCombo->AddItem(nullptr, name.c_str());
        const int w = DropWidthOf(m_fontCombo.get(), name.c_str());
        if (w > widestPixels) {
            widestPixels = w;
            widest = name;
        }
    }
    if (!widest.empty())
        m_fontCombo->FitDropWidth(widest.c_str());
    // The saved index may come from a longer font list: 120 with 80 fonts becomes 0.
    if (fontIndex < 0 || fontIndex >= m_fontCombo->GetCount())
        fontIndex = 0;
    m_fontCombo->SetCurSel(fontIndex);
}

// The name must match exactly. An unknown one leaves the index and the combo as they were.
void CTextClipPane::SelectFontByName(const std::string& name)
{
    if (!m_fontCombo)
        return;
    for (int i = 0; i < m_fontCombo->GetCount(); ++i)
        if (m_fontCombo->GetLBText(i) == name) {
            fontIndex = i;
            m_fontCombo->SetCurSel(i);
            return;
        }
}

// Should the field report this as a change, OnCommand parses the same number back, and fontSize
// stays as it is.
void CTextClipPane::ShowSize()
{
    if (m_sizeEdit && m_sizeEdit->GetSafeHwnd())
        m_sizeEdit->SetText(std::to_string(fontSize).c_str());
}

// Takes the field's number into fontSize; text that is no usable size keeps the old value, and the
// field then shows the result.
void CTextClipPane::ClampSize()
{
    if (!m_sizeEdit || !m_sizeEdit->GetSafeHwnd())
        return;
    fontSize = std::clamp(m_sizeEdit->Parse(fontSize), m_sizeEdit->minValue, m_sizeEdit->maxValue);
    ShowSize();
}

// Relies on the button ids running on without a gap: fontStyle 5 checks 201 (bold) and 203
// (underline), and alignment 2 checks 206 alone.
void CTextClipPane::ShowStyleButtons()
{
    for (int bit = 0; bit < 3; ++bit)
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kBold) + bit)))
            button->SetCheck((fontStyle >> bit) & 1);
    for (int a = 0; a < 3; ++a)
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAlignLeft) + a)))
            button->SetCheck(a == alignment ? 1 : 0);
}

void CTextClipPane::ShowSwatches()
{
    if (m_textSwatch) {
        m_textSwatch->SetFaceColor(textColor);
        m_textSwatch->Invalidate(FALSE);
    }
    if (m_backSwatch) {
        m_backSwatch->SetFaceColor(backColor);
        m_backSwatch->Invalidate(FALSE);
    }
}

// Replaces the text inputs and the effect list for the chosen kind. Forced means building from the
// members, as on creation or after loading a caption; otherwise the user chose in the combo, and
// choosing the same kind again changes nothing.
void CTextClipPane::OnKindChanged(bool forced)
{
    if (!forced) {
        if (!m_kindCombo || m_kindCombo->GetCurSel() == textKind)
            return;
        // Read while textKind still names the old kind, so that what was typed can be carried into
        // the new inputs.
        ReadTexts();
    }
    if (m_kindCombo && m_kindCombo->GetCurSel() >= 0)
        textKind = m_kindCombo->GetCurSel();
    // The old inputs lose their windows before their objects are released, and both before
    // BuildInputs reuses the members.
    for (CWnd* input : {static_cast<CWnd*>(m_table.get()), static_cast<CWnd*>(m_edit1.get()), static_cast<CWnd*>(m_edit2.get())})
        if (input && input->GetSafeHwnd())
            input->DestroyWindow();
    m_table.reset();
    m_edit1.reset();
    m_edit2.reset();
    BuildInputs();
    // Makes the next effect change, normally the SelectEffect below, write the texts into the
    // slots of the new kind.
    textsStale = 1;
    if (m_effectList) {
        m_effectList->DeleteAllItems();
        int widest = 0;
        int row = 0;
        for (const STextEffect& effect : TextEffectsOfKind(textKind)) {
            const char* name = AppResources().LoadUIString(effect.nameText);
            m_effectList->SetCellText(row++, 0, name, nullptr);
            widest = std::max(widest, DropWidthOf(m_effectList.get(), name));
        }
        // The column fits the longest name but is at least as wide as the list less 17: a list 150
        // wide gets 133 or more.
        m_effectList->SetColumnWidth(0, std::max(widest + 8, static_cast<int>(m_effectRect.right - m_effectRect.left) - 17));
    }
    const int count = static_cast<int>(TextEffectsOfKind(textKind).size());
    // A row of the old kind would mean another effect in the new list, so a choice by the user
    // starts at the first row; a forced call keeps the row from the members.
    SelectEffect(forced ? std::clamp(effectIndex, 0, count - 1) : 0);
}

// The block carries the effect's id, not its row, so it does not depend on the kind shown at the
// drop. A row outside the list gives a block without entries.
SAlbumDragBlock CTextClipPane::DragBlockOfRow(int row) const
{
    SAlbumDragBlock block;
    block.kind = kAlbumCaptions;
    const auto& effects = TextEffectsOfKind(textKind);
    if (row >= 0 && static_cast<std::size_t>(row) < effects.size())
        block.entries.push_back(SAlbumDragEntry{effects[static_cast<std::size_t>(row)].effectId, 0, std::string()});
    return block;
}

// The single way to change the effect: it sets the row and the id together, brings the list and
// the input limits into line and applies the effect to the caption. A row outside the kind's list
// changes nothing.
void CTextClipPane::SelectEffect(int row)
{
    const auto& effects = TextEffectsOfKind(textKind);
    if (row < 0 || row >= static_cast<int>(effects.size()))
        return;
    effectIndex = row;
    effectId = effects[static_cast<std::size_t>(row)].effectId;
    if (m_effectList && m_effectList->GetSafeHwnd()) {
        // Selecting the row can raise LVN_ITEMCHANGED, which OnNotify passes over while loading is
        // 1. The old value is put back rather than 0, since OnCreate and LoadClipCaption may be
        // loading already.
        const int wasLoading = loading;
        loading = 1;
        m_effectList->SelectItem(row);
        m_effectList->EnsureVisible(row, FALSE);
        loading = wasLoading;
    }
    if (m_sizeEdit) {
        m_sizeEdit->minValue = 1;
        m_sizeEdit->maxValue = 200;
    }
    fontSize = std::clamp(fontSize, 1, 200);
    ShowSize();
    if (m_edit1)
        m_edit1->SetLimitText(kMaxText);
    if (m_edit2)
        m_edit2->SetLimitText(kMaxText);
    if (m_table)
        m_table->m_editLimit = kMaxCell;
    ApplyToCaption(1);
}

// Makes the inputs of the current kind and fills them from the members: one field, two fields or
// the table. They start at 10 by 10 pixels, and LayoutInputs then gives them their places.
void CTextClipPane::BuildInputs()
{
    RECT client;
    GetClientRect(&client);
    const DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE;
    auto makeEdit = [&](UINT id, DWORD extra) {
        auto edit = std::make_unique<CGraphEdit>();
        edit->Create(editStyle | extra, RECT{0, 0, 10, 10}, this, id);
        edit->SetFont(m_logFont);
        edit->SetTextColor(kInputText);
        edit->SetLimitText(kMaxText);
        return edit;
    };
    if (textKind == 0 || textKind == 1) {
        m_edit1 = makeEdit(kEdit1Id, WS_VSCROLL);
        // Coming from the table, the title cell serves as the first line if no line was typed
        // before.
        std::string first = line1.empty() ? cellTexts[0] : line1;
        if (first.size() > kMaxText)
            first.resize(kMaxText);
        m_edit1->SetText(first.c_str());
        if (textKind == 1) {
            m_edit2 = makeEdit(kEdit2Id, 0);
            m_edit2->SetText(line2.c_str());
        }
    } else {
        m_table = std::make_unique<CGridCtrl>();
        m_table->Create(RECT{0, 0, 10, 10}, this, kTableId);
        m_table->m_gridColor = kGridLines;
        m_table->m_bkColor = kFaceColour;
        m_table->m_ctrlBkColor = kFaceColour;
        m_table->m_textColor = kInputText;
        m_table->m_editLimit = kMaxCell;
        m_table->SetRowCount(kTableRows);
        m_table->SetColumnCount(2);
        FillTable();
    }
    LayoutInputs(client.right, client.bottom);
    // Setting the texts is the pane's own doing, not the user's.
    textChanged = 0;
}

void CTextClipPane::FillTable()
{
    // The way back from the fields to the table: an empty title takes the first line of the text,
    // cut to the longest cell.
    if (cellTexts[0].empty() && !line1.empty()) {
        std::string title = line1.substr(0, line1.find('\n'));
        if (title.size() > kMaxCell)
            title.resize(kMaxCell);
        cellTexts[0] = title;
    }
    m_table->SetItemText(1, 0, cellTexts[0]);
    // The same slots as SlotOfCell gives for these rows, so ReadTexts finds each text where it was
    // put: row 3 shows the slots 3 and 4.
    for (int row = 2; row < kTableRows; ++row)
        for (int column = 0; column < 2; ++column)
            m_table->SetItemText(row, column, cellTexts[static_cast<std::size_t>(column + 2 * row - 3)]);
    // Row 1 becomes one title cell across both columns, which is why ReadTexts passes over its
    // second cell.
    m_table->MergeCells(1, 0, 0, 1);
    // Row 0 gets no height; the texts start at row 1.
    m_table->SetRowHeight(0, 0);
}

// Stretches the inputs to 10 pixels from the right edge and 40 from the bottom. In a very small
// pane they keep a minimum size rather than a negative one.
void CTextClipPane::LayoutInputs(int cx, int cy)
{
    const int left = m_input1Rect.left;
    const int top = m_input1Rect.top;
    const int right = std::max(cx - 10, left + 20);
    const int bottom = std::max(cy - 40, top + 20);
    if (textKind == 1 && m_edit1 && m_edit2) {
        // With cy 340 and top 200, h is 50: the first field is 48 high, and the second starts at
        // 251 and ends at 300, which is 40 above the bottom edge.
        const int h = std::max((cy - top - 40) / 2, 12);
        m_edit1->MoveWindow(left, top, right - left, h - 2);
        m_edit2->MoveWindow(m_input2Rect.left, top + h - 2 + 3, right - m_input2Rect.left, h - 1);
    } else if (m_edit1) {
        m_edit1->MoveWindow(left, top, right - left, bottom - top);
    }
    if (m_table) {
        m_table->MoveWindow(left, top, right - left, bottom - top);
        // A table 202 wide gets two columns of 100.
        const int width = (right - left - 2) / 2;
        m_table->SetColumnWidth(0, width);
        m_table->SetColumnWidth(1, width);
    }
}

// The kind combo, the effect list and the inputs follow the pane's width; the other controls keep
// the skin's places. The checks let it run while the controls do not exist.
void CTextClipPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_kindCombo && m_kindCombo->GetSafeHwnd())
        m_kindCombo->MoveWindow(m_typeRect.left, m_typeRect.top, std::max(cx - 10 - static_cast<int>(m_typeRect.left), 40),
                                m_typeRect.bottom - m_typeRect.top);
    if (m_effectList && m_effectList->GetSafeHwnd())
        m_effectList->MoveWindow(m_effectRect.left, m_effectRect.top,
                                 std::max(cx - 10 - static_cast<int>(m_effectRect.left), 40),
                                 m_effectRect.bottom - m_effectRect.top);
    if (m_effectList && m_effectList->GetSafeHwnd())
        m_effectList->SetColumnWidth(0, std::max(cx - 10 - static_cast<int>(m_effectRect.left) - 17, 40));
    LayoutInputs(cx, cy);
}

// Stops at the limits, so a step up from 200 stays at 200. The steppers repeat while held, and
// each step is applied to the caption.
void CTextClipPane::StepSize(int delta)
{
    const int low = m_sizeEdit ? m_sizeEdit->minValue : 1;
    const int high = m_sizeEdit ? m_sizeEdit->maxValue : 200;
    fontSize = std::clamp(fontSize + delta, low, high);
    ShowSize();
    ApplyToCaption(5);
}

// The dialog starts at the present colour. Cancelling leaves the members alone, and ApplyToCaption
// then sets the same colours again. The custom colours are a member, so they are there at the next
// opening.
void CTextClipPane::ChooseColour(UINT id)
{
    const bool text = id == kTextColour;
    CHOOSECOLORA request;
    request.hwndOwner = GetSafeHwnd();
    request.rgbResult = text ? textColor : backColor;
    request.lpCustColors = m_customColors.data();
    request.Flags = CC_FULLOPEN | CC_RGBINIT;
    request.x = (text ? m_textColorCorner : m_backColorCorner).x;
    request.y = (text ? m_textColorCorner : m_backColorCorner).y;
    if (ChooseColorA(&request)) {
        (text ? textColor : backColor) = request.rgbResult;
        ShowSwatches();
    }
    ApplyToCaption(4);
}

BOOL CTextClipPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the control's id and the high word its notification code. The codes of the
    // combos and the fields are handled first; the buttons are then told by their id.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case kKindId: OnKindChanged(false); return TRUE;
        case kFontId:
            fontIndex = m_fontCombo ? m_fontCombo->GetCurSel() : fontIndex;
            ApplyToCaption(0);
            return TRUE;
        case kAddModeId: OnAddModeChanged(); return TRUE;
        default: break;
        }
    }
    if (code == EN_CHANGE) {
        if (id == kEdit1Id || id == kEdit2Id) {
            // Notes which line changed and leaves the work to the timer, so quick typing updates
            // the caption at most once a tick.
            changedInput = id == kEdit1Id ? 0 : 1;
            textChanged = 1;
            return TRUE;
        }
        if (id == kSizeId && m_sizeEdit && !loading) {
            // A size outside the range gives way to the size before; an empty field waits.
            if (m_sizeEdit->GetText().empty())
                return TRUE;
            // -1 cannot be a size, as the range starts at 1, so it marks text that does not parse.
            const int typed = m_sizeEdit->Parse(-1);
            if (typed < 0)
                ShowSize();
            else
                fontSize = typed;
            return TRUE;
        }
    }
    switch (id) {
    case kBold:
    case kItalic:
    case kUnderline: {
        const int bit = id == kBold ? 1 : id == kItalic ? 2 : 4;
        // Flips the one bit and keeps the others: bold pressed at style 3 leaves 2, italic alone.
        fontStyle ^= bit;
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(id))))
            button->SetCheck((fontStyle & bit) ? 1 : 0);
        ApplyToCaption(2);
        return TRUE;
    }
    case kAlignLeft:
    case kAlignCentre:
    case kAlignRight:
        // The ids 204, 205 and 206 give 0, 1 and 2.
        alignment = static_cast<int>(id - kAlignLeft);
        for (int a = 0; a < 3; ++a)
            if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAlignLeft) + a)))
                button->SetCheck(a == alignment ? 1 : 0);
        ApplyToCaption(3);
        return TRUE;
    case kTextColour:
    case kBackColour: ChooseColour(id); return TRUE;
    case kSizeUp: StepSize(1); return TRUE;
    case kSizeDown: StepSize(-1); return TRUE;
    case kAdd: OnAdd(); return TRUE;
    case kHelp:
        if (m_link && m_link->showHelp)
            m_link->showHelp(kHelpTopic);
        return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

BOOL CTextClipPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kEffectId && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // One click can report both the row left and the row entered; only a row that becomes
        // selected and is not the current effect counts. Changes made by SelectEffect itself
        // arrive while loading is 1.
        if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED) && !loading &&
            change->iItem != effectIndex)
            SelectEffect(change->iItem);
        *result = 0;
        return TRUE;
    }
    return CGraphPanel::OnNotify(wParam, lParam, result);
}

LRESULT CTextClipPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_GRID_CHANGED) {
        // Row 0 has no height, so cell 0, 0 is free to mean the whole table and becomes -1. Other
        // cells are packed the way ApplyToCaption takes them apart: row 2, column 1 is 131073.
        changedInput = wParam == 0 && lParam == 0 ? -1 : static_cast<int>(wParam) * 65536 + static_cast<int>(lParam);
        textChanged = 1;
        return 0;
    }
    if (message == UM_LIST_CELL_CLICK && m_effectList) {
        // A click may come along with LVN_ITEMCHANGED. Whichever is handled first sets
        // effectIndex, so the other does not apply the effect again; a click on the current row
        // just marks it.
        const int row = static_cast<int>(wParam);
        if (row != effectIndex)
            SelectEffect(row);
        else
            m_effectList->SelectItem(row);
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

// Polled from the timer: it acts when the focus differs from the last one seen, so the pane is not
// reloaded at each tick.
void CTextClipPane::FollowSelection()
{
    // A clip chosen in the storyboard brings its caption into the pane.
    const int focus = CurrentClip(nullptr);
    if (focus == m_lastFocus)
        return;
    m_lastFocus = focus;
    // A clip without a caption leaves the pane's texts and choices as they are; the add button is
    // then set for the current mode.
    if (LoadClipCaption(focus) == 0)
        OnAddModeChanged();
}

void CTextClipPane::OnTimer(UINT_PTR id)
{
    if (id != kApplyTimer)
        return;
    // The flag is lowered first, so one change is applied once, however many keys were pressed
    // since the last tick.
    if (textChanged) {
        textChanged = 0;
        ApplyToCaption(6);
    }
    FollowSelection();
}

void CTextClipPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // The layout's ground is as wide as its picture; the rest of a wider pane takes its colour.
    dc.FillSolidRect(client, kPaneGround);
    layout.Paint(&dc, client.right, client.bottom);
    // Below the second input's place the pane is filled with one colour over the skin, so this
    // must come after the layout's painting and before the frames.
    dc.FillSolidRect(RECT{0, m_input2Rect.bottom, client.right, client.bottom}, kFillColour);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kLabelColour);
    for (const SLabel& label : kLabels) {
        RECT r{10, label.y, 68, label.y + 18};
        dc.DrawText(AppResources().LoadUIString(label.text), -1, &r, DT_SINGLELINE);
    }
    const CBrush edge(kFrameColour);
    // The frame is drawn on the pane, one pixel outside the child on each side, so the child does
    // not paint over it. A control without a window gets none.
    auto frame = [&](CWnd* window) {
        if (!window || !window->GetSafeHwnd())
            return;
        RECT r;
        GetChildRect(window, &r);
        dc.FrameRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, &edge);
    };
    frame(m_effectList.get());
    frame(m_textSwatch.get());
    frame(m_backSwatch.get());
    frame(textKind == 2 ? static_cast<CWnd*>(m_table.get()) : m_edit1.get());
    if (textKind == 1)
        frame(m_edit2.get());
}

void CTextClipPane::OnDestroy()
{
    // Must run while the inputs still have their windows: the texts go into the members, from
    // which the next OnCreate builds the inputs again.
    ReadTexts();
    ClampSize();
    // Stopped before the controls are released, as a tick reads them.
    KillTimer(kApplyTimer);
    CGraphPanel::OnDestroy();
    m_table.reset();
    m_kindCombo.reset();
    m_addCombo.reset();
    m_fontCombo.reset();
    m_edit1.reset();
    m_edit2.reset();
    m_effectList.reset();
    m_sizeEdit.reset();
    m_sizeMore.reset();
    m_sizeLess.reset();
    m_textSwatch.reset();
    m_backSwatch.reset();
}
