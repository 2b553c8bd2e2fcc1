#pragma once

// What the preview file dialog needs of the missing-file search of the find-missing-files dialog
// (an application shell service, which this floor reaches only through this interface): the path
// being looked for, the place to put the found one, and the search of one folder.

#include <string>

class IMissingFileSearch
{
public:
    // The library path of the media whose file is missing.
    virtual const char* MissingPath() const = 0;
    // Where the file was found: set by a successful folder search, and by the dialog's OK.
    virtual const char* FoundPath() const = 0;
    virtual void SetFoundPath(const char* path) = 0;
    // Looks for the missing file in the folder and below it as far as the search goes; the
    // position of the match in the folder's listing, or -1 when there is none (the found path is
    // then left alone).
    virtual int SearchFolder(const char* folder) = 0;

protected:
    ~IMissingFileSearch() = default;
};
