#pragma once

// What the library tells the program while files are imported: every media it added (the tips
// panel shows it) and every file it could not read as a media (the import black list keeps it, so
// that no scan tries it again). The shell implements it and gives it to the library; the library
// calls it on the importing thread, never while it holds its table lock.

class CImageBase;

class IImportReports
{
public:
    virtual ~IImportReports() = default;

    // A media was added: its id, the number of media in the library, 0 (an import has no total),
    // its thumbnail (valid during the call), its path and its face count (-1 when faces were not
    // searched). The answer is the panel's; the library ignores it.
    virtual int ReportLibraryProgress(int done, int count, int total, const CImageBase* picture, const char* text,
                                      int added) = 0;
    // The file is no media the library can read: no item class takes it, or its item cannot read
    // it (a damaged file). Files below the import limits are not reported.
    virtual void ImportFailed(const char* path) = 0;
};
