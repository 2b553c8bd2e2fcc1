#pragma once

// The camera import from beginning to end, on the UI thread: lists the devices, shows the
// get-photos dialog for the user to choose a device, a target folder, an event label and tags,
// starts the transfer through the device manager, adds each arriving file to the library inside
// one import session, shows the progress, lets the user stop, and closes everything when the
// transfer ends. A device that arrives while an import runs waits until it ended. Kept by the
// application object; the main window attaches itself before using it.

#include "Main/import/devices/DeviceRecord.h"
#include "Platform/base/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HWND__;
class CDeviceManager;
class CGetPhotosDlg;
class CProgressWindow;
class CScanSettingsDlg;
class CWindowDeviceEvents;
class IImportHost;

class CAcquireManager
{
public:
    CAcquireManager();
    ~CAcquireManager();
    CAcquireManager(const CAcquireManager&) = delete;
    CAcquireManager& operator=(const CAcquireManager&) = delete;

    // The devices, the window that receives the transfer's reports as messages and its host; null
    // to detach.
    void Attach(CDeviceManager* devices, IImportHost* host, HWND__* frame);
    CDeviceManager* Devices() const { return m_devices; }
    IImportHost* Host() const { return m_host; }
    HWND__* Frame() const { return m_frame; }

    // Menu command (interactive 1, no source) or a device that arrived (a camera by its id or
    // port, a flash disk by its mount point). 1 when the dialog was shown or switched to the device.
    int RunGetPhotos(int interactive, Acquisition::eSourceKind sourceKind, const char* source);
    void SetSource(Acquisition::eSourceKind kind, const char* text);
    // The dialog's device name becomes the source's device: 1 when found.
    int SelectSourceDevice(std::string* name);
    // The dialog's preview of the listed device: 1 when it is ready.
    int OpenDevice(int index);
    // UM_START_CAMERA_IMPORT: 1 when a transfer started.
    int StartCopy();
    // UM_ACQUIRE_ITEM: 1 to go on, 0 when the user stopped.
    int OnItemAcquired(const AcquiredFileRecord* record, Acquisition::eSourceKind kind);
    // UM_ACQUIRE_DONE.
    int OnAcquireFinished(Acquisition::eSourceKind kind);

    const std::vector<DeviceRecord>& DeviceList() const { return m_list; }
    CGetPhotosDlg* Dialog() const { return m_dialog.get(); }
    // From the dialog's OK until UM_ACQUIRE_DONE.
    bool IsAcquiring() const { return m_acquiring; }
    // Media added by the running or last import.
    int AddedCount() const { return m_added; }
    // The user's stop answered Yes, or an import show ended while the import ran.
    bool WasStopped() const { return m_stopped; }
    // Tests: every progress position reported (position, total), before the popup shows it.
    void SetProgressObserver(std::function<void(CProgressWindow&, int, int)> observer)
    {
        m_progressObserver = std::move(observer);
    }
    // Tests: the dialog is not run modally; the hook stands for the user (IDOK or IDCANCEL).
    void SetDialogRunner(std::function<int(CGetPhotosDlg&)> runner) { m_runDialog = std::move(runner); }
    void SetScanDialogRunner(std::function<int(CScanSettingsDlg&)> runner) { m_runScanDialog = std::move(runner); }

private:
    int RunDialog();
    int MoveFromDevice(Acquisition::eSourceKind kind);
    void EndImport();
    void ShowFailures();

    CDeviceManager* m_devices = nullptr;
    IImportHost* m_host = nullptr;
    HWND__* m_frame = nullptr;
    std::unique_ptr<CGetPhotosDlg> m_dialog;
    std::unique_ptr<CProgressWindow> m_progress;
    // Shared with a camera's transfer thread, which may outlive this manager at the program's end.
    std::shared_ptr<CWindowDeviceEvents> m_events;
    std::vector<DeviceRecord> m_list;
    std::function<int(CGetPhotosDlg&)> m_runDialog;
    std::function<int(CScanSettingsDlg&)> m_runScanDialog;
    std::function<void(CProgressWindow&, int, int)> m_progressObserver;
    std::string m_sourcePath;
    Acquisition::eSourceKind m_sourceKind = Acquisition::eSourceKind::None;
    Acquisition::eSourceKind m_kind = Acquisition::eSourceKind::None;
    bool m_acquiring = false;
    bool m_started = false;
    bool m_sessionOpen = false;
    bool m_watcherStopped = false;
    // The pictures go to the slideshow as they arrive, in place of the progress popup.
    bool m_showing = false;
    bool m_stopped = false;
    int m_added = 0;
    int m_firstAdded = -1;
    // The library's media count when the copy started: what it adds shows only when it grew.
    int m_mediaBefore = 0;
    int m_lastAdded = -1;
    // A device that arrived while an import ran: offered once it ended.
    Acquisition::eSourceKind m_waitingKind = Acquisition::eSourceKind::None;
    std::string m_waitingSource;
};
