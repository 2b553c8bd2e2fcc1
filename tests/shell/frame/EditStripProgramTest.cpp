// Edit mode's list strip: beside the canvas on the left of a wide pane, below it otherwise and in
// fix mode, with a bar between them that the user drags and that keeps its place when the window
// is sized again.

#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/ui/controls/GraphSplitWnd.h"
#include "Platform/base/FileSystem.h"
#include "tests/shell/start/StartedProgram.h"

#include <fstream>
#include <string>

namespace {

// The strip's place and size for the cases the rule names: the 3:4 boundary, a column of cells
// with its scroll bar, and the narrowest and widest left strips.
TEST(EditStrip, LeftBesideAWidePaneAndBottomOtherwise)
{
    struct SCase
    {
        int width, height;
        bool bottomOnly;
        int cellWidth, cellHeight;
        bool left;
        int size;
    } cases[] = {
        {1000, 600, false, 150, 140, true, 166}, // 4 x 600 < 3 x 1000
        {800, 600, false, 150, 140, false, 140}, // 4 x 600 = 3 x 800: the bottom
        {801, 600, false, 150, 140, true, 166},
        {1000, 600, true, 150, 140, false, 140}, // fix mode or the details list
        {1000, 600, false, 200, 180, true, 190},
        {1000, 600, false, 93, 80, true, 110},   // 93 + 17 fits in 110
        {1000, 600, false, 94, 80, true, 110},   // 94 + 17 does not: 94 + 16
        {1000, 600, false, 95, 80, true, 111},
        {800, 700, false, 96, 60, false, 110},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cell " + std::to_string(c.cellWidth));
        const SEditStrip strip = EditStripPlace(c.width, c.height, c.bottomOnly, c.cellWidth, c.cellHeight, 17);
        EXPECT_EQ(strip.left, c.left);
        EXPECT_EQ(strip.size, c.size);
    }
}

class EditStripProgram : public CStartedProgram
{
protected:
    void StartWithMedia(int count)
    {
        ASSERT_TRUE(Start());
        ASSERT_NE(GetMainFrame(), nullptr);
        ASSERT_NE(g_mediaLibrary, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string path = m_home.Path("p" + std::to_string(100 + i) + ".jpg");
            std::ofstream(path) << "x";
            CMediaFileInfo info(path.c_str());
            info.size = 1;
            g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info);
        }
        g_mediaLibrary->MarkDirty();
        CMediaTree& tree = *g_mediaLibrary->GetMediaTree();
        DeleteFileAt(tree.GetPath().c_str());
        tree.LoadOrBuild();
        m_pane = GetMainFrame()->RightPane();
        ASSERT_NE(m_pane, nullptr);
        m_pane->ReloadItems(1);
        ASSERT_EQ(m_pane->GetItemList()->GetCount(), count);
    }

    void SizeFrame(int width, int height)
    {
        // The first start's window is maximized: it takes a size of its own once restored.
        GetMainFrame()->ShowWindow(SW_RESTORE);
        GetMainFrame()->MoveWindow(0, 0, width, height);
        Pump();
    }

    // The strip (the list's window), the bar and the canvas's window in the pane.
    struct SPlaces
    {
        RECT list, bar, canvas;
    };
    SPlaces Places(CWnd* upper)
    {
        SPlaces p{};
        p.list = Place(m_pane->GetActiveView()->GetParent());
        if (m_pane->GetEditSplitter())
            p.bar = Place(m_pane->GetEditSplitter());
        p.canvas = Place(upper);
        return p;
    }

    CRightPane* m_pane = nullptr;
};

} // namespace

// A wide pane: the strip on the left, 110-190 wide, the bar right of it, the canvas filling the
// rest; dragging the bar widens the strip and a new size of the window keeps it. A tall pane and
// fix mode: the strip at the bottom, at least 110 high, under the bar and the canvas.
TEST_F(EditStripProgram, WideLeftStripTallAndFixBottomStripEachWithABar)
{
    StartWithMedia(12);
    SizeFrame(1500, 760);
    m_pane->EnterPictureEdit();
    Pump();
    ASSERT_NE(m_pane->GetImageCanvas(), nullptr);
    CWnd* canvas = m_pane->GetImageCanvas();
    RECT client = Client(m_pane);
    ASSERT_LT(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsSideBySide());
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsWindowVisible());
    SPlaces p = Places(canvas);
    const int strip = p.list.right - p.list.left;
    EXPECT_GE(strip, 110);
    EXPECT_LE(strip, 190);
    EXPECT_EQ(p.bar.left, p.list.right);
    EXPECT_EQ(p.canvas.left, p.bar.right);
    EXPECT_EQ(p.list.top, p.canvas.top);
    EXPECT_EQ(p.list.bottom, p.canvas.bottom);
    EXPECT_GT(p.canvas.right - p.canvas.left, 322);

    // The bar dragged 60 pixels to the right, as a hand drags it.
    CGraphSplitWnd* bar = m_pane->GetEditSplitter();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 20));
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(63, 20));
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(63, 20));
    p = Places(canvas);
    EXPECT_EQ(p.list.right - p.list.left, strip + 60);
    EXPECT_EQ(p.canvas.left, p.bar.right);
    SizeFrame(1450, 740);
    p = Places(canvas);
    EXPECT_EQ(p.list.right - p.list.left, strip + 60);
    EXPECT_EQ(p.canvas.left, p.bar.right);

    // A tall pane: the strip at the bottom.
    SizeFrame(900, 1000);
    client = Client(m_pane);
    ASSERT_GE(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsSideBySide());
    p = Places(canvas);
    EXPECT_GE(p.list.bottom - p.list.top, 110);
    EXPECT_EQ(p.bar.bottom, p.list.top);
    EXPECT_EQ(p.canvas.bottom, p.bar.top);
    EXPECT_EQ(p.list.left, p.canvas.left);
    EXPECT_EQ(p.list.right, p.canvas.right);

    // Fix mode in a wide window: the strip stays at the bottom, with its bar; too low for the fix
    // tools and a strip, the tools take the whole area.
    SizeFrame(1500, 1000);
    m_pane->EnterFixMode();
    Pump();
    client = Client(m_pane);
    ASSERT_LT(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetFixContainer(), nullptr);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsSideBySide());
    p = Places(m_pane->GetFixContainer());
    EXPECT_GE(p.list.bottom - p.list.top, 110);
    EXPECT_EQ(p.bar.bottom, p.list.top);
    EXPECT_EQ(p.canvas.bottom, p.bar.top);
    SizeFrame(1500, 560);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsWindowVisible());
    EXPECT_FALSE(m_pane->GetActiveView()->GetParent()->IsWindowVisible());
    p = Places(m_pane->GetFixContainer());
    EXPECT_EQ(p.canvas.bottom - p.canvas.top, Client(m_pane).bottom - m_pane->ListTop());
    SizeFrame(1500, 760);
    m_pane->LeaveFixMode();
    Pump();
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsSideBySide());
}
