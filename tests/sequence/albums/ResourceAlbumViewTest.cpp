// The album view's grid, selection, keys and context menu over an album store.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/albums/ResourceAlbumView.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/ui/controls/Menu.h"
#include "tests/sequence/albums/AlbumTestStore.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct AlbumViewFixture : ::testing::Test
{
    CTempFolder folder;
    std::unique_ptr<CThumbnailStore> store;
    std::unique_ptr<CResourceAlbumView> view;
    CWnd parent;
    std::vector<bool> notices;

    void SetUp() override
    {
        TestResources();
        WriteStore(folder.Path("TransRes"), 30);
        store = std::make_unique<CThumbnailStore>(folder.Path("TransRes").c_str(), true, true, kAlbumStorePageBits, true);
        view = std::make_unique<CResourceAlbumView>(store.get(), kAlbumTransitions);
        view->Album().Load(true);
        view->onSelection = [this](bool any) { notices.push_back(any); };
        parent.Create("", WS_POPUP, RECT{0, 0, 420, 260}, nullptr);
        ASSERT_TRUE(view->Create(&parent, RECT{0, 0, 400, 240}));
        view->MoveWindow(0, 0, 400, 240);
    }
    void TearDown() override
    {
        view.reset();
        parent.DestroyWindow();
    }
    POINT PictureCentre(int i) const
    {
        const CResourceAlbumItem* item = view->Album().GetItem(i);
        return POINT{(item->cellRect.left + item->cellRect.right) / 2, item->cellRect.top + 4 + 25};
    }
    void Click(POINT p, WPARAM keys = 0)
    {
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
        view->SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    }
};

} // namespace

// The grid fills the width with whole cells and spreads the rest into the gaps; every visible
// entry's picture hits itself and the label and gaps hit nothing.
TEST_F(AlbumViewFixture, GridAndHitTest)
{
    const CResourceAlbum& a = view->Album();
    ASSERT_GE(a.columns, 1);
    EXPECT_EQ(a.columns, (400 - 5) / (a.cellWidth + 5));
    EXPECT_LE(a.columns * (a.cellWidth + a.gapX) + a.gapX - 1, 400) << "the grid fits the width";
    for (int k = 0; k < a.visibleCount; ++k) {
        const int i = a.firstVisible + k;
        const CResourceAlbumItem* item = a.GetItem(i);
        if (item->cellRect.top + 4 + a.pictureHeight > 240)
            continue;
        EXPECT_EQ(view->HitTest(PictureCentre(i)), i);
        EXPECT_EQ(view->HitTest(POINT{PictureCentre(i).x, item->cellRect.top + 4 + a.pictureHeight + 2}), -1) << "label";
    }
    EXPECT_EQ(view->HitTest(POINT{1, 1}), -1);
}

// A click selects one entry; Ctrl adds; a press on a selected entry keeps the others (for a drag of
// all of them); Shift selects from the focus; empty space clears. Each change is told.
TEST_F(AlbumViewFixture, ClicksSelect)
{
    Click(PictureCentre(1));
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{1});
    Click(PictureCentre(3), MK_CONTROL);
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 3}));
    EXPECT_EQ(view->GetSelectedBlock(), "1:101,103,");
    Click(PictureCentre(1));
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 3})) << "pressing a selected entry keeps the others";
    Click(PictureCentre(3), MK_CONTROL);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{1});
    Click(PictureCentre(4), MK_SHIFT);
    EXPECT_EQ(Selected(view->Album()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(view->Focus(), 4);
    Click(POINT{2, 2});
    EXPECT_TRUE(Selected(view->Album()).empty());
    EXPECT_EQ(view->Focus(), -1);
    EXPECT_EQ(view->GetSelectedBlock(), "");
    EXPECT_EQ(notices, (std::vector<bool>{true, true, true, true, true, false, false})) << "the press and the end of its band";
}

// A band from empty space selects what it meets; Ctrl+A everything; End and Home scroll to the
// ends; SelectOnly brings an entry into view.
TEST_F(AlbumViewFixture, BandKeysAndScrolling)
{
    const CResourceAlbum& a = view->Album();
    const POINT from{1, 1};
    const POINT to = PictureCentre(1);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_EQ(Selected(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(view->Focus(), 0);

    view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_GT(view->ScrollPosition(), 0);
    EXPECT_EQ(a.firstVisible + a.visibleCount, a.GetCount()) << "the last entry shows";
    view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(view->ScrollPosition(), 0);
    view->SelectOnly(29);
    EXPECT_EQ(Selected(a), std::vector<int>{29});
    EXPECT_GE(29, a.firstVisible);
    EXPECT_LT(29, a.firstVisible + a.visibleCount);
}

// The right button on an entry makes it the selection alone and opens the album's menu, whose row
// activates it; without an activation the row is greyed and choosing it does nothing. Empty space
// opens no menu.
TEST_F(AlbumViewFixture, ContextMenuActivatesTheEntry)
{
    std::string error;
    HLANGMODULE module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
    ASSERT_NE(module, nullptr) << error;
    TestResources().languageModule = module;
    std::vector<int> activated;
    int menus = 0;
    bool greyed = false; // Return left the menu open
    const auto rightClick = [this, &menus, &greyed](POINT p, bool choose) {
        menus = -1;
        greyed = false;
        QTimer::singleShot(0, [&menus, &greyed, choose] {
            menus = static_cast<int>(CMenu::TrackedPopupWindows().size());
            if (menus > 0 && choose) {
                CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
                CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
            }
            // A greyed row leaves the menu open: the next turn of its loop closes it.
            if (menus > 0)
                QTimer::singleShot(0, [&greyed, choose] {
                    if (!CMenu::TrackedPopupWindows().empty()) {
                        greyed = choose;
                        CMenu::TrackedPopupWindows().at(0)->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
                    }
                });
        });
        view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        // Without a menu the timer has not run yet.
        QCoreApplication::processEvents();
        return menus;
    };
    Click(PictureCentre(1));
    Click(PictureCentre(3), MK_CONTROL);

    view->onActivate = [&activated](CResourceAlbumItem* entry) { activated.push_back(entry->storedIndex); };
    EXPECT_EQ(rightClick(PictureCentre(5), true), 1);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{5});
    EXPECT_EQ(view->Focus(), 5);
    EXPECT_EQ(activated, std::vector<int>{105});
    EXPECT_FALSE(greyed);
    EXPECT_EQ(notices.back(), true);

    view->onActivate = nullptr;
    EXPECT_EQ(rightClick(PictureCentre(2), true), 1);
    EXPECT_TRUE(greyed);
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{2});
    EXPECT_EQ(rightClick(POINT{2, 2}, false), 0) << "no entry, no menu";
    EXPECT_EQ(Selected(view->Album()), std::vector<int>{2}) << "and the selection stays";

    TestResources().languageModule = nullptr;
    FreeLanguageModule(module);
    EXPECT_EQ(activated, std::vector<int>{105});
}
