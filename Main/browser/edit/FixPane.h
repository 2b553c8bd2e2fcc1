#pragma once

// The tool column of fix mode (skin layout "Fix"): seven tools - red-eye, one-click effects,
// brightness and contrast, sharpen and soften, saturation, resize and crop - each with its own
// controls in the "Func" area, previewed on the canvas, made permanent with OK, dropped with Reset,
// Back or another tool, and applied and saved with Save. UI thread only.

#include "Main/browser/edit/EditCommands.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <vector>

class CGraphEdit;
class CGraphList;
class CGraphScrollBar;
class CGraphStatic;
class CGraphTextButton;
class CImageCanvas;
class CNumberEdit;
class CRasterImage;

// Fix types.
constexpr int kFixRedEye = -3, kFixResize = -2, kFixCrop = -1, kFixBright = 0, kFixSaturation = 2, kFixSharpen = 3,
              kFixFun = 4;

class CFixPane : public CGraphPanel
{
public:
    CFixPane();
    ~CFixPane() override;
    void SetCanvas(CImageCanvas* canvas) { m_canvas = canvas; }
    // Back: the right pane leaves fix mode.
    std::function<void()> leaveFixMode;
    std::function<void()> updateEditButtons;

    // The numbers the pane's command table carries out, each once: its tools' and buttons'.
    static std::vector<UINT> CommandIds();

    void SelectTool(UINT id);
    // The tool remembered in FixIndex.
    void SelectRememberedTool();
    void Apply(int redraw);
    void Discard();
    // Before the picture goes (fix mode is left, or the strip shows another media): fixes not saved
    // yet are asked about. Yes saves them as Save does, No drops them, Cancel keeps them and the
    // picture. True when the caller may go on: nothing was unsaved, it was saved, or dropped.
    bool AskToKeepFixes();
    void Commit();
    // The crop tool shows only the rectangle it put anew after OK cut the picture.
    bool CropOfferedOnly() const;
    void ResetSliders();
    void RefreshSizeEdits();
    void OnRatioRadio(UINT id);
    void OnSizeEdit(UINT id);
    void OnSlider();
    void OnEffectRowClick(int row);
    void OnToolCommand(UINT id);
    int IsTrackerToolActive() const;
    int IsResizeActive() const { return m_type == kFixResize; }
    int FixType() const { return m_type; }
    int CheckedRow() const { return m_checkedRow; }
    // For the tools' controls: slider positions, size edit values.
    void SetSlider(int index, int position);
    int SliderPos(int index) const;
    int SizeValue(int index) const;
    void SetSizeText(int index, const char* text);
    int CheckedRadio() const;
    // The tool's text labels in the order they were made; null past the last.
    const CGraphStatic* Label(std::size_t index) const { return index < m_labels.size() ? m_labels[index].get() : nullptr; }

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnDestroy() override;

private:
    void ClearToolControls();
    // Whether Apply and Discard have anything to do: not without a picture (the sliders only go
    // back to zero), nor while the tool's sliders (brightness and contrast, saturation,
    // sharpness) stand at zero.
    bool HasChangeToSettle();
    // No effect row of the fun tool is checked.
    void UncheckEffectRows();
    void AddCaption(int index, unsigned text, int x, int y, bool half);
    void AddSlider(int index, int y, bool centred);
    void AddRadio(const char* text, int index, int x, int y, int width);
    void AddSizeEdit(int index, int x, int y);
    void AddLabel(const char* text, int x, int y, int right, int height);
    void AddEffectsList();
    void CheckTool(UINT id);
    void SetValueText(int index, int value);

    CImageCanvas* m_canvas = nullptr;
    RECT m_func{};
    COLORREF m_funcColour = RGB(240, 244, 248);
    int m_type = kFixRedEye;
    int m_checkedRow = -1;
    // The rectangle the crop tool puts anew after OK cut the picture: no crop of its own until the
    // user moves it or chooses another ratio, so that Save (and the question before leaving) keeps
    // the picture as cut.
    int m_cropOfferedDrags = 0;
    bool m_cropOfferedAfterOk = false;
    int m_lockEngaged = 0, m_lockDriving = -1, m_lockTouched = 0;
    std::unique_ptr<CGraphList> m_list;
    std::unique_ptr<CGraphStatic> m_captions[2];
    std::unique_ptr<CGraphScrollBar> m_sliders[2];
    std::unique_ptr<CGraphEdit> m_values[2];
    std::unique_ptr<CGraphTextButton> m_radios[8];
    std::unique_ptr<CNumberEdit> m_sizes[2];
    std::vector<std::unique_ptr<CGraphStatic>> m_labels;
    std::unique_ptr<CRasterImage> m_checkDown;
    std::unique_ptr<CRasterImage> m_checkNormal;
};
