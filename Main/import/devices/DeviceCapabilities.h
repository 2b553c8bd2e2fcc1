#pragma once

// What a family of acquisition devices can do, as its session (DeviceSession.h) answers it: the
// device manager and the acquire window ask this, never which family a device is of. The defaults
// are a camera's.

struct SDeviceCapabilities
{
    // Opened for a preview of its first picture and its item count; a transfer wants an item.
    bool previewsAndCounts = true;
    // A transfer may delete from the device what it copied.
    bool deletesFromDevice = true;
    // A transfer acquires with the settings the scan settings dialog asks for.
    bool asksScanSettings = false;
    // Its files are shown as they arrive: the import show or the progress popup.
    bool showsArrivals = true;
    // Reached through a folder of the file system, which must be readable for a transfer.
    bool readThroughFolder = false;
};
