/*
 * Builds the right-hand pane from a table of skin controls and places one hint pane in the
 * layout's list rectangle. OnCreate makes the hint pane, and the other methods test m_list before
 * using it, so they can also run while it does not exist. Entering and leaving picture edit are
 * mirror images: each sets m_editMode, moves the check mark between the two mode buttons, hides or
 * shows the "Right2" tools and swaps the two hint texts.
 */
#include "Main/browser/RightPane.h"

#include "Main/core/util/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"

namespace {

// The third column is the command id: OnCommand compares 1101 and 1102, and OnCreate finds the
// zoom buttons by 1109 and 1110, so an id changed here has to change there too.
const SkinControlDesc kRightPaneControls[] = {
    {"Right1", eLayoutGroup, 0, 0},
    {"Browse", eLayoutButton, 1101, 15043},
    {"Edit", eLayoutButton, 1102, 15044},
    {"Right2", eLayoutGroup, 0, 0},
    {"Sort", eLayoutButton, 1111, 15039},
    {"SelectAll", eLayoutButton, 1104, 15046},
    {"Search", eLayoutButton, 1106, 15037},
    {"Del", eLayoutButton, 1107, 15045},
    {"ThumbConfig", eLayoutButton, 1108, 15038},
    {"ZoomIn", eLayoutButton, 1109, 15041},
    {"ZoomOut", eLayoutButton, 1110, 15042},
    {"ListRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kEmptyTitleText = 17005;
constexpr unsigned kEmptyHintText = 17006;
constexpr unsigned kEditTitleText = 17007;
constexpr unsigned kEditHintText = 17008;

} // namespace

CRightPane::CRightPane(CSkinLayoutFile* file) : CGraphPanel(file, kRightPaneControls) {}

CRightPane::~CRightPane() { m_list.reset(); }

int CRightPane::OnCreate()
{
    // A result of -1 makes window creation fail, so it is passed on before any child is made.
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_list = std::make_unique<CHintPane>();
    m_list->CreateInRect(this, "ListRect");
    RECT list{};
    layout.GetRect("ListRect", &list);
    m_listTop = list.top;
    m_listColour = m_list->Color();
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(1);
    if (CGraphButton* browse = layout.FindControl("Browse"))
        browse->SetCheck(1);
    // The lookup by id gives a general control, hence the cast; a skin lacking the button yields
    // null and is skipped.
    for (int zoom : {1109, 1110})
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(zoom)))
            button->SetAutoRepeat(1);
    m_list->SetTexts(AppResources().GetLanguageModule(), kEmptyTitleText, kEmptyHintText);
    try {
        m_list->SetPicture(AppResources().LoadSkinImage("EmptyLibrary"));
    } catch (const EMyError&) {
        // A skin without the picture shows the texts alone.
    }
    return 0;
}

void CRightPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the list.
    if (m_list)
        m_list->FollowPane(cx, cy);
}

BOOL CRightPane::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    if (id == 1101 || id == 1102) {
        OnEditMode(id);
        return TRUE;
    }
    return FALSE;
}

// Moves only the check marks; EnterPictureEdit and LeaveFullEdit set m_editMode themselves before
// calling this.
void CRightPane::OnEditMode(UINT id)
{
    // The mode buttons are checked exclusively.
    if (CGraphButton* browse = layout.FindControl("Browse"))
        browse->SetCheck(id == 1101);
    if (CGraphButton* edit = layout.FindControl("Edit"))
        edit->SetCheck(id == 1102);
}

void CRightPane::EnterPictureEdit()
{
    m_editMode = 1;
    OnEditMode(1102);
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(0);
    if (m_list)
        m_list->SetTexts(AppResources().GetLanguageModule(), kEditTitleText, kEditHintText);
    Invalidate();
}

void CRightPane::LeaveFullEdit()
{
    m_editMode = 0;
    OnEditMode(1101);
    if (CLayoutGroup* tools = layout.FindGroup("Right2"))
        tools->Show(1);
    if (m_list)
        m_list->SetTexts(AppResources().GetLanguageModule(), kEmptyTitleText, kEmptyHintText);
    Invalidate();
}

void CRightPane::SetButtonState(int flag)
{
    // Reaches the children of every group, so the mode buttons in "Right1" are switched together
    // with the tools in "Right2".
    for (auto& group : layout.groups)
        for (auto& child : group->children)
            child->Enable(flag ? 1 : 0, 1);
}

void CRightPane::ReloadItems(int)
{
    if (m_list)
        m_list->Invalidate();
}

void CRightPane::FocusActiveView()
{
    if (m_list && m_list->GetSafeHwnd())
        m_list->SetFocus();
}
