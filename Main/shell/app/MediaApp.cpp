#include "Main/shell/app/MediaApp.h"

#include "Main/core/io/FileFunctions.h"
#include "Platform/base/Folders.h"

CMediaApp theApp;

std::string CMediaApp::MainCfgPath() const
{
    std::string path = DataPath("Main.cfg");
    ClearReadOnly(path.c_str());
    return path;
}

std::string CMediaApp::DataPath(const char* fileName) const
{
    return dataFolder + "/" + (fileName ? fileName : "");
}

std::string CMediaApp::LocalizedPath(const char* name, const char* suffix) const
{
    std::string path = GetProgramFolder() + "/" + (name ? name : "") + std::to_string(languageNumber);
    if (suffix)
        path += suffix;
    return path;
}
