#pragma once

// The device reports as messages to the main window, which hands them to the acquire manager:
// a file that arrived as UM_ACQUIRE_ITEM (a heap copy of its record, which the window deletes),
// sent, so that the transfer waits until the window took the file; the end as UM_ACQUIRE_DONE
// (count, kind) and a camera plugged in as UM_IMPORT_FROM_PATH (a malloc'd copy of its port, a
// camera's code), both posted. Any thread; the window may be set again while a transfer runs.

#include "Main/import/devices/DeviceEvents.h"
#include "Main/import/devices/SourceKind.h"
#include "Platform/base/WinTypes.h"

#include <atomic>

struct HWND__;

// UM_IMPORT_FROM_PATH names its source by a code of its own (kImportFromCamera,
// kImportFromRemovableDrive): the source kind of a code, None for any other code, and back.
Acquisition::eSourceKind SourceKindOfImportCode(LPARAM code);
LPARAM ImportCodeOf(Acquisition::eSourceKind kind);

class CWindowDeviceEvents final : public ITransferEvents, public IDeviceArrivals
{
public:
    explicit CWindowDeviceEvents(HWND__* window = nullptr) : m_window(window) {}

    void SetWindow(HWND__* window) { m_window.store(window); }

    // False once the window is gone. Without a window every file is taken and told to nobody.
    bool FileArrived(const AcquiredFileRecord& file, Acquisition::eSourceKind kind) override;
    void TransferEnded(int count, Acquisition::eSourceKind kind) override;
    void CameraArrived(const std::string& port) override;

private:
    std::atomic<HWND__*> m_window;
};
