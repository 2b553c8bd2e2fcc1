#include "Main/ui/controls/GraphList.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;
constexpr COLORREF kBack = RGB(250, 250, 250);
constexpr COLORREF kSelection = RGB(200, 0, 0);
constexpr int kRow = 24;

// Records the list's notices as well as what the children post.
class CListParent : public CRecordingParent
{
public:
    std::vector<UINT> notifyCodes;
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override
    {
        notifyCodes.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        return FALSE;
    }
};

struct GraphListFixture : ::testing::Test
{
    CListParent parent;
    CGraphList list;
    std::unique_ptr<CRasterImage> green = MakeTestPicture("c00FF00_10x10");

    void SetUp() override
    {
        SetListSkinImage(kSkinFolder, "list_check");
        ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
        list.SetBkColor(kBack);
        list.SetTextColor(RGB(20, 20, 20));
        list.SetSelectionColors(kSelection, RGB(255, 255, 255));
        list.SetRowHeight(kRow);
        ASSERT_TRUE(list.Create(WS_VISIBLE, RECT{10, 10, 290, 190}, &parent, 77));
        EXPECT_EQ(list.InsertColumn("Name", LVCFMT_LEFT, 100), 0);
        EXPECT_EQ(list.InsertColumn("Size", LVCFMT_LEFT, 120), 1);
    }
    void TearDown() override { parent.DestroyWindow(); }
    QImage Shot() { return list.Widget()->grab().toImage(); }
    RECT Cell(int row, int column)
    {
        RECT r;
        list.GetSubItemRect(row, column, LVIR_BOUNDS, &r);
        return r;
    }
    // Columns of the cell's row band that hold dark (text) pixels: first and last, -1 when none.
    static std::pair<int, int> InkColumns(const QImage& image, const RECT& r, int threshold = 120)
    {
        int first = -1, last = -1;
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.bottom; ++y)
                if (qGray(image.pixel(x, y)) < threshold) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    void Click(int x, int y, UINT message = WM_LBUTTONDOWN)
    {
        list.SendMessage(message, MK_LBUTTON, MAKELPARAM(x, y));
        list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
    }
};

} // namespace

// Setting a cell past the end makes every record up to it with the same text and picture and
// appends one row; after the rows are deleted a cell is replaced in place. Texts of any length
// are kept whole.
TEST_F(GraphListFixture, CellRecords)
{
    list.SetCellText(2, 1, "x", green.get());
    EXPECT_EQ(list.CellCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.Cell(i / 2, i % 2)->text, "x");
        EXPECT_EQ(list.Cell(i / 2, i % 2)->picture, green.get());
    }
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "x");

    list.SetCellText(0, 0, nullptr, nullptr);
    EXPECT_EQ(list.Cell(0, 0)->text, "x") << "no text keeps the text";
    EXPECT_EQ(list.Cell(0, 0)->picture, nullptr) << "the picture is always set";

    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.CellCount(), 6) << "the records stay";
    const std::string longText(600, 'w');
    list.SetCellText(1, 0, longText.c_str(), nullptr);
    EXPECT_EQ(list.CellCount(), 6);
    EXPECT_EQ(list.Cell(1, 0)->text, longText);
    EXPECT_EQ(list.GetItemCount(), 1) << "a row that does not exist is appended";
    EXPECT_EQ(list.GetItemText(0, 0), longText);
}

// Each cell is drawn in its own rectangle: its background (the selection colour in a selected
// row), its picture at the left and its text after the picture, or 2 pixels in without one.
TEST_F(GraphListFixture, CellsAreDrawnWhereTheirRectanglesAre)
{
    for (int row = 0; row < 3; ++row) {
        list.SetCellText(row, 0, ("Row " + std::to_string(row)).c_str(), green.get());
        list.SetCellText(row, 1, "1024 KB", nullptr);
    }
    list.SelectItem(1);
    EXPECT_EQ(list.SelectItem(7), 0);
    const QImage image = Shot();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const RECT name = Cell(row, 0), size = Cell(row, 1);
        EXPECT_EQ(name.top, row * kRow);
        EXPECT_EQ(name.right, size.left) << "a cell runs to the next column";
        const unsigned back = row == 1 ? 0xC80000u : 0xFAFAFAu;
        EXPECT_EQ(image.pixel(size.right - 2, size.top + 1) & 0xFFFFFF, back);
        EXPECT_EQ(image.pixel(name.left, name.top + 1) & 0xFFFFFF, back);
        // The 10 x 10 picture: from left + 1, centred in the row's height.
        const int top = name.top + (kRow - 10) / 2;
        EXPECT_EQ(image.pixel(name.left + 1, top) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(image.pixel(name.left + 10, top + 9) & 0xFFFFFF, 0x00FF00u);
        EXPECT_NE(image.pixel(name.left + 11, top + 5) & 0xFFFFFF, 0x00FF00u);
        EXPECT_NE(image.pixel(name.left + 1, top - 1) & 0xFFFFFF, 0x00FF00u);
        if (row != 1) {
            const auto nameInk = InkColumns(image, RECT{name.left + 11, name.top, name.right, name.bottom});
            EXPECT_GE(nameInk.first, name.left + 10 + 4) << "the text starts after the picture";
            EXPECT_LT(nameInk.first, name.left + 10 + 8);
            const auto sizeInk = InkColumns(image, size);
            EXPECT_GE(sizeInk.first, size.left + 2);
            EXPECT_LT(sizeInk.first, size.left + 5);
        } else {
            // White text on the selection colour.
            int light = 0;
            for (int x = size.left; x < size.right; ++x)
                light += qGray(image.pixel(x, size.top + kRow / 2)) > 200;
            EXPECT_GT(light, 3);
        }
    }
    const RECT below{0, 3 * kRow + 1, 220, 3 * kRow + 10};
    EXPECT_EQ(image.pixel(below.left + 5, below.top + 2) & 0xFFFFFF, 0xFAFAFAu);
}

// With check boxes, the first cell starts with the box: a black outline from (3, 3) of size
// max(picture width - 6, row height - 6), the check picture in checked rows, the text after
// size + 7 pixels. A click on the box and the space bar toggle it.
TEST_F(GraphListFixture, CheckBoxesAreDrawnAndToggled)
{
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    for (int row = 0; row < 3; ++row)
        list.SetCellText(row, 0, "Holiday", nullptr);
    list.SetCheck(0, TRUE);
    const int size = std::max(12 - 6, kRow - 6);
    QImage image = Shot();
    auto checkMarkIn = [&](int row) {
        int marked = 0;
        for (int y = row * kRow + 5; y < row * kRow + kRow - 5; ++y)
            for (int x = 5; x < size + 2; ++x)
                marked += qGreen(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 40;
        return marked;
    };
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const int top = row * kRow;
        EXPECT_EQ(image.pixel(3, top + 3) & 0xFFFFFF, 0u);
        EXPECT_EQ(image.pixel(size + 2, top + kRow - 4) & 0xFFFFFF, 0u);
        EXPECT_NE(image.pixel(size + 3, top + kRow / 2) & 0xFFFFFF, 0u);
        const auto ink = InkColumns(image, RECT{size + 4, top + 4, 100, top + kRow - 4});
        EXPECT_GE(ink.first, size + 7 + 2) << "the text starts after the box";
    }
    EXPECT_GT(checkMarkIn(0), 5);
    EXPECT_EQ(checkMarkIn(1), 0);

    Click(size, kRow + kRow / 2); // inside the drawn box, right of the layer's own 16 pixels
    EXPECT_TRUE(list.GetCheck(1));
    Click(size + 12, 2 * kRow + kRow / 2); // on the text
    EXPECT_FALSE(list.GetCheck(2));
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_TRUE(list.GetCheck(2));
    image = Shot();
    EXPECT_GT(checkMarkIn(1), 5);
    EXPECT_GT(checkMarkIn(2), 5);
}

// A click on a cell posts its row and column; a double click on a row posts the row; clicks
// outside the cells post nothing, and the list keeps NM_CLICK to itself.
TEST_F(GraphListFixture, CellClickAndDoubleClickNotices)
{
    for (int row = 0; row < 3; ++row) {
        list.SetCellText(row, 0, "a", nullptr);
        list.SetCellText(row, 1, "b", nullptr);
    }
    Click(150, 2 * kRow + 5);
    ASSERT_EQ(parent.Count(UM_LIST_CELL_CLICK), 1);
    EXPECT_EQ(parent.received.back().wParam, 2u);
    EXPECT_EQ(parent.received.back().lParam, 1);
    Click(20, 5);
    EXPECT_EQ(parent.received.back().wParam, 0u);
    EXPECT_EQ(parent.received.back().lParam, 0);
    for (UINT code : parent.notifyCodes)
        EXPECT_NE(code, NM_CLICK);

    parent.received.clear();
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, kRow + 5));
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, kRow + 5));
    Pump();
    ASSERT_EQ(parent.Count(UM_LIST_DBLCLK), 1);
    for (const auto& m : parent.received) {
        if (m.message == UM_LIST_DBLCLK) {
            EXPECT_EQ(m.wParam, 1u);
        }
    }

    parent.received.clear();
    list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 150));
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 150));
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 150));
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 5)); // right of the columns
    Pump();
    EXPECT_EQ(parent.Count(UM_LIST_DBLCLK), 0);
    EXPECT_EQ(parent.Count(UM_LIST_CELL_CLICK), 0);
}

// The check picture's folder may be longer than any fixed buffer.
TEST(GraphList, CheckPictureFromALongFolder)
{
    CTempFolder temp;
    std::string folder = temp.Path();
    while (folder.size() < 400)
        folder += "/a-rather-long-folder-name-for-the-skin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(kSkinFolder) + "/list_check.UI", folder + "/list_check.UI");
    SetListSkinImage(folder.c_str(), "list_check");
    CWnd parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CGraphList list;
    list.SetRowHeight(24);
    ASSERT_TRUE(list.Create(WS_VISIBLE, RECT{0, 0, 200, 100}, &parent, 1));
    list.InsertColumn("Name", LVCFMT_LEFT, 150);
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    list.SetCellText(0, 0, "x", nullptr);
    list.SetCheck(0, TRUE);
    const QImage image = list.Widget()->grab().toImage();
    int marked = 0;
    for (int y = 5; y < 19; ++y)
        for (int x = 5; x < 20; ++x)
            marked += qGreen(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 40;
    EXPECT_GT(marked, 5);
    SetListSkinImage(kSkinFolder, "list_check");
    parent.DestroyWindow();
}
