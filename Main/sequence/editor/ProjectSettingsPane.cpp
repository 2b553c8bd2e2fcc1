/*
 * Shows the project settings as skinned controls, checks them against each other as they are
 * edited and applies them to the storyboard. OnCreate takes the settings object from the shared
 * link and fills the controls from it. Format buttons and the caption switch write to it at once,
 * while the three durations and the field choice stay in the controls until ReadControls copies
 * them back, on applying or on closing. The free functions above the classes hold the arithmetic
 * and the caption loop, so they work without a window. Applying runs in a fixed order: read,
 * confirm, stop the player, change the timeline, then refresh the view and player.
 */
#include "Main/sequence/editor/ProjectSettingsPane.h"

#include "Main/core/resources/AppResources.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/sequence/editor/StoryEditorTabs.h"
#include "Main/sequence/model/FieldCaption.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/TimeCodeEdit.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The three disc ids must stay consecutive, and so must the two TV ids: CheckChoice walks each
// group from its first id to its last.
constexpr UINT kDvd = 101, kVcd = 102, kSvcd = 103, kNtsc = 104, kPal = 105, kAddFieldButton = 106, kApply = 107,
               kHelp = 108;
constexpr UINT kSizeComboId = 1, kFieldComboId = 8;
constexpr UINT kPicUp = 2, kPicDown = 3, kTransUp = 4, kTransDown = 5, kTextUp = 6, kTextDown = 7;
constexpr int kHelpTopic = 3140;

const SkinControlDesc kProjectControls[] = {
    {"Project", eLayoutGroup, 0, 0},
    {"DVD", eLayoutButton, static_cast<int>(kDvd), 0},
    {"NTSC", eLayoutButton, static_cast<int>(kNtsc), 0},
    {"VCD", eLayoutButton, static_cast<int>(kVcd), 0},
    {"PAL", eLayoutButton, static_cast<int>(kPal), 0},
    {"SVCD", eLayoutButton, static_cast<int>(kSvcd), 0},
    {"AddField", eLayoutButton, static_cast<int>(kAddFieldButton), 0},
    {"BtnOK", eLayoutButton, static_cast<int>(kApply), 14129},
    {"Help", eLayoutButton, static_cast<int>(kHelp), 14128},
    {"RECT_Size", eLayoutRect, 0, 0},
    {"RECT_IDuration", eLayoutRect, 0, 0},
    {"RECT_BIN1", eLayoutRect, 0, 0},
    {"RECT_TDuration", eLayoutRect, 0, 0},
    {"RECT_BIN2", eLayoutRect, 0, 0},
    {"RECT_TextDuration", eLayoutRect, 0, 0},
    {"RECT_BIN3", eLayoutRect, 0, 0},
    {"RECT_FIELDS", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr COLORREF kFaceColour = 0xF6F4F1;
constexpr COLORREF kControlText = 0xA37A56;
constexpr COLORREF kPaneGround = RGB(246, 249, 252);
constexpr COLORREF kLabelColour = RGB(44, 60, 84);
constexpr unsigned kClipRuleText = 14086;
constexpr unsigned kTransitionRuleText = 14087;
constexpr int kCaptionEffect = 3;

// The pane's labels, left of the controls.
struct SLabel
{
    unsigned text;
    int y;
};
constexpr SLabel kLabels[] = {{17800, 14}, {17801, 44}, {17802, 74}, {17803, 104}, {17804, 128}, {17805, 152}};

// Applying and the confirmation's two choices.
constexpr UINT IDD_PROJECT_APPLY = 4100;
constexpr UINT kApplyAllRadio = 4259;
constexpr UINT kApplyNoneRadio = 4260;

// The format buttons and what they choose.
struct SDiscButton
{
    UINT id;
    eMpegPreset disc;
};
// Read in both directions: ButtonOf finds the button for a stored setting, and OnCommand finds the
// setting for a clicked button.
constexpr SDiscButton kDiscButtons[] = {{kDvd, eMpegPresetDvd}, {kVcd, eMpegPresetVcd}, {kSvcd, eMpegPresetSvcd}};
struct STvButton
{
    UINT id;
    eTvSystem tv;
};
constexpr STvButton kTvButtons[] = {{kNtsc, eTvNtsc}, {kPal, eTvPal}};

// The button of a disc or TV system; 0 (none) for one without a button.
int ButtonOf(eMpegPreset disc)
{
    for (const SDiscButton& b : kDiscButtons)
        if (b.disc == disc)
            return static_cast<int>(b.id);
    // No button has the id 0, so CheckChoice given this value unchecks the whole group.
    return 0;
}

int ButtonOf(eTvSystem tv)
{
    for (const STvButton& b : kTvButtons)
        if (b.tv == tv)
            return static_cast<int>(b.id);
    return 0;
}

// Collects name and number of the library fields a caption can show. The order matters, because
// the settings store the chosen field as a position in this list. Without a library or tag table
// the list is empty.
std::vector<std::pair<std::string, int>> LibraryFields()
{
    std::vector<std::pair<std::string, int>> fields;
    CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    if (!tags)
        return fields;
    // A field of this range must exist, carry both flags and have a name. The property fields
    // below are not asked for the first flag.
    for (int field = 0; field < CTagTable::kMaxFields; ++field) {
        const char* name = tags->GetFieldName(field);
        if (tags->GetField(field) && tags->GetFieldFlag04(field) && tags->GetFieldFlag08(field) && name && *name)
            fields.emplace_back(name, field);
    }
    for (int field = kFirstPropertyField; field <= kLastPropertyField; ++field) {
        const char* name = tags->GetFieldName(field);
        if (tags->GetBuiltInField(field) && tags->GetFieldFlag08(field) && name && *name)
            fields.emplace_back(name, field);
    }
    return fields;
}

// A negative media id or a missing library gives empty text, which makes ApplyFieldCaptions pass
// over the clip.
std::string LibraryFieldText(int mediaId, int fieldId)
{
    std::string text;
    if (g_mediaLibrary && mediaId >= 0)
        g_mediaLibrary->GetFieldText(mediaId, fieldId, 0, text);
    return text;
}

} // namespace

// Width and height are written only on success, so a caller's own values survive an unknown
// combination.
bool OutputFrameSize(eMpegPreset disc, eTvSystem tv, int* width, int* height)
{
    MediaFormat format;
    if (!MovieFormatOf(disc, tv, &format))
        return false;
    *width = format.width;
    *height = format.height;
    return true;
}

// Reads the text that FillSizeCombo writes, with a capital X and one space on each side. In "720 X
// 576" the X is at 4, so the second number is read from 6. Both sizes must lie between 1 and 4096,
// and the outputs are left alone on failure.
bool ParseFrameSizeText(const std::string& text, int* width, int* height)
{
    const std::size_t x = text.find('X');
    // The second number starts two places after the X, so "720 X" with nothing behind it is
    // refused before the pointer could pass the end of the text.
    if (x == std::string::npos || x + 2 > text.size())
        return false;
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    const char* second = text.c_str() + x + 2;
    const long h = std::strtol(second, &end, 10);
    if (end == second || w <= 0 || h <= 0 || w > 4096 || h > 4096)
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Times are in milliseconds. A clip may get longer at any time, but may shrink only while it keeps
// room for a transition at both ends and 1000 between them. With a transition of 1500, shortening
// to 4000 is accepted and to 3999 refused.
bool ClipDurationAllowed(int proposed, int current, int transition)
{
    return proposed > current || proposed >= 2 * transition + 1000;
}

// The same rule seen from the transition, which may get shorter at any time. Clips of 5000 and
// 4000 give a limit of (4000 - 1000) / 2 = 1500. The floor of 80 keeps the limit at 40 or more
// when the clips are very short.
bool TransitionDurationAllowed(int proposed, int current, int picture, int text)
{
    const int shorter = std::min(picture, text);
    const int limit = std::max(shorter - 1000, 80) / 2;
    return proposed < current || proposed <= limit;
}

// Milder than the rule for editing, as it asks only that two transitions fit into the shorter
// clip. A transition of 3000 with clips of 5000 and 4000 becomes 2000. Clips below 120 are counted
// as 120, so the cap does not fall under 60.
int LimitTransitionToClips(int transition, int picture, int text)
{
    const int m = std::max(std::min(picture, text), 120);
    return transition > m / 2 ? m / 2 : transition;
}

// Goes over the main track and gives each clip without a caption one made from its library field.
// Clips that have a caption keep it, so running this twice does not caption a clip twice. The
// result counts the captions actually attached; it is 0 without a track.
int ApplyFieldCaptions(CMediaSequence& sequence, int fieldId, const SFieldCaptionLook& look,
                       const std::function<std::string(int, int)>& fieldText)
{
    CClipList* track = sequence.GetTrack(kMainTrack);
    const int count = track ? track->GetCount() : 0;
    int attached = 0;
    for (int i = 0; i < count; ++i) {
        if (sequence.GetClipCaption(i))
            continue;
        const int mediaId = sequence.GetClipMediaId(i);
        const std::string text = fieldText ? fieldText(mediaId, fieldId) : std::string();
        if (text.empty())
            continue;
        if (AttachCentredCaption(sequence, i, kCaptionEffect, look.textColor, look.backColor, look.fontSize, text) > 0)
            ++attached;
    }
    return attached;
}

CPrjApplyDlg::CPrjApplyDlg(CWnd* parent) : CBaseDialog(IDD_PROJECT_APPLY, parent) {}

BOOL CPrjApplyDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // The radio buttons exist once the base class has set up the dialog, so the check comes after
    // that call. Any applyAll other than 1 shows as the second choice.
    CheckDlgButton(applyAll == 1 ? kApplyAllRadio : kApplyNoneRadio, BST_CHECKED);
    return result;
}

// The choice is noted at each click because the caller reads applyAll after DoModal, when the
// radio buttons are gone.
BOOL CPrjApplyDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kApplyAllRadio)
            applyAll = 1;
        else if (LOWORD(wParam) == kApplyNoneRadio)
            applyAll = 0;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

// The two library functions are defaults held in members. FillFieldCombo calls listFields while
// the window is being created, so a replacement has to be set before that.
CProjectSettingsPane::CProjectSettingsPane(SStoryEditorLink* link)
    : CGraphPanel("Project", kProjectControls), listFields(LibraryFields), fieldText(LibraryFieldText), m_link(link)
{
}

CProjectSettingsPane::~CProjectSettingsPane()
{
    // Destroying the window here lets this class's OnDestroy run while its members are still
    // alive, and that is where the last edits reach the settings.
    if (GetSafeHwnd())
        DestroyWindow();
}

// Builds a time edit with its two step buttons. It returns null if the layout lacks the rectangle
// or the edit cannot be created, and then up and down are left as they were.
std::unique_ptr<CTimeCodeEdit> CProjectSettingsPane::MakeDurationEdit(const char* rectName, UINT upId, UINT downId,
                                                                      std::unique_ptr<CGraphTextButton>& up,
                                                                      std::unique_ptr<CGraphTextButton>& down)
{
    RECT r;
    if (!layout.GetRect(rectName, &r))
        return nullptr;
    r.top += 2;
    auto edit = std::make_unique<CTimeCodeEdit>();
    if (!edit->Create(this, r, WS_CHILD | WS_VISIBLE))
        return nullptr;
    edit->SetBkColor(kFaceColour);
    edit->SetTextColor(kControlText);
    edit->SetFrameRate(25.0);
    const char* folder = GetSkinLayoutFolder();
    auto makeStep = [&](UINT id, const char* picture, const RECT& place) {
        auto button = std::make_unique<CGraphTextButton>(static_cast<int>(id));
        button->LoadImages(folder, picture);
        button->SetFaceColor(kFaceColour);
        button->drawCaption = 0;
        button->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, place, this, id);
        button->SetAutoRepeat(1);
        return button;
    };
    // The buttons stand 9 pixels right of the edit, each 9 wide and 8 high, one level with its top
    // and one with its bottom. For an edit from 42 to 60 they cover 42 to 50 and 52 to 60.
    up = makeStep(upId, "btnAdd", RECT{r.right + 9, r.top, r.right + 18, r.top + 8});
    down = makeStep(downId, "btnReduce", RECT{r.right + 9, r.bottom - 8, r.right + 18, r.bottom});
    return edit;
}

int CProjectSettingsPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    layout.FreeFile();
    // The other methods work through this pointer, so the window is not created without settings.
    m_settings = m_link ? m_link->Settings() : nullptr;
    if (!m_settings)
        return -1;
    CStoryProjectSettings& s = *m_settings;
    // The stored transition is fitted to the stored clip lengths first, so the edits do not open
    // with a transition longer than half the shorter clip.
    s.TransDuration = LimitTransitionToClips(s.TransDuration, s.ImgDuration, s.TextClipDuration);

    RECT sizeRect, fieldRect;
    if (!layout.GetRect("RECT_Size", &sizeRect) || !layout.GetRect("RECT_FIELDS", &fieldRect))
        return -1;
    const DWORD comboStyle = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL;
    m_sizeCombo = std::make_unique<CGraphCombo>();
    m_sizeCombo->LoadImages(GetSkinLayoutFolder(), "btnReduce");
    // The height given to a drop-down combo includes its opened list, hence 100 here and 220 for
    // the longer field list.
    m_sizeCombo->Create(comboStyle, RECT{sizeRect.left, sizeRect.top, sizeRect.right, sizeRect.top + 100}, this,
                        kSizeComboId);
    m_sizeCombo->textColor = kControlText;
    m_fieldCombo = std::make_unique<CGraphCombo>();
    m_fieldCombo->LoadImages(GetSkinLayoutFolder(), "btnReduce");
    m_fieldCombo->Create(comboStyle | WS_HSCROLL, RECT{fieldRect.left, fieldRect.top, fieldRect.right, fieldRect.top + 220},
                         this, kFieldComboId);
    m_fieldCombo->textColor = kControlText;
    FillFieldCombo();

    m_picDuration = MakeDurationEdit("RECT_IDuration", kPicUp, kPicDown, m_picMore, m_picLess);
    m_transDuration = MakeDurationEdit("RECT_TDuration", kTransUp, kTransDown, m_transMore, m_transLess);
    m_textDuration = MakeDurationEdit("RECT_TextDuration", kTextUp, kTextDown, m_textMore, m_textLess);
    // The validators and ReadControls use the three edits together, so one that is missing fails
    // the whole window.
    if (!m_picDuration || !m_transDuration || !m_textDuration)
        return -1;
    // The least clip time is 2 in the last place against 1 for the transition, so even the
    // shortest clip has room for two of the shortest transitions.
    for (CTimeCodeEdit* edit : {m_picDuration.get(), m_textDuration.get()}) {
        edit->SetMinTime(0, 0, 0, 2);
        edit->SetMaxTime(0, 10, 0, 0);
    }
    m_transDuration->SetMinTime(0, 0, 0, 1);
    m_transDuration->SetMaxTime(0, 5, 0, 0);
    m_picDuration->SetTimeMs(s.ImgDuration, 1);
    m_transDuration->SetTimeMs(s.TransDuration, 1);
    m_textDuration->SetTimeMs(s.TextClipDuration, 1);
    // The validators are attached after the stored times are set, so loading the settings cannot
    // bring up a message or be refused.
    m_picDuration->validator = ValidateClipDuration;
    m_textDuration->validator = ValidateClipDuration;
    m_transDuration->validator = ValidateTransitionDuration;

    CheckChoice(kDvd, kSvcd, ButtonOf(s.Type));
    CheckChoice(kNtsc, kPal, ButtonOf(s.TVFormat));
    FillSizeCombo(s.Type, s.TVFormat);
    ShowAddField();
    // In view mode 1 with the caption switch on, clips still without a caption get one as soon as
    // the pane opens, with no question asked.
    if (m_link->view && m_link->view->GetMode() == 1 && s.AddField == 1)
        ApplyFieldCaptions();
    return 0;
}

// Checks one button of a group and unchecks the others. An id whose control is absent or not a
// button is skipped.
void CProjectSettingsPane::CheckChoice(int first, int last, int chosen)
{
    for (int id = first; id <= last; ++id)
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(id)))
            button->SetCheck(id == chosen ? 1 : 0);
}

// Offers the single frame size that goes with the disc and TV system, and stores it in the
// settings as well. For an unknown combination the combo stays empty and the stored size is kept.
void CProjectSettingsPane::FillSizeCombo(eMpegPreset disc, eTvSystem tv)
{
    if (!m_sizeCombo)
        return;
    m_sizeCombo->ResetContent();
    int width = 0, height = 0;
    if (!OutputFrameSize(disc, tv, &width, &height))
        return;
    m_settings->Width = width;
    m_settings->Height = height;
    char text[32];
    // ParseFrameSizeText depends on this exact spacing, so the two have to be changed together.
    std::snprintf(text, sizeof text, "%d X %d", width, height);
    m_sizeCombo->AddItem(nullptr, text);
    m_sizeCombo->SetCurSel(0);
}

void CProjectSettingsPane::FillFieldCombo()
{
    m_fields = listFields ? listFields() : std::vector<std::pair<std::string, int>>();
    std::string longest;
    for (const auto& [name, id] : m_fields) {
        const int index = m_fieldCombo->AddItem(nullptr, name.c_str());
        // The combo position and the field number differ: the settings keep the position, and the
        // item value leads back to the number in ApplyFieldCaptions.
        m_fieldCombo->SetItemValue(index, id);
        // Longest means most characters, not most pixels; it serves to choose the text by which
        // the opened list is sized.
        if (name.size() > longest.size())
            longest = name;
    }
    if (!longest.empty())
        m_fieldCombo->FitDropWidth(longest.c_str());
    // The list may have become shorter since the position was stored, so one outside it falls back
    // to the first field.
    if (m_settings->FieldID < 0 || m_settings->FieldID >= m_fieldCombo->GetCount())
        m_settings->FieldID = 0;
    m_fieldCombo->SetCurSel(m_settings->FieldID);
}

// Brings the button and the combo in line with AddField. The text is greyed by hand because the
// combo draws with its own textColor.
void CProjectSettingsPane::ShowAddField()
{
    const bool on = m_settings->AddField == 1;
    if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kAddFieldButton))))
        button->SetCheck(on ? 1 : 0);
    if (m_fieldCombo) {
        m_fieldCombo->EnableWindow(on ? TRUE : FALSE);
        m_fieldCombo->textColor = on ? kControlText : GetSysColor(COLOR_GRAYTEXT);
        m_fieldCombo->Invalidate(FALSE);
    }
}

void CProjectSettingsPane::Inform(unsigned textId)
{
    char text[260];
    AppResources().LoadUIString(textId, text);
    MessageBoxA(GetSafeHwnd(), text, "Info", MB_OK);
}

// Called by the picture and text edits before a new time is taken: 1 accepts it, 0 refuses it
// after a message. It compares with the transition shown in the edit, since the settings may still
// hold the older value. If the pane or that edit is missing, the time is accepted.
int CProjectSettingsPane::ValidateClipDuration(CWnd* window, int proposed, int current)
{
    auto* pane = dynamic_cast<CProjectSettingsPane*>(window);
    if (!pane || !pane->m_transDuration)
        return 1;
    if (ClipDurationAllowed(proposed, current, pane->m_transDuration->GetTimeMs()))
        return 1;
    pane->Inform(kClipRuleText);
    return 0;
}

// The counterpart for the transition edit. It needs both clip edits, because the shorter of the
// two sets the limit.
int CProjectSettingsPane::ValidateTransitionDuration(CWnd* window, int proposed, int current)
{
    auto* pane = dynamic_cast<CProjectSettingsPane*>(window);
    if (!pane || !pane->m_picDuration || !pane->m_textDuration)
        return 1;
    if (TransitionDurationAllowed(proposed, current, pane->m_picDuration->GetTimeMs(), pane->m_textDuration->GetTimeMs()))
        return 1;
    pane->Inform(kTransitionRuleText);
    return 0;
}

// Copies the controls into the settings. The changed result speaks for the three durations alone;
// a new size or field does not set it. Without live edits the settings stay as they are.
void CProjectSettingsPane::ReadControls(int* changed)
{
    if (changed)
        *changed = 0;
    if (!m_settings || !m_picDuration || !m_picDuration->GetSafeHwnd())
        return;
    const int picture = m_picDuration->GetTimeMs();
    const int transition = m_transDuration->GetTimeMs();
    const int text = m_textDuration->GetTimeMs();
    CStoryProjectSettings& s = *m_settings;
    if (picture != s.ImgDuration || transition != s.TransDuration || text != s.TextClipDuration) {
        s.ImgDuration = picture;
        s.TransDuration = transition;
        s.TextClipDuration = text;
        if (changed)
            *changed = 1;
    }
    // An empty combo (no disc type or TV system known) leaves the size as it is.
    const int sel = m_sizeCombo ? m_sizeCombo->GetCurSel() : -1;
    if (sel >= 0) {
        int width = 0, height = 0;
        if (ParseFrameSizeText(m_sizeCombo->GetLBText(sel), &width, &height)) {
            s.Width = width;
            s.Height = height;
        }
    }
    if (m_fieldCombo && m_fieldCombo->GetCurSel() >= 0)
        s.FieldID = m_fieldCombo->GetCurSel();
}

void CProjectSettingsPane::ApplyFieldCaptions()
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || timeline->GetClipCount() == 0 || !m_fieldCombo)
        return;
    // The position is tested against the combo before it is used, which also ends the method when
    // the field list is empty.
    if (m_settings->FieldID < 0 || m_settings->FieldID >= m_fieldCombo->GetCount())
        return;
    const int fieldId = m_fieldCombo->GetItemValue(m_settings->FieldID);
    const SFieldCaptionLook look = captionLook ? captionLook() : SFieldCaptionLook();
    // The leading :: is needed, as the method of the same name would otherwise hide the free
    // function. The view is refreshed only if a caption was attached.
    if (::ApplyFieldCaptions(*timeline, fieldId, look, fieldText) > 0 && m_link->view)
        m_link->view->ResyncScroll();
}

void CProjectSettingsPane::ApplyToStoryboard()
{
    CStoryTimeline* timeline = m_link ? m_link->Timeline() : nullptr;
    if (!timeline || timeline->GetClipCount() == 0)
        return;
    // Read before the question is put, so the settings take the edited values even if the user
    // then declines.
    ReadControls();
    // A confirmApply function takes the place of the dialog, and its answer 1 means go on. The
    // dialog needs both OK and the apply-to-all choice.
    if (confirmApply) {
        if (confirmApply() != 1)
            return;
    } else {
        CPrjApplyDlg dialog(this);
        if (dialog.DoModal() != IDOK || dialog.applyAll != 1)
            return;
    }
    // The player is stopped before the captions, frame size and durations under it change.
    m_link->StopPlayer();
    const CStoryProjectSettings& s = *m_settings;
    if (s.AddField == 1)
        ApplyFieldCaptions();
    if (m_link->resizePlayer)
        m_link->resizePlayer(s.Width, s.Height);
    timeline->SetDefaultDurations(static_cast<std::uint32_t>(s.ImgDuration), static_cast<std::uint32_t>(s.TransDuration),
                                  static_cast<std::uint32_t>(s.TextClipDuration));
    // Comes after the new durations, because they can make the storyboard longer than its music.
    // The track is marked for refilling only if there is checked music to fill it with.
    if (m_link->hasCheckedMusic && m_link->hasCheckedMusic() && !timeline->IsMusicLongEnough())
        timeline->musicRefill = 1;
    if (m_link->view)
        m_link->view->ResyncScroll();
    // The player's range is updated last of the timeline steps, when the clip lengths are final.
    if (m_link->player && m_link->player->GetSource())
        m_link->player->UpdateRange(1);
    if (m_link->view && m_link->view->GetMode() == 2)
        m_link->ShowAt(0);
}

// Settings without a file path are kept in memory only.
void CProjectSettingsPane::KeepFormat()
{
    // The disc and TV system reach the settings file at once: Make movie and the next start offer
    // what the tab shows, whatever ends the program.
    if (m_settings && !m_settings->path.empty())
        m_settings->SaveOutputFormat();
}

BOOL CProjectSettingsPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (!m_settings)
        return CGraphPanel::OnCommand(wParam, lParam);
    CStoryProjectSettings& s = *m_settings;
    switch (id) {
    case kDvd:
    case kVcd:
    case kSvcd:
        // Clicking the format already chosen changes nothing and writes no file. A real change
        // checks the button, stores the type, refills the size from both settings and then saves,
        // so the size is already up to date when the file is written.
        for (const SDiscButton& b : kDiscButtons)
            if (b.id == id && b.disc != s.Type) {
                CheckChoice(kDvd, kSvcd, static_cast<int>(id));
                s.Type = b.disc;
                FillSizeCombo(s.Type, s.TVFormat);
                KeepFormat();
            }
        return TRUE;
    case kNtsc:
    case kPal:
        for (const STvButton& b : kTvButtons)
            if (b.id == id && b.tv != s.TVFormat) {
                CheckChoice(kNtsc, kPal, static_cast<int>(id));
                s.TVFormat = b.tv;
                FillSizeCombo(s.Type, s.TVFormat);
                KeepFormat();
            }
        return TRUE;
    case kPicUp: if (m_picDuration) m_picDuration->StepUp(-1); return TRUE;
    case kPicDown: if (m_picDuration) m_picDuration->StepDown(-1); return TRUE;
    case kTransUp: if (m_transDuration) m_transDuration->StepUp(-1); return TRUE;
    case kTransDown: if (m_transDuration) m_transDuration->StepDown(-1); return TRUE;
    case kTextUp: if (m_textDuration) m_textDuration->StepUp(-1); return TRUE;
    case kTextDown: if (m_textDuration) m_textDuration->StepDown(-1); return TRUE;
    case kAddFieldButton:
        // Any stored value other than 1 counts as off, so the first click turns it into 1.
        s.AddField = s.AddField == 1 ? 0 : 1;
        ShowAddField();
        return TRUE;
    case kApply: ApplyToStoryboard(); return TRUE;
    case kHelp:
        if (m_link && m_link->showHelp)
            m_link->showHelp(kHelpTopic);
        return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

// A click on the pane's ground hands the keyboard focus to the storyboard view, if that has a
// window.
void CProjectSettingsPane::OnLButtonDown(UINT flags, POINT point)
{
    if (m_link && m_link->view && m_link->view->GetSafeHwnd())
        m_link->view->SetFocus();
    CGraphPanel::OnLButtonDown(flags, point);
}

LRESULT CProjectSettingsPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Edited times are not stored as they change; ReadControls collects them on applying and on
    // closing.
    if (message == UM_TIMECODE_CHANGED)
        return 0;
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

void CProjectSettingsPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // The layout's ground is as wide as its picture; the rest of a wider pane takes its colour.
    dc.FillSolidRect(client, kPaneGround);
    layout.Paint(&dc, client.right, client.bottom);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kLabelColour);
    for (const SLabel& label : kLabels) {
        // Each label gets a box 108 wide and 18 high at its own height, so a longer text is cut
        // off at 118.
        RECT r{10, label.y, 118, label.y + 18};
        dc.DrawText(AppResources().LoadUIString(label.text), -1, &r, DT_SINGLELINE);
    }
}

void CProjectSettingsPane::OnDestroy()
{
    // Has to come first, while the edits still have their windows. After the base call and the
    // resets there would be nothing left to read, and edits that were not applied would be lost.
    ReadControls();
    CGraphPanel::OnDestroy();
    m_sizeCombo.reset();
    m_fieldCombo.reset();
    m_picMore.reset();
    m_picLess.reset();
    m_transMore.reset();
    m_transLess.reset();
    m_textMore.reset();
    m_textLess.reset();
    m_picDuration.reset();
    m_transDuration.reset();
    m_textDuration.reset();
}
