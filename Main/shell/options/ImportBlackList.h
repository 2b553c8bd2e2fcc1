#pragma once

// The files that must never be imported again, kept in BlackList.cfg of the data folder (section
// "BlackName", keys "0", "1", ... with one path each, in byte-wise ascending order): files that
// failed to import, and the file that was being decoded when the program last died. Paths compare
// byte by byte, case-sensitive. Owned by the application from its services' start to its end.
// UI thread only.

#include <memory>
#include <string>

class CStringMap;

class CImportBlackList
{
public:
    // Reads the list file at the path.
    explicit CImportBlackList(const char* listPath);
    // Writes the list.
    ~CImportBlackList();
    CImportBlackList(const CImportBlackList&) = delete;
    CImportBlackList& operator=(const CImportBlackList&) = delete;

    // Adds every path of the file: keys "0", "1", ... up to the first empty or missing one.
    void Load();
    // Adds the path (once) and writes the list.
    void AddPath(const char* path);
    // Writes the paths in order as keys "0", "1", ...; keys beyond them stay (paths are never
    // taken off). Nothing while the list is empty.
    void Save();
    // 1 when the list holds exactly this path.
    int Contains(const char* path) const;
    int Count() const { return m_count; }

private:
    std::string m_path;
    std::unique_ptr<CStringMap> m_map;
    int m_count = 0;
};

// The import recovery log log.cfg of the data folder (section "AddMedia"): "Importing" 1 while an
// import batch runs, and "FileName", the file last handed to the decoder. The first write of an
// import run gives the library the log's path, so that the library records each file it decodes.
void WriteImportLog(int importing, const char* fileName);
