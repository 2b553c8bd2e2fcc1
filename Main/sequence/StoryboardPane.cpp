/*
 * Fills the layout's "StoryRect" with a hint pane and keeps it in step with the pane's size. The
 * project file calls give fixed answers: no file chosen and nothing written.
 */
#include "Main/sequence/StoryboardPane.h"

#include "Main/core/util/AppResources.h"

namespace {

const SkinControlDesc kStoryboardControls[] = {
    {"Command", eLayoutGroup, 0, 0},
    {"Menu", eLayoutGroup, 0, 0},
    {"StoryRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr unsigned kEmptyTitleText = 17009;
constexpr unsigned kEmptyHintText = 17010;

} // namespace

CStoryboardPane::CStoryboardPane() : CGraphPanel("storyboard", kStoryboardControls) {}

CStoryboardPane::~CStoryboardPane() { m_timeline.reset(); }

int CStoryboardPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_timeline = std::make_unique<CHintPane>();
    m_timeline->CreateInRect(this, "StoryRect");
    m_timeline->SetTexts(AppResources().GetLanguageModule(), kEmptyTitleText, kEmptyHintText);
    return 0;
}

void CStoryboardPane::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // A size change can come before OnCreate has made the hint pane.
    if (m_timeline)
        m_timeline->FollowPane(cx, cy);
}

int CStoryboardPane::ChooseProjectFile(int, std::string& path)
{
    // Cleared so that the caller cannot take an old path for a chosen one.
    path.clear();
    return 0;
}

int CStoryboardPane::SaveProject(const char*) { return 0; }
