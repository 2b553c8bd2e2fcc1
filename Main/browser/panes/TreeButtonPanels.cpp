/*
 * Button clicks reach each bar as WM_COMMAND, and the bar looks the number up in its own static
 * table of commands. The row found is run against the view behind the bar, and a number without a
 * row goes on to CGraphPanel. The two bars use the same numbers for different commands, so a table
 * is only valid for its own bar. The collection bar fetches its media tree from the pane when a
 * menu is first opened. The tag bar does not fetch its tree, so its rows check that one is set.
 */
#include "Main/browser/panes/TreeButtonPanels.h"

#include "Main/browser/commands/CommandTable.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/TreeButtonCommands.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphButton.h"

namespace {

// OpenMenu looks up "Class" and "Filter" by these names and opens nothing when the name is not
// found, so a control renamed here must be renamed in the command table too.
const SkinControlDesc kCollectionControls[] = {
    {"CollectionPane", eLayoutGroup, 0, 0},
    {"Class", eLayoutButton, kCollectionGroupMenu, 17101},
    {"Filter", eLayoutButton, kCollectionFilterMenu, 17102},
    {"Delete", eLayoutButton, kCollectionDelete, 17103},
    {"", 0, 0, 0},
};

const SkinControlDesc kTagControls[] = {
    {"TagContr", eLayoutGroup, 0, 0},
    {"AddField", eLayoutButton, kTagBarNewField, 12002},
    {"AddTag", eLayoutButton, kTagBarNewTag, 12003},
    {"Delete", eLayoutButton, kTagBarDelete, 12004},
    {"EditTag", eLayoutButton, kTagBarEdit, 12005},
    {"Attach", eLayoutButton, kTagBarAttach, 12006},
    {"", 0, 0, 0},
};

} // namespace

CCollectionContainer::CCollectionContainer(CLeftPane* pane) : CGraphPanel("CollectionContr", kCollectionControls), m_pane(pane) {}

void CCollectionContainer::OpenMenu(const char* name, bool filter)
{
    // The tree is kept in `target` once fetched, and later calls do not ask the pane again.
    if (!target && m_pane)
        target = m_pane->MediaTree();
    CGraphButton* button = layout.FindControl(name);
    if (!target || !button || !button->GetSafeHwnd())
        return;
    // The menu hangs from the button's lower left corner in screen coordinates: a button from
    // (300, 80) to (324, 104) opens it at (300, 104).
    RECT r;
    button->GetWindowRect(&r);
    const POINT at{r.left, r.bottom};
    if (filter)
        target->ShowFilterMenu(at);
    else
        target->ShowViewMenu(at);
}

// One button of the collection bar and what it does.
struct CCollectionContainer::SCommand
{
    UINT id;
    void (*run)(CCollectionContainer& bar);
    // Null means the command can run, as in all four rows of this bar.
    bool (*available)() = nullptr;
};

// The span points into a static array, so it stays valid after the return.
std::span<const CCollectionContainer::SCommand> CCollectionContainer::Commands()
{
    static constexpr SCommand kCommands[] = {
        {kCollectionGroupMenu, [](CCollectionContainer& bar) { bar.OpenMenu("Class", false); }},
        {kCollectionFilterMenu, [](CCollectionContainer& bar) { bar.OpenMenu("Filter", true); }},
        {kCollectionNoCommand, [](CCollectionContainer&) {}},
        {kCollectionDelete,
         [](CCollectionContainer& bar) {
             // Deleting goes through the pane and not through `target`, so it works before any
             // menu has fetched the tree.
             if (bar.m_pane)
                 bar.m_pane->DeleteCurrentMedia();
         }},
    };
    static_assert(HasDistinctIds(kCommands), "a command of the collection bar is given twice");
    return kCommands;
}

std::vector<UINT> CCollectionContainer::CommandIds()
{
    return CommandTableIds(Commands());
}

// Only the low word, the command number, is compared. A number with a row counts as handled even
// when nothing ran, which keeps it from the base class.
BOOL CCollectionContainer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (const SCommand* command = FindCommandRow(Commands(), LOWORD(wParam))) {
        if (!command->available || command->available())
            command->run(*this);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}

CTagContainer::CTagContainer() : CGraphPanel("TagContr", kTagControls) {}

// Does nothing when the layout has no "Attach" control.
void CTagContainer::EnableAttach(int enable)
{
    if (CGraphButton* attach = layout.FindControl("Attach"))
        attach->Enable(enable, 1);
}

// One command of the tag bar: what it does with the tag tree, and whether it can run (it needs a
// tree); a command that cannot run is taken and does nothing.
struct CTagContainer::SCommand
{
    UINT id;
    void (*run)(CTagTreeView& tree);
    bool (*available)(const CTagContainer& bar) = nullptr;
};

std::span<const CTagContainer::SCommand> CTagContainer::Commands()
{
    // Each row needs this check: `run` takes the tree by reference, and OnCommand dereferences
    // `target` with no test but the row's own.
    constexpr auto hasTree = [](const CTagContainer& bar) { return bar.target != nullptr; };
    static constexpr SCommand kCommands[] = {
        {kTagBarNewField, [](CTagTreeView& tree) { tree.OnNewField(); }, hasTree},
        {kTagBarNewTag, [](CTagTreeView& tree) { tree.OnNewTag(); }, hasTree},
        {kTagBarDelete, [](CTagTreeView& tree) { tree.OnDelete(); }, hasTree},
        {kTagBarEdit, [](CTagTreeView& tree) { tree.OnEdit(); }, hasTree},
        {kTagBarAttach, [](CTagTreeView& tree) { tree.AttachTag(-1, -1, -1); }, hasTree},
        {kTagBarDetach, [](CTagTreeView& tree) { tree.DetachTag(-1, -1); }, hasTree},
    };
    static_assert(HasDistinctIds(kCommands), "a command of the tag bar is given twice");
    return kCommands;
}

std::vector<UINT> CTagContainer::CommandIds()
{
    return CommandTableIds(Commands());
}

BOOL CTagContainer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (const SCommand* command = FindCommandRow(Commands(), LOWORD(wParam))) {
        if (!command->available || command->available(*this))
            command->run(*target);
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}
