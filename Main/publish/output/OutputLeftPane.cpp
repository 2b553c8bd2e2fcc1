#include "Main/publish/output/OutputLeftPane.h"

namespace {

const SkinControlDesc kLeftControls[] = {
    {"Margin1", eLayoutGroup, 0, 0},
    {"", 0, 0, 0},
};

constexpr int kDefaultWidth = 230;

} // namespace

COutputLeftPane::COutputLeftPane() : CGraphPanel("main", kLeftControls)
{
    // The group stands below the main window's top bar in the file; here it is the whole pane.
    layout.NormaliseOrigin(nullptr);
}

BOOL COutputLeftPane::Create(CWnd* parent, const RECT& rect)
{
    return CGraphPanel::Create(parent, (parent ? WS_CHILD : 0) | WS_VISIBLE | WS_CLIPCHILDREN, &rect);
}

int COutputLeftPane::ColumnWidth() const
{
    const CLayoutGroup* column = layout.FindGroup("Margin1");
    return column && column->width > 0 ? column->width : kDefaultWidth;
}

void COutputLeftPane::SetPanel(CWnd* panel, int maxHeight)
{
    m_panel = panel;
    m_maxHeight = maxHeight;
    RECT client{};
    if (GetSafeHwnd()) {
        GetClientRect(&client);
        PlacePanel(client.right, client.bottom);
    }
}

void COutputLeftPane::PlacePanel(int cx, int cy)
{
    if (m_panel && m_panel->GetSafeHwnd())
        m_panel->MoveWindow(0, 0, cx, m_maxHeight > 0 && cy > m_maxHeight ? m_maxHeight : cy, TRUE);
}

void COutputLeftPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    PlacePanel(cx, cy);
}
