#pragma once

// The application's resources read from the program's own files: the texts of a language module
// and the skin pictures of a UI folder. The application object is one of these; tools and test
// programs below the shell make their own and register it (AppResources.h).

#include "Main/core/resources/AppResources.h"

class CAppResourceFiles : public IAppResources
{
public:
    const std::string& GetUIFolder() const override { return uiFolder; }
    const std::string& GetDataFolder() const override { return dataFolder; }
    LanguageModule* GetLanguageModule() const override { return languageModule; }
    int GetLanguageNumber() const override { return languageNumber; }
    const char* LoadUIString(unsigned id, char* buffer = nullptr) override;
    std::unique_ptr<CRasterImage> LoadSkinImage(const char* name) override;
    std::string DataPath(const char* fileName) const override;
    std::string LocalizedPath(const char* name, const char* suffix) const override;

    // The program folder combined with "UI<n>" of the language number, set at start-up when the
    // language module is chosen; skin pictures are loaded from here.
    std::string uiFolder;
    // The settings folder: $XDG_DATA_HOME/Dravisk at start-up.
    std::string dataFolder;
    // The language module "Resource<n>", from which UI texts are loaded; not owned here.
    LanguageModule* languageModule = nullptr;
    // The number n of that module ("-Language n"), 0 by default.
    int languageNumber = 0;
};
