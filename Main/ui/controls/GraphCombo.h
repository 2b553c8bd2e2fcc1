#pragma once

// The combo box of panes and dialogs. With an owner-drawn style it draws itself: a flat face in the
// program's colours with a framed drop button whose picture follows the mouse (normal, hover,
// pressed), and list items with a picture each. Every item added through AddItem or InsertItem
// carries a record with its picture (owned) and an integer value. Without an owner-drawn style
// the combo keeps the plain look and only gains the records.

#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/drawing/Dc.h"

#include <memory>

class CImageBase;
class CRasterImage;

class CGraphCombo : public CComboBox
{
public:
    CGraphCombo();
    ~CGraphCombo() override;

    // The drop button's pictures "<folder>/<name>_normal.UI", "_highlight.UI", "_down.UI", their
    // corner colour made the background colour; the normal one gives the button's size.
    void LoadImages(const char* folder, const char* name);
    // Adds (inserts) an item with its record {picture, 0}; the combo owns the picture. Answers the
    // index, CB_ERR when the item could not be added.
    int AddItem(std::unique_ptr<CImageBase> picture, const char* text);
    int InsertItem(std::unique_ptr<CImageBase> picture, const char* text, int index);
    // -1 when the item has no record.
    int SetItemValue(int index, int value);
    int GetItemValue(int index) const;
    // 1 when the item had a record and was deleted with it, else 0 (nothing deleted).
    int DeleteItem(int index);
    // Deletes every item, with its record and picture when it has one.
    void ResetContent();
    // Replaces the combo's own font and sends it to the edit field; answers WM_SETFONT's answer,
    // 0 for null.
    LRESULT SetFont(const LOGFONT* logFont);
    // The drop list as wide as the text in the control's font plus a character, the edges and
    // the list's scroll bar.
    void FitDropWidth(const char* text);

    // 0 normal, 1 hover, 2 pressed.
    int State() const { return m_state; }
    bool IsPlain() const { return m_plain != 0; }
    CImageBase* ItemPicture(int index) const;

    COLORREF backColor = RGB(241, 244, 246);
    COLORREF textColor = 0;
    COLORREF frameColor = RGB(142, 168, 195);
    int itemHeight = 16;

protected:
    virtual void DrawFace(CDC* dc);
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    void OnCtlColor(CDC* dc, CWnd* part, UINT kind) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Record;
    Record* RecordOf(int index) const;
    void SetState(int state);
    void DrawFaceNow();

    std::unique_ptr<CRasterImage> m_buttons[3];
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_state = 0;
    int m_plain = 1;
    std::unique_ptr<CFont> m_font;
};
