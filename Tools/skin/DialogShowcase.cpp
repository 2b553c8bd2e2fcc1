// dialogshowcase: a dialog built from a template, with the toolkit's skinned list (check boxes and
// thumbnails) and its scroll bar, a combo box with item pictures whose list opens after a moment,
// a slider over a millisecond range, a spin edit and a colour pane, for screenshots of the toolkit.
//   dialogshowcase [seconds before it closes, 8 by default]

#include "Main/core/codecs/ImageFile.h"
#include "Main/ui/controls/ColorPaneWnd.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Main/ui/controls/GraphSpinEdit.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;

// The showcase's own template, in the language module's format.
constexpr char kTemplates[] = R"([Dialog 900]
caption = Export Album
size = 330, 212
font = 8, MS Shell Dlg
style = caption sysmenu center
group = 65535, 7, 4, 194, 172, "Pictures to export"
custom = 901, 14, 17, 170, 117, border
custom = 902, 185, 17, 10, 117
text = 65535, 14, 145, 62, 9, "Slide length:"
custom = 903, 76, 142, 92, 12
rtext = 904, 168, 145, 27, 9, "8.0 s"
text = 905, 14, 160, 180, 9, "4 of 14 pictures chosen"
group = 65535, 207, 4, 116, 172, "Output"
text = 65535, 214, 17, 44, 9, "Copies:"
custom = 907, 214, 27, 40, 12, border
text = 65535, 262, 17, 54, 9, "Frame colour:"
custom = 908, 262, 27, 54, 12, border
checkbox = 909, 214, 50, 102, 10, "&Add the captions"
checkbox = 910, 214, 64, 102, 10, "&Open the folder when done"
text = 65535, 214, 84, 102, 9, "Picture size:"
custom = 906, 214, 95, 102, 12
defbutton = 1, 218, 190, 50, 14, "E&xport", group
button = 2, 273, 190, 50, 14, "Cancel"
)";

// Ink colour shared by the list's text, its selected text and the copies field, so the controls
// match.
constexpr COLORREF kInk = RGB(38, 56, 82);

// Lets std::unique_ptr give the module back through FreeLanguageModule instead of delete.
struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

// The negative lfHeight asks for characters 12 pixels tall, where a positive one would set the
// height of the whole cell. The braces zero every other field, which leaves weight and width at
// their defaults.
LOGFONT FieldFont()
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfQuality = 6;
    std::strcpy(lf.lfFaceName, "Tahoma");
    return lf;
}

// The template only reserves places for the custom items. OnInitDialog asks for each item's
// rectangle and creates the real control there, then starts two timers, and OnTimer plays the
// scene with them. WindowProc ties the two bars to the list and the length text. The controls are
// members, so they live as long as the dialog object.
class CExportDialog : public CBaseDialog
{
public:
    CExportDialog() : CBaseDialog(900, nullptr), m_copies(kInk, RGB(255, 255, 255), FieldFont()) {}
    // Read once in OnInitDialog, so it has to be set before DoModal.
    int seconds = 8;

protected:
    // The base class runs first; the rectangles read below belong to the template's items.
    BOOL OnInitDialog() override
    {
        CBaseDialog::OnInitDialog();
        RECT r;
        const std::string photo = std::string(kSkinFolder) + "/photo.jp";
        // Four pictures serve all the rows. The first size argument alternates 26, 24, 26, 24, so
        // the thumbnails are not all alike.
        for (int i = 0; i < 4; ++i)
            m_thumbs.push_back(LoadImageFile(photo.c_str(), 26 - 2 * (i % 2), 20, 0, 24, 1));

        // The pictures: a check box, a thumbnail and three columns; a skinned bar scrolls them.
        GetItemRect(901, &r);
        // Set before the visible rows are counted below, because that count divides by
        // GetRowHeight.
        m_list.SetRowHeight(24);
        m_list.SetBkColor(RGB(255, 255, 255));
        m_list.SetTextColor(kInk);
        m_list.SetSelectionColors(RGB(196, 216, 238), kInk);
        // LVS_NOSCROLL keeps the list from showing a bar of its own; m_scroll does that work
        // beside it.
        m_list.Create(WS_CHILD | WS_VISIBLE | LVS_NOSCROLL, r, this, 901);
        const int width = r.right - r.left;
        m_list.InsertColumn("Name", LVCFMT_LEFT, width * 54 / 100);
        m_list.InsertColumn("Size", LVCFMT_LEFT, width * 19 / 100);
        // The last column takes what is left, so rounding loses no pixel: a width of 255 gives
        // 137, 48 and 70.
        m_list.InsertColumn("Taken", LVCFMT_LEFT, width - width * 54 / 100 - width * 19 / 100);
        m_list.SetExtendedStyle(LVS_EX_CHECKBOXES);
        static const char* const kNames[] = {"Harbour at dawn.jpg", "Lake in the hills.jpg", "Old town gate.jpg",
                                             "Sunset over the fields.jpg", "Market day.jpg", "Lighthouse.jpg",
                                             "Garden party.jpg", "Snowy pass.jpg", "Night train.jpg", "Beach.jpg",
                                             "Vineyard.jpg", "Castle walls.jpg", "Forest path.jpg", "Fireworks.jpg"};
        const int rows = static_cast<int>(std::size(kNames));
        for (int i = 0; i < rows; ++i) {
            char size[32], date[32];
            // Multiplying by 7 modulo 9 scatters the sizes between 1.2 and 4.2 MB; row 1 gets 1.2
            // + 0.37 * 7, shown as "3.8 MB".
            std::snprintf(size, sizeof size, "%.1f MB", 1.2 + 0.37 * ((i * 7) % 9));
            // Months run from 3 to 11 and days from 1 to 28, so every date exists; row 4 gives
            // "07/21/2025".
            std::snprintf(date, sizeof date, "%02d/%02d/2025", 3 + i % 9, 1 + (i * 5) % 28);
            // The list gets a bare pointer and m_thumbs keeps the ownership. Row 5 uses thumbnail
            // 5 % 4 = 1.
            m_list.SetCellText(i, 0, kNames[i], m_thumbs[static_cast<size_t>(i) % m_thumbs.size()].get());
            m_list.SetCellText(i, 1, size, nullptr);
            m_list.SetCellText(i, 2, date, nullptr);
        }
        // Four rows, to agree with "4 of 14 pictures chosen" in the template. That text is fixed,
        // so change both together.
        for (int i : {0, 1, 3, 6})
            m_list.SetCheck(i, TRUE);
        m_list.SelectItem(1);

        GetItemRect(902, &r);
        m_scroll.LoadImageFiles(kSkinFolder, "vscroll");
        m_scroll.Create(this, RECT{r.left, r.top, r.left + 16, r.bottom});
        // Whole rows only, as the division drops a row that is cut off: 200 pixels at 24 a row
        // count as 8.
        const int visible = (r.bottom - r.top) / m_list.GetRowHeight();
        m_visibleRows = visible;
        m_scroll.SetRange(0, rows - visible + 1, FALSE);
        // Keeps page to range as visible rows are to all rows. With 8 of 14 visible the range ends
        // at 7 and the page is 8 * 7 / 14 = 4. The lower bound of 1 covers a quotient that rounds
        // down to zero.
        m_scroll.SetPage(std::max(1, visible * (rows - visible + 1) / rows));
        m_scroll.SetPos(0, TRUE);

        // The slide length, in milliseconds up to two minutes.
        GetItemRect(903, &r);
        m_slider.LoadImageFiles(kSkinFolder, "slider");
        m_slider.tracks[1] = LoadBmpImage((std::string(kSkinFolder) + "/slider_fill.UI").c_str(), 24);
        // Centres the slider in its item: a height of 12 in an item 20 pixels high starts 4 pixels
        // down. The height is read after the pictures are loaded, so keep that order.
        m_slider.Create(this, RECT{r.left, r.top + (r.bottom - r.top - m_slider.height) / 2, r.right, r.bottom});
        m_slider.SetRange(1000, 120000, FALSE);
        // Agrees with the "8.0 s" in the template, which is rewritten only when a WM_HSCROLL
        // arrives.
        m_slider.SetPos(8000, TRUE);

        GetItemRect(906, &r);
        m_size.LoadImages(kSkinFolder, "combo");
        // As with a Windows combo box, the height of 120 covers the opened list and not just the
        // closed field.
        m_size.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, RECT{r.left, r.top, r.right, r.top + 120},
                      this, 906);
        static const char* const kSizes[] = {"Original size", "1600 x 1200", "1024 x 768", "800 x 600", "640 x 480"};
        // The picture sizes differ a little from item to item: 16 x 12 twice, 16 x 11 once, then
        // 14 x 11 twice.
        for (int i = 0; i < 5; ++i)
            m_size.AddItem(LoadImageFile(photo.c_str(), 16 - 2 * (i > 2), 12 - (i > 1), 0, 24, 1), kSizes[i]);
        m_size.SetCurSel(2);

        GetItemRect(907, &r);
        m_copies.Create(this, r, WS_CHILD | WS_VISIBLE, 907, kSkinFolder);
        m_copies.SetRange(1, 99);
        m_copies.SetDigits(2);
        m_copies.SetValue(2);

        GetItemRect(908, &r);
        m_frame.Create(this, r, RGB(74, 122, 176), 0);
        CheckDlgButton(909, BST_CHECKED);

        // The delay lets the dialog appear before its list drops down. The closing time is at
        // least one second, as main sees to it, so the list opens first.
        SetTimer(1, 600);
        SetTimer(2, static_cast<UINT>(seconds * 1000));
        return TRUE;
    }

    // Each timer fires once, because it is killed before its work is done. Timer 1 opens the size
    // list; the other closes that list and then the dialog.
    void OnTimer(UINT_PTR id) override
    {
        KillTimer(id);
        if (id == 1) {
            m_size.SetFocus();
            m_size.ShowDropDown(TRUE);
        } else {
            m_size.ShowDropDown(FALSE);
            EndDialog(IDCANCEL);
        }
    }

    // Both bars report here with standard scroll messages, told apart by direction alone and not
    // by sender. Everything else goes to the base class.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_VSCROLL) {
            // The bar's position is the first row shown.
            const int top = m_scroll.GetPos();
            // EnsureVisible scrolls no further than it must, so the row to ask for depends on the
            // direction. With 8 rows visible, going from 0 down to 3 asks for row 10, which leaves
            // row 3 on top; going back up to 1 asks for row 1 itself.
            m_list.EnsureVisible(top < m_list.GetTopIndex() ? top : top + m_visibleRows - 1, FALSE);
            return 0;
        }
        if (message == WM_HSCROLL) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f s", GET_SCROLLPOS_WPARAM(wParam) / 1000.0);
            // The notice that ends a scroll leaves the text from the last move standing.
            if (LOWORD(wParam) != SB_ENDSCROLL)
                SetDlgItemText(904, text);
            return 0;
        }
        return CBaseDialog::WindowProc(message, wParam, lParam);
    }

private:
    // Declared before m_list, so it is destroyed after it and the list's bare picture pointers
    // stay valid throughout.
    std::vector<std::unique_ptr<CImageBase>> m_thumbs;
    CGraphList m_list;
    CGraphScrollBar m_scroll{902};
    CGraphScrollBar m_slider{903};
    CGraphCombo m_size;
    CGraphSpinEdit m_copies;
    CColorPaneWnd m_frame;
    // Worked out in OnInitDialog from the bar's height; WindowProc needs it to find the last row
    // shown.
    int m_visibleRows = 1;
};

} // namespace

// The order of the locals matters: the dialog goes first, then the resource scope, then the module
// they draw on.
int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv))
        return 1;
    std::string error;
    std::unique_ptr<LanguageModule, ModuleDeleter> module(LoadLanguageModuleFromText(kTemplates, "showcase", &error));
    if (!module) {
        std::fprintf(stderr, "dialogshowcase: %s\n", error.c_str());
        return 1;
    }
    SetListSkinImage(kSkinFolder, "list_check");
    CResourceHandleScope scope(module.get());
    CExportDialog dialog;
    // atoi gives 0 for text that is no number, which the lower bound turns into one second.
    if (argc > 1)
        dialog.seconds = std::max(1, std::atoi(argv[1]));
    // The closing timer ends with IDCANCEL, so that is the successful result for a script that
    // runs this.
    return dialog.DoModal() == IDCANCEL ? 0 : 1;
}
