/*
 * Keeps the preview state of one device from leaking into the next, and names the temporary file a
 * session copies the preview to.
 */
#include "Main/import/devices/DevicePreview.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

void SDevicePreview::Reset()
{
    // Must run before the path and the flag are cleared below.
    if (!previewPath.empty() && !previewHandedOn)
        DeleteFileAt(previewPath.c_str());
    previewPath.clear();
    previewSource.clear();
    previewCopy.clear();
    previewHandedOn = false;
    itemCount = 0;
    lastError.clear();
}

std::string SDevicePreview::PreviewFileNamed(const std::string& name)
{
    const std::string folder = GetProcessTempFolder();
    if (folder.empty()) {
        lastError = "no temporary folder can be made";
        return folder;
    }
    return folder + "/" + name;
}
