#include "Main/publish/OutputSetupPane.h"

#include "Main/core/util/AppMessages.h"
#include "Main/core/util/AppResources.h"

namespace {

constexpr int kSetupCommand = 101;
constexpr int kPreviewCommand = 102;
constexpr int kCloseCommand = 103;

const SkinControlDesc kOutputControls[] = {
    {"Upper", eLayoutGroup, 0, 0},
    {"Setup", eLayoutButton, kSetupCommand, 0},
    {"Preview", eLayoutButton, kPreviewCommand, 0},
    {"Close", eLayoutButton, kCloseCommand, 0},
    {"Page", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kTitleText = 17024;
constexpr unsigned kHintText = 17025;

} // namespace

COutputSetupPane::COutputSetupPane() : CGraphPanel("output", kOutputControls) {}

COutputSetupPane::~COutputSetupPane() { m_page.reset(); }

int COutputSetupPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_page = std::make_unique<CHintPane>();
    m_page->CreateInRect(this, "Page");
    m_page->SetTexts(AppResources().GetLanguageModule(), kTitleText, kHintText);
    return 0;
}

void COutputSetupPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    if (m_page)
        m_page->FollowPane(cx, cy);
}

BOOL COutputSetupPane::OnCommand(WPARAM wParam, LPARAM)
{
    if (LOWORD(wParam) != kCloseCommand)
        return FALSE;
    if (CWnd* frame = GetParent())
        frame->PostMessage(UM_CLOSE_MODE);
    return TRUE;
}
