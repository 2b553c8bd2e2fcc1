/*
 * Watches udev for added USB devices on its own thread and reports cameras by their port. Start
 * sets up the monitor, an eventfd for stopping and the thread; Run waits on both descriptors,
 * copies each event's properties and lets CameraPortOfEvent decide. Stop wakes the thread, joins
 * it and only then frees what it used.
 */
#include "Platform/devices/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string CameraPortOfEvent(const std::map<std::string, std::string>& properties)
{
    auto value = [&](const char* key) {
        const auto at = properties.find(key);
        return at == properties.end() ? std::string() : at->second;
    };
    if (value("ACTION") != "add" || value("ID_GPHOTO2").empty())
        return {};
    const std::string bus = value("BUSNUM"), device = value("DEVNUM");
    char* end = nullptr;
    const long busNumber = std::strtol(bus.c_str(), &end, 10);
    // strtol accepts an empty text without complaint, so that is tested apart; `*end` refuses
    // trailing characters.
    if (bus.empty() || *end || busNumber < 0 || busNumber > 999)
        return {};
    const long deviceNumber = std::strtol(device.c_str(), &end, 10);
    if (device.empty() || *end || deviceNumber < 0 || deviceNumber > 999)
        return {};
    char port[32];
    // Base 10 reads "010" as ten, not as octal. BUSNUM "001" and DEVNUM "004" give "usb:001,004".
    std::snprintf(port, sizeof port, "usb:%03ld,%03ld", busNumber, deviceNumber);
    return port;
}

bool CUdevMonitor::Start(std::function<void(const std::string& port)> onCamera)
{
    // While the thread runs, a second Start changes nothing and keeps the first callback.
    if (m_thread.joinable())
        return true;
    udev* context = udev_new();
    // The "udev" source delivers events after the rules have run, so ID_GPHOTO2 is already set;
    // "kernel" events would come without it.
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
        return false;
    }
    m_stopFd = eventfd(0, EFD_CLOEXEC);
    if (m_stopFd < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return false;
    }
    // Run reads these members, so they must be set before the thread starts.
    m_udev = context;
    m_monitor = monitor;
    m_onCamera = std::move(onCamera);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CUdevMonitor::Run()
{
    udev_monitor* monitor = static_cast<udev_monitor*>(m_monitor);
    pollfd watched[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        // An interrupted wait is simply started again.
        if (::poll(watched, 2, -1) < 0)
            continue;
        // Looked at before the monitor, so a waiting event is not reported once a stop is asked
        // for.
        if (watched[1].revents)
            return;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        std::map<std::string, std::string> properties;
        if (const char* action = udev_device_get_action(device))
            properties["ACTION"] = action;
        for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry;
             entry = udev_list_entry_get_next(entry))
            properties[udev_list_entry_get_name(entry)] = udev_list_entry_get_value(entry) ? udev_list_entry_get_value(entry) : "";
        // The names and values belong to the device, so they are copied before it is released.
        udev_device_unref(device);
        const std::string port = CameraPortOfEvent(properties);
        if (!port.empty() && m_onCamera)
            m_onCamera(port);
    }
}

// Must not be called from the callback, as the thread would then join itself. Calling it twice
// does no harm, and Start may follow.
void CUdevMonitor::Stop()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        // The write makes the eventfd readable, which ends the poll that has no timeout.
        if (::write(m_stopFd, &one, sizeof one) < 0) {
        }
        m_thread.join();
    }
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_stopFd = -1;
    if (m_monitor)
        udev_monitor_unref(static_cast<udev_monitor*>(m_monitor));
    if (m_udev)
        udev_unref(static_cast<udev*>(m_udev));
    m_monitor = m_udev = nullptr;
}
