#pragma once

// Cameras plugged in while the program runs: a libudev monitor of the USB subsystem on a thread of
// its own, which hands every added device that libgphoto2's udev rules mark as a camera
// (ID_GPHOTO2) to a callback as the camera's libgphoto2 port ("usb:001,004"). The callback runs on
// the monitor's thread; it only passes the port on. Stop (or destruction) ends the thread and
// joins it.

#include <functional>
#include <map>
#include <string>
#include <thread>

// The libgphoto2 port of a udev "add" event's properties, empty unless the device is a camera
// being added (ACTION=add, ID_GPHOTO2 set, BUSNUM and DEVNUM given).
std::string CameraPortOfEvent(const std::map<std::string, std::string>& properties);

class CUdevMonitor
{
public:
    CUdevMonitor() = default;
    ~CUdevMonitor() { Stop(); }
    CUdevMonitor(const CUdevMonitor&) = delete;
    CUdevMonitor& operator=(const CUdevMonitor&) = delete;

    // False when udev cannot be reached (no monitor then runs).
    bool Start(std::function<void(const std::string& port)> onCamera);
    void Stop();

private:
    void Run();

    std::function<void(const std::string&)> m_onCamera;
    std::thread m_thread;
    int m_stopFd = -1;
    void* m_udev = nullptr;
    void* m_monitor = nullptr;
};
