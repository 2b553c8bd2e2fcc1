#include "Main/import/devices/DevicePreview.h"

#include "Platform/base/FileSystem.h"

void SDevicePreview::Reset()
{
    if (!previewPath.empty() && !previewHandedOn)
        DeleteFileAt(previewPath.c_str());
    previewPath.clear();
    previewSource.clear();
    previewCopy.clear();
    previewHandedOn = false;
    itemCount = 0;
    lastError.clear();
}
