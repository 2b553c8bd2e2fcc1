#pragma once

// What the database upkeep dialogs ask of the library manager and the application: the manager
// and the frame implement it. UI thread only.

#include <functional>

class IUpkeepLibrary
{
public:
    // The application's switch to another database (CMediaApp::SwitchLibrary): opens the database
    // whose Media.hmd is at the path (a new one where there is none yet) and rebuilds the views.
    // 1 when it is open.
    virtual int SwitchLibrary(const char* mediaFilePath) = 0;
    // The manager's portable export (CMediaLibrary::ExportLibrary) with `progress` as its export
    // callback for the time of the call: 1 done, 0 cancelled, -1 a database file not written.
    virtual int ExportLibrary(const char* destination, int includeMedia, int overwrite, int includeThumbnails,
                              const std::function<int(int done, int total)>& progress) = 0;
    // A folder scan is running (CMediaDetectManager::IsScanRunning): the database dialog waits.
    virtual int IsScanRunning() = 0;

protected:
    ~IUpkeepLibrary() = default;
};
