#include "Platform/ui/controls/HeaderCtrl.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the header's notifications as "code item detail"; refuses drags when told to.
class CHeaderOwner : public CWnd
{
public:
    std::vector<std::string> heard;
    LRESULT beginDragAnswer = 0;

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* n = reinterpret_cast<const NMHEADER*>(lParam);
        std::string line = std::to_string(n->iItem);
        switch (n->hdr.code) {
        case HDN_ITEMCLICK: line = "click " + line + " button " + std::to_string(n->iButton); break;
        case HDN_BEGINDRAG: line = "begindrag " + line; break;
        case HDN_ENDDRAG: line = "enddrag " + line + " to " + std::to_string(n->pitem->iOrder); break;
        case HDN_ENDTRACK: line = "endtrack " + line + " width " + std::to_string(n->pitem->cxy); break;
        default: line = "other"; break;
        }
        heard.push_back(line);
        *result = n->hdr.code == HDN_BEGINDRAG ? beginDragAnswer : 0;
        return TRUE;
    }
};

class HeaderCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 500, 100}, nullptr));
        ASSERT_TRUE(header.Create(WS_VISIBLE | HDS_BUTTONS | HDS_DRAGDROP | HDS_FULLDRAG, RECT{0, 0, 500, 20}, &owner, 7));
        for (int w : {100, 50, 150}) {
            std::string text = "Column " + std::to_string(header.GetItemCount());
            HDITEM item;
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = text.data();
            item.cxy = w;
            header.InsertItem(header.GetItemCount(), &item);
        }
    }
    std::vector<int> Lefts()
    {
        std::vector<int> out;
        for (int i = 0; i < header.GetItemCount(); ++i) {
            RECT r{};
            header.GetItemRect(i, &r);
            out.push_back(r.left);
        }
        return out;
    }
    void Press(int x) { QTest::mousePress(header.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 10)); }
    void Move(int x) { QTest::mouseMove(header.Widget(), QPoint(x, 10)); }
    void Release(int x) { QTest::mouseRelease(header.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 10)); }

    CHeaderOwner owner;
    CHeaderCtrl header;
};

TEST_F(HeaderCtrlTest, ItemsStandInTheirOrder)
{
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 100, 150}));
    EXPECT_TRUE(header.SetOrderArray({2, 0, 1}));
    EXPECT_EQ(Lefts(), (std::vector<int>{150, 250, 0}));
    // An order that is not a permutation of the items changes nothing.
    for (const std::vector<int>& bad : {std::vector<int>{0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 0, 1}})
        EXPECT_FALSE(header.SetOrderArray(bad));
    EXPECT_EQ(header.GetOrderArray(), (std::vector<int>{2, 0, 1}));

    // An item inserted at order place 0 goes first; the indexes after it move up.
    std::string text = "New";
    HDITEM item;
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_ORDER;
    item.pszText = text.data();
    item.cxy = 30;
    item.iOrder = 0;
    EXPECT_EQ(header.InsertItem(1, &item), 1);
    EXPECT_EQ(header.GetOrderArray(), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_TRUE(header.DeleteItem(1));
    EXPECT_EQ(header.GetOrderArray(), (std::vector<int>{2, 0, 1}));

    // A short buffer gets the text cut, ended by its NUL.
    char small[4];
    HDITEM read;
    read.mask = HDI_TEXT | HDI_ORDER;
    read.pszText = small;
    read.cchTextMax = sizeof small;
    ASSERT_TRUE(header.GetItem(0, &read));
    EXPECT_STREQ(small, "Col");
    EXPECT_EQ(read.iOrder, 1);

    // The divider reaches 4 pixels either side of an item's right edge, before the item itself.
    UINT flags = 0;
    EXPECT_EQ(header.HitTest(POINT{150 + 3, 5}, &flags), 2);
    EXPECT_EQ(flags, HHT_ONDIVIDER);
    EXPECT_EQ(header.HitTest(POINT{160, 5}, &flags), 0);
    EXPECT_EQ(flags, HHT_ONHEADER);
    EXPECT_EQ(header.HitTest(POINT{400, 5}, &flags), -1);
    EXPECT_EQ(flags, HHT_TORIGHT);
}

TEST_F(HeaderCtrlTest, TheMouseClicksResizesAndMovesItems)
{
    // A press and release on one item clicks it; a release over another item does not.
    Press(120);
    Release(130);
    Press(20);
    Release(120);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"click 1 button 0"}));

    // The divider of the first item, dragged: the width follows the mouse.
    owner.heard.clear();
    Press(99);
    Move(119);
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 120, 170}));
    Release(129);
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 130, 180}));
    // Dragged left past its own left edge, an item is 0 wide, not negative.
    Press(130);
    Move(-40);
    Release(-40);
    EXPECT_EQ(Lefts(), (std::vector<int>{0, 0, 50}));
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"endtrack 0 width 130", "endtrack 0 width 0"}));
    header.SetOrderArray({0, 1, 2});
    HDITEM wide;
    wide.mask = HDI_WIDTH;
    wide.cxy = 100;
    header.SetItem(0, &wide);

    // The first item dragged right past the middle of the third: it goes last.
    owner.heard.clear();
    Press(10);
    Move(13);
    EXPECT_TRUE(owner.heard.empty()) << "within the threshold a press is no drag yet";
    Move(240);
    Release(240);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"begindrag 0", "enddrag 0 to 2"}));
    EXPECT_EQ(header.GetOrderArray(), (std::vector<int>{1, 2, 0}));

    // A parent that refuses the drag keeps the order, and the release clicks nothing.
    owner.heard.clear();
    owner.beginDragAnswer = 1;
    Press(10);
    Move(100);
    Release(100);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"begindrag 1"}));
    EXPECT_EQ(header.GetOrderArray(), (std::vector<int>{1, 2, 0}));
}

} // namespace
