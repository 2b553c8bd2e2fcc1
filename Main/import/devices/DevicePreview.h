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
    // Where the preview was handed on: the device's file counts as the preview's source only while
    // it holds the same bytes (another card may sit in the reader by now, its first file of the
    // same name never copied).
    std::string previewCopy;
    std::string lastError;

    // Before another device's preview: the previous preview file goes (unless it was handed on),
    // and nothing of the previous device stays to be taken for the new one's.
    void Reset();
    // Where a preview file of that name goes: the process's own temporary folder, which another
    // running copy of the program cannot take or delete. Empty, with the reason in lastError, when
    // there is no such folder.
    std::string PreviewFileNamed(const std::string& name);
};
