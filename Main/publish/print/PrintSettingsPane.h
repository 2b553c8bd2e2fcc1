#pragma once

// The print settings of the output workspace: the print layout (one picture a sheet, a contact
// sheet of pictures of one size, album pages), the picture size in inches, prints of each picture,
// the printer, the orientation, the copies and the crop option, on the skin layout "PrintSettings".
// It owns the printer device; every change asks the owner to lay the pages out again. UI thread
// only.

#include "Main/publish/print/PrinterDevice.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <vector>

class CGraphButton;
class CGraphCombo;
class CGraphSpinEdit;
class CGraphTextButton;

// A picture size choice fits the printable page (inches) in either orientation.
int PictureFitsPage(double w, double h, double pageW, double pageH);

class CPrintSettingsPane : public CGraphPanel
{
public:
    // Mode: 0 album pages, 1 contact sheet, 2 one picture a sheet. EMyUIError without the layout;
    // a layout without the controls' places makes no window.
    explicit CPrintSettingsPane(int mode);
    ~CPrintSettingsPane() override;

    using CGraphPanel::Create;
    BOOL Create(CWnd* parent, const RECT& rect);

    // Lay the pages out again: mode, prints of each picture.
    std::function<void(int mode, int prints)> onRelayout;
    // Whether any page holds a picture.
    std::function<int()> hasItems;
    // The crop option changed: pictures cropped to fill their places (1) or fitted in them (0).
    std::function<void(int crop)> onCropChanged;
    // The caption lines under contact-sheet pictures: 1 when the user chose new ones.
    std::function<int()> onChooseCaptions;

    CPrinterDevice* Device() const { return m_device.get(); }
    void GetPrintableSize(int* w, int* h) const;
    // Printable size, paper size, picture size, offset.
    void GetPrintSettings(int printable[2], int paper[2], int picture[2], int offset[2]) const;
    void GetPictureSize(int* w, int* h) const;
    // A choice's size in inches; 0 for the whole page.
    int ChoiceSize(int id, double* w, double* h) const;
    int GetPrintsPerPicture() const;
    int GetCropMatch() const;
    void SetCropMatch(int crop);
    // The caption button of contact sheets: its dialog, and the pages laid out again on OK.
    int ChooseCaptions();
    int HasCaptionButton() const { return m_captionButton != nullptr; }
    int GetCopies() const;
    int GetMode() const { return m_mode; }
    // The chosen picture size (401-407), 0 when none.
    int GetSizeChoice() const { return m_sizeChoice; }
    // Whether a size choice is offered in this view.
    int HasSizeChoice(int id) const;
    int SelectViewMode(int mode);
    void SetViewMode(int button);
    // 1 when the size was taken; text 15066 when it does not fit.
    int ChoosePictureSize(int id);
    void ApplySettings();
    void UpdateEnabled();
    void SetPortrait(int portrait);
    int SelectPrinter(const char* name);
    void SetCopies(int n);
    int IsEnabled() const { return m_enabled; }

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void MakeSizeChoices(int button);
    void FillPrinterList();
    void CheckButtons();
    void Relayout();

    std::unique_ptr<CPrinterDevice> m_device;
    std::unique_ptr<CGraphSpinEdit> m_copies;
    std::unique_ptr<CGraphSpinEdit> m_prints;
    std::unique_ptr<CGraphCombo> m_printers;
    std::vector<CGraphButton*> m_buttons;                   // 104-110, the layout's
    std::vector<std::unique_ptr<CGraphTextButton>> m_sizes; // 401-407
    std::unique_ptr<CGraphTextButton> m_captionButton;     // 410, contact sheets only
    CGraphButton* m_cropButton = nullptr;                  // 107
    RECT m_sizeRect{};                                     // "RECT_PicSize"
    int m_mode;
    int m_sizeChoice = 0;
    double m_customW = 2.1, m_customH = 2.8;
    int m_enabled = 1;
};
