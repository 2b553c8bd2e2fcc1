#pragma once

// Dialogs built from the templates of the language module that is the framework's resource handle
// (AfxGetResourceHandle) when the dialog is made: a desktop dialog window whose client area and
// controls stand where the template puts them, in dialog units of the template's font. Modal
// (DoModal: the other windows of the program wait) or modeless (Create).
//
// Keys as in a system dialog: Tab and Shift+Tab move between the controls in template order,
// Escape is the Cancel command (IDCANCEL), Enter presses the focused push button or else the
// default button (the template's "defbutton", IDOK when there is none), unless the focused control
// wants the key itself (WM_GETDLGCODE with DLGC_WANTMESSAGE: a multi-line edit, an open combo box).
// Closing the window is the Cancel command. OnOK and OnCancel end the dialog with IDOK and IDCANCEL.

#include "Platform/base/MessageBoxHook.h" // IDOK, IDCANCEL
#include "Platform/ui/resources/DialogTemplate.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <string>

// Makes a template's control with an object the dialog does not own; answers FALSE when it fails.
// The rectangle is in pixels of the dialog's client area.
using DialogControlMaker = std::function<BOOL(const SDialogItem& item, const RECT& rect)>;

class CDialog : public CWnd
{
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Makes and shows the dialog and waits until it ends; answers the result EndDialog gave, or -1
    // when the template is missing or the window cannot be made. The window is gone on return.
    virtual int DoModal();
    // Makes the dialog without waiting; it shows when its template says "visible" (else call
    // ShowWindow). FALSE when the template is missing or the window cannot be made.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Ends a modal dialog with the result; a modeless dialog is hidden.
    void EndDialog(int result);

    // Before the window is made: the template's control `id` is made with this object (of a class
    // with Create(style, rect, parent, id)) instead of the dialog's own one; for "custom" controls
    // nothing is made without it.
    template <class T> void BindControl(UINT id, T* control)
    {
        BindControl(id, [this, control](const SDialogItem& item, const RECT& rect) {
            return control->Create(item.style, rect, this, item.id);
        });
    }
    void BindControl(UINT id, DialogControlMaker maker);

    // Dialog units to pixels of this dialog (its font must be known: after the window is made).
    void MapDialogRect(RECT* rect) const;
    // A template control's rectangle in pixels of the client area, also of a "custom" place.
    BOOL GetItemRect(UINT id, RECT* rect) const;
    // The template the window was made from; null while there is no window.
    const SDialogTemplate* Template() const;
    UINT GetDefID() const;
    UINT TemplateId() const;

    void CheckDlgButton(UINT id, UINT check);
    UINT IsDlgButtonChecked(UINT id) const;
    void SetDlgItemText(UINT id, const char* text);
    std::string GetDlgItemText(UINT id) const;

protected:
    // Before the window is made: the dialog is built from this template instead of the resource
    // handle's template of its number (a window laid out in code, a template with another style).
    void UseTemplate(const SDialogTemplate& dialog);

    // WM_INITDIALOG: the controls exist. TRUE gives the focus to the first control that takes it.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;

    BOOL Build(bool modal);
};

// Makes a module the resource handle for as long as the object lives, then puts the previous
// one back.
class CResourceHandleScope
{
public:
    explicit CResourceHandleScope(HLANGMODULE module) : m_previous(AfxSetResourceHandle(module)) {}
    ~CResourceHandleScope() { AfxSetResourceHandle(m_previous); }
    CResourceHandleScope(const CResourceHandleScope&) = delete;
    CResourceHandleScope& operator=(const CResourceHandleScope&) = delete;

private:
    HLANGMODULE m_previous;
};
