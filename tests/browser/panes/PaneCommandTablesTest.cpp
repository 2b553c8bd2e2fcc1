#include "Main/browser/edit/CanvasGeometry.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/EditCommands.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/panes/RightPaneCommands.h"
#include "Main/browser/panes/TreeButtonCommands.h"
#include "Main/browser/panes/TreeButtonPanels.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "tests/support/TempFolder.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The buttons the skin gives a pane: those of its control table that its layout file holds.
std::set<UINT> LoadedButtons(const CSkinLayout& layout)
{
    std::set<UINT> ids;
    for (const auto& group : layout.groups)
        for (const auto& child : group->children)
            if (dynamic_cast<const CGraphButton*>(child.get()))
                ids.insert(static_cast<UINT>(child->controlId));
    return ids;
}

// Every button is carried out by exactly one row of the pane's table, and every row stands for a
// button or for one of `others` (menu items and messages the pane sends itself), so a number
// mistyped in a table or a new button without a row shows here.
void ExpectOneRowEach(const std::set<UINT>& buttons, const std::vector<UINT>& rows, const std::set<UINT>& others)
{
    for (UINT button : buttons)
        EXPECT_EQ(std::count(rows.begin(), rows.end(), button), 1) << "button " << button;
    for (UINT other : others)
        EXPECT_EQ(std::count(rows.begin(), rows.end(), other), 1) << "item " << other;
    for (UINT row : rows)
        EXPECT_TRUE(buttons.count(row) || others.count(row)) << "row " << row;
    EXPECT_EQ(rows.size(), buttons.size() + others.size());
}

class PaneCommandTables : public ::testing::Test
{
protected:
    void SetUp() override { SetSkinLayoutFolder(m_ui.c_str()); }

    const std::string m_ui = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
};

TEST_F(PaneCommandTables, EveryRightPaneButtonAndMenuItemIsOneRow)
{
    CSkinLayoutFile file("Main");
    ASSERT_TRUE(file.Load());
    CRightPane pane(&file);
    const std::set<UINT> buttons = LoadedButtons(pane.layout);
    ASSERT_EQ(buttons.size(), 9u) << "Browse, Edit and the seven tools";
    ExpectOneRowEach(buttons, CRightPane::CommandIds(),
                     {kRightPaneLeaveFix, kRightPaneThumbnails, kRightPaneArtAlbum, kRightPaneLayoutDialog});
}

TEST_F(PaneCommandTables, EveryFixPaneButtonIsOneRow)
{
    CFixPane pane;
    const std::set<UINT> buttons = LoadedButtons(pane.layout);
    ASSERT_EQ(buttons.size(), 11u) << "the seven tools and the four buttons below them";
    ExpectOneRowEach(buttons, CFixPane::CommandIds(), {});
}

// The bars above the left pane's tree: the tag bar has no Detach button and the collection bar
// takes the tag bar's Delete number without doing anything.
TEST_F(PaneCommandTables, EveryTreeBarButtonIsOneRow)
{
    CCollectionContainer collection(nullptr);
    const std::set<UINT> collectionButtons = LoadedButtons(collection.layout);
    ASSERT_EQ(collectionButtons.size(), 3u) << "Group, Show and Delete";
    ExpectOneRowEach(collectionButtons, CCollectionContainer::CommandIds(), {kCollectionNoCommand});
    CTagContainer tags;
    const std::set<UINT> tagButtons = LoadedButtons(tags.layout);
    ASSERT_EQ(tagButtons.size(), 5u) << "new field, new tag, delete, edit and attach";
    ExpectOneRowEach(tagButtons, CTagContainer::CommandIds(), {kTagBarDetach});
}

// The canvas's menu in both its forms, and the strip's arrows, which the canvas makes itself.
TEST_F(PaneCommandTables, EveryCanvasMenuItemIsOneRow)
{
    CImageCanvas canvas;
    ASSERT_TRUE(canvas.Create(nullptr, RECT{0, 0, 400, 300}, 1300));
    std::set<UINT> items;
    int zoomSteps = 0;
    for (bool fix : {false, true})
        for (const auto& item : canvas.ContextMenuItems(fix)) {
            const UINT id = static_cast<UINT>(item->commandId);
            if (item->separator)
                continue;
            if (id >= kCanvasFirstZoomStep && id < kCanvasFirstZoomStep + kCanvasZoomSteps)
                ++zoomSteps;
            else
                items.insert(id);
        }
    EXPECT_EQ(zoomSteps, 2 * kCanvasZoomSteps) << "the zoom steps go by their range";
    ASSERT_EQ(items.size(), 10u);
    ExpectOneRowEach(items, CImageCanvas::CommandIds(), {kCanvasNextButton, kCanvasBackButton});
    canvas.DestroyWindow();
}

// The menu's turns and zooms are the tool bar's commands, and the arrows step the strip.
TEST_F(PaneCommandTables, CanvasMenuAsksTheToolBarAndArrowsStepTheStrip)
{
    CImageCanvas canvas;
    ASSERT_TRUE(canvas.Create(nullptr, RECT{0, 0, 400, 300}, 1300));
    std::vector<UINT> asked;
    canvas.links.editCommand = [&](UINT id) { asked.push_back(id); };
    canvas.links.stepStrip = [&](UINT key) { asked.push_back(key); };
    const std::pair<UINT, UINT> cases[] = {
        {kCanvasRotateRight, kEditRotateRight}, {kCanvasRotateLeft, kEditRotateLeft}, {kCanvasZoomOut, kEditZoomOut},
        {kCanvasZoomIn, kEditZoomIn},           {kCanvasFitIn, kEditFitIn},           {kCanvasRealSize, kEditRealSize},
        {kCanvasBackButton, VK_LEFT},           {kCanvasNextButton, VK_RIGHT}};
    for (const auto& [command, expected] : cases) {
        asked.clear();
        canvas.SendMessage(WM_COMMAND, command, 0);
        EXPECT_EQ(asked, std::vector<UINT>{expected}) << command;
    }
    canvas.DestroyWindow();
}

// The canvas's menu, opened with the right button, marks the zoom step the picture is shown at, and
// none while the picture is fitted to the window.
TEST_F(PaneCommandTables, CanvasMenuMarksTheZoomStepShown)
{
    CTempFolder folder;
    const std::string path = folder.Path("p.bmp");
    CRasterImage picture(64, 48, 24);
    std::memset(picture.pixels, 0x80, static_cast<std::size_t>(picture.stride) * picture.height);
    ASSERT_EQ(SaveBmpImage(&picture, path.c_str()), 1);
    CImageCanvas canvas;
    ASSERT_TRUE(canvas.Create(nullptr, RECT{0, 0, 400, 300}, 1300));
    canvas.ShowMedia(path.c_str(), 0);
    const auto markedSteps = [&canvas] {
        std::vector<int> marked{-100};
        QTimer::singleShot(0, [&marked] {
            const std::vector<CMenu*> menus = CMenu::TrackedMenus();
            auto* menu = menus.empty() ? nullptr : dynamic_cast<CGraphMenu*>(menus.front());
            if (menu) {
                marked.clear();
                for (const auto& item : menu->ItemList())
                    if (item->checked)
                        marked.push_back(item->commandId - static_cast<int>(kCanvasFirstZoomStep));
            }
            if (!CMenu::TrackedPopupWindows().empty())
                CMenu::TrackedPopupWindows().front()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        });
        canvas.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(200, 150));
        return marked;
    };
    for (int step : {0, 3, kCanvasZoomSteps - 1}) {
        canvas.SetZoomIndex(step);
        EXPECT_EQ(markedSteps(), std::vector<int>{step}) << kCanvasZoomLabels[step];
    }
    canvas.SetFitMode(1);
    EXPECT_EQ(markedSteps(), std::vector<int>{}) << "fitted";
    canvas.DestroyWindow();
}

} // namespace
