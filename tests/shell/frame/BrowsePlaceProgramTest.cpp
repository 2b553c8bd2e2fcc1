#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/BrowseDropTarget.h"
#include "Main/browser/views/ThumbnailView.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"
#include "tests/shell/start/StartedProgram.h"

#include <fstream>
#include <string>

namespace {

class BrowsePlaceProgram : public CStartedProgram
{
protected:
    static int ScrollPosition(CRightPane* pane)
    {
        SCROLLINFO info;
        info.fMask = SIF_POS;
        GetScrollInfo(pane->GetActiveView()->GetSafeHwnd(), SB_VERT, &info);
        return info.nPos;
    }
    static MediaId TopMedia(CRightPane* pane)
    {
        pane->GetActiveView()->StoreFocusState();
        int top = 0, group = -1, offset = 0;
        pane->GetItemList()->GetScrollAnchor(&top, &group, &offset);
        return top;
    }
};

// Media of the list dragged to the view's bottom edge scroll it down a line at a time while they
// rest there, and at its top edge up again; anywhere between, and once the drag has left, the view
// stays where it is.
TEST_F(BrowsePlaceProgram, DraggedMediaScrollTheViewAtItsEdges)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    for (int i = 0; i < 60; ++i) {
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
    CRightPane* pane = GetMainFrame()->RightPane();
    ASSERT_NE(pane, nullptr);
    pane->ReloadItems(1);
    CBrowseViewBase* view = pane->GetActiveView();
    ASSERT_NE(view, nullptr);
    // The view's own drop target, as the drag's events reach it.
    CBrowseDropTarget target(view);
    RECT client{};
    view->GetClientRect(&client);
    ASSERT_EQ(ScrollPosition(pane), 0);

    g_mediaDragActive = 1;
    const POINT middle{client.right / 2, client.bottom / 2};
    target.OnDragEnter(view, nullptr, 0, middle);
    Pump(700);
    EXPECT_EQ(ScrollPosition(pane), 0) << "no edge, no scroll";
    view->GetClientRect(&client);
    target.OnDragOver(view, nullptr, 0, POINT{middle.x, client.bottom - 4});
    EXPECT_TRUE(PumpMessagesUntil([&] { return ScrollPosition(pane) > 0; }, 5000)) << "the bottom edge scrolls down";
    // It goes on a line at a time while the pointer rests there.
    const int first = ScrollPosition(pane);
    EXPECT_TRUE(PumpMessagesUntil([&] { return ScrollPosition(pane) > first; }, 5000));
    target.OnDragOver(view, nullptr, 0, middle);
    const int kept = ScrollPosition(pane);
    Pump(700);
    EXPECT_EQ(ScrollPosition(pane), kept);
    target.OnDragOver(view, nullptr, 0, POINT{middle.x, 3});
    EXPECT_TRUE(PumpMessagesUntil([&] { return ScrollPosition(pane) < kept; }, 5000)) << "the top edge scrolls up";
    target.OnDragLeave(view);
    const int left = ScrollPosition(pane);
    Pump(700);
    EXPECT_EQ(ScrollPosition(pane), left);
    g_mediaDragActive = 0;
}

// A sort with nothing selected shows the sorted list from its top, and back in the unsorted order the
// list starts at its top again; with a media selected, the list shows that media.
TEST_F(BrowsePlaceProgram, ASortShowsTheListFromItsTop)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    for (int i = 0; i < 60; ++i) {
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
    CRightPane* pane = GetMainFrame()->RightPane();
    ASSERT_NE(pane, nullptr);
    pane->ReloadItems(1);
    for (UINT command : {3001u, 3003u, 3000u}) {
        SCOPED_TRACE(command);
        pane->GetActiveView()->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        pane->GetActiveView()->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        ASSERT_GT(ScrollPosition(pane), 0);
        pane->Sort(command);
        Pump();
        EXPECT_EQ(ScrollPosition(pane), 0);
    }
    // A regrouping of the library, as Library > Group By does, shows the new groups from the top.
    CMediaTreeView* treeView = GetMainFrame()->LeftPane()->MediaTree();
    ASSERT_NE(treeView, nullptr);
    for (int field : {kPropertyTaken, kPropertyDimensions}) {
        SCOPED_TRACE(field);
        pane->GetActiveView()->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        ASSERT_GT(ScrollPosition(pane), 0);
        treeView->ShowByField(field);
        Pump();
        EXPECT_EQ(ScrollPosition(pane), 0);
    }
}

// The layout, zoom and place left at the close are where the next start opens.
TEST_F(BrowsePlaceProgram, TheNextStartReturnsToTheLayoutZoomAndPlace)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(GetMainFrame(), nullptr);
    ASSERT_NE(g_mediaLibrary, nullptr);
    for (int i = 0; i < 60; ++i) {
        const std::string path = m_home.Path("p" + std::to_string(100 + i) + ".jpg");
        std::ofstream(path) << "x";
        CMediaFileInfo info(path.c_str());
        info.size = 1;
        g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info);
    }
    g_mediaLibrary->MarkDirty();
    // The tree built again holds the new media under its root.
    CMediaTree& tree = *g_mediaLibrary->GetMediaTree();
    DeleteFileAt(tree.GetPath().c_str());
    tree.LoadOrBuild();
    CRightPane* pane = GetMainFrame()->RightPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_GE(pane->GetLayoutCount(), 2);
    pane->ReloadItems(1);
    pane->SetThumbnailLayout(1, 1, 1);
    int in = 0, out = 0;
    pane->GetZoomLimits(&in, &out);
    ASSERT_TRUE(in || out);
    ASSERT_EQ(pane->Zoom(in ? 1 : -1), 1);
    const int zoom = pane->GetLayout()->currentZoomLevel;
    ASSERT_NE(zoom, 0);
    ASSERT_NE(pane->GetActiveView(), nullptr);
    pane->GetActiveView()->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    pane->GetActiveView()->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    const int position = ScrollPosition(pane);
    const MediaId top = TopMedia(pane);
    RECT client{};
    pane->GetActiveView()->GetClientRect(&client);
    ASSERT_GT(position, 0) << pane->GetItemList()->GetCount() << " media in " << client.right << "x" << client.bottom;
    ASSERT_GT(top, pane->GetItemList()->GetAt(0));

    ASSERT_TRUE(Restart());
    pane = GetMainFrame()->RightPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->GetLayoutIndex(), 1);
    EXPECT_EQ(pane->GetLayout()->currentZoomLevel, zoom);
    ASSERT_NE(pane->GetActiveView(), nullptr);
    EXPECT_EQ(pane->GetItemList()->GetCount(), 60);
    EXPECT_EQ(ScrollPosition(pane), position);
    EXPECT_EQ(TopMedia(pane), top);
}

} // namespace

// A damaged album template file (what a fuzzed VuzaRud.cfg reads as: no template, or one without a
// page) is named in a message when the art album mode would show an empty page, once; so is one cut
// short that still lays out a page, thinned, with the template and what it lost; a file that reads
// again lays out pages without a word.
TEST_F(BrowsePlaceProgram, ADamagedAlbumTemplateFileIsNamed)
{
    ASSERT_TRUE(Start());
    CAlbumTemplateSet* set = g_mediaLibrary ? g_mediaLibrary->GetAlbumTemplates() : nullptr;
    ASSERT_NE(set, nullptr);
    const std::string path = set->GetPath();
    const std::string good = CTempFolder::Get(path);
    ASSERT_FALSE(good.empty());
    CRightPane* pane = GetMainFrame()->RightPane();
    ASSERT_NE(pane, nullptr);
    const auto told = [&] {
        int n = 0;
        for (const auto& message : Witness().messages)
            n += message.text.find(path) != std::string::npos ? 1 : 0;
        return n;
    };
    struct SCase
    {
        const char* what;
        std::string bytes;
        std::string says;
    };
    // The seed file cut in its first template's third picture place.
    const std::size_t cut = good.find("Rect3=") + 12;
    ASSERT_LT(cut, good.size());
    ASSERT_NE(good.find("[Template0]\nName=Classic\n"), std::string::npos);
    const SCase cases[] = {
        {"no template", "[Default]\nTemplateNumber=\xff\xfe\n\x01\x02", "the album page cannot be laid out"},
        {"a template without a page", "[Default]\nTemplateNumber=1\n[Template0]\nWidth=0\nMediaNumber=x\n",
         "the album page cannot be laid out"},
        {"cut short", good.substr(0, cut),
         "The album template \"Classic\" in " + path +
             " is damaged (picture place 3 of 6 has no rectangle): the album page shows what could be read."},
    };
    pane->SetAlbumMode(1);
    ASSERT_TRUE(pane->IsAlbumMode());
    EXPECT_EQ(told(), 0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Witness().messages.clear();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        set->Reload();
        pane->ReloadItems(0);
        pane->ReloadItems(0);
        EXPECT_EQ(told(), 1) << "told once";
        ASSERT_FALSE(Witness().messages.empty());
        EXPECT_NE(Witness().messages.back().text.find(c.says), std::string::npos) << Witness().messages.back().text;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
        set->Reload();
        pane->ReloadItems(0);
    }
    Witness().messages.clear();
    pane->ReloadItems(0);
    EXPECT_EQ(told(), 0);
    pane->SetAlbumMode(0);
}
