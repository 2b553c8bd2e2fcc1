/*
 * Runs the print settings panel: its controls change the printer device or the pane's own choices,
 * and the pages are then laid out again through onRelayout. OnCommand receives the clicks and
 * passes them to setters, which the owner can also call directly. Printer and orientation changes
 * go through ApplySettings, which checks the picture size against the new page before Relayout.
 * Relayout calls the owner first and then UpdateEnabled, because hasItems has to see the new
 * pages. Page measures are read from the device when needed and not kept here, so the device must
 * be changed before they are used.
 */
#include "Main/publish/print/PrintSettingsPane.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/resources/AppResources.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphSpinEdit.h"
#include "Main/publish/print/CustomSizeDlg.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// CheckButtons tests 104 to 106 as a range, so the three view buttons must keep neighbouring
// numbers.
constexpr int kSingleButton = 104;
constexpr int kContactButton = 105;
constexpr int kAlbumButton = 106;
constexpr int kCropButton = 107;
constexpr int kPrinterOptionButton = 108;
constexpr int kPortraitButton = 109;
constexpr int kLandscapeButton = 110;
constexpr int kCopiesId = 201;
constexpr int kPrintsId = 202;
constexpr int kPrinterList = 301;
// OnCommand takes the whole range 401 to 407 as size choices. The caption button at 410 lies
// outside it and has its own branch.
constexpr int kFirstSize = 401;
constexpr int kCustomSize = 406;
constexpr int kWholePage = 407;
constexpr int kCaptionButton = 410;
constexpr COLORREF kPaneColour = RGB(226, 231, 237);
constexpr COLORREF kInk = 10053691;

constexpr unsigned kTooLargeText = 15066;
constexpr unsigned kWholePageText = 15102;
constexpr unsigned kCustomText = 15017;
constexpr unsigned kCaptionText = 19101;

struct SSizeChoice
{
    int id;
    const char* text;
    double w, h;
};
// Sizes in inches. MakeSizeChoices walks exactly five rows, and the first row must keep the id
// kFirstSize, since that is the size checked by default and fallen back to.
const SSizeChoice kSizes[] = {
    {401, " 2.1\" * 2.8\" ", 2.1, 2.8}, {402, " 3.5\" * 5\" ", 3.5, 5}, {403, " 4\" * 6\" ", 4, 6},
    {404, " 5\" * 7\" ", 5, 7},         {405, " 8\" * 10\" ", 8, 10},
};

const SkinControlDesc kPrintControls[] = {
    {"Print", eLayoutGroup, 0, 0},
    {"PrinterOption", eLayoutButton, kPrinterOptionButton, 0},
    {"Single", eLayoutButton, kSingleButton, 0},
    {"Contact", eLayoutButton, kContactButton, 0},
    {"ArtAlbum", eLayoutButton, kAlbumButton, 0},
    {"CropMatch", eLayoutButton, kCropButton, 0},
    {"Portrait", eLayoutButton, kPortraitButton, 0},
    {"Landscape", eLayoutButton, kLandscapeButton, 0},
    {"RECT_PicSize", eLayoutRect, 0, 0},
    {"RECT_PrinterSelect", eLayoutRect, 0, 0},
    {"RECT_PageSize", eLayoutRect, 0, 0},
    {"RECT_Copies", eLayoutRect, 0, 0},
    {"RECT_PrintNumb", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The size choices: two columns of rows in the picture size place.
constexpr int kRow = 26, kColumn = 104;
// A title stands this far above the control it names.
constexpr int kTitleAbove = 20;

// A count that tells its owner each new value.
class CNotifySpin : public CGraphSpinEdit
{
public:
    CNotifySpin(COLORREF text, COLORREF back, const LOGFONT& font, std::function<void(int)> changed)
        : CGraphSpinEdit(text, back, font), m_changed(std::move(changed))
    {
    }

protected:
    void OnValueChanged() override
    {
        // An empty std::function throws when called, so a spin without a listener is tested for
        // here.
        if (m_changed)
            m_changed(GetValue());
    }

private:
    std::function<void(int)> m_changed;
};

// A choice: the round mark, its text in the settings' ink on the settings' colour.
void Dress(CGraphTextButton* button)
{
    button->LoadImages(AppResources().GetUIFolder().c_str(), "radio_print");
    button->SetFaceColor(kPaneColour);
    button->textColor = kInk;
}

std::string MainCfg() { return AppResources().GetDataFolder() + "/Main.cfg"; }

} // namespace

// Compares long side with long side and short with short, so orientation does not matter. The long
// sides may be equal, but the short one must be really smaller: 8 x 10 fits a page of 8.5 x 10,
// while 4 x 6 does not fit one of 4 x 8.
int PictureFitsPage(double w, double h, double pw, double ph)
{
    return std::max(w, h) < std::max(pw, ph) + 0.0001 && std::min(w, h) < std::min(pw, ph) - 0.0001 ? 1 : 0;
}

// The device exists from here on, before there is a window, so owners can read page measures
// early. The mode is just stored; OnCreate applies it.
CPrintSettingsPane::CPrintSettingsPane(int mode)
    : CGraphPanel("PrintSettings", kPrintControls), m_device(std::make_unique<CPrinterDevice>()), m_mode(mode)
{
}

CPrintSettingsPane::~CPrintSettingsPane()
{
    // The child controls go while the pane is still whole. The buttons in m_buttons and
    // m_cropButton belong to the layout, so their pointers are dropped and not deleted.
    m_captionButton.reset();
    m_sizes.clear();
    m_cropButton = nullptr;
    m_buttons.clear();
    m_printers.reset();
    m_copies.reset();
    m_prints.reset();
}

BOOL CPrintSettingsPane::Create(CWnd* parent, const RECT& rect) { return CGraphPanel::Create(parent, (parent ? WS_CHILD : 0) | WS_VISIBLE, &rect); }

int CPrintSettingsPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT copies{}, prints{}, printers{};
    if (!layout.GetRect("RECT_Copies", &copies) || !layout.GetRect("RECT_PrintNumb", &prints) ||
        !layout.GetRect("RECT_PrinterSelect", &printers) || !layout.GetRect("RECT_PicSize", &m_sizeRect))
        return -1; // a layout without the places of its controls: no pane
    // A button that the skin leaves out is skipped, and the pane works without it. The crop button
    // is also kept apart, because its check state is the only record of the crop option.
    for (int id : {kSingleButton, kContactButton, kAlbumButton, kCropButton, kPrinterOptionButton, kPortraitButton, kLandscapeButton})
        if (auto* b = dynamic_cast<CGraphButton*>(layout.FindControlById(id))) {
            m_buttons.push_back(b);
            if (id == kCropButton)
                m_cropButton = b;
        }

    LOGFONT font{};
    InitLogFont(&font, -11, 0, 0, 0, 0, 6, 0, nullptr);
    // The number of prints matters to contact sheets alone; Relayout passes 1 in the other modes.
    m_prints = std::make_unique<CNotifySpin>(kInk, 16184561, font, [this](int) {
        if (m_mode == 1)
            Relayout();
    });
    m_prints->Create(this, prints, WS_CHILD | WS_VISIBLE, kPrintsId, AppResources().GetUIFolder().c_str());
    m_prints->LimitText(2);
    m_prints->SetRange(1, 99);
    m_copies = std::make_unique<CNotifySpin>(kInk, 16184561, font, [this](int n) { m_device->SetCopies(n); });
    m_copies->Create(this, copies, WS_CHILD | WS_VISIBLE, kCopiesId, AppResources().GetUIFolder().c_str());
    m_copies->LimitText(2);
    // The printer takes 1 to 99 copies: the count offers no more.
    m_copies->SetRange(1, 99);
    // Shows the count the device already holds, so the spin and the device start out equal.
    m_copies->SetValue(m_device->GetCopies());

    m_printers = std::make_unique<CGraphCombo>();
    // The list drops below its place.
    m_printers->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{printers.left, printers.top, printers.right, printers.top + 184},
                       this, kPrinterList);
    FillPrinterList();
    CheckButtons();
    const int mode = m_mode;
    // Turns the stored mode into its button and runs the full switch: this makes the size choices,
    // saves the mode and asks for the first layout. It comes last because it uses the controls
    // made above.
    SetViewMode(mode == 1 ? kContactButton : mode == 0 ? kAlbumButton : kSingleButton);
    return 0;
}

void CPrintSettingsPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    layout.Paint(&dc, client.right, client.bottom);
    // Mode 1 is TRANSPARENT, which lets the painted skin show between the letters.
    dc.SetBkMode(1);
    dc.SetTextColor(kInk);
    // The titles over the controls they name; no picture size title over album pages.
    auto title = [&](unsigned text, int left, int top) {
        RECT r{left, top - kTitleAbove, left + 206, top - 2};
        dc.DrawText(AppResources().LoadUIString(text), -1, &r, DT_SINGLELINE);
    };
    // A title finds its place from the layout element of that name, or else from the named
    // rectangle. If the skin has neither, the title is not drawn.
    auto above = [&](unsigned text, const char* element) {
        RECT r{};
        if (const CLayoutElement* e = layout.FindElement(element))
            title(text, e->x, e->y);
        else if (layout.GetRect(element, &r))
            title(text, r.left, r.top);
    };
    above(17701, "Single");
    // Album pages have no size choices, so an empty list means there is nothing to put a title on.
    if (!m_sizes.empty())
        above(17705, "RECT_PicSize");
    above(17706, "RECT_PrintNumb");
    above(17707, "RECT_PrinterSelect");
    above(17708, "Portrait");
    above(17711, "RECT_Copies");
}

void CPrintSettingsPane::FillPrinterList()
{
    if (!m_printers)
        return;
    m_printers->ResetContent();
    std::vector<std::string> names;
    m_device->GetPrinters(&names);
    for (const std::string& name : names)
        m_printers->AddString(name.c_str());
    // The combo is created without CBS_SORT, so its rows keep the device's order and the device's
    // index selects the right one.
    m_printers->SetCurSel(m_device->GetPrinterIndex());
}

// Brings the orientation and view buttons into line with the device and m_mode. The crop button is
// left alone, as its own check is the setting.
void CPrintSettingsPane::CheckButtons()
{
    for (CGraphButton* b : m_buttons) {
        const int id = static_cast<int>(b->GetDlgCtrlID());
        if (id == kPortraitButton)
            b->SetCheck(m_device->IsPortrait());
        else if (id == kLandscapeButton)
            b->SetCheck(!m_device->IsPortrait());
        else if (id >= kSingleButton && id <= kAlbumButton)
            b->SetCheck(id == (m_mode == 2 ? kSingleButton : m_mode == 1 ? kContactButton : kAlbumButton));
    }
}

// Tells which ids are valid in the present view: album pages offer none, and the whole page is
// offered with one picture a sheet but not on contact sheets.
int CPrintSettingsPane::HasSizeChoice(int id) const
{
    return std::any_of(m_sizes.begin(), m_sizes.end(), [id](const auto& b) { return static_cast<int>(b->GetDlgCtrlID()) == id; }) ? 1 : 0;
}

// Builds the choices anew for a view. The old buttons are destroyed first and the choice goes to
// 0, which GetPictureSize reads as no size.
void CPrintSettingsPane::MakeSizeChoices(int button)
{
    m_captionButton.reset();
    m_sizes.clear();
    m_sizeChoice = 0;
    if (button == kAlbumButton || !GetSafeHwnd())
        return;
    auto add = [&](int id, const char* text, int column, int row) {
        auto b = std::make_unique<CGraphTextButton>(id);
        const int x = m_sizeRect.left + column * kColumn, y = m_sizeRect.top + row * kRow;
        b->Create(text, WS_CHILD | WS_VISIBLE, RECT{x, y, x + 100, y + 24}, this, static_cast<UINT>(id));
        Dress(b.get());
        m_sizes.push_back(std::move(b));
    };
    // Fills column by column, three rows each: 401 to 403 stand in the first column, 404 and 405
    // in the second, and the custom size takes the free place below them.
    for (int i = 0; i < 5; ++i)
        add(kSizes[i].id, kSizes[i].text, i / 3, i % 3);
    add(kCustomSize, AppResources().LoadUIString(kCustomText), 1, 2);
    if (button == kSingleButton)
        add(kWholePage, AppResources().LoadUIString(kWholePageText), 0, 3);
    // Uses the fourth row, where the whole-page choice stands in the other view. The two never
    // appear together, since each belongs to one view.
    if (button == kContactButton) {
        // Contact sheets print caption lines under their pictures: the button chooses them.
        m_captionButton = std::make_unique<CGraphTextButton>(kCaptionButton);
        const int y = m_sizeRect.top + 3 * kRow;
        m_captionButton->Create(AppResources().LoadUIString(kCaptionText), WS_CHILD | WS_VISIBLE,
                                RECT{m_sizeRect.left, y, m_sizeRect.right, y + 24},
                                this, kCaptionButton);
        m_captionButton->LoadImages(AppResources().GetUIFolder().c_str(), "BtnPrintText");
        m_captionButton->SetFaceColor(kPaneColour);
        m_captionButton->textColor = kInk;
    }
    // Each switch of view starts again at the smallest size. The loop above has always added
    // buttons by now, so front() is valid.
    m_sizeChoice = kFirstSize;
    m_sizes.front()->SetCheck(1);
}

int CPrintSettingsPane::SelectViewMode(int mode)
{
    // Any number other than 1 or 2 selects album pages.
    SetViewMode(mode == 2 ? kSingleButton : mode == 1 ? kContactButton : kAlbumButton);
    return 1;
}

// The choices are made and m_mode is set before CheckButtons and Relayout, which both read them.
// The repaint is needed because the title over the sizes comes and goes with the view.
void CPrintSettingsPane::SetViewMode(int button)
{
    MakeSizeChoices(button);
    if (m_prints) {
        if (button != kContactButton)
            m_prints->SetValue(1);
        m_prints->EnableWindow(button == kContactButton);
    }
    m_mode = button == kSingleButton ? 2 : button == kContactButton ? 1 : 0;
    CheckButtons();
    Invalidate(TRUE);
    char value[16];
    std::snprintf(value, sizeof value, "%d", m_mode);
    // Stored as the plain mode number 0, 1 or 2, not as the button id.
    WritePrivateProfileString("Print", "PrintViewMode", value, MainCfg().c_str());
    Relayout();
}

void CPrintSettingsPane::Relayout()
{
    // The owner lays out first. UpdateEnabled then asks hasItems about the pages just made and not
    // about the former ones.
    if (onRelayout)
        onRelayout(m_mode, m_mode == 1 ? GetPrintsPerPicture() : 1);
    UpdateEnabled();
}

void CPrintSettingsPane::GetPrintableSize(int* w, int* h) const
{
    int info[8];
    m_device->GetPageInfo(info);
    *w = info[2], *h = info[3];
}

void CPrintSettingsPane::GetPrintSettings(int printable[2], int paper[2], int picture[2], int offset[2]) const
{
    // The eight values come in pairs: paper, printable area, offset, and dots per inch. Each pair
    // has the horizontal value first.
    int info[8];
    m_device->GetPageInfo(info);
    paper[0] = info[0], paper[1] = info[1];
    printable[0] = info[2], printable[1] = info[3];
    offset[0] = info[4], offset[1] = info[5];
    GetPictureSize(&picture[0], &picture[1]);
}

// Answers in printer pixels, inches times dots per inch and cut to whole numbers: 3.5 x 5 at 600
// dpi gives 2100 x 3000. The result stays 0 x 0 for the whole page, which BuildPrintGrid takes as
// filling the printable area for kind 2.
void CPrintSettingsPane::GetPictureSize(int* pw, int* ph) const
{
    *pw = *ph = 0;
    if (m_sizes.empty() || m_sizeChoice == kWholePage || m_sizeChoice == 0)
        return;
    int info[8];
    m_device->GetPageInfo(info);
    double w = 0, h = 0;
    ChoiceSize(m_sizeChoice, &w, &h);
    *pw = static_cast<int>(info[6] * w);
    *ph = static_cast<int>(info[7] * h);
}

// The custom size comes from the last accepted dialog or the default. The whole-page id and
// unknown ids answer 0 with both sides zero.
int CPrintSettingsPane::ChoiceSize(int id, double* w, double* h) const
{
    *w = *h = 0;
    if (id == kCustomSize) {
        *w = m_customW, *h = m_customH;
        return 1;
    }
    for (const SSizeChoice& s : kSizes)
        if (s.id == id) {
            *w = s.w, *h = s.h;
            return 1;
        }
    return 0;
}

int CPrintSettingsPane::GetPrintsPerPicture() const { return m_prints ? m_prints->GetValue() : 1; }

int CPrintSettingsPane::GetCropMatch() const { return m_cropButton ? m_cropButton->GetCheck() : 0; }

// Without a crop button nothing changes and the owner is not told. Otherwise the owner gets the
// value read back from the button.
void CPrintSettingsPane::SetCropMatch(int crop)
{
    if (!m_cropButton)
        return;
    m_cropButton->SetCheck(crop ? 1 : 0);
    if (onCropChanged)
        onCropChanged(GetCropMatch());
}

int CPrintSettingsPane::ChooseCaptions()
{
    // The tests run from left to right, so the caption dialog opens only on an enabled pane that
    // has the button. A cancelled dialog lays nothing out.
    if (!m_enabled || !m_captionButton || !onChooseCaptions || !onChooseCaptions())
        return 0;
    ApplySettings();
    return 1;
}

int CPrintSettingsPane::GetCopies() const { return m_device->GetCopies(); }

// Takes a size only after the checks below have passed. On a refusal m_sizeChoice keeps its value,
// and keepChoice puts the mark back on it.
int CPrintSettingsPane::ChoosePictureSize(int id)
{
    if (!m_enabled || !HasSizeChoice(id))
        return 0;
    int info[8];
    m_device->GetPageInfo(info);
    // Printable pixels over dots per inch give inches: 4800 at 600 dpi is 8. The device keeps its
    // dpi at 1 or more, so this never divides by zero.
    const double pw = static_cast<double>(info[2]) / info[6], ph = static_cast<double>(info[3]) / info[7];
    auto keepChoice = [this] {
        for (auto& b : m_sizes)
            b->SetCheck(static_cast<int>(b->GetDlgCtrlID()) == m_sizeChoice);
    };
    // Just the five fixed sizes are tested here. The custom size gets the page limits in its
    // dialog, and the whole page needs no test.
    for (const SSizeChoice& s : kSizes)
        if (s.id == id && !PictureFitsPage(s.w, s.h, pw, ph)) {
            MessageBoxA(GetSafeHwnd(), AppResources().LoadUIString(kTooLargeText), "Tavelor", MB_OK | MB_ICONWARNING);
            keepChoice();
            return 0;
        }
    if (id == kCustomSize) {
        // A custom size kept from a larger page goes back to the default, so the dialog does not
        // open with a size beyond its limits.
        if (m_customW > pw || m_customH > ph)
            m_customW = 2.1, m_customH = 2.8;
        CCustomSizeDlg dialog(this, pw, ph, m_customW, m_customH);
        if (dialog.DoModal() != IDOK) {
            keepChoice();
            return 0;
        }
        dialog.GetSize(&m_customW, &m_customH);
    }
    m_sizeChoice = id;
    for (auto& b : m_sizes)
        b->SetCheck(static_cast<int>(b->GetDlgCtrlID()) == id);
    Relayout();
    return 1;
}

// Called after the page may have changed. On contact sheets a size now wider or higher than the
// printable area, compared without turning, is replaced by the first size.
void CPrintSettingsPane::ApplySettings()
{
    if (m_mode == 1 && m_sizeChoice != kWholePage) {
        int info[8];
        m_device->GetPageInfo(info);
        const double pw = static_cast<double>(info[2]) / info[6], ph = static_cast<double>(info[3]) / info[7];
        double w = 0, h = 0;
        if (ChoiceSize(m_sizeChoice, &w, &h) && (w > pw || h > ph)) {
            // ChoosePictureSize lays out by itself when it takes the size, so returning here
            // avoids a second layout.
            ChoosePictureSize(kFirstSize);
            return;
        }
    }
    Relayout();
}

void CPrintSettingsPane::UpdateEnabled()
{
    const int was = m_enabled;
    // Without a hasItems callback the pane counts as enabled. The controls are touched only when
    // the answer differs from the last one.
    m_enabled = hasItems ? hasItems() : 1;
    if (m_enabled == was || !GetSafeHwnd())
        return;
    // Without a picture on the pages there is nothing to set; a new layout with pictures gives
    // the controls back.
    const BOOL on = m_enabled ? TRUE : FALSE;
    for (auto& b : m_sizes)
        b->EnableWindow(on);
    if (m_captionButton)
        m_captionButton->EnableWindow(on);
    for (CGraphButton* b : m_buttons)
        b->Enable(m_enabled, 1);
    if (m_printers)
        m_printers->EnableWindow(on);
    if (m_copies)
        m_copies->EnableWindow(on);
    // This spin needs both conditions, so giving the controls back must not enable it outside
    // contact sheets.
    if (m_prints)
        m_prints->EnableWindow(on && m_mode == 1);
}

void CPrintSettingsPane::SetPortrait(int portrait)
{
    // Choosing the orientation already in force causes no new measurement and no layout.
    if (m_device->IsPortrait() == (portrait ? 1 : 0))
        return;
    m_device->SetOrientation(portrait);
    CheckButtons();
    ApplySettings();
}

int CPrintSettingsPane::SelectPrinter(const char* name)
{
    // An unknown name changes nothing. On success the device has already measured the new printer,
    // so ApplySettings sees its page.
    if (!m_device->SelectPrinter(name))
        return 0;
    ApplySettings();
    return 1;
}

void CPrintSettingsPane::SetCopies(int n)
{
    m_device->SetCopies(n);
    // The value is read back because the device ignores counts outside 1 to 99: after
    // SetCopies(120) the spin shows the former count.
    if (m_copies)
        m_copies->SetValue(m_device->GetCopies());
}

BOOL CPrintSettingsPane::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kPrinterList) {
        if (code == CBN_SELCHANGE && m_printers)
            SelectPrinter(m_printers->GetLBText(m_printers->GetCurSel()).c_str());
        return TRUE;
    }
    if (id == kCopiesId) {
        if (m_copies)
            m_device->SetCopies(m_copies->GetValue());
        return TRUE;
    }
    if (id == kPrintsId) {
        if (m_mode == 1)
            Relayout();
        return TRUE;
    }
    // The list and the two counts are handled above this test. All other commands are swallowed
    // while the pages hold no picture.
    if (!m_enabled)
        return TRUE;
    if (id >= kFirstSize && id <= kWholePage) {
        ChoosePictureSize(id);
    } else if (id == kSingleButton || id == kContactButton || id == kAlbumButton) {
        SetViewMode(id);
    } else if (id == kPortraitButton || id == kLandscapeButton) {
        SetPortrait(id == kPortraitButton);
        // SetPortrait returns early when the orientation is unchanged, so the checks are set here
        // again for a click on the button already chosen.
        CheckButtons();
    } else if (id == kCropButton) {
        SetCropMatch(!GetCropMatch());
    } else if (id == kCaptionButton) {
        ChooseCaptions();
    } else if (id == kPrinterOptionButton) {
        if (m_device->ShowPrintDialog(GetSafeHwnd())) {
            // The setup dialog may have changed the printer, orientation or copies, so the
            // controls are read anew before the pages are laid out.
            FillPrinterList();
            CheckButtons();
            if (m_copies)
                m_copies->SetValue(m_device->GetCopies());
            ApplySettings();
        }
    } else {
        return FALSE;
    }
    return TRUE;
}
