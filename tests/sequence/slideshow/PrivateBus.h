#pragma once

// A private D-Bus session bus of its own daemon, with dbus-monitor writing what goes over the
// screen saver's interface to a log: for the tests of the show keeping the screen on.

#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class CPrivateBus
{
public:
    // Empty when dbus-daemon and dbus-monitor are both there; else what is missing.
    static std::string Missing()
    {
        std::string missing;
        for (const char* tool : {"dbus-daemon", "dbus-monitor"})
            if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0)
                missing += std::string(missing.empty() ? "" : ", ") + tool;
        return missing;
    }

    CPrivateBus()
    {
        address = "unix:path=" + m_folder.Path("bus");
        const std::string config = m_folder.Put(
            "bus.conf", "<busconfig><type>session</type><listen>" + address +
                            "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                            "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        m_daemon = RunCommand("dbus-daemon --config-file=" + ShellQuote(config) + " --fork --print-pid");
        m_log = m_folder.Path("monitor.log");
        RunCommand("(dbus-monitor --address " + ShellQuote(address) + " \"interface='org.freedesktop.ScreenSaver'\" > " +
                   ShellQuote(m_log) + " 2>&1 & echo $! > " + ShellQuote(m_folder.Path("monitor.pid")) + ")");
        // The monitor is listening once it has printed its own name.
        WaitFor("NameAcquired");
    }
    ~CPrivateBus() { RunCommand("kill $(cat " + ShellQuote(m_folder.Path("monitor.pid")) + ") " + m_daemon); }
    CPrivateBus(const CPrivateBus&) = delete;
    CPrivateBus& operator=(const CPrivateBus&) = delete;

    bool Running() const { return !m_daemon.empty(); }
    // The log once it holds `text` (or after four seconds without).
    std::string WaitFor(const std::string& text) const
    {
        std::string seen;
        for (int i = 0; i < 400; ++i) {
            seen = CTempFolder::Get(m_log);
            if (seen.find(text) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen;
    }

    std::string address;

private:
    CTempFolder m_folder;
    std::string m_daemon;
    std::string m_log;
};
