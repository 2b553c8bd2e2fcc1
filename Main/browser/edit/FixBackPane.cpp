/*
 * Builds the back pane from its skin layout and turns its one button into a call of back, passing
 * other commands to the base.
 */
#include "Main/browser/edit/FixBackPane.h"

namespace {

constexpr UINT kBackButton = 101;

const SkinControlDesc kFixBackControls[] = {
    {"FixBackPane", eLayoutGroup, 0, 0},
    {"Back", eLayoutButton, kBackButton, 0},
    {"", 0, 0, 0},
};

} // namespace

CFixBackPane::CFixBackPane() : CGraphPanel("FixBack", kFixBackControls) {}

BOOL CFixBackPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != kBackButton)
        return CGraphPanel::OnCommand(wParam, lParam);
    if (back)
        back();
    return TRUE;
}
