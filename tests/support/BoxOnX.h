#pragma once

// A modal box answered on a real X display as a hand answers it: xdotool's pointer does what opens
// the box (a drag, a press), then clicks the box's button or presses a key once the box is up. The
// program's events run meanwhile; the box runs its own loop inside them.

#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/support/ProgramProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// xdotool run with the arguments in the background; it is stopped when this goes away.
class CXdotool
{
public:
    explicit CXdotool(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), "xdotool");
        m_pid = SpawnProcess(argv, {}, {});
        EXPECT_GT(m_pid, 0) << "xdotool did not start";
    }
    ~CXdotool()
    {
        if (!Ended()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CXdotool(const CXdotool&) = delete;
    CXdotool& operator=(const CXdotool&) = delete;
    bool Ended()
    {
        int status = 0;
        if (!m_ended && (m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) == m_pid))
            m_ended = true;
        return m_ended;
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// The middle of the box's visible button with that text (without its mnemonic marks) on the screen.
inline bool BoxButtonOnScreen(QWidget* box, const QString& text, QPoint* at)
{
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == text) {
            *at = button->mapToGlobal(button->rect().center());
            return true;
        }
    return false;
}

struct SBoxAnswer
{
    bool opened = false;   // a modal box came
    bool answered = false; // and it went on the answer (not closed by the test after a wait)
    std::string text;      // a message box's text
};

// xdotool does `hand` (its arguments); once that is over and a modal box has shown for half a second,
// the box is answered with a click on its button `button`, or with the key `key` when `button` is
// empty. A box that is still up ten seconds after the answer is closed here. Returns once `done`
// says so (without it, once a box came and went), after `timeoutMs` at the most.
inline SBoxAnswer AnswerBoxOnX(const std::vector<std::string>& hand, const QString& button, const char* key,
                               const std::function<bool()>& done = {}, int timeoutMs = 120000)
{
    SBoxAnswer result;
    CXdotool pointer(hand);
    std::unique_ptr<CXdotool> answerer;
    bool forced = false;
    std::chrono::steady_clock::time_point seen{}, answered{};
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || !pointer.Ended())
            return;
        result.opened = true;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            result.text = message->text().toStdString();
        const auto now = std::chrono::steady_clock::now();
        if (seen == decltype(seen){}) {
            seen = now;
            return;
        }
        if (!answerer && now - seen > std::chrono::milliseconds(500)) {
            QPoint at;
            if (button.isEmpty())
                answerer = std::make_unique<CXdotool>(std::vector<std::string>{"key", key});
            else if (BoxButtonOnScreen(box, button, &at))
                answerer = std::make_unique<CXdotool>(std::vector<std::string>{
                    "mousemove", std::to_string(at.x()), std::to_string(at.y()), "sleep", "0.2", "click", "1"});
            else
                ADD_FAILURE() << "the box has no button " << button.toStdString();
            answered = now;
            return;
        }
        if (answerer && answerer->Ended() && now - answered > std::chrono::seconds(10)) {
            forced = true;
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else if (auto* own = dynamic_cast<CDialog*>(CWnd::InnermostModalLoop()))
                own->EndDialog(IDCANCEL);
        }
    });
    look.start(50);
    const bool finished = PumpMessagesUntil(
        [&] { return done ? done() : result.opened && !QApplication::activeModalWidget(); }, timeoutMs);
    look.stop();
    PumpMessagesUntil([&] { return pointer.Ended() && (!answerer || answerer->Ended()); }, timeoutMs);
    result.answered = finished && result.opened && !forced;
    return result;
}
