#include "Main/sequence/StoryEditorFrame.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/util/AppResources.h"

namespace {

constexpr int kCloseCommand = 101;

const SkinControlDesc kVideoEditControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, kCloseCommand, 0},
    {"Functions", eLayoutGroup, 0, 0},
    {"LeftTop", eLayoutGroup, 0, 0},
    {"RightTop", eLayoutGroup, 0, 0},
    {"MarginL1", eLayoutGroup, 0, 0},
    {"MarginR1", eLayoutGroup, 0, 0},
    {"StoryCommand", eLayoutGroup, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kTitleText = 17022;
constexpr unsigned kHintText = 17023;
constexpr COLORREF kBodyColour = RGB(232, 238, 245);

// The editor's panes start below its two bars.
int BodyTop(const CSkinLayout& layout)
{
    const CLayoutGroup* functions = layout.FindGroup("Functions");
    return functions ? functions->y + functions->height : 0;
}

} // namespace

CStoryEditorFrame::CStoryEditorFrame() : CGraphPanel("VideoEdit", kVideoEditControls) {}

CStoryEditorFrame::~CStoryEditorFrame() { m_body.reset(); }

int CStoryEditorFrame::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT client;
    GetClientRect(&client);
    client.top = BodyTop(layout);
    m_body = std::make_unique<CHintPane>();
    m_body->Create(this, client, kBodyColour);
    m_body->SetTexts(AppResources().GetLanguageModule(), kTitleText, kHintText);
    return 0;
}

void CStoryEditorFrame::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    const int top = BodyTop(layout);
    if (m_body && m_body->GetSafeHwnd())
        m_body->MoveWindow(0, top, cx, cy > top ? cy - top : 0);
}

BOOL CStoryEditorFrame::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kCloseCommand)
        return FALSE;
    if (CWnd* frame = GetParent())
        frame->PostMessage(UM_CLOSE_MODE);
    return TRUE;
}
