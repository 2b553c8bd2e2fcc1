#include "Main/import/acquire/AcquireManager.h"

#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/import/acquire/CameraImportProgress.h"
#include "Main/import/acquire/GetPhotosDlg.h"
#include "Main/import/acquire/ScanSettingsDlg.h"
#include "Main/import/acquire/WindowDeviceEvents.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/TwainBackend.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/pipeline/ImportHost.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstring>
#include <exception>

using Acquisition::eSourceKind;

namespace {

constexpr unsigned kNoDeviceText = 11070;
constexpr unsigned kStopQuestionText = 14139;
constexpr unsigned kFailuresText = 17600;
constexpr std::size_t kListedFailures = 10;

} // namespace

CAcquireManager::CAcquireManager() : m_events(std::make_shared<CWindowDeviceEvents>()) {}

CAcquireManager::~CAcquireManager()
{
    m_progress.reset();
    m_dialog.reset();
}

void CAcquireManager::Attach(CDeviceManager* devices, IImportHost* host, HWND__* frame)
{
    m_devices = devices;
    m_host = host;
    m_frame = frame;
    m_events->SetWindow(frame);
}

void CAcquireManager::SetSource(eSourceKind kind, const char* text)
{
    m_sourceKind = kind;
    m_sourcePath = text ? text : "";
}

int CAcquireManager::SelectSourceDevice(std::string* name)
{
    name->clear();
    return m_devices && m_devices->FindDeviceName(name, m_sourceKind, m_sourcePath) == S_OK ? 1 : 0;
}

int CAcquireManager::RunGetPhotos(int interactive, eSourceKind sourceKind, const char* source)
{
    if (!m_devices || !m_host)
        return 0;
    if (m_acquiring) {
        // The running import reads the dialog's settings: the new device waits until it ended.
        if (!interactive) {
            m_waitingKind = sourceKind;
            m_waitingSource = source ? source : "";
        }
        return 0;
    }
    {
        CWaitCursor wait;
        if (!m_devices->Available())
            m_devices->Initialize();
        std::vector<DeviceRecord> list;
        if (m_devices->EnumerateDevices(&list) != S_OK || list.empty()) {
            m_list.clear();
            m_host->ShowMessage(m_host->UiText(kNoDeviceText).c_str(), MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        m_list = std::move(list);
    }
    if (interactive) {
        m_dialog.reset();
        m_dialog = std::make_unique<CGetPhotosDlg>(this, 1, CWnd::FromHandle(m_frame));
    } else {
        SetSource(sourceKind, source);
        if (m_dialog) {
            if (m_dialog->GetSafeHwnd() && m_dialog->IsWindowVisible()) {
                m_dialog->SelectSource();
                return 1;
            }
            m_dialog.reset();
            return 0;
        }
        m_dialog = std::make_unique<CGetPhotosDlg>(this, 0, CWnd::FromHandle(m_frame));
    }
    return RunDialog();
}

int CAcquireManager::RunDialog()
{
    const int result = m_runDialog ? m_runDialog(*m_dialog) : m_dialog->DoModal();
    // From OK on, the import reads the dialog's settings: a device arriving now waits.
    m_acquiring = result == IDOK;
    m_started = false;
    if (result != IDOK) {
        m_list.clear();
        m_dialog.reset();
    }
    return 1;
}

int CAcquireManager::OpenDevice(int index)
{
    if (!m_devices || index < 0 || index >= static_cast<int>(m_list.size()))
        return 0;
    try {
        return m_devices->OpenDevice(m_list[static_cast<std::size_t>(index)]) == S_OK ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int CAcquireManager::MoveFromDevice(eSourceKind kind)
{
    if (!m_devices || m_devices->previewPath.empty() || !m_dialog)
        return 0;
    const std::string target = UniqueTargetName(m_dialog->TargetFolder(), FileNameOf(m_devices->previewPath));
    std::string error;
    if (!CreateFolderPath(m_dialog->TargetFolder(), &error) ||
        !MoveFileVerified(m_devices->previewPath, target, &error)) {
        // The preview stays where it is; nothing leaves the device for it.
        m_devices->ReportFailure(error);
        return 0;
    }
    m_devices->previewPath.clear();
    AcquiredFileRecord record{target, 0, m_devices->itemCount.load()};
    const int goOn = OnItemAcquired(&record, kind);
    // The preview's source may leave the device only now that its copy reached the library.
    m_devices->previewHandedOn = m_lastAdded != -1;
    m_devices->previewCopy = target;
    return goOn ? 1 : 0;
}

int CAcquireManager::StartCopy()
{
    if (!m_dialog || !m_devices || !m_acquiring || m_started)
        return 0;
    CWaitCursor wait;
    m_started = true;
    m_added = 0;
    m_firstAdded = -1;
    // The import marks what it brings; the user's selection waits aside until its end.
    if (g_mediaLibrary) {
        g_mediaLibrary->SetSelectionAside();
        m_mediaBefore = g_mediaLibrary->GetMediaTable()->GetRecordCount();
    }
    m_devices->TakeFailures();
    HRESULT result = E_FAIL;
    try {
        if (m_dialog->OfferAll()) {
            const DeviceRecord* record = nullptr;
            for (const DeviceRecord& device : m_list)
                if (m_dialog->Camera() == device.name)
                    record = &device;
            if (record) {
                m_kind = record->kind;
                if (m_devices->CapabilitiesOf(record->kind).asksScanSettings) {
                    // The scanner scans what its settings say; Cancel scans nothing.
                    CScanSettingsDlg settings(m_devices->Twain().Modes(*record), CWnd::FromHandle(m_frame));
                    if ((m_runScanDialog ? m_runScanDialog(settings) : settings.DoModal()) == IDOK) {
                        m_devices->Twain().scanSettings = settings.Settings();
                        result = m_devices->StartTransfer(m_events, *record, m_dialog->TargetFolder(), 0, 1, 0);
                    }
                } else if (m_devices->CanAccessDrive(record->kind, record->deviceId)) {
                    const DeviceRecord copy = *record;
                    m_devices->ResumeTransfer();
                    if (MoveFromDevice(copy.kind))
                        result = m_devices->StartTransfer(m_events, copy, m_dialog->TargetFolder(),
                                                          m_dialog->DeleteItems(), 1, 0);
                }
            }
        } else {
            m_kind = m_sourceKind == eSourceKind::Camera ? eSourceKind::Camera : eSourceKind::FlashDisk;
            int includeFirst = 1;
            if (m_devices->CanAccessDrive(m_kind, m_sourcePath))
                includeFirst = MoveFromDevice(m_kind) ? 0 : 1;
            result = m_devices->StartTransferFromPath(m_events, m_sourceKind, m_sourcePath, m_dialog->TargetFolder(),
                                                      m_dialog->DeleteItems(), 1, includeFirst);
        }
    } catch (const std::exception&) {
        result = E_FAIL;
    }
    if (result == S_OK)
        return 1;
    // Nothing more arrives: what the preview brought is closed as at the end of a transfer.
    if (m_sessionOpen || m_progress)
        EndImport();
    else if (g_mediaLibrary)
        g_mediaLibrary->TakeSelectionBack();
    ShowFailures();
    m_acquiring = false;
    m_list.clear();
    m_dialog.reset();
    return 0;
}

int CAcquireManager::OnItemAcquired(const AcquiredFileRecord* record, eSourceKind kind)
{
    if (!record)
        return 0;
    // Transfers run through the device manager, which is there while files arrive.
    const bool showsArrivals = !m_devices || m_devices->CapabilitiesOf(kind).showsArrivals;
    if (!m_sessionOpen) {
        // Whichever file comes first opens the import.
        m_sessionOpen = true;
        m_stopped = false;
        if (showsArrivals && m_host && m_dialog && m_dialog->Enjoy())
            m_showing = m_host->BeginImportShow(
                [this](int state) {
                    if (!m_devices)
                        return;
                    if (state == eTransferPause)
                        m_devices->PauseTransfer();
                    else
                        m_devices->ResumeTransfer();
                },
                [this] {
                    // The show ended before the import: nothing more is fetched.
                    m_stopped = true;
                    if (m_devices)
                        m_devices->StopTransfer();
                });
        if (showsArrivals && !m_showing && m_host && m_host->ShowsProgressPopup()) {
            try {
                m_progress = std::make_unique<CCameraImportProgress>(m_frame);
            } catch (const std::exception&) {
                m_progress.reset();
            }
        }
        CMediaDetectManager* monitor = m_host ? m_host->FolderMonitor() : nullptr;
        m_watcherStopped = monitor && monitor->IsWatching() && monitor->StopWatching();
        if (g_mediaLibrary && m_dialog)
            g_mediaLibrary->BeginImportSession(m_dialog->UniqueLabel().c_str(), m_dialog->Role3Text().c_str(),
                                               m_dialog->Role6Text().c_str(), 1);
    }
    m_lastAdded = g_mediaLibrary ? g_mediaLibrary->AddMedia(record->path.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr) : -1;
    if (m_lastAdded >= 0) {
        ++m_added;
        if (m_firstAdded < 0)
            m_firstAdded = m_lastAdded;
    }
    if (m_showing) {
        if (m_lastAdded >= 0)
            m_host->AddToImportShow(record->path.c_str(), m_lastAdded);
        return m_stopped ? 0 : 1;
    }
    if (!showsArrivals || !m_progress)
        return 1;
    if (m_progressObserver)
        m_progressObserver(*m_progress, record->seq + 1, record->total);
    if (m_progress->SetPos(static_cast<std::uint32_t>(record->seq + 1), static_cast<std::uint32_t>(record->total)))
        return 1;
    m_devices->PauseTransfer();
    const int answer = m_host->ShowMessage(m_host->UiText(kStopQuestionText).c_str(), MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
        m_stopped = true;
        m_devices->StopTransfer();
        return 0;
    }
    m_devices->ResumeTransfer();
    m_progress->ClearCancel();
    return 1;
}

void CAcquireManager::EndImport()
{
    m_progress.reset();
    if (m_showing && m_host)
        m_host->EndImportShow();
    m_showing = false;
    if (m_sessionOpen && g_mediaLibrary)
        g_mediaLibrary->EndImportSession();
    if (m_sessionOpen && m_host) {
        if (m_host->SaveMediaLibrary() < 0)
            m_host->ReportMediaLibraryNotSaved();
        m_host->RestoreInfoPanel();
        const bool grew = g_mediaLibrary && g_mediaLibrary->GetMediaTable()->GetRecordCount() > m_mediaBefore;
        m_host->ShowImportedMedia(grew ? m_firstAdded : -1);
    }
    // A transfer that brought no file gives the user's selection back as well.
    if (g_mediaLibrary)
        g_mediaLibrary->TakeSelectionBack();
    m_sessionOpen = false;
    CMediaDetectManager* monitor = m_host ? m_host->FolderMonitor() : nullptr;
    if (m_watcherStopped && monitor && !monitor->IsWatching())
        monitor->StartWatching();
    m_watcherStopped = false;
}

void CAcquireManager::ShowFailures()
{
    if (!m_devices || !m_host)
        return;
    const std::vector<std::string> failures = m_devices->TakeFailures();
    if (failures.empty())
        return;
    std::string text = m_host->UiText(kFailuresText);
    for (std::size_t i = 0; i < failures.size() && i < kListedFailures; ++i)
        text += "\n" + failures[i];
    if (failures.size() > kListedFailures)
        text += "\n...";
    m_host->ShowMessage(text.c_str(), MB_OK | MB_ICONWARNING);
}

int CAcquireManager::OnAcquireFinished(eSourceKind)
{
    if (m_devices)
        m_devices->EndTransferThread();
    EndImport();
    ShowFailures();
    m_acquiring = false;
    m_list.clear();
    m_dialog.reset();
    if (m_waitingKind != eSourceKind::None && m_frame) {
        // The device that arrived meanwhile is offered now.
        char* copy = strdup(m_waitingSource.c_str());
        if (copy &&
            !::PostMessage(m_frame, UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(copy), ImportCodeOf(m_waitingKind)))
            std::free(copy);
        m_waitingKind = eSourceKind::None;
    }
    return 1;
}
