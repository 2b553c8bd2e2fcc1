#pragma once

// The left pane's lower panel that edits field values: one line per field of a tag edit layout
// (TagEdit.cfg), its name, one to four value boxes with optional drop-down buttons and an optional
// check button. The boxes show the values the selected media share (in the value colour) or the
// first media's value (grey when they differ); what the user types or picks is written to every
// selected media. The check button shows or hides the field's icon on the thumbnails.
// UI thread only.

#include "Main/browser/layouts/EditBoxLayout.h"
#include "Main/library/items/MediaItem.h"
#include "Main/ui/controls/InPlaceEdit.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Wnd.h"

#include <memory>
#include <string>
#include <vector>

class CGraphButton;
class CMediaLibrary;

// What the window asks of its surroundings (the left pane and the application).
struct STagEditOptions
{
    int usedCdLabel = 0;            // "UsedCDLabel": mode 1 shows layout 100
    int* tagEditHeight = nullptr;   // "TagEditH", written when the panel closes taller than 150
    int lowerPanelMode = 1;         // for the context menu's check
};

class CTagEditWnd : public CWnd, public IInPlaceEditOwner
{
public:
    CTagEditWnd(COLORREF background, CMediaLibrary* library, std::string layoutFile);
    ~CTagEditWnd() override;

    BOOL Create(CWnd* parent, const RECT& rect, int designWidth);
    // The language's seed layouts, read for a layout the data folder's file lacks.
    void SetSeedLayoutFile(std::string seed);
    using CWnd::Create;
    // Rebuilds the lines for layout 0-3 (tags, details, camera, music; a music layout without
    // lines takes the automatic layout of the tag table) and shows the current selection.
    void LoadLayout(int index);
    // Shows the values of the media (none: every box empty and disabled).
    void ShowSelection(const std::vector<MediaId>& ids);
    void CommitField(int fieldId) override;
    bool StoredFieldText(int fieldId, std::string& text) override;
    bool IsPopupOpen() const override { return popupOpen != 0; }
    CWnd* OwnerWindow() override { return this; }

    // The line of a field and its box edits, for the pane and the tests.
    int LineOfField(int field) const;
    CInPlaceEdit* Edit(int line, int box) const;
    CGraphButton* CheckButton(int line) const;
    int LineCount() const { return m_layout ? m_layout->GetLineCount() : 0; }
    // Opens the drop-down list of the line's box (the button's and the Down key's request).
    void OpenDropDown(int line, int box);

    STagEditOptions options;
    int popupOpen = 0;
    int filling = 0;
    COLORREF valueColour = RGB(59, 104, 153);
    COLORREF mixedValueColour = RGB(128, 128, 128);
    COLORREF editBackColour = RGB(237, 243, 246);
    COLORREF editBorderColour = RGB(107, 151, 186);
    COLORREF readOnlyBackColour = RGB(226, 232, 237);
    COLORREF readOnlyBorderColour = RGB(107, 151, 186);

protected:
    int OnCreate() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SBox
    {
        std::unique_ptr<CInPlaceEdit> edit;
        std::unique_ptr<CGraphButton> button;
    };
    struct SLine
    {
        std::vector<SBox> boxes;
        std::unique_ptr<CGraphButton> check;
    };

    void DestroyControls();
    void CreateLineControls();
    // How many pixels the label column grows so the longest field name shows whole, within the
    // room the boxes leave (widen: the pane's growth over its design width).
    int LabelColumnGrowth(int widen);
    void SetLineText(int line, const std::string& text);
    // False when the field can hold no more tags: the user is told and nothing changes.
    bool CommitUserValue(int field, std::string text);
    void CommitCaption(const std::string& text);
    void CommitDate(const std::string& text, CInPlaceEdit* edit);
    void CheckFieldButton(int field);
    void OnCheckButton(int line);
    void AfterCommit(int field, int tag);
    CInPlaceEdit* BoxOfField(int field) const;
    bool ShowDateOf(MediaId media);

    COLORREF m_background;
    CMediaLibrary* m_library;
    std::unique_ptr<CEditBoxLayout> m_layout;
    std::vector<SLine> m_lines;
    int m_lastWidth = 0;
    int m_savedWidth = 0;
    CFont m_font;
};
