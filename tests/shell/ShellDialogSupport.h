#pragma once

// What the tests of the shell's dialogs share: a private home with the global options and the
// application options of a run, the English language module as the dialogs' resource handle, and
// a modal run driven from inside its own loop.

#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/shell/options/Options.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/dialogs/DialogControls.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// A run of the program as far as the dialogs need it: theApp's options and application options
// in a private home, and the English module.
class CShellRun
{
public:
    CShellRun()
    {
        appOptions = std::make_unique<CAppOptions>();
        options = std::make_unique<COptions>();
        options->ReadDatabaseSection();
        theApp.appOptions = appOptions.get();
        theApp.options = options.get();
    }
    ~CShellRun()
    {
        theApp.appOptions = nullptr;
        theApp.options = nullptr;
    }
    CShellRun(const CShellRun&) = delete;
    CShellRun& operator=(const CShellRun&) = delete;

    CPrivateHome home;
    CEnglishDialogScope english;
    std::unique_ptr<CAppOptions> appOptions;
    std::unique_ptr<COptions> options;
};

// Runs `act` once the modal loop of `run` has started (and the window has the focus), then
// answers what `run` answered.
template <class Run> int RunDriven(Run run, std::function<void()> act)
{
    QTimer::singleShot(0, [act] {
        (void)QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000);
        act();
    });
    return run();
}

inline void Click(CWnd* parent, UINT id)
{
    auto* control = dynamic_cast<CDialogControl*>(parent ? parent->GetDlgItem(id) : nullptr);
    ASSERT_NE(control, nullptr) << "control " << id;
    control->Click();
}

// Replaces an edit's text as typing would (the parent hears EN_CHANGE).
inline void Type(CWnd* parent, UINT id, const char* text)
{
    auto* edit = dynamic_cast<CEdit*>(parent ? parent->GetDlgItem(id) : nullptr);
    ASSERT_NE(edit, nullptr) << "edit " << id;
    auto* field = qobject_cast<QLineEdit*>(edit->Field());
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromUtf8(text));
}

inline bool Checked(CWnd* parent, UINT id)
{
    CWnd* control = parent ? parent->GetDlgItem(id) : nullptr;
    return control && control->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
}
