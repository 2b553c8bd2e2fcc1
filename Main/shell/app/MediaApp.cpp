/*
 * Ties the global resource and option registrations to the application object's lifetime.
 */
#include "Main/shell/app/MediaApp.h"

#include "Main/core/io/FileFunctions.h"

CMediaApp theApp;

CMediaApp::CMediaApp()
{
    SetAppResources(this);
    SetShellOptions(this);
}

CMediaApp::~CMediaApp()
{
    // A registration another object has made since is left alone.
    if (&AppResources() == this)
        SetAppResources(nullptr);
    if (ShellOptions() == this)
        SetShellOptions(nullptr);
}

std::string CMediaApp::MainCfgPath() const
{
    std::string path = DataPath("Main.cfg");
    ClearReadOnly(path.c_str());
    return path;
}
