#pragma once

// Skinned image buttons: an owner-drawn button showing one of eight state pictures (normal, hover,
// pressed, disabled and their checked forms), with hover tracking, toggle checks, auto-repeat and a
// release notice to the parent. Each is at once a layout element, so a layout makes it from a
// button entry of its file; it can also be made directly with pictures from the UI folder.

#include "Main/core/util/AppMessages.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/resources/LanguageModule.h"

#include <string>

constexpr UINT_PTR kRepeatTimerId = 101;
constexpr UINT kRepeatFirstDelayMs = 800;
constexpr UINT kRepeatIntervalMs = 100;

enum eButtonState : int
{
    eButtonNormal = 0,
    eButtonHover = 1,
    eButtonDown = 2,
    eButtonDisabled = 3,
    eButtonChecked = 4,
    eButtonCheckedHover = 5,
    eButtonCheckedDown = 6,
    eButtonCheckedDisabled = 7,
};

// The tooltip all buttons share and the language module their tip texts come from; both may be null.
void SetSkinToolTip(CToolTipCtrl* toolTip, HLANGMODULE module);
CToolTipCtrl* GetSkinToolTip();
void UpdateSkinToolTipText(CWnd* window, const char* text);

class CGraphButton : public CButton, public CLayoutImageElement
{
public:
    explicit CGraphButton(int id = 0);
    ~CGraphButton() override;

    using CButton::Create;
    int Create(CWnd* parent) override { return CreateFromLayout(parent); }
    int CreateFromLayout(CWnd* parent);
    int CreateAt(CWnd* parent, int px, int py);

    // Pictures 0-3 from "<folder>/<name>_normal.UI", "_highlight.UI", "_down.UI", "_disable.UI"; a
    // missing file leaves its picture empty. The element takes the name and the normal picture's size.
    virtual void LoadImages(const char* folder, const char* pictureName);
    void SetTipTextId(int id) { m_tipTextId = id; }
    void SetCheck(int check);
    int GetCheck() const { return m_checked; }
    void SetAutoRepeat(int on) { m_autoRepeat = on; }
    void Enable(int enable, int redraw) override;
    void Show(int show) override;
    int State() const { return m_state; }
    void SetState(int state) { m_state = state; }
    // The picture the current state shows (with the fallbacks), or null.
    CRasterImage* StatePicture() const;

    CLayoutGroup* owningGroup = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* next) override;
    void OnTimer(UINT_PTR id) override;
    void OnSetFocus(CWnd* old) override;
    void OnDestroy() override;
    void RedrawNow();
    bool FaceStaysInGroupPicture() const;

    int m_autoRepeat = 0;
    UINT_PTR m_repeatTimer = 0;
    int m_tipTextId = -1;
    std::string m_tipText;
    HWND m_previousFocus = nullptr;
    int m_state = eButtonNormal;
    int m_checked = 0;
};

// A button with a caption of its own, drawn beside its picture or on a plain bevelled face, and
// radio behaviour when made with BS_AUTORADIOBUTTON.
class CGraphTextButton : public CGraphButton
{
public:
    explicit CGraphTextButton(int id = 0);
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CGraphButton::Create;
    // With a tint, the dominant corner colour of pictures 1, 2 and 0 becomes the face colour.
    void LoadImages(const char* folder, const char* pictureName, int tint);
    void LoadImages(const char* folder, const char* pictureName) override { LoadImages(folder, pictureName, 0); }
    void SetFaceColor(COLORREF colour) { faceColor = colour; }
    bool IsRadio() const { return m_radio; }

    std::unique_ptr<CRasterImage> extraPicture;
    int drawCaption = 1;
    COLORREF faceColor;
    COLORREF textColor;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void DrawPlainFace(CDC* dc, const RECT& rect);

private:
    bool m_radio = false;
};

// A button that repeats its pressed and hover looks on a partner while linked.
class CGraphLinkedButton : public CGraphButton
{
public:
    explicit CGraphLinkedButton(int id = 0) : CGraphButton(id) {}
    int link = 0;
    CGraphButton* partner = nullptr;

protected:
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnMouseLeave() override;
};
