#pragma once

// The tips panel in the lower part of the left pane: three pages of tips (states 0, 2, 4), the
// live progress of an import (state 1) and of picture indexing (state 3). The left pane makes it
// and chooses its state; progress reaches it through ReportLibraryProgress (LibraryProgress.h),
// which hands reports of worker threads over to the UI thread, so that every call here is made
// on the UI thread and no lock is needed.

#include "Platform/ui/windows/Wnd.h"

#include <array>
#include <memory>

class CFont;
class CGraphButton;
class CGraphPicture;
class CGraphStatic;
class CImageBase;

// The panel's states.
enum eTipsState : int
{
    eTipsNone = -1,
    eTipsPage = 0,
    eTipsImport = 1,
    eTipsLegend = 2,
    eTipsIndexing = 3,
    eTipsTip = 4,
};

// The stop button's command.
constexpr UINT kTipsStopCommand = 301;

class CTipsPanel : public CWnd
{
public:
    explicit CTipsPanel(COLORREF background);
    ~CTipsPanel() override;

    BOOL Create(CWnd* parent, const RECT& rect);
    using CWnd::Create;
    // Builds the display of the state (eTipsState); nothing when it is the current one.
    void SetState(int state);
    int GetState() const { return m_state; }
    // A progress report (see ReportLibraryProgress): in the import state the added count adds to
    // the running total and line 3 shows the count (and the total); in the indexing state line 2
    // shows the percentage done of total (when total > 0) and line 3 the count. Both show the
    // picture (copied) and the text in line 4. Other states ignore it. Answers 1 when shown.
    int ShowProgress(int done, int count, int total, const CImageBase* picture, const char* text, int added);
    // The import state: line 1 the folder, line 2 the number of files done.
    int ShowImportItem(const char* folder, int count);
    // Line i (0 the title) as shown; empty when the line does not exist.
    std::string LineText(int line) const;
    // The control of line i; null when the line does not exist.
    const CGraphStatic* Line(int line) const
    {
        return line >= 0 && line < 12 ? m_lines[static_cast<std::size_t>(line)].get() : nullptr;
    }
    bool HasStopButton() const { return m_stop != nullptr; }
    bool HasPicture() const;
    int RunningTotal() const { return m_runningTotal; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The context menu of the lower panel's modes.
    void OnRButtonDown(UINT flags, POINT point) override;

private:
    void DeleteControls();
    CGraphStatic* MakeLine(int line, const RECT& rect, unsigned textId);
    void MakeBullets(int count);
    void BuildTextLayout(int bullets);
    void FlowTextLines();
    void FlowLegendLines();
    void BuildProgressLayout(unsigned titleId, unsigned lineId, bool stopButton);
    void SetLine(int line, const std::string& text);
    void RedrawNow();

    COLORREF m_background;
    std::unique_ptr<CFont> m_textFont;
    std::unique_ptr<CFont> m_titleFont;
    std::array<std::unique_ptr<CGraphButton>, 5> m_bullets;
    std::unique_ptr<CGraphButton> m_stop;
    std::array<std::unique_ptr<CGraphStatic>, 12> m_lines;
    std::unique_ptr<CGraphPicture> m_picture;
    int m_runningTotal = 0;
    // How far each row of the legend moved down from its place for the rows above it.
    std::array<int, 3> m_legendShift{};
    // Below the legend's last row, as the lines were last placed.
    int m_legendBottom = 0;
    int m_state = eTipsNone;
};

// "%d" in the format (a UI text) replaced by the number; the rest as it stands.
std::string FormatCountText(const char* format, int number);
