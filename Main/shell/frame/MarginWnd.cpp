/*
 * Places the content pane inside the margin, in one of two ways. While the splitter has a window,
 * OnSize passes the new size on to it; otherwise PlaceContent sizes the content itself. OnCreate
 * reads the width kept free at the right, and both ways subtract it. OpenStorySplit and
 * CloseStorySplit switch between the two.
 */
#include "Main/shell/frame/MarginWnd.h"

#include "Main/shell/frame/FrameSplitters.h"

#include <algorithm>

namespace {

const SkinControlDesc kMarginControls[] = {
    {"Margin2", eLayoutGroup, 0, 0},
    {"ListRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The least the right pane keeps above the storyboard, below its tool bars.
constexpr int kStoryMinimumExtra = 170;

} // namespace

CMarginWnd::CMarginWnd(CSkinLayoutFile* file) : CGraphPanel(file, kMarginControls) {}

CMarginWnd::~CMarginWnd() { m_storySplitter.reset(); }

int CMarginWnd::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    // Without the group the width stays 0 and the content covers the full client width.
    if (CLayoutGroup* border = layout.FindGroup("Margin2"))
        m_borderWidth = border->width;
    return 0;
}

void CMarginWnd::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_storySplitter && m_storySplitter->GetSafeHwnd())
        m_storySplitter->OnParentResize(cx, cy);
    else
        PlaceContent(cx, cy);
}

void CMarginWnd::PlaceContent(int cx, int cy)
{
    // A window narrower than the border would give a negative width, so both sizes stop at 0.
    if (m_content && m_content->GetSafeHwnd())
        m_content->MoveWindow(0, 0, std::max(cx - m_borderWidth, 0), std::max(cy, 0));
}

void CMarginWnd::OpenStorySplit(CWnd* storyboardPane, CSkinLayoutFile* storyboardFile, int storyboardHeight,
                                int keptHeight)
{
    RECT client;
    GetClientRect(&client);
    m_storySplitter = std::make_unique<CStorySplitter>(storyboardFile, client);
    const int minimum1 = std::max(layout.height, keptHeight + kStoryMinimumExtra);
    const int width = client.right - m_borderWidth;
    // The bar's height comes from the splitter's own layout, so the splitter is built before the
    // heights are worked out.
    const int bar = m_storySplitter->layout.height;
    // A client 600 high with a bar of 8 and a storyboard of 200 leaves the content 392.
    const int contentHeight = std::max<int>(client.bottom - bar - storyboardHeight, 0);
    if (m_content)
        m_content->MoveWindow(0, 0, width, contentHeight);
    m_storySplitter->Create(this, 0, 1, m_content, storyboardPane, -1, contentHeight, width, minimum1,
                            storyboardHeight);
}

void CMarginWnd::CloseStorySplit()
{
    m_storySplitter.reset();
    RECT client;
    GetClientRect(&client);
    PlaceContent(client.right, client.bottom);
}
