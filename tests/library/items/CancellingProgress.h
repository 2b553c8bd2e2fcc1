#pragma once

// The progress window as the tests drive it: the test skin for its pictures, and a user who
// cancels at a chosen report. It is the library's progress report itself, as the shell adapts it.

#include "Main/library/ProgressReport.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "tests/support/TestResources.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdint>
#include <string>

// A progress window that the user cancels at the n-th report.
class CCancellingProgress : public CProgressWindow, public IProgressReport
{
public:
    explicit CCancellingProgress(int cancelAt) : CProgressWindow(nullptr), m_cancelAt(cancelAt) {}
    int SetPos(std::uint32_t position, std::uint32_t total) override
    {
        if (++reports == m_cancelAt)
            ::PostMessage(GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
        return CProgressWindow::SetPos(position, total);
    }
    void SetTextId(int id, int redraw) override { CProgressWindow::SetTextId(id, redraw); }
    int reports = 0;

private:
    int m_cancelAt;
};

// The skin pictures of the progress window come from the test skin.
class CTestSkin
{
public:
    CTestSkin() : m_folder(TestResources().uiFolder) { TestResources().uiFolder = TAVELOR_TEST_SKIN; }
    ~CTestSkin() { TestResources().uiFolder = m_folder; }

private:
    std::string m_folder;
};
