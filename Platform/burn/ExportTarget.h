#pragma once

// Where exported media go: a folder (CFolderTarget) or the disc staging folder (CDiscStaging). Both
// take a file under a name that may hold sub-folders and never write over a file: a taken name
// becomes "<name>_1<ext>", "<name>_2<ext>", ... A name longer than the file system takes (255 bytes
// a component, less room for the unique and temporary names made from it) is shortened, keeping
// its extension. UI thread only.

#include <string>

class CExportTarget
{
public:
    virtual ~CExportTarget() = default;
    // Chooses where the files go.
    virtual void SetTarget(const std::string& path) = 0;
    // Copies the file under the name (the source's file name when empty) into the target; true when
    // it was copied. The path it got is kept for LastPath.
    virtual bool CopyFile(const std::string& source, const std::string& name) = 0;
    const std::string& LastPath() const { return m_lastPath; }

protected:
    // Copies the source to folder + "/" + name (made fit and unique; parent folders made); the
    // path written, or empty when nothing was.
    std::string CopyInto(const std::string& folder, const std::string& source, const std::string& name);

    std::string m_lastPath;
};

// Every component of the relative name cut to 223 bytes, the last one keeping its extension (cut
// on a character boundary).
std::string FitExportName(const std::string& name);
// The path itself when nothing is there, else the first free "<stem>_<n><ext>".
std::string UniqueExportPath(const std::string& path);
