/*
 * Keeps the dialog and menu templates of a language module and finds them by number.
 * InstallTemplateReader registers a factory for CWindowTemplates, whose BeginSection, ReadLine and
 * EndSection must be called in that order for each section and fill one map or the other. The Find
 * functions look in these maps; the resource handle is separate state that they do not consult.
 */
#include "Platform/ui/resources/LanguageModule.h"

#include "Platform/ui/resources/DialogTemplate.h"
#include "Platform/ui/resources/MenuTemplate.h"

#include <memory>
#include <unordered_map>
#include <utility>

namespace {

HLANGMODULE g_resourceHandle = nullptr;

// The templates of one module, read section by section as the module loads.
class CWindowTemplates final : public ILanguageTemplateReader
{
public:
    bool BeginSection(bool dialog, UINT id, std::string*) override
    {
        if (dialog) {
            // emplace keeps a template already read under this id, so a repeated dialog section
            // adds to the first. The pointer stays good because unordered_map does not move its
            // elements when it grows.
            m_dialog = &dialogs.emplace(id, MakeDialogTemplate(id)).first->second;
            return true;
        }
        SMenuTemplate& menu = menus[id];
        menu.id = id;
        m_menu = std::make_unique<CMenuTemplateReader>(menu);
        return true;
    }

    bool ReadLine(std::string_view line, std::string* error) override
    {
        // A live menu reader marks the open section as a menu; otherwise BeginSection must have
        // set m_dialog, which is used below without a test.
        if (m_menu)
            return m_menu->ReadLine(line, error);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            if (error)
                *error = "expected \"key = value\"";
            return false;
        }
        return ReadDialogTemplateLine(*m_dialog, line.substr(0, equals), line.substr(equals + 1), error);
    }

    bool EndSection(std::string* error) override
    {
        const bool complete = !m_menu || m_menu->Complete();
        m_menu.reset();
        m_dialog = nullptr;
        if (!complete && error)
            *error = "a popup of this menu has no \"end\"";
        return complete;
    }

    std::unordered_map<UINT, SDialogTemplate> dialogs;
    std::unordered_map<UINT, SMenuTemplate> menus;

private:
    SDialogTemplate* m_dialog = nullptr;
    std::unique_ptr<CMenuTemplateReader> m_menu;
};

std::unique_ptr<ILanguageTemplateReader> MakeWindowTemplates() { return std::make_unique<CWindowTemplates>(); }

const CWindowTemplates* TemplatesOf(HLANGMODULE module)
{
    // A null pointer stays null and a reader of another type becomes null, so the Find functions
    // answer null in both cases.
    return dynamic_cast<const CWindowTemplates*>(GetLanguageTemplates(module));
}

} // namespace

void InstallTemplateReader() { SetLanguageTemplateReader(&MakeWindowTemplates); }

const SDialogTemplate* FindDialogTemplate(HLANGMODULE module, UINT id)
{
    const CWindowTemplates* templates = TemplatesOf(module);
    if (!templates)
        return nullptr;
    auto it = templates->dialogs.find(id);
    return it == templates->dialogs.end() ? nullptr : &it->second;
}

const SMenuTemplate* FindMenuTemplate(HLANGMODULE module, UINT id)
{
    const CWindowTemplates* templates = TemplatesOf(module);
    if (!templates)
        return nullptr;
    auto it = templates->menus.find(id);
    return it == templates->menus.end() ? nullptr : &it->second;
}

HLANGMODULE AfxGetResourceHandle() { return g_resourceHandle; }

HLANGMODULE AfxSetResourceHandle(HLANGMODULE module) { return std::exchange(g_resourceHandle, module); }
