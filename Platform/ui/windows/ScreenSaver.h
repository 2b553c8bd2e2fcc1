#pragma once

// Keeps the screen on while something plays: the desktop's screen saver service
// (org.freedesktop.ScreenSaver on the session bus) is asked to inhibit itself and later to stop.
// Without a session bus or the service nothing happens. UI thread.

#include <cstdint>
#include <string>

class CScreenSaverInhibit
{
public:
    // busAddress: a bus to use instead of the session bus (for tests); empty for the session bus.
    explicit CScreenSaverInhibit(std::string busAddress = "");
    // Ends an inhibition still held.
    ~CScreenSaverInhibit();
    CScreenSaverInhibit(const CScreenSaverInhibit&) = delete;
    CScreenSaverInhibit& operator=(const CScreenSaverInhibit&) = delete;

    // Sends Inhibit(application, reason); true when the service answered with a cookie. A second
    // call while held does nothing.
    bool Inhibit(const char* application, const char* reason);
    // Sends UnInhibit with the cookie; nothing when none is held.
    void UnInhibit();
    bool IsHeld() const { return m_held; }

private:
    std::string m_address;
    std::string m_connection;
    bool m_held = false;
    bool m_sent = false;
    std::uint32_t m_cookie = 0;
};
