#pragma once

// Something kept in step with a thumbnail store's entries, such as a cache of what they hold. The
// store that owns it tells it of every thumbnail written or removed (while holding the store's
// lock) and of every change that may touch any entry. Calls may come from any thread that uses the
// store.

class IThumbnailStoreWatcher
{
public:
    virtual ~IThumbnailStoreWatcher() = default;

    // A thumbnail was written at `number` (a number whose thumbnail was removed may be handed out
    // again). The store may be read from inside the call.
    virtual void ThumbnailWritten(int number) = 0;
    // The thumbnail at `number` was removed.
    virtual void ThumbnailRemoved(int number) = 0;
    // Any entry may have changed: the store was opened again, emptied or checked.
    virtual void StoreChanged() = 0;
    // A page is about to change for the first time since the store was opened or its derived file
    // written, under the store's lock and before the derived file is removed: the last moment that
    // file can be read as describing the pages.
    virtual void PagesChanging() {}
    // The store is being closed with its pages written out, under its lock: answers whether the
    // watcher wrote the store's derived file (ThumbnailStore.h) for the pages as they are.
    virtual bool StoreClosing() { return false; }
};
