#include "Main/shell/app/MediaApp.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/shell/options/Options.h"

namespace {

// The program options' file-type masks as the media-file helpers ask for them: read from
// theApp.options when asked, every type while there are no options.
class CAppFileTypes final : public IShellOptions
{
public:
    int SupportedImageTypes() const override;
    int SupportedAvTypes() const override;
};

CAppFileTypes g_fileTypes;

} // namespace

CMediaApp theApp;

int CAppFileTypes::SupportedImageTypes() const { return theApp.options ? theApp.options->supportImageFileType : -1; }

int CAppFileTypes::SupportedAvTypes() const { return theApp.options ? theApp.options->supportAvFileType : -1; }

CMediaApp::CMediaApp()
{
    SetAppResources(this);
    SetShellOptions(&g_fileTypes);
}

CMediaApp::~CMediaApp()
{
    if (&AppResources() == this)
        SetAppResources(nullptr);
    if (ShellOptions() == &g_fileTypes)
        SetShellOptions(nullptr);
}

std::string CMediaApp::MainCfgPath() const
{
    std::string path = DataPath("Main.cfg");
    ClearReadOnly(path.c_str());
    return path;
}
