/*
 * Carries transfer reports from any thread to the window as messages and translates between source
 * kinds and import codes. The calls share only the atomic window handle. Data passed by pointer is
 * a heap copy that changes owner once the message is delivered.
 */
#include "Main/import/acquire/WindowDeviceEvents.h"

#include "Main/core/util/AppMessages.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using Acquisition::eSourceKind;

eSourceKind SourceKindOfImportCode(LPARAM code)
{
    switch (code) {
    case kImportFromCamera: return eSourceKind::Camera;
    case kImportFromRemovableDrive: return eSourceKind::FlashDisk;
    default: return eSourceKind::None;
    }
}

LPARAM ImportCodeOf(eSourceKind kind)
{
    switch (kind) {
    case eSourceKind::Camera: return kImportFromCamera;
    case eSourceKind::FlashDisk: return kImportFromRemovableDrive;
    default: return 0;
    }
}

bool CWindowDeviceEvents::FileArrived(const AcquiredFileRecord& file, eSourceKind kind)
{
    // Read once, so that the check, the send and the IsWindow test use the same window even if
    // SetWindow changes it meanwhile.
    HWND__* window = m_window.load();
    if (!window)
        return true;
    auto record = std::make_unique<AcquiredFileRecord>(file);
    // A window that is there took the record, whatever it answered.
    if (::SendMessage(window, UM_ACQUIRE_ITEM, reinterpret_cast<WPARAM>(record.get()), SourceBit(kind)) ||
        ::IsWindow(window)) {
        record.release();
        return true;
    }
    // The window was gone, so the record is still owned here and is freed on return.
    return false;
}

void CWindowDeviceEvents::TransferEnded(int count, eSourceKind kind)
{
    if (HWND__* window = m_window.load())
        ::PostMessage(window, UM_ACQUIRE_DONE, static_cast<WPARAM>(count), SourceBit(kind));
}

void CWindowDeviceEvents::CameraArrived(const std::string& port)
{
    HWND__* window = m_window.load();
    // A posted message is read after this call returns, so the port needs its own copy. If posting
    // fails nobody takes it, and it is freed here.
    char* copy = window ? strdup(port.c_str()) : nullptr;
    if (copy && !::PostMessage(window, UM_IMPORT_FROM_PATH, reinterpret_cast<WPARAM>(copy), kImportFromCamera))
        std::free(copy);
}
