/*
 * Keeps one process-wide pointer to the registered resources and answers with an empty
 * implementation while it is null, so callers get a usable reference either way. UiText picks the
 * source of a text through that accessor on each call, and FormatUiText edits the string UiText
 * returns. The pointer has no lock, so registration must come before other threads read it.
 */
#include "Main/core/resources/AppResources.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"

namespace {

// What rooms below the shell find when no application registered: tools and tests.
class CNoResources final : public IAppResources
{
public:
    const std::string& GetUIFolder() const override { return m_empty; }
    const std::string& GetDataFolder() const override { return m_empty; }
    LanguageModule* GetLanguageModule() const override { return nullptr; }
    int GetLanguageNumber() const override { return 0; }
    const char* LoadUIString(unsigned, char* buffer) override
    {
        char* out = buffer ? buffer : m_text;
        out[0] = '\0';
        return out;
    }
    std::unique_ptr<CRasterImage> LoadSkinImage(const char*) override { throw EMyUIError(); }
    std::string DataPath(const char* fileName) const override { return "/" + std::string(fileName ? fileName : ""); }
    std::string LocalizedPath(const char* name, const char* suffix) const override
    {
        // With the name "Icons" and a null suffix this gives the program folder followed by
        // "/Icons0", in step with the language number 0 above.
        return GetProgramFolder() + "/" + (name ? name : "") + "0" + (suffix ? suffix : "");
    }

private:
    const std::string m_empty;
    char m_text[1] = {};
};

IAppResources* g_resources = nullptr;

} // namespace

void SetAppResources(IAppResources* resources) { g_resources = resources; }

std::string UiText(unsigned id)
{
    IAppResources& resources = AppResources();
    if (LanguageModule* module = resources.GetLanguageModule())
        return std::string(LanguageModuleText(module, id));
    char buffer[260];
    return resources.LoadUIString(id, buffer);
}

std::string FormatUiText(unsigned id, std::string_view value)
{
    std::string text = UiText(id);
    std::size_t at = text.find("%s");
    // "%d" is looked for only when no "%s" exists: "%d of %s" with the value "7" becomes "%d of
    // 7".
    if (at == std::string::npos)
        at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

IAppResources& AppResources()
{
    static CNoResources none;
    return g_resources ? *g_resources : none;
}
