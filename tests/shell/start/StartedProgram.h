#pragma once

// The program started in this process, in a private home: the application object's start-up with
// the program folder of the build (the language module, the default skin, the seed settings), the
// main frame shown on Qt's offscreen screen, and the exit at the end of the test. Message boxes,
// beeps and files opened for the user are recorded instead of shown.

#include "Main/core/io/SettingsDamage.h"
#include "Main/core/io/Trace.h"
#include "Main/sequence/storyboard/StoryboardPane.h"
#include "Main/shell/upkeep/FindMissingFilesDlg.h"
#include "Main/shell/upkeep/LibraryStartup.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/welcome/WelcomeSheet.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SShownMessage
{
    std::string text;
    UINT type;
};

// What the program showed and opened; the answers a test gives to its questions.
struct SProgramWitness
{
    std::vector<SShownMessage> messages;
    std::function<int(const std::string& text, UINT type)> answer;
    int beeps = 0;
    std::vector<std::string> opened;
    // The welcome pages of a first launch: how often they came, and what is done with them (they
    // are cancelled when nothing is said).
    int welcomePages = 0;
    // The missing-file searches offered; each is cancelled.
    int missingSearches = 0;
    std::function<void(CWelcomeSheet& sheet)> welcome;
};

inline SProgramWitness& Witness()
{
    static SProgramWitness witness;
    return witness;
}

class CStartedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Witness() = SProgramWitness{};
        // The notes of damaged settings are the process's: an earlier test's are not this start's.
        TakeDamagedSettings();
        SetMessageBoxHook([](void*, const char* text, const char*, UINT type) {
            Witness().messages.push_back({text ? text : "", type});
            return Witness().answer ? Witness().answer(text ? text : "", type) : IDOK;
        });
        SetMessageBeepHook([](unsigned) { ++Witness().beeps; });
        SetShellOpenHook([](const char* path) {
            Witness().opened.push_back(path);
            return 1;
        });
        SetTraceFile(m_home.Path("trace.txt").c_str());
        theApp.dataFolder.clear();
        // A first launch shows the welcome pages modally; they are answered as the test says.
        m_welcomeAnswer = std::make_unique<QTimer>();
        QObject::connect(m_welcomeAnswer.get(), &QTimer::timeout, [] {
            if (auto* search = dynamic_cast<CFindMissingFilesDlg*>(GetActiveModalWindow())) {
                static HWND cancelled = nullptr;
                if (search->GetSafeHwnd() != cancelled) {
                    cancelled = search->GetSafeHwnd();
                    ++Witness().missingSearches;
                    search->EndDialog(IDCANCEL);
                }
                return;
            }
            auto* sheet = dynamic_cast<CWelcomeSheet*>(GetActiveModalWindow());
            // Window handles are never used twice.
            static HWND answered = nullptr;
            if (!sheet || sheet->GetSafeHwnd() == answered)
                return;
            answered = sheet->GetSafeHwnd();
            ++Witness().welcomePages;
            if (Witness().welcome)
                Witness().welcome(*sheet);
            else
                sheet->EndDialog(IDCANCEL);
        });
        m_welcomeAnswer->start(5);
    }

    void TearDown() override
    {
        Close();
        theApp.ExitInstance();
        theApp.commandLine.clear();
        SetLibraryLoadHook(nullptr);
        CMainFrame::storyboardFactory = [] { return std::make_unique<CStoryboardPane>(); };
        SetMessageBeepHook(nullptr);
        SetShellOpenHook(nullptr);
        SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
        m_welcomeAnswer.reset();
    }

    // The first start-up phase with that command line; the frame is then shown.
    int Start(const std::string& commandLine = "")
    {
        theApp.commandLine = commandLine;
        return theApp.InitInstance();
    }

    // Closes the main window as the user does and lets the posted messages run. The frame's end
    // asks the message loop to end; a loop runs here to take that request, as the program's own
    // loop does, so that later modal loops of the test run.
    void Close()
    {
        if (CMainFrame* frame = GetMainFrame())
            frame->SendMessage(WM_CLOSE);
        Pump();
        QTimer::singleShot(0, [] { PostQuitMessage(0); });
        RunMessageLoop();
    }

    // Restarts in the same home, as a second run of the program does.
    int Restart(const std::string& commandLine = "")
    {
        Close();
        theApp.ExitInstance();
        return Start(commandLine);
    }

    static void Pump(int ms = 30) { PumpMessagesUntil([] { return false; }, ms); }

    // A child's rectangle in its parent's client area.
    static RECT Place(CWnd* window)
    {
        RECT r{};
        GetChildRect(window, &r);
        return r;
    }

    static RECT Client(CWnd* window)
    {
        RECT r{};
        window->GetClientRect(&r);
        return r;
    }

    static std::string Read(const std::string& path) { return CTempFolder::Get(path); }

    std::string DataPath(const char* name) const { return m_home.Path("data/Dravisk/") + name; }

    CPrivateHome m_home;
    std::unique_ptr<QTimer> m_welcomeAnswer;
};

// The storyboard as a test sets it up: its answers, and what the frame asked of it.
class CFakeStoryboard : public CStoryboardPane
{
public:
    int duration = 0;
    int edits = 0;
    int modified = 0;
    int clips = 0;
    int videoClips = 0;
    int chooses = 1;
    int saves = 1;
    std::vector<std::string> saved;
    int chooseCalls = 0;
    int adopted = 0;

    int GetDuration() const override { return duration; }
    int HasEdits() const override { return edits; }
    int IsModified() const override { return modified; }
    int GetClipCount() const override { return clips; }
    int HasVideoClips() const override { return videoClips; }
    int ChooseProjectFile(int, std::string& path) override
    {
        ++chooseCalls;
        path = chooses ? "/tmp/project.hws" : "";
        return chooses;
    }
    int SaveProject(const char* path) override
    {
        saved.push_back(path);
        return saves;
    }
    void AdoptStoryboardView() override
    {
        ++adopted;
        CStoryboardPane::AdoptStoryboardView();
    }
};
