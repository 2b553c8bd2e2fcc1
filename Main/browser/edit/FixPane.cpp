/*
 * Runs fix mode's tool column: one tool is active at a time, m_type names it, and SelectTool
 * builds its controls inside the skin's Func area. Slider moves and effect clicks only preview on
 * the canvas; Apply settles the current tool's pending change into the canvas's working picture,
 * Discard reverts a preview, and Commit cuts or resizes. Button presses arrive through OnCommand
 * and the command table, slider and list messages through WindowProc. Slider positions are read
 * back from the live controls, so a change must be settled or reverted before ClearToolControls
 * runs.
 */
#include "Main/browser/edit/FixPane.h"

#include "Main/browser/commands/CommandTable.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/NumberEdit.h"
#include "Main/browser/edit/PictureEditHost.h"
#include "Main/browser/edit/PictureFixes.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Func is a bare rectangle without a command id: OnCreate reads its place and colour, and the
// tools' own controls are laid out inside it.
const SkinControlDesc kFixControls[] = {
    {"FixPane", eLayoutGroup, 0, 0},
    {"RedEye", eLayoutButton, kFixPaneRedEye, 0},
    {"Fun", eLayoutButton, kFixPaneFun, 0},
    {"Bright", eLayoutButton, kFixPaneBright, 0},
    {"Sharpen", eLayoutButton, kFixPaneSharpen, 0},
    {"Saturation", eLayoutButton, kFixPaneSaturation, 0},
    {"Resize", eLayoutButton, kFixPaneResize, 0},
    {"Crop", eLayoutButton, kFixPaneCrop, 0},
    {"Left", eLayoutGroup, 0, 0},
    {"Right", eLayoutGroup, 0, 0},
    {"Bottom", eLayoutGroup, 0, 0},
    {"Reset", eLayoutButton, kFixPaneReset, 0},
    {"OK", eLayoutButton, kFixPaneOk, 0},
    {"Save", eLayoutButton, kFixPaneSave, 0},
    {"Back", eLayoutButton, kFixPaneBack, 0},
    {"Func", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kUnsavedFixesText = 13042;

// The tools in the order of the option FixIndex.
constexpr UINT kToolOrder[7] = {kFixPaneBright, kFixPaneSaturation, kFixPaneCrop,  kFixPaneResize,
                                 kFixPaneSharpen, kFixPaneRedEye,     kFixPaneFun};

// A row's index is also its radio button's number. Row 0 is the free rectangle, whose text comes
// from UiText instead of label.
struct SRatio
{
    const char* label;
    int width, height;
};
// Sides are whole numbers, so 3.5 x 5 is stored doubled as 7 and 10.
constexpr SRatio kRatios[8] = {{nullptr, 0, 0},      {"4 x 3 ratio", 4, 3},   {"5 x 7 ratio", 5, 7},
                               {"10 x 8 ratio", 10, 8}, {"3.5 x 5 ratio", 7, 10}, {"4 x 6 ratio", 4, 6},
                               {"6 x 8 ratio", 6, 8},   {"12 x 10 ratio", 12, 10}};
constexpr const char* kResizeLabels[4] = {nullptr, "640 x 480", "800 x 600", "1024 x 768"};
// Same index as kResizeLabels and the resize radios. Row 0 is never used as a size: Commit reads
// the two edits for it.
constexpr int kResizeSizes[4][2] = {{0, 0}, {640, 480}, {800, 600}, {1024, 768}};

} // namespace

CFixPane::CFixPane() : CGraphPanel("Fix", kFixControls) {}

// Defined here because the header only forward-declares the control classes, and unique_ptr needs
// the complete types to delete them.
CFixPane::~CFixPane() = default;

int CFixPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    std::uint32_t colour = 0;
    // Without this rectangle no tool could place its controls, so a skin lacking it is an error,
    // unlike one lacking the check pictures below.
    if (!layout.GetRect("Func", &m_func, &colour))
        throw EMyUIError();
    // The layout's colour has red and blue the other way round from a COLORREF.
    m_funcColour = static_cast<COLORREF>(SwapRedBlue(colour));
    try {
        m_checkDown = AppResources().LoadSkinImage("Check_Fix_Down");
        m_checkNormal = AppResources().LoadSkinImage("Check_Fix_Normal");
    } catch (const EMyError&) {
        // The effects list shows its texts without check pictures.
    }
    return 0;
}

// The fill and the frames come after the base painting, so that the skin's background does not
// cover them.
void CFixPane::OnPaint()
{
    CGraphPanel::OnPaint();
    CClientDC dc(this);
    dc.FillSolidRect(m_func, m_funcColour);
    CBrush frame(RGB(0x6B, 0x97, 0xBA));
    for (auto& edit : m_sizes)
        if (edit && edit->GetSafeHwnd()) {
            RECT r{};
            edit->GetWindowRect(&r);
            ScreenToClient(&r);
            // FrameRect draws a line one pixel thick inside its rectangle, so growing it by one on
            // each side puts the line just around the edit.
            RECT outer{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
            dc.FrameRect(outer, &frame);
        }
}

// Discard has to run first: it looks at the slider positions to see whether a preview is open, and
// they read as 0 once the controls are gone. It also calls the canvas, which must still exist
// here.
void CFixPane::OnDestroy()
{
    Discard();
    ClearToolControls();
    CGraphPanel::OnDestroy();
}

// ---- the tools' controls

void CFixPane::AddCaption(int index, unsigned text, int x, int y, bool half)
{
    auto caption = std::make_unique<CGraphStatic>();
    const int width = m_func.right - m_func.left;
    // A half caption is half the area wide but stops at its right edge. In an area 200 wide, one
    // at x 140 would end at 240 and is cut to 200.
    RECT r{m_func.left + x, m_func.top + y, half ? std::min<LONG>(m_func.left + x + width / 2, m_func.right) : m_func.right,
           m_func.top + y + 16};
    caption->Create(UiText(text).c_str(), r, this);
    caption->SetColors(RGB(0, 0, 0), m_funcColour);
    m_captions[index] = std::move(caption);
}

void CFixPane::AddSlider(int index, int y, bool centred)
{
    auto slider = std::make_unique<CGraphScrollBar>(kFixPaneFirstSlider + index);
    slider->LoadImageFiles(GetSkinLayoutFolder(), "ScrollBar");
    const int height = std::max(slider->loadedHeight, 12);
    RECT r{m_func.left + 4, m_func.top + y, m_func.right - 4, m_func.top + y + height};
    slider->Create(this, r);
    slider->SetRange(-128, 128, FALSE);
    slider->SetPos(0, TRUE);
    m_sliders[index] = std::move(slider);
    auto value = std::make_unique<CGraphEdit>();
    // The value field sits in the 16 pixels above the slider. In an area 200 wide it starts at 84
    // when centred, which leaves room for a caption at either end, and otherwise at 135.
    const int x = m_func.left + (centred ? (m_func.right - m_func.left) / 2 - 16 : (m_func.right - m_func.left) - 65);
    RECT v{x, m_func.top + y - 16, x + 30, m_func.top + y};
    value->Create(WS_CHILD | WS_VISIBLE | ES_READONLY | ES_CENTER, v, this, kFixPaneFirstValue + index);
    value->SetBkColor(m_funcColour);
    value->SetWindowText("0");
    m_values[index] = std::move(value);
}

void CFixPane::AddRadio(const char* text, int index, int x, int y, int width)
{
    auto radio = std::make_unique<CGraphTextButton>(kFixPaneFirstRadio + index);
    radio->LoadImages(GetSkinLayoutFolder(), "radio_fix", 0);
    radio->SetFaceColor(m_funcColour);
    // The button is one pixel taller than its picture; 16 stands in for the height when the skin
    // has no such picture.
    const int height = (radio->pictures[0] ? radio->pictures[0]->height : 16) + 1;
    RECT r{m_func.left + x, m_func.top + y, m_func.left + x + width, m_func.top + y + height};
    radio->Create(text, WS_CHILD | WS_VISIBLE | WS_GROUP, r, this, kFixPaneFirstRadio + index);
    m_radios[index] = std::move(radio);
}

void CFixPane::AddSizeEdit(int index, int x, int y)
{
    auto edit = std::make_unique<CNumberEdit>(1, 10000);
    RECT r{m_func.left + x, m_func.top + y, m_func.left + x + 40, m_func.top + y + 18};
    edit->Create(WS_CHILD | WS_VISIBLE | ES_CENTER, r, this, kFixPaneWidthEdit + index);
    // Five characters are enough for the upper limit, 10000.
    edit->SetLimitText(5);
    m_sizes[index] = std::move(edit);
}

void CFixPane::AddLabel(const char* text, int x, int y, int right, int height)
{
    auto label = std::make_unique<CGraphStatic>();
    RECT r{m_func.left + x, m_func.top + y, m_func.right - right, m_func.top + y + height};
    label->Create(text, r, this);
    label->SetColors(RGB(0, 0, 0), m_funcColour);
    m_labels.push_back(std::move(label));
}

void CFixPane::AddEffectsList()
{
    m_list = std::make_unique<CGraphList>();
    const int width = m_func.right - m_func.left;
    RECT r{m_func.left + 6, m_func.top + 4, m_func.left + std::max(width - 6, 60), m_func.bottom - 4};
    m_list->Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOSCROLL, r, this, kFixPaneEffectList);
    m_list->SetBkColor(RGB(255, 255, 255));
    // Six rows and the header fit the tool area.
    m_list->SetRowHeight(std::max<int>((r.bottom - r.top - 24) / 6, 16));
    m_list->InsertColumn(UiText(13022).c_str(), LVCFMT_LEFT, r.right - r.left);
    for (int row = 0; row < 6; ++row) {
        m_list->InsertItem(row, UiText(13023 + row).c_str());
        m_list->SetCellText(row, 0, UiText(13023 + row).c_str(), m_checkNormal.get());
    }
}

void CFixPane::ClearToolControls()
{
    m_list.reset();
    for (auto& c : m_captions)
        c.reset();
    for (auto& s : m_sliders)
        s.reset();
    for (auto& v : m_values)
        v.reset();
    for (auto& r : m_radios)
        r.reset();
    for (auto& e : m_sizes)
        e.reset();
    m_labels.clear();
}

// Checks one tool button and unchecks the rest. This counts on the tool ids lying between
// kFixPaneRedEye and kFixPaneCrop; a tool numbered outside them would keep its old check mark.
void CFixPane::CheckTool(UINT id)
{
    for (UINT tool = kFixPaneRedEye; tool <= kFixPaneCrop; ++tool)
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(tool))))
            button->SetCheck(tool == id);
}

void CFixPane::SelectRememberedTool()
{
    const int index = PictureEditHost()->FixIndex();
    // The option may hold any number: 3 selects resize, while -1 or 7 falls back to brightness.
    SelectTool(index >= 0 && index < 7 ? kToolOrder[index] : kFixPaneBright);
}

// Switches tools in a fixed order: settle the old tool's change, remove its controls, then set
// m_type and build the new ones. Until the switch below, m_type still names the old tool, and
// Apply depends on that.
void CFixPane::SelectTool(UINT id)
{
    IPictureEditHost* host = PictureEditHost();
    for (int i = 0; i < 7; ++i)
        if (kToolOrder[i] == id)
            host->SetFixIndex(i);
    const int cropSize = host->CropSize();
    // Read before OnRatioRadio below stores a crop size again. A number outside 0 to 3 opens the
    // crop tool with the free rectangle.
    const int remembered = cropSize >= 0 && cropSize <= 3 ? cropSize : 0;

    // A change previewed and not yet settled with OK is kept, as OK keeps it: choosing another tool
    // must not drop the user's work without a word. A crop rectangle or typed size is no change yet.
    if (m_type != kFixCrop && m_type != kFixResize)
        Apply(1);
    m_cropOfferedAfterOk = false;
    ClearToolControls();
    CheckTool(id);
    if (m_canvas && id != kFixPaneCrop)
        m_canvas->RemoveTracker();
    m_checkedRow = -1;
    switch (id) {
    case kFixPaneRedEye:
        m_type = kFixRedEye;
        AddLabel(UiText(13015).c_str(), 5, 10, 15, 100);
        // The hint is sentences: wrapped over the lines it needs, never cut in the middle.
        m_labels.back()->SetText(UiText(13015).c_str(), DT_WORDBREAK);
        if (m_canvas)
            m_canvas->BeginTrackerMode(0, 0, 0, 1);
        break;
    case kFixPaneFun:
        m_type = kFixFun;
        AddEffectsList();
        break;
    case kFixPaneBright:
        m_type = kFixBright;
        AddCaption(0, 13016, 5, 15, false);
        AddSlider(0, 35, false);
        AddCaption(1, 13030, 5, 60, false);
        AddSlider(1, 80, false);
        break;
    case kFixPaneSharpen: {
        m_type = kFixSharpen;
        AddCaption(0, 13019, 5, 25, true);
        const int width = m_func.right - m_func.left;
        AddCaption(1, 13018, width - 60, 25, true);
        AddSlider(0, 45, true);
        break;
    }
    case kFixPaneSaturation:
        m_type = kFixSaturation;
        AddCaption(0, 13017, 5, 25, false);
        AddSlider(0, 45, false);
        break;
    case kFixPaneResize:
        m_type = kFixResize;
        AddRadio(UiText(13021).c_str(), 0, 30, 10, 150);
        AddSizeEdit(0, 30, 34);
        AddLabel("*", 76, 34, 0, 18);
        // AddLabel stretches a label to the right of the area. Cut to 10 pixels, this one ends at
        // 86 and leaves the second edit, which starts at 90, uncovered.
        m_labels.back()->MoveWindow(m_func.left + 76, m_func.top + 34, 10, 18);
        AddSizeEdit(1, 90, 34);
        for (int i = 1; i <= 3; ++i)
            AddRadio(kResizeLabels[i], i, 30, 35 + 25 * i, 150);
        // Checked before the refresh, because RefreshSizeEdits restarts the proportion lock only
        // while radio 0 is checked.
        m_radios[0]->SetCheck(1);
        RefreshSizeEdits();
        break;
    case kFixPaneCrop:
        m_type = kFixCrop;
        AddRadio(UiText(13020).c_str(), 0, 5, 10, 100);
        for (int i = 1; i <= 3; ++i)
            AddRadio(kRatios[i].label, i, 5, 10 + 25 * i, 100);
        for (int i = 4; i <= 7; ++i)
            AddRadio(kRatios[i].label, i, 110, 10 + 25 * (i - 4), 105);
        // Called last because it needs m_type and the radios in place: it checks the remembered
        // ratio and puts the rectangle on the canvas.
        OnRatioRadio(kFixPaneFirstRadio + remembered);
        break;
    default: break;
    }
    if (updateEditButtons)
        updateEditButtons();
    Invalidate();
    if (m_canvas)
        m_canvas->Invalidate(FALSE);
}

int CFixPane::IsTrackerToolActive() const { return m_type == kFixCrop || m_type == kFixRedEye; }

// Gives -1 when no radio is checked, which includes the tools that have none.
int CFixPane::CheckedRadio() const
{
    for (int i = 0; i < 8; ++i)
        if (m_radios[i] && m_radios[i]->GetCheck())
            return i;
    return -1;
}

// Serves the radios of both crop and resize. For crop it starts a new rectangle, free for index 0
// and otherwise held to the ratio: index 2 passes 5 and 7. For resize it leaves the edits open to
// typing only at index 0, since the presets bring their own size.
void CFixPane::OnRatioRadio(UINT id)
{
    // An id below the first radio wraps round in the unsigned subtraction and turns negative in
    // the cast, so the check below catches it.
    const int index = static_cast<int>(id - kFixPaneFirstRadio);
    if (index < 0 || index > 7)
        return;
    // A ratio the user picks is a crop of its own (OK's new rectangle sets this again after it).
    m_cropOfferedAfterOk = false;
    for (int i = 0; i < 8; ++i)
        if (m_radios[i])
            m_radios[i]->SetCheck(i == index);
    PictureEditHost()->SetCropSize(index);
    if (m_type == kFixCrop && m_canvas)
        m_canvas->BeginTrackerMode(index == 0 ? 0 : 1, kRatios[index].width, kRatios[index].height, 0);
    if (m_type == kFixResize)
        for (auto& edit : m_sizes)
            if (edit)
                edit->EnableWindow(index == 0);
}

// ---- sliders and size edits

void CFixPane::SetValueText(int index, int value)
{
    if (m_values[index])
        m_values[index]->SetWindowText(std::to_string(value).c_str());
}

// A tool may have one slider, two or none. The null checks here and in SetValueText let
// ResetSliders go over both places whatever tool is shown.
void CFixPane::SetSlider(int index, int position)
{
    if (m_sliders[index])
        m_sliders[index]->SetPos(position, TRUE);
    SetValueText(index, position);
}

int CFixPane::SliderPos(int index) const { return m_sliders[index] ? m_sliders[index]->GetPos() : 0; }

int CFixPane::SizeValue(int index) const { return m_sizes[index] ? m_sizes[index]->TypedValue() : 0; }

void CFixPane::SetSizeText(int index, const char* text)
{
    if (m_sizes[index])
        m_sizes[index]->SetWindowText(text);
}

void CFixPane::ResetSliders()
{
    for (int i = 0; i < 2; ++i)
        SetSlider(i, 0);
}

// Fills the edits with the picture's present size and, while the free size is chosen, forgets
// which edit was leading, so that the next typing starts the lock afresh.
void CFixPane::RefreshSizeEdits()
{
    if (m_radios[0] && m_radios[0]->GetCheck()) {
        m_lockEngaged = 0;
        m_lockDriving = -1;
        m_lockTouched = 0;
    }
    if (!m_canvas)
        return;
    // No picture is shown, so there is no size to give. OnSizeEdit ignores the changes this
    // causes, as it makes the same test.
    if (m_canvas->GetMediaId() < 0) {
        SetSizeText(0, "");
        SetSizeText(1, "");
        return;
    }
    int w = 0, h = 0;
    m_canvas->GetPictureSize(&w, &h);
    m_lockTouched = 2; // the values below are no keystrokes
    if (m_sizes[0])
        m_sizes[0]->SetValue(w);
    if (m_sizes[1])
        m_sizes[1]->SetValue(h);
    m_lockTouched = 0;
    m_canvas->Invalidate(FALSE);
}

// Keeps the picture's proportions while a size is typed. The first edit the user types in becomes
// m_lockDriving and the other follows it. Once the user types in the follower too, m_lockTouched
// becomes 1 and both edits stand on their own until RefreshSizeEdits clears it. The value 2 marks
// changes made by the pane itself, which are ignored.
void CFixPane::OnSizeEdit(UINT id)
{
    if (!m_canvas || m_canvas->GetMediaId() < 0 || m_lockTouched == 2)
        return;
    const int e = static_cast<int>(id - kFixPaneWidthEdit);
    int w = 0, h = 0;
    m_canvas->GetPictureSize(&w, &h);
    auto follow = [&](int typedEdit) {
        const int typed = SizeValue(typedEdit);
        // The picture's sides are passed with the typed one first: for 800 x 600, typing a width
        // passes 800, 600 and typing a height passes 600, 800.
        const int other = typedEdit == 0 ? LockedOtherSide(typed, w, h) : LockedOtherSide(typed, h, w);
        const int saved = m_lockTouched;
        // Writing the other edit can send EN_CHANGE back into this method. Without the mark that
        // would count as typing in the follower and break the lock at once.
        m_lockTouched = 2;
        if (m_sizes[1 - typedEdit])
            m_sizes[1 - typedEdit]->SetValue(other);
        m_lockTouched = saved;
    };
    if (!m_lockEngaged) {
        if (e < 0 || e > 1) {
            m_lockDriving = -1;
            return;
        }
        if (e == m_lockDriving)
            return;
        follow(e);
        m_lockDriving = e;
        m_lockEngaged = 1;
        return;
    }
    if (m_lockTouched)
        return;
    if (e == m_lockDriving)
        follow(e);
    else
        m_lockTouched = 1;
}

// Positions are taken from the sliders, not from the message, so it does not matter which slider
// moved or how.
void CFixPane::OnSlider()
{
    if (!m_canvas)
        return;
    if (m_type == kFixBright) {
        SetValueText(0, SliderPos(0));
        SetValueText(1, SliderPos(1));
        m_canvas->Preview(0, SliderPos(0), SliderPos(1));
    } else {
        // Saturation and sharpness have one slider each, and their fix type, 2 or 3, is passed to
        // the canvas as the effect's number.
        SetValueText(0, SliderPos(0));
        m_canvas->Preview(m_type, SliderPos(0), 0);
    }
}

void CFixPane::OnEffectRowClick(int row)
{
    if (row < 0 || row > 5)
        return;
    // A click on the checked row unchecks it, and the canvas then goes back to the picture without
    // the effect.
    m_checkedRow = row == m_checkedRow ? -1 : row;
    if (m_list) {
        for (int i = 0; i < 6; ++i)
            m_list->SetCellText(i, 0, nullptr, i == m_checkedRow ? m_checkDown.get() : m_checkNormal.get());
        if (m_checkedRow >= 0)
            m_list->SelectItem(m_checkedRow);
        m_list->Invalidate();
    }
    if (!m_canvas)
        return;
    if (m_checkedRow < 0)
        m_canvas->Revert(0);
    else
        m_canvas->Preview(m_checkedRow + 4, 0, 0);
}

// ---- OK, Reset, Back and Save

bool CFixPane::HasChangeToSettle()
{
    if (!m_canvas) {
        ResetSliders();
        return false;
    }
    switch (m_type) {
    case kFixBright: return SliderPos(0) != 0 || SliderPos(1) != 0;
    case kFixSaturation:
    case kFixSharpen: return SliderPos(0) != 0;
    // Effects, red-eye, crop and resize have no slider that could tell, so their callers always go
    // on and sort it out by type.
    default: return true;
    }
}

void CFixPane::UncheckEffectRows()
{
    m_checkedRow = -1;
    if (m_list)
        for (int i = 0; i < 6; ++i)
            m_list->SetCellText(i, 0, nullptr, m_checkNormal.get());
}

// Settles whatever the current tool has pending. Crop and resize are handed to Commit, which does
// the work for those two and sends the other tools back here, so the two methods never call each
// other in a circle.
void CFixPane::Apply(int redraw)
{
    if (!HasChangeToSettle())
        return;
    switch (m_type) {
    case kFixBright: m_canvas->ApplyToWorking(0, SliderPos(0), SliderPos(1), redraw); break;
    case kFixSaturation:
    case kFixSharpen: m_canvas->ApplyToWorking(m_type, SliderPos(0), 0, redraw); break;
    case kFixFun:
        // With no row checked there is no effect to keep, and the canvas is only put back.
        if (m_checkedRow < 0)
            m_canvas->Revert(0);
        else
            m_canvas->ApplyToWorking(m_checkedRow + 4, 0, 0, 1);
        UncheckEffectRows();
        break;
    case kFixRedEye: m_canvas->DropUndo(); break;
    case kFixCrop:
        // After OK the picture is already cut and a fresh rectangle lies on it. Without this test,
        // OK followed by Save would cut the picture twice.
        if (!CropOfferedOnly())
            Commit();
        break;
    case kFixResize:
        m_canvas->RemoveTracker();
        Commit();
        break;
    default: break;
    }
    // Back at zero, the sliders show nothing pending. After brightness 40 and OK, a following Save
    // finds 0 here and does not add the 40 again.
    ResetSliders();
}

// If the canvas counted 3 drags when the new rectangle was put up, the answer stays true while it
// still counts 3; one more drag makes the rectangle the user's own crop.
bool CFixPane::CropOfferedOnly() const
{
    if (!m_cropOfferedAfterOk || !m_canvas)
        return false;
    // Compared by the user's drags, not the rectangle: a new window size moves it as well.
    return m_canvas->TrackerDrags() == m_cropOfferedDrags;
}

// What OK does. It does not ask CropOfferedOnly, so pressing OK again does cut at the rectangle
// offered after the last cut; only Apply passes that one over.
void CFixPane::Commit()
{
    if (!m_canvas)
        return;
    if (m_type == kFixCrop) {
        m_canvas->CropOrResize(1, 0, 0, 1);
        // The rectangle tool stays: a new rectangle in the middle of the cropped picture.
        const int size = CheckedRadio();
        m_canvas->RemoveTracker();
        // Starts the new rectangle with the same ratio, or a free one if no radio was checked. It
        // clears m_cropOfferedAfterOk, so the two lines below must follow it.
        OnRatioRadio(kFixPaneFirstRadio + std::max(size, 0));
        m_cropOfferedDrags = m_canvas->TrackerDrags();
        m_cropOfferedAfterOk = true;
    } else if (m_type == kFixResize) {
        const int radio = CheckedRadio();
        int w = 0, h = 0;
        // Radio 0, or none at all, takes the typed sizes; radio 2 takes 800 and 600 from the
        // table.
        if (radio <= 0) {
            w = SizeValue(0);
            h = SizeValue(1);
        } else {
            w = kResizeSizes[radio][0];
            h = kResizeSizes[radio][1];
        }
        m_canvas->CropOrResize(0, w, h, 1);
        // The picture now has another size, which the edits must show and the proportions be
        // worked out from.
        RefreshSizeEdits();
    } else {
        Apply(1);
    }
}

void CFixPane::Discard()
{
    if (!HasChangeToSettle())
        return;
    switch (m_type) {
    case kFixBright:
    case kFixSaturation:
    case kFixSharpen:
    case kFixRedEye: m_canvas->Revert(0); break;
    case kFixFun:
        m_canvas->Revert(0);
        UncheckEffectRows();
        break;
    // Crop and resize preview nothing that would have to be reverted.
    default: break;
    }
    ResetSliders();
}

bool CFixPane::AskToKeepFixes()
{
    if (!m_canvas || !m_canvas->HasUnsavedFixes())
        return true;
    switch (MessageBoxA(GetSafeHwnd(), UiText(kUnsavedFixesText).c_str(), "Tavelor", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // Runs the whole Save command. If background work stops it, nothing is saved, the fixes
        // still count as unsaved, and the answer is false.
        OnToolCommand(kFixPaneSave);
        // A save the user cancelled, or one that failed, keeps the fixes and the picture.
        return !m_canvas->HasUnsavedFixes();
    case IDNO:
        Discard();
        m_canvas->DropUnsavedFixes();
        return true;
    // Besides Cancel this takes in a message box that could not be shown, which returns 0: the
    // picture then stays.
    default: return false;
    }
}

void CFixPane::OnToolCommand(UINT id)
{
    switch (id) {
    case kFixPaneReset:
        ResetSliders();
        // Sets the checks directly instead of through OnRatioRadio, which would store a crop size
        // as well. That is why the edits, closed while a preset was chosen, are opened again here.
        if (m_type == kFixResize) {
            for (int i = 0; i < 4; ++i)
                if (m_radios[i])
                    m_radios[i]->SetCheck(i == 0);
            for (auto& edit : m_sizes)
                if (edit)
                    edit->EnableWindow(TRUE);
        }
        UncheckEffectRows();
        if (m_canvas) {
            m_canvas->ClearTrackerRect();
            m_canvas->Revert(1);
        }
        // After Revert, so that the edits get the size of the picture now shown, and after radio 0
        // is checked, so that the lock starts afresh.
        if (m_type == kFixResize)
            RefreshSizeEdits();
        break;
    case kFixPaneOk:
        if (m_canvas)
            Commit();
        break;
    case kFixPaneBack:
        if (!AskToKeepFixes())
            break;
        // A preview not yet settled is dropped before fix mode is left.
        Discard();
        if (leaveFixMode)
            leaveFixMode();
        break;
    case kFixPaneSave:
        // Asked before anything is applied, so a refused save leaves the preview and the controls
        // as they were.
        if (IPictureEditHost* host = PictureEditHost(); host->CheckBackgroundBusy())
            return;
        if (m_canvas) {
            // The preview has to be in the working picture before the save.
            Apply(1);
            m_canvas->SaveFixedPicture();
            RefreshSizeEdits();
        }
        break;
    default: break;
    }
}

namespace {

// One button of the pane: what it does, and whether it can run here at all (null: always).
struct SFixCommand
{
    UINT id;
    void (*run)(CFixPane& pane, UINT id);
    bool (*available)() = nullptr;
};

// The table holds plain function pointers, so these two pass the call on to the pane's members.
void SelectTool(CFixPane& pane, UINT id) { pane.SelectTool(id); }
void ToolCommand(CFixPane& pane, UINT id) { pane.OnToolCommand(id); }

// The tools in the skin's order, then the buttons below them.
constexpr SFixCommand kFixCommands[] = {
    {kFixPaneRedEye, &SelectTool},  {kFixPaneFun, &SelectTool},     {kFixPaneBright, &SelectTool},
    {kFixPaneSharpen, &SelectTool}, {kFixPaneSaturation, &SelectTool}, {kFixPaneResize, &SelectTool},
    {kFixPaneCrop, &SelectTool},    {kFixPaneReset, &ToolCommand},  {kFixPaneOk, &ToolCommand},
    {kFixPaneSave, &ToolCommand},   {kFixPaneBack, &ToolCommand},
};
// OnCommand runs the single row it finds for an id, so a second row with the same id would be
// lost.
static_assert(HasDistinctIds(kFixCommands), "a command of the fix pane is given twice");

} // namespace

std::vector<UINT> CFixPane::CommandIds()
{
    return CommandTableIds<SFixCommand>(kFixCommands);
}

// Looks in the command table first, then at the radios, then at the size edits; what none of them
// takes goes to the base panel.
BOOL CFixPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (const SFixCommand* command = FindCommandRow<SFixCommand>(kFixCommands, id)) {
        // A command that cannot run now still counts as handled and does not reach the base.
        if (!command->available || command->available())
            command->run(*this, id);
        return TRUE;
    }
    if (id >= kFixPaneFirstRadio && id <= kFixPaneLastRadio) {
        OnRatioRadio(id);
        return TRUE;
    }
    // Only a change of text matters here; other notifications from the edits, such as losing the
    // focus, go on to the base.
    if ((id == kFixPaneWidthEdit || id == kFixPaneHeightEdit) && code == EN_CHANGE) {
        OnSizeEdit(id);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}

// Takes the two messages that do not come as commands: a slider's movement, and a click in the
// effects list with the row in wParam.
LRESULT CFixPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HSCROLL) {
        OnSlider();
        return 0;
    }
    if (message == UM_LIST_CELL_CLICK) {
        OnEffectRowClick(static_cast<int>(wParam));
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}
