#pragma once

// The property sheet: pages (child dialogs of the language module's templates) shown one at a time,
// with tabs and OK, Cancel and Help below them; or, in wizard mode, without tabs and with Back,
// Next (or Finish), Cancel and Help. The sheet is laid out from its pages' templates, in the dialog
// units of the first page's font. A page is made the first time it is shown and keeps its window
// until the sheet ends, so that what the user did on it stays. Pages are not owned. UI thread only.
//
// Ending: OK asks the active page to let go (OnKillActive), then calls OnOK on every page made and
// ends with IDOK; Cancel calls OnCancel on every page made and ends with IDCANCEL; a wizard's Finish
// asks the active page (OnWizardFinish) and ends with ID_WIZFINISH.

#include "Platform/ui/dialogs/Dialog.h"

#include <memory>
#include <vector>

class CPropertySheet;
class CTabCtrl;

// Sheet flags (m_psh.dwFlags).
constexpr DWORD PSH_WIZARD = 0x00000020;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080; // no Apply button (there never is one here)
constexpr DWORD PSH_HASHELP = 0x00000200;    // a Help button

// SetWizardButtons: the buttons enabled; with FINISH or DISABLEDFINISH, Finish stands where Next was.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

// PressButton.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// The sheet's buttons and tabs.
constexpr UINT IDHELP = 9;
constexpr UINT ID_WIZBACK = 0x3023;
constexpr UINT ID_WIZNEXT = 0x3024;
constexpr UINT ID_WIZFINISH = 0x3025;
constexpr UINT kSheetTabControl = 0x3020;

class CPropertyPage : public CDialog
{
public:
    explicit CPropertyPage(UINT templateId);
    ~CPropertyPage() override;

    // The sheet the page is shown in, null when it is not in one.
    CPropertySheet* GetSheet() const;
    // The tab's text: the template's caption.
    std::string Title() const;

    // The page is about to be shown: TRUE (the default) shows it.
    virtual BOOL OnSetActive();
    // The page is about to be left: FALSE keeps it (a value it cannot take, say).
    virtual BOOL OnKillActive();
    // The sheet ended with OK, respectively Cancel. Nothing by default.
    void OnOK() override;
    void OnCancel() override;
    // Wizard buttons: 0 the next (previous) page, -1 stays, another value the template id of the
    // page to go to. By default 0.
    virtual LRESULT OnWizardNext();
    virtual LRESULT OnWizardBack();
    // TRUE (the default) lets the wizard end.
    virtual BOOL OnWizardFinish();

private:
    friend class CPropertySheet;
    // Makes the page's window as a child of the sheet at the rectangle.
    BOOL CreatePage(CPropertySheet* sheet, const RECT& rect);
};

class CPropertySheet : public CDialog
{
public:
    struct SHeader
    {
        DWORD dwFlags = 0;
    };

    CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    // Before DoModal.
    void AddPage(CPropertyPage* page);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    bool IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }

    // IDOK, IDCANCEL or ID_WIZFINISH; -1 without pages or a page template, or without a display.
    int DoModal() override;

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    // While the sheet runs.
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    // Shows the page (the one shown first before DoModal): FALSE when the active page refused to
    // be left or the index is out of range.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetWizardButtons(DWORD flags);
    // As a click on the button, when it is shown and enabled.
    void PressButton(int button);
    CTabCtrl* GetTabControl() const { return m_tabs.get(); }

    SHeader m_psh;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;
    // The Help button: nothing by default.
    virtual void OnHelp() {}

private:
    SDialogTemplate MakeTemplate(SIZE* pageSize) const;
    RECT PageRect() const;
    void GoTo(LRESULT answer, int step);
    void EndSheet(int result);

    std::string m_caption;
    std::vector<CPropertyPage*> m_pages;
    std::vector<bool> m_made;
    std::unique_ptr<CTabCtrl> m_tabs;
    int m_active = -1;
    UINT m_first = 0;
    SIZE m_pageUnits{}; // the largest page, in dialog units
};
