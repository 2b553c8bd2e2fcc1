#include "Platform/ui/controls/TabCtrl.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "Platform/ui/dialogs/PropertySheet.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kModule[] = R"([Dialog 700]
caption = First
size = 120, 60
font = 8, MS Shell Dlg
style = child
checkbox = 701, 7, 7, 100, 10, "&Check", group tabstop
[Dialog 710]
caption = Second
size = 150, 80
font = 8, MS Shell Dlg
style = caption sysmenu
edit = 711, 7, 7, 100, 12, border tabstop
[Dialog 720]
caption = Third
size = 100, 40
font = 8, MS Shell Dlg
style = child
text = 65535, 7, 7, 80, 10, "Last"
checkbox = 721, 7, 20, 80, 10, "&Movie", group tabstop
)";

struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

// A page that records what the sheet asks of it and answers as the test says.
class CTracePage : public CPropertyPage
{
public:
    CTracePage(UINT id, std::string* trace) : CPropertyPage(id), m_trace(trace) {}
    BOOL leave = TRUE;
    LRESULT next = 0;
    LRESULT back = 0;

protected:
    BOOL OnInitDialog() override
    {
        *m_trace += "init" + std::to_string(TemplateId()) + " ";
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        *m_trace += "show" + std::to_string(TemplateId()) + " ";
        return TRUE;
    }
    BOOL OnKillActive() override
    {
        *m_trace += "leave" + std::to_string(TemplateId()) + " ";
        return leave;
    }
    void OnOK() override { *m_trace += "ok" + std::to_string(TemplateId()) + " "; }
    void OnCancel() override { *m_trace += "cancel" + std::to_string(TemplateId()) + " "; }
    LRESULT OnWizardNext() override { return next; }
    LRESULT OnWizardBack() override { return back; }

private:
    std::string* m_trace;
};

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        module.reset(LoadLanguageModuleFromText(kModule, "test", &error));
        ASSERT_NE(module, nullptr) << error;
        previous = AfxSetResourceHandle(module.get());
    }
    void TearDown() override { AfxSetResourceHandle(previous); }

    int Run(CPropertySheet& sheet, std::function<void()> act)
    {
        QTimer::singleShot(0, [act] {
            (void)QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000);
            act();
        });
        return sheet.DoModal();
    }

    void Key(CPropertySheet& sheet, Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : sheet.Widget();
        QTest::keyClick(target, key);
    }

    std::unique_ptr<LanguageModule, ModuleDeleter> module;
    HLANGMODULE previous = nullptr;
    std::string trace;
};

} // namespace

// Tabs: pages are made when first shown and sized to the largest; a page that refuses to be left
// keeps its tab; OK asks the active page to let go, then tells every page made; a page's own
// template style does not matter (a caption template is shown as an area of the sheet).
TEST_F(PropertySheetTest, TabsAndOk)
{
    CTracePage first(700, &trace), second(710, &trace), third(720, &trace);
    CPropertySheet sheet("Sheet", nullptr, 1);
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    const int result = Run(sheet, [&] {
        EXPECT_EQ(trace, "init710 show710 ") << "only the page shown first is made";
        CTabCtrl* tabs = sheet.GetTabControl();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->GetCurSel(), 1);
        EXPECT_EQ(second.GetParent(), &sheet);
        RECT page, area;
        second.GetWindowRect(&page);
        tabs->GetWindowRect(&area);
        EXPECT_GT(page.top, area.top) << "below the tabs";
        EXPECT_LT(page.bottom, area.bottom);
        second.leave = FALSE;
        EXPECT_FALSE(sheet.SetActivePage(0));
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        second.leave = TRUE;
        EXPECT_TRUE(sheet.SetActivePage(0));
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_EQ(trace.find("init710", 1), std::string::npos) << "made once: " << trace;
        trace.clear();
        Key(sheet, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(trace, "leave710 ok700 ok710 ");
}

// A wizard: Next follows the pages or the page's answer (-1 stays, a template id jumps), Finish
// stands where Next was and Enter presses it wherever the focus is, Escape is Cancel and tells every page made.
TEST_F(PropertySheetTest, Wizard)
{
    CTracePage first(700, &trace), second(710, &trace), third(720, &trace);
    CPropertySheet sheet("Wizard", nullptr);
    sheet.SetWizardMode();
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    sheet.AddPage(&third);
    EXPECT_EQ(Run(sheet, [&] {
                  EXPECT_EQ(sheet.GetTabControl(), nullptr);
                  EXPECT_FALSE(sheet.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
                  first.next = -1;
                  sheet.PressButton(PSBTN_NEXT);
                  EXPECT_EQ(sheet.GetActiveIndex(), 0);
                  first.next = 720;
                  Key(sheet, Qt::Key_Return);
                  EXPECT_EQ(sheet.GetActiveIndex(), 2) << "Enter is Next";
                  third.back = 0;
                  sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
                  sheet.PressButton(PSBTN_BACK);
                  EXPECT_EQ(sheet.GetActiveIndex(), 1);
                  sheet.PressButton(PSBTN_NEXT);
                  sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
                  EXPECT_FALSE(sheet.GetDlgItem(ID_WIZNEXT)->IsWindowVisible());
                  EXPECT_TRUE(sheet.GetDlgItem(ID_WIZFINISH)->IsWindowVisible());
                  // Enter on a box of the last page reaches Finish too.
                  third.GetDlgItem(721)->SetFocus();
                  Key(sheet, Qt::Key_Return);
              }),
              static_cast<int>(ID_WIZFINISH));

    trace.clear();
    CPropertySheet again("Wizard", nullptr);
    again.SetWizardMode();
    again.AddPage(&first);
    again.AddPage(&second);
    EXPECT_EQ(Run(again, [&] {
                  first.next = 0;
                  again.PressButton(PSBTN_NEXT);
                  Key(again, Qt::Key_Escape);
              }),
              IDCANCEL);
    EXPECT_NE(trace.find("cancel700 cancel710 "), std::string::npos) << trace;
}

// The folder browser's hook stands for the dialog in runs without a person.
TEST(FolderChooser, HookAnswers)
{
    const BrowseFolderHook before = SetBrowseFolderHook([](const BrowseFolderRequest& request, std::string& folder) {
        folder = std::string(request.title) + "|" + request.initialFolder;
        return (request.flags & BIF_NONEWFOLDERBUTTON) != 0;
    });
    BrowseFolderRequest request;
    request.title = "Pick";
    request.initialFolder = "/start";
    request.flags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
    std::string folder;
    EXPECT_TRUE(BrowseForFolder(request, folder));
    EXPECT_EQ(folder, "Pick|/start");
    SetBrowseFolderHook(before);
}
