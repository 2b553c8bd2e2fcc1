/*
 * Turns the chooser's three button commands into popup menus or a delete key press, and passes
 * menu choices on to the parent window. The menus are opened with the panel as their window, and
 * command ids from the menus' ranges that reach OnCommand are forwarded from there. The panel
 * stores no choice of its own: the marked entries are read from the library's tree each time a
 * menu opens.
 */
#include "Main/publish/album/AlbumTemplatePanel.h"

#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/publish/album/AlbumMenus.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/base/WinMessages.h"

namespace {

constexpr int kThemeCommand = 101;
constexpr int kEdgeCommand = 102;
constexpr int kDeleteCommand = 103;

// OnCommand looks up Theme and Edge by these names to place their menus, so the names must match
// there.
const SkinControlDesc kChooserControls[] = {
    {"ArtAlbum_contr", eLayoutGroup, 0, 0},
    {"Theme", eLayoutButton, kThemeCommand, 15047},
    {"Edge", eLayoutButton, kEdgeCommand, 15000},
    {"Del", eLayoutButton, kDeleteCommand, 15045},
    {"", 0, 0, 0},
};

} // namespace

CAlbumTemplatePanel::CAlbumTemplatePanel() : CGraphPanel("ArtAlbum_contr", kChooserControls) {}

CAlbumTemplatePanel::~CAlbumTemplatePanel() = default;

int CAlbumTemplatePanel::MarkedTemplate() const
{
    const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    return tree ? tree->GetNodeAlbumTemplate() : -1;
}

int CAlbumTemplatePanel::MarkedEdge() const
{
    const CMediaTree* tree = g_mediaLibrary ? g_mediaLibrary->GetMediaTree() : nullptr;
    return tree ? tree->GetNodeAlbumEdge() : -1;
}

BOOL CAlbumTemplatePanel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    CWnd* view = GetParent();
    // Gives a screen point under a button: left 200 and bottom 60 with dx 50 give 250, 60. A
    // button that is not found gives dx, 0.
    auto below = [this](const char* name, int dx) {
        RECT r{};
        if (CGraphButton* button = layout.FindControl(name))
            button->GetWindowRect(&r);
        return POINT{r.left + dx, r.bottom};
    };
    switch (id) {
    case kThemeCommand: {
        const POINT at = below("Theme", 50);
        ShowTemplateMenu(this, at.x, at.y, g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr,
                         MarkedTemplate());
        return TRUE;
    }
    case kEdgeCommand: {
        const POINT at = below("Edge", -10);
        ShowEdgeMenu(this, at.x, at.y, MarkedEdge());
        return TRUE;
    }
    case kDeleteCommand:
        if (view)
            view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        return TRUE;
    default: break;
    }
    // The view takes the focus after the choice, so that following keys reach it and not the
    // chooser.
    if (view && ((id >= kEdgeCommandFirst && id <= kEdgeCommandLast) || (id >= kTemplateCommandFirst && id <= kTemplateCommandNew))) {
        view->SendMessage(WM_COMMAND, wParam, lParam);
        view->SetFocus();
        return TRUE;
    }
    return CGraphPanel::OnCommand(wParam, lParam);
}
