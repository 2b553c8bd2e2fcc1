#pragma once

// The chosen device's preview, which its session prepares when the device is opened and its
// transfer reads: the preview may stand for the device's first file.

#include <atomic>
#include <string>

struct SDevicePreview
{
    std::string previewPath;   // the chosen device's first picture, in the temporary folder
    std::string previewSource; // for a flash disk: the file the preview was copied from
    std::atomic<int> itemCount{0};
    // The preview reached the target folder and the library: its source may now leave the device.
    bool previewHandedOn = false;
    std::string lastError;

    // Before another device's preview: the previous preview file goes (unless it was handed on),
    // and nothing of the previous device stays to be taken for the new one's.
    void Reset();
};
