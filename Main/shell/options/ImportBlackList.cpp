/*
 * Keeps a set of paths in a numbered ini section and records the state of an import run in a
 * second ini file. The constructor feeds each stored value through AddPath, which inserts it and
 * writes the set back, so the file is current after each new path and not just at destruction.
 * Save returns early until a first path has created the map.
 */
#include "Main/shell/options/ImportBlackList.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/text/StringMap.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/shell/app/MediaApp.h"
#include "Platform/base/FileSystem.h"

namespace {

constexpr const char* kSection = "BlackName";

} // namespace

CImportBlackList::CImportBlackList(const char* listPath) : m_path(listPath ? listPath : "") { Load(); }

CImportBlackList::~CImportBlackList() { Save(); }

void CImportBlackList::Load()
{
    // AddPath saves during this loop, but after key i the map holds at most i + 1 paths, so no key
    // still to be read is overwritten.
    for (int i = 0;; ++i) {
        std::string value;
        if (!ReadIniString(m_path.c_str(), kSection, std::to_string(i).c_str(), "", value) || value.empty())
            break;
        AddPath(value.c_str());
    }
}

void CImportBlackList::AddPath(const char* path)
{
    if (!path || !*path)
        return;
    if (!m_map)
        m_map = std::make_unique<CStringMap>(true);
    // A path already held returns here, before the count changes and without a write.
    if (m_map->Find(path) >= 0)
        return;
    m_map->Insert(path, m_count++);
    Save();
}

void CImportBlackList::Save()
{
    if (!m_map || m_path.empty())
        return;
    ClearReadOnly(m_path.c_str());
    const char* key = nullptr;
    int i = 0;
    for (m_map->First(&key); key; m_map->Next(&key))
        WriteIniString(m_path.c_str(), kSection, std::to_string(i++).c_str(), key);
}

int CImportBlackList::Contains(const char* path) const { return m_map && path && m_map->Find(path) >= 0 ? 1 : 0; }


void WriteImportLog(int importing, const char* fileName)
{
    const std::string log = theApp.DataPath("log.cfg");
    ClearReadOnly(log.c_str());
    if (g_mediaLibrary && g_mediaLibrary->GetImportLogPath().empty())
        g_mediaLibrary->SetImportLogPath(log.c_str());
    // A log that cannot say the import ended (a full disk) must not accuse a file of a crash at the
    // next start: without the log nothing is offered for the black list.
    if (!WriteIniInt(log.c_str(), "AddMedia", "Importing", importing ? 1 : 0) && !importing)
        DeleteFileAt(log.c_str());
    // A null name leaves the stored FileName as it is.
    if (fileName)
        WriteIniString(log.c_str(), "AddMedia", "FileName", fileName);
}
