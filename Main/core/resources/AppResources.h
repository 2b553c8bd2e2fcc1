#pragma once

// The application's resources as the rooms below the shell reach them: the UI texts of the
// language module, the skin pictures of the UI folder, and the paths of the settings folder and of
// the language's own program files. The application object implements this and registers itself
// at start-up; without a registration (tools, tests) every text is empty, every skin picture
// missing and both folders are empty.
//
// Registered before any window or worker exists; the values do not change while the program runs,
// so any thread may read them.

#include <memory>
#include <string>
#include <string_view>

class CRasterImage;
struct LanguageModule;

class IAppResources
{
public:
    // The folder of the skin pictures: the program folder's "UI<n>" of the language number.
    virtual const std::string& GetUIFolder() const = 0;
    // The settings folder (Main.cfg, BlackList.cfg, log.cfg).
    virtual const std::string& GetDataFolder() const = 0;
    // The language module "Resource<n>" the UI texts come from; null when none is loaded.
    virtual LanguageModule* GetLanguageModule() const = 0;
    // Its number n ("-Language n"), 0 by default.
    virtual int GetLanguageNumber() const = 0;

    // A UI text by number into the buffer (260 bytes), or into a shared buffer that the next call
    // overwrites when null; empty when the module has no such text. Answers the buffer.
    virtual const char* LoadUIString(unsigned id, char* buffer = nullptr) = 0;
    // The skin picture "<name>.UI" (BMP data) of the UI folder at the file's own depth; raises
    // EMyUIError when it cannot be read. The caller owns it.
    virtual std::unique_ptr<CRasterImage> LoadSkinImage(const char* name) = 0;
    // "<data folder>/<file>".
    virtual std::string DataPath(const char* fileName) const = 0;
    // The program folder combined with the name followed by the language number, then the suffix
    // (which may be null): "Icons0", "Config1/ *.cfg", "DefaultTag0.tab".
    virtual std::string LocalizedPath(const char* name, const char* suffix) const = 0;

protected:
    ~IAppResources() = default;
};

// A UI text by number, whole: the language module's text where one is loaded, else what the
// registered resources answer; empty when there is no such text. Any thread may call it.
std::string UiText(unsigned id);
// The UI text with the value in place of its first "%s" or "%d". The text comes from a data file,
// so it never reaches printf.
std::string FormatUiText(unsigned id, std::string_view value);

// Registers the application's resources (null: none). The object must outlive its registration.
void SetAppResources(IAppResources* resources);
// The registered resources, or the empty ones when none are registered.
IAppResources& AppResources();
