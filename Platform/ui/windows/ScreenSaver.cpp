/*
 * Asks the desktop's screen saver service over D-Bus to hold off, and withdraws the request later.
 * Inhibit blocks for the cookie that names the request, and UnInhibit sends it back without
 * waiting. `m_sent` records that a request went out and `m_held` that it was answered.
 */
#include "Platform/ui/windows/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>

namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kInterface[] = "org.freedesktop.ScreenSaver";
// A call to a bus that does not answer must not hold the UI thread for long.
constexpr int kCallTimeoutMs = 2000;

std::atomic<int> g_connections{0};

// connectToBus returns the existing connection when the name is already in use, so Inhibit and
// UnInhibit share one.
QDBusConnection Bus(const std::string& address, const std::string& name)
{
    if (address.empty())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QString::fromStdString(address), QString::fromStdString(name));
}

} // namespace

CScreenSaverInhibit::CScreenSaverInhibit(std::string busAddress) : m_address(std::move(busAddress))
{
    // The counter gives each object its own connection name, so closing one does not cut off
    // another.
    if (!m_address.empty())
        m_connection = "tavelor-screensaver-" + std::to_string(++g_connections);
}

CScreenSaverInhibit::~CScreenSaverInhibit()
{
    // Must come before the disconnect, since it still sends over that connection.
    UnInhibit();
    if (!m_connection.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connection));
}

bool CScreenSaverInhibit::Inhibit(const char* application, const char* reason)
{
    if (m_sent)
        return m_held;
    QDBusConnection bus = Bus(m_address, m_connection);
    if (!bus.isConnected())
        return false;
    // Set before the call, so that a request without an answer is still withdrawn. An unconnected
    // bus returned earlier with it unset, which lets the caller try again.
    m_sent = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QString::fromUtf8(application ? application : "") << QString::fromUtf8(reason ? reason : "");
    QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.isValid()) {
        m_cookie = reply.value();
        m_held = true;
    }
    return m_held;
}

void CScreenSaverInhibit::UnInhibit()
{
    if (!m_sent)
        return;
    m_sent = false;
    QDBusConnection bus = Bus(m_address, m_connection);
    // Sent even when Inhibit had no answer in time: a late service may still have taken it.
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
        call << static_cast<uint>(m_cookie);
        bus.call(call, QDBus::NoBlock);
    }
    m_held = false;
    m_cookie = 0;
}
