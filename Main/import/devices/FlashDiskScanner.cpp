#include "Main/import/FlashDiskScanner.h"

#include "Main/core/util/AppMessages.h"
#include "Main/import/DeviceManager.h"
#include "Main/import/VerifiedCopy.h"
#include "Platform/base/Folders.h"
#include "Platform/devices/UsbFlashDisks.h"
#include "Platform/ui/windows/Wnd.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The scanner's own list, which differs from the library's file types.
constexpr const char* kSupported[] = {".JPG", ".JPEG", ".BMP", ".TIF", ".TIFF", ".GIF", ".PNG", ".WMF", ".EMF",
                                      ".PSD", ".MPG", ".MPEG", ".VOB", ".ASF", ".WMV", ".AVI", ".MOV", ".QT"};

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

CFlashDiskScanner::CFlashDiskScanner() : m_mounts([] { return ListUsbFlashMounts(); }) {}

bool CFlashDiskScanner::IsSupportedFile(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const char* extension = name.c_str() + dot;
    return std::any_of(std::begin(kSupported), std::end(kSupported),
                       [&](const char* known) { return strcasecmp(known, extension) == 0; });
}

void CFlashDiskScanner::CollectFiles(const std::string& folder, std::vector<std::string>* files) const
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat status{};
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            CollectFiles(path, files);
        else if (S_ISREG(status.st_mode) && IsSupportedFile(name))
            files->push_back(path);
    }
}

HRESULT CFlashDiskScanner::ListDrives(std::vector<DeviceRecord>* out)
{
    out->clear();
    for (const std::string& mount : m_mounts()) {
        DeviceRecord record;
        const std::string name = mount + (mount.size() > 1 ? "/" : "") + "(FLASHDISK)";
        record.SetName(name);
        record.kind = eDeviceFlashDisk;
        record.deviceId = mount;
        std::vector<std::string> files;
        CollectFiles(mount, &files);
        record.pictureCount = static_cast<int>(files.size());
        out->push_back(std::move(record));
    }
    return S_OK;
}

HRESULT CFlashDiskScanner::PreviewDrive(CDeviceManager& manager, const DeviceRecord& record)
{
    if (!manager.previewPath.empty())
        ::unlink(manager.previewPath.c_str());
    manager.previewPath.clear();
    manager.previewSource.clear();
    manager.previewHandedOn = false;
    std::vector<std::string> files;
    CollectFiles(DriveFolder(record), &files);
    manager.itemCount = static_cast<int>(files.size());
    if (files.empty())
        return E_FAIL;
    const std::string preview = GetTempFolder() + "/" + FileName(files.front());
    ::unlink(preview.c_str());
    if (!CopyFileVerified(files.front(), preview, &manager.lastError))
        return E_FAIL;
    manager.previewPath = preview;
    manager.previewSource = files.front();
    return S_OK;
}

HRESULT CFlashDiskScanner::CopyFiles(CDeviceManager& manager, HWND__* window, const DeviceRecord& record,
                                     const std::string& targetFolder, int move)
{
    std::vector<std::string> files;
    CollectFiles(DriveFolder(record), &files);
    const int total = static_cast<int>(files.size());
    manager.itemCount = total;
    int number = 0;
    for (const std::string& file : files) {
        if (m_pump)
            m_pump();
        if (!manager.WaitWhilePaused())
            break;
        if (file == manager.previewSource) {
            // The preview already reached the target folder.
            if (move && manager.previewHandedOn && manager.MayDelete() && ::unlink(file.c_str()) != 0)
                manager.ReportFailure(file + ": cannot remove it from the drive");
            continue;
        }
        const std::string target = UniqueTargetName(targetFolder, FileName(file));
        std::string error;
        // A file that leaves the drive is read back from its copy first; one that stays is not.
        const bool copied = move ? CopyFileVerified(file, target, &error) : CopyFileChecked(file, target, &error);
        if (!copied) {
            manager.ReportFailure(error);
            continue;
        }
        if (move && manager.MayDelete() && ::unlink(file.c_str()) != 0)
            manager.ReportFailure(file + ": cannot remove it from the drive");
        auto* item = new AcquiredFileRecord{target, ++number, total};
        if (!::SendMessage(window, UM_ACQUIRE_ITEM, reinterpret_cast<WPARAM>(item), eDeviceFlashDisk))
            if (!::IsWindow(window))
                delete item;
    }
    ::PostMessage(window, UM_ACQUIRE_DONE, static_cast<WPARAM>(total), eDeviceFlashDisk);
    return S_OK;
}
