#pragma once

// The frame's work that runs beside the menu: the import of chosen files and picture indexing.
// Their owner registers here when it is built; until then the menu greys their commands, and the
// library-changing commands of the menu ask here whether indexing runs. UI thread only.

class IBackgroundWork
{
public:
    // Menu command 1552: the file and folder choice, then the import.
    virtual void OpenImportDialog() = 0;
    // Menu command 1720: asks (when the options say so), then starts the worker once.
    virtual void StartPictureIndexing() = 0;
    // 1 while the indexing worker runs; shows nothing.
    virtual int IsIndexingRunning() const = 0;

protected:
    ~IBackgroundWork() = default;
};

// Null takes it away again (the frame's end, tests). The main menu follows at once, unless the
// window is going away (refreshMenus false).
void SetBackgroundWork(IBackgroundWork* work, bool refreshMenus = true);
IBackgroundWork* BackgroundWork();

// 1 after UI text 11053 over the owner when picture indexing runs (the command is refused), else 0.
// Indexing takes the library's lock record by record only, so commands that change many records or
// the tree wait until it has ended.
int RefuseWhileIndexing(void* ownerWindow);
