#include "Main/ui/controls/GraphCombo.h"
#include "tests/support/TextInk.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;

struct GraphComboFixture : ::testing::Test
{
    CRecordingParent parent;
    CGraphCombo combo;
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{100, 100, 400, 400}, nullptr));
        combo.LoadImages(kSkinFolder, "combo");
        ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, RECT{10, 10, 170, 200}, &parent, 90));
        const char* names[3] = {"Red", "Green", "Blue"};
        const char* pictures[3] = {"cFF0000_12x12", "c00FF00_12x12", "c0000FF_12x12"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(combo.AddItem(MakeTestPicture(pictures[i]), names[i]), i);
    }
    void TearDown() override { parent.DestroyWindow(); }
    CWnd* List()
    {
        COMBOBOXINFO info;
        GetComboBoxInfo(combo.GetSafeHwnd(), &info);
        return CWnd::FromHandle(info.hwndList);
    }
    std::vector<WORD> Codes() const
    {
        std::vector<WORD> codes;
        for (const auto& m : parent.received)
            if (m.message == WM_COMMAND && LOWORD(m.wParam) == 90)
                codes.push_back(HIWORD(m.wParam));
        return codes;
    }
};

// A button picture as the combo shows it: read independently from its file, with its corners in
// the combo's background colour.
QImage ButtonPicture(const char* state)
{
    QImage image(QString::fromUtf8((std::string(kSkinFolder) + "/combo_" + state + ".UI").c_str()), "BMP");
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The face is flat in the background colour, framed, with the drop button's picture of the
// state the mouse puts it in: normal, hover, pressed, and normal again when the mouse leaves.
TEST_F(GraphComboFixture, DropButtonFollowsTheMouse)
{
    EXPECT_FALSE(combo.IsPlain());
    RECT r;
    combo.GetClientRect(&r);
    const QImage normal = ButtonPicture("normal"), hover = ButtonPicture("highlight"), down = ButtonPicture("down");
    ASSERT_FALSE(normal.isNull());
    // The button rectangle starts picture width + 4 from the right; the picture 2 pixels into it.
    const int bx = r.right - normal.width() - 4 + 2;
    const int by = 1 + (r.bottom - 2 - normal.height()) / 2;
    // A pixel on the arrow's row where the three pictures differ.
    QPoint probe(-1, -1);
    for (int y = 1; y < normal.height() - 1 && probe.x() < 0; ++y)
        for (int x = 1; x < normal.width() - 1 && probe.x() < 0; ++x)
            if (normal.pixel(x, y) != hover.pixel(x, y) && hover.pixel(x, y) != down.pixel(x, y) &&
                normal.pixel(x, y) != down.pixel(x, y))
                probe = QPoint(x, y);
    ASSERT_GE(probe.x(), 0);
    auto shows = [&](const QImage& picture) {
        EXPECT_EQ(WindowPixel(combo, bx + probe.x(), by + probe.y()), picture.pixel(probe) & 0xFFFFFF);
    };
    shows(normal);
    EXPECT_EQ(WindowPixel(combo, 5, r.bottom / 2), 0xF1F4F6u) << "the face's background";
    EXPECT_EQ(WindowPixel(combo, 0, 0), 0x8EA8C3u) << "the frame";
    EXPECT_EQ(WindowPixel(combo, r.right - normal.width() - 4, r.bottom / 2), 0x8EA8C3u) << "the button's frame";
    combo.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(combo.State(), 1);
    shows(hover);
    combo.SendMessage(WM_MOUSELEAVE, 0, 0);
    shows(normal);
    combo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(combo.State(), 2);
    shows(down);
    EXPECT_TRUE(combo.GetDroppedState());
    combo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    shows(normal);
    combo.ShowDropDown(FALSE);
}

// The open list shows each item's picture at its top-left and its text after it; the highlighted
// item is drawn in the highlight colour with the text colour inverted. The mouse and the keys
// choose items.
TEST_F(GraphComboFixture, ItemsWithPicturesAndChoosing)
{
    combo.SetCurSel(1);
    combo.ShowDropDown(TRUE);
    CWnd* list = List();
    ASSERT_NE(list, nullptr);
    const QImage image = list->Widget()->grab().toImage();
    const unsigned colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int top = 1 + 16 * i;
        EXPECT_EQ(image.pixel(1, top) & 0xFFFFFF, colours[i]);
        EXPECT_EQ(image.pixel(12, top + 11) & 0xFFFFFF, colours[i]);
        EXPECT_NE(image.pixel(13, top + 5) & 0xFFFFFF, colours[i]);
        const unsigned back = i == 1 ? 0x316AC5u : 0xF1F4F6u;
        EXPECT_EQ(image.pixel(image.width() - 4, top + 8) & 0xFFFFFF, back);
        int light = 0, dark = 0;
        for (int x = 15; x < 60; ++x)
            for (int y = top + 2; y < top + 14; ++y) {
                light += qGray(image.pixel(x, y)) > 235 && i == 1;
                dark += qGray(image.pixel(x, y)) < 60;
            }
        if (i == 1)
            EXPECT_GT(light, 5) << "black text inverted to white";
        else
            EXPECT_GT(dark, 5);
    }
    // Down to "Blue" and choose it by mouse.
    QTest::mouseMove(list->Widget(), QPoint(30, 1 + 32 + 5));
    QTest::mouseClick(list->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 1 + 32 + 5));
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    combo.SendMessage(WM_KEYDOWN, VK_UP, 1);
    combo.SendMessage(WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(combo.GetCurSel(), 0);
    // The face shows the chosen item's text.
    const QImage face = combo.Widget()->grab().toImage();
    int dark = 0;
    for (int x = 2; x < 60; ++x)
        for (int y = 2; y < face.height() - 2; ++y)
            dark += qGray(face.pixel(x, y)) < 60;
    EXPECT_GT(dark, 5);
}

// Items are field names, printers and fonts: an "&" in one is drawn as it is on the face and in
// the open list, not taken for a mnemonic.
TEST_F(GraphComboFixture, AmpersandsAreDrawnAsTheyAre)
{
    LOGFONT font{};
    font.lfHeight = -12;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    combo.SetFont(&font);
    const std::string text = "&&&&&&&&";
    ASSERT_EQ(combo.AddItem(MakeTestPicture("cFF0000_12x12"), text.c_str()), 3);
    combo.SetCurSel(3);
    RECT r;
    combo.GetClientRect(&r);
    const QImage face = combo.Widget()->grab().toImage();
    EXPECT_NEAR(InkSpan(face, QRect(3, 3, r.right - 40, r.bottom - 6)), LiteralTextWidth(text, font), 3);
    combo.ShowDropDown(TRUE);
    CWnd* list = List();
    ASSERT_NE(list, nullptr);
    const QImage rows = list->Widget()->grab().toImage();
    // The fourth row, right of its picture; it is the selected one.
    EXPECT_NEAR(InkSpan(rows, QRect(15, 1 + 16 * 3 + 1, rows.width() - 20, 14)), LiteralTextWidth(text, font), 3);
    combo.ShowDropDown(FALSE);
}

// Items carry a value; an item added without a record has none and cannot be deleted through the
// records; resetting removes every item, with or without a record.
TEST_F(GraphComboFixture, ItemValuesAndRecords)
{
    EXPECT_EQ(combo.SetItemValue(2, 42), 2);
    EXPECT_EQ(combo.GetItemValue(2), 42);
    EXPECT_EQ(combo.GetItemValue(0), 0);
    EXPECT_EQ(combo.AddString("plain"), 3);
    EXPECT_EQ(combo.GetItemValue(3), -1);
    EXPECT_EQ(combo.SetItemValue(3, 1), -1);
    EXPECT_EQ(combo.DeleteItem(3), 0);
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.DeleteItem(0), 1);
    EXPECT_EQ(combo.GetLBText(0), "Green");
    EXPECT_EQ(combo.GetItemValue(1), 42);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

// Without an owner-drawn style the combo box keeps the plain look, and its items still carry
// values.
TEST(GraphCombo, PlainComboKeepsRecords)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create("parent", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr));
    CGraphCombo combo;
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 170, 150}, &parent, 91));
    EXPECT_TRUE(combo.IsPlain());
    EXPECT_EQ(combo.AddItem(nullptr, "One"), 0);
    EXPECT_EQ(combo.SetItemValue(0, 5), 0);
    EXPECT_EQ(combo.GetItemValue(0), 5);
    EXPECT_EQ(WindowPixel(combo, 0, 0), 0x7F9DB9u) << "the plain frame";
    LOGFONT lf{};
    lf.lfHeight = -14;
    std::strcpy(lf.lfFaceName, "Arial");
    EXPECT_EQ(combo.SetFont(nullptr), 0);
    combo.SetFont(&lf);
    COMBOBOXINFO info;
    GetComboBoxInfo(combo.GetSafeHwnd(), &info);
    auto* edit = CWnd::FromHandle(info.hwndItem);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->GetFont(), nullptr) << "the font went to the edit field";
    // As wide as the text, a letter, two edges and a scroll bar: measured apart in the same font.
    const char* longest = "A rather long item text for the drop list";
    combo.FitDropWidth(longest);
    CMemoryDC scratch(1, 1);
    const int text = scratch.GetTextExtent(longest, -1).cx;
    EXPECT_GE(combo.GetDroppedWidth(), text + 4 + 17);
    EXPECT_LE(combo.GetDroppedWidth(), text + 4 + 17 + 12);
    parent.DestroyWindow();
}
