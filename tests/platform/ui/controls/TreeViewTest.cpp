#include "Platform/ui/controls/TreeView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Records the tree's notifications and answers image requests: image 1 for items whose data is 7.
class CTreeOwner : public CWnd
{
public:
    std::vector<UINT> codes;
    std::vector<LPARAM> selectedData;
    std::vector<HTREEITEM> oldItems;
    int imageRequests = 0;

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        codes.push_back(hdr->code);
        if (hdr->code == TVN_SELCHANGED) {
            auto* nm = reinterpret_cast<NMTREEVIEW*>(lParam);
            selectedData.push_back(nm->itemNew.lParam);
            oldItems.push_back(nm->itemOld.hItem);
        } else if (hdr->code == TVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
            ++imageRequests;
            const int image = info->item.lParam == 7 ? 1 : 0;
            info->item.iImage = image;
            info->item.iSelectedImage = image;
        }
        *result = 0;
        return TRUE;
    }
};

HTREEITEM Insert(CTreeCtrl& tree, HTREEITEM parent, HTREEITEM after, const char* text, LPARAM data,
                 int limit = 0)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = text;
    insert.item.cchTextMax = limit;
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.lParam = data;
    return tree.InsertItem(&insert);
}

std::vector<std::string> Children(CTreeCtrl& tree, HTREEITEM parent)
{
    std::vector<std::string> texts;
    for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
        texts.push_back(tree.GetItemText(i));
    return texts;
}

} // namespace

// First, last and after-a-sibling places, navigation, item data, the text limit, and refused places.
TEST(TreeView, InsertsAtEachPlaceAndNavigates)
{
    CTreeOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, RECT{0, 0, 200, 200}, &owner, 5));

    HTREEITEM b = Insert(tree, TVI_ROOT, TVI_FIRST, "b", 2);
    HTREEITEM a = Insert(tree, nullptr, TVI_FIRST, "a", 1);
    HTREEITEM d = Insert(tree, TVI_ROOT, TVI_LAST, "d", 4);
    ASSERT_TRUE(Insert(tree, TVI_ROOT, b, "c", 3));
    EXPECT_EQ(Children(tree, nullptr), (std::vector<std::string>{"a", "b", "c", "d"}));

    HTREEITEM child = Insert(tree, b, TVI_LAST, "b1", 21);
    ASSERT_TRUE(child);
    EXPECT_EQ(tree.GetParentItem(child), b);
    EXPECT_EQ(tree.GetParentItem(a), nullptr);
    EXPECT_EQ(tree.GetPrevSiblingItem(b), a);
    EXPECT_EQ(tree.GetItemData(child), 21);
    EXPECT_TRUE(tree.SetItemData(child, -9));
    EXPECT_EQ(tree.GetItemData(child), -9);
    EXPECT_EQ(tree.GetCount(), 5);

    // The limit counts the terminator; a multi-byte character is never split.
    HTREEITEM cut = Insert(tree, d, TVI_FIRST, "abcdef", 0, 4);
    EXPECT_EQ(tree.GetItemText(cut), "abc");
    HTREEITEM utf = Insert(tree, d, TVI_FIRST, "ab\xC3\xA9z", 0, 4);
    EXPECT_EQ(tree.GetItemText(utf), "ab");

    // A place that is not a child of the parent, and unknown handles, are refused.
    EXPECT_EQ(Insert(tree, d, a, "x", 0), nullptr);
    EXPECT_EQ(Insert(tree, reinterpret_cast<HTREEITEM>(&owner), TVI_LAST, "x", 0), nullptr);

    // Deleting a subtree forgets its handles.
    EXPECT_TRUE(tree.DeleteItem(b));
    EXPECT_EQ(Children(tree, nullptr), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_FALSE(tree.DeleteItem(child));
    EXPECT_EQ(tree.GetItemData(child), 0);
    EXPECT_EQ(tree.GetCount(), 5);

    // The items go with the window; their handles are refused afterwards.
    tree.DestroyWindow();
    EXPECT_EQ(tree.GetItemText(a), "");
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_FALSE(tree.SelectItem(a));
    EXPECT_EQ(Insert(tree, TVI_ROOT, TVI_LAST, "x", 0), nullptr);
}

// Selecting reports the new item's data; deleting the selected item reports the change without
// handing over the deleted item.
TEST(TreeView, ReportsSelectionChanges)
{
    CTreeOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, RECT{0, 0, 200, 200}, &owner, 5));
    HTREEITEM a = Insert(tree, TVI_ROOT, TVI_LAST, "a", 10);
    HTREEITEM b = Insert(tree, TVI_ROOT, TVI_LAST, "b", 20);

    EXPECT_TRUE(tree.SelectItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), b);
    ASSERT_EQ(owner.selectedData.size(), 1u);
    EXPECT_EQ(owner.selectedData.back(), 20);

    EXPECT_TRUE(tree.DeleteItem(b));
    ASSERT_EQ(owner.selectedData.size(), 2u);
    EXPECT_EQ(owner.oldItems.back(), nullptr);
    EXPECT_NE(tree.GetSelectedItem(), b);

    // A click on a row selects it by mouse.
    RECT row{};
    ASSERT_TRUE(tree.GetItemRect(a, &row));
    tree.SelectItem(nullptr);
    owner.selectedData.clear();
    auto* area = qobject_cast<QAbstractScrollArea*>(tree.Widget()->focusProxy());
    ASSERT_NE(area, nullptr);
    const QPoint at = QPoint(row.left + 40, (row.top + row.bottom) / 2) - area->viewport()->pos();
    QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(tree.GetSelectedItem(), a);
    ASSERT_FALSE(owner.selectedData.empty());
    EXPECT_EQ(owner.selectedData.back(), 10);
}

// Items inserted with the image callback are drawn with the picture the owner names.
TEST(TreeView, DrawsTheImageTheOwnerNames)
{
    CTreeOwner owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, RECT{0, 0, 200, 200}, &owner, 5));
    constexpr int kCell = 16;
    std::vector<std::uint32_t> strip(2 * kCell * kCell);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < 2 * kCell; ++x)
            strip[static_cast<std::size_t>(y * 2 * kCell + x)] = x < kCell ? 0xFFFF0000u : 0xFF00FF00u;
    tree.SetImageStrip(strip.data(), kCell, 2);
    HTREEITEM plain = Insert(tree, TVI_ROOT, TVI_LAST, "plain", 3);
    HTREEITEM marked = Insert(tree, TVI_ROOT, TVI_LAST, "marked", 7);

    EXPECT_EQ(tree.GetItemImage(marked), 1);
    const QImage shot = tree.Widget()->grab().toImage();
    auto rowHas = [&](HTREEITEM item, QRgb colour) {
        RECT r{};
        if (!tree.GetItemRect(item, &r))
            return false;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHas(plain, 0xFF0000));
    EXPECT_FALSE(rowHas(plain, 0x00FF00));
    EXPECT_TRUE(rowHas(marked, 0x00FF00));
    EXPECT_FALSE(rowHas(marked, 0xFF0000));
    EXPECT_GT(owner.imageRequests, 1);
}

// A tree narrower than its rows: with TVS_NOHSCROLL no horizontal bar takes its last row's place,
// so five rows in a tree five rows high show whole without a vertical bar either; without the
// style the bar comes, as it should.
TEST(TreeView, NoHorizontalScrollBarStyleKeepsTheBarAway)
{
    for (const bool noBar : {true, false}) {
        SCOPED_TRACE(noBar ? "TVS_NOHSCROLL" : "plain");
        CTreeOwner owner;
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr));
        CTreeCtrl tree;
        ASSERT_TRUE(tree.Create(WS_VISIBLE | (noBar ? TVS_NOHSCROLL : 0), RECT{0, 0, 60, 100}, &owner, 5));
        tree.SetOwnerDraw(18);
        for (int i = 0; i < 5; ++i)
            Insert(tree, TVI_ROOT, TVI_LAST, ("a tag name much wider than the tree " + std::to_string(i)).c_str(), i);
        tree.MoveWindow(0, 0, 60, 5 * 18);
        owner.Widget()->show();
        QApplication::processEvents();
        auto* area = tree.Widget()->findChild<QAbstractScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->horizontalScrollBar()->isVisible(), !noBar);
        if (noBar) {
            EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        }
    }
}

namespace {

struct SRow
{
    std::string text;
    LPARAM data;
    int depth;
    bool expanded;
    bool shown;
    bool operator==(const SRow&) const = default;
};

// Every item in display order with what the owner can read of it.
void Walk(CTreeCtrl& tree, HTREEITEM first, std::vector<SRow>& rows)
{
    for (HTREEITEM i = first; i; i = tree.GetNextSiblingItem(i)) {
        RECT r{};
        rows.push_back({tree.GetItemText(i), tree.GetItemData(i), tree.GetItemDepth(i), tree.IsExpanded(i) != 0,
                        tree.GetItemRect(i, &r) != FALSE});
        Walk(tree, tree.GetChildItem(i), rows);
    }
}

// Three levels: every item with children opened but the second top-level one's second child.
void Fill(CTreeCtrl& tree, bool redrawOff)
{
    if (redrawOff)
        tree.SetRedraw(FALSE);
    for (int top = 0; top < 3; ++top) {
        HTREEITEM t = Insert(tree, TVI_ROOT, TVI_LAST, ("top " + std::to_string(top)).c_str(), top);
        for (int mid = 0; mid < 3; ++mid) {
            HTREEITEM m = Insert(tree, t, TVI_LAST, ("mid " + std::to_string(mid)).c_str(), top * 10 + mid);
            for (int leaf = 0; leaf < 2; ++leaf)
                Insert(tree, m, TVI_FIRST, ("leaf " + std::to_string(leaf)).c_str(), top * 100 + mid * 10 + leaf);
            if (top != 1 || mid != 1)
                tree.Expand(m, TVE_EXPAND);
            // Read back at once, as the owners do while they fill.
            EXPECT_EQ(tree.GetParentItem(m), t);
            EXPECT_EQ(tree.IsExpanded(m), top != 1 || mid != 1);
        }
        tree.Expand(t, TVE_EXPAND);
        EXPECT_EQ(tree.GetItemState(t, TVIS_EXPANDED), TVIS_EXPANDED);
    }
    if (redrawOff)
        tree.SetRedraw(TRUE);
}

} // namespace

// A tree filled with drawing off holds, shows and reports the same as one filled item by item; a
// top-level item put first meanwhile stays first; handles of a cleared tree name nothing again.
TEST(TreeView, FillsWithDrawingOffAsItemByItem)
{
    CTreeOwner owners[2];
    CTreeCtrl trees[2];
    std::vector<SRow> rows[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(owners[i].Create("owner", WS_VISIBLE, RECT{0, 0, 200, 800}, nullptr));
        ASSERT_TRUE(trees[i].Create(WS_VISIBLE, RECT{0, 0, 200, 800}, &owners[i], 5));
        trees[i].SetOwnerDraw(20);
        Fill(trees[i], i == 1);
        Walk(trees[i], trees[i].GetRootItem(), rows[i]);
    }
    ASSERT_EQ(rows[0].size(), 30u);
    EXPECT_EQ(rows[1], rows[0]);
    // The collapsed middle item's leaves are held but not shown.
    EXPECT_EQ(rows[0][14].data, 11);
    EXPECT_FALSE(rows[0][14].expanded);
    EXPECT_EQ(rows[0][15].text, "leaf 1");
    EXPECT_FALSE(rows[0][15].shown);
    EXPECT_TRUE(rows[0][29].shown);
    auto expansions = [](const CTreeOwner& owner) { return std::count(owner.codes.begin(), owner.codes.end(), TVN_ITEMEXPANDED); };
    EXPECT_EQ(expansions(owners[1]), expansions(owners[0]));
    EXPECT_EQ(trees[1].GetCount(), 30);

    CTreeCtrl& tree = trees[1];
    const HTREEITEM old = tree.GetRootItem();
    tree.SetRedraw(FALSE);
    HTREEITEM waiting = Insert(tree, TVI_ROOT, TVI_LAST, "last", 7);
    HTREEITEM first = Insert(tree, TVI_ROOT, TVI_FIRST, "first", 8);
    tree.SetRedraw(TRUE);
    EXPECT_EQ(tree.GetRootItem(), first);
    EXPECT_EQ(Children(tree, nullptr), (std::vector<std::string>{"first", "top 0", "top 1", "top 2", "last"}));

    tree.SetRedraw(FALSE);
    Insert(tree, TVI_ROOT, TVI_LAST, "gone", 9);
    EXPECT_TRUE(tree.DeleteAllItems());
    tree.SetRedraw(TRUE);
    HTREEITEM fresh = Insert(tree, TVI_ROOT, TVI_LAST, "fresh", 1);
    EXPECT_FALSE(tree.IsItem(old));
    EXPECT_FALSE(tree.IsItem(waiting));
    EXPECT_NE(fresh, old);
    EXPECT_EQ(Children(tree, nullptr), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(tree.GetCount(), 1);
}
